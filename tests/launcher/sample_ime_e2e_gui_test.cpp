// Typing Korean into the sample's guest book through a real desktop input
// method, as most Korean, Chinese and Japanese users type on Linux: an IBus
// daemon of the test's own (on the test's private session bus, with the
// in-memory configuration service) runs the Hangul engine, the program
// talks to it through the toolkit's IBus module, and the keys are real key
// presses (xdotool) on the test's X display. What the program kept is read
// back from the guest book's database with the sqlite3 program, and where
// the candidate window would open from a stand-in for the desktop's panel
// (ibus_panel.py). Every wait polls with a bound.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_sessionbus.h"
#include "../common/test_shell.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana sample";
constexpr const char* kDaemon = "/usr/bin/ibus-daemon";
constexpr const char* kMemconf = "/usr/libexec/ibus-memconf";
constexpr const char* kHangul = "/usr/libexec/ibus-engine-hangul";

// The guest book's fields in the window's client area.
struct Area {
  int x, y, width, height;
};
constexpr Area kNameField{145, 389, 300, 30};
constexpr Area kSecretField{145, 431, 300, 30};
constexpr int kSignX = 529, kSignY = 404;

// "한글 대한민국" on the 2-set keyboard, and the space that ends its last
// syllable (the guest book trims the name).
constexpr const char* kWords = "\xed\x95\x9c\xea\xb8\x80 \xeb\x8c\x80\xed\x95\x9c\xeb\xaf\xbc\xea\xb5\xad";
constexpr const char* kWordKeys = "g k s r m f space e o g k s a l s r n r space";

bool Exists(const char* path) { return access(path, X_OK) == 0; }

// The toolkit's IBus module, wherever the toolkit keeps its modules.
bool HasToolkitModule() {
  return !JxTestShellOutput("ls /usr/lib/*/gtk-3.0/3.0.0/immodules/im-ibus.so 2>/dev/null").empty();
}

void XdoTool(const std::string& args) {
  const std::string command = "xdotool " + args;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<unsigned> PixelsOf(Window w, const Area& a) { return Pixels(w, a.x, a.y, a.width, a.height); }

// Pixels that differ between two pictures of one area.
int Differ(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
  if (a.size() != b.size()) return 1 << 30;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += Near(a[i], b[i], 30) ? 0 : 1;
  return n;
}

// The field shows what the reference showed, but for the caret's blink (a
// caret is one column of the field's height).
bool Shows(Window w, const Area& a, const std::vector<unsigned>& reference) {
  return Differ(PixelsOf(w, a), reference) <= 2 * a.height;
}

// The IBus daemon of the test, on an address of its own in the scratch
// home; the engine processes it starts end with it.
class InputMethodDaemon {
 public:
  // The panel writes the candidate window's places into the file `panel`.
  InputMethodDaemon(const std::string& home, const std::string& panel) {
    m_Address = "unix:path=" + home + "/ibus-socket";
    setenv("IBUS_ADDRESS", m_Address.c_str(), 1);
    // The engine's settings stay in memory, never in the desktop's store.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    m_Process = std::make_unique<Process>(
        std::vector<std::string>{kDaemon, "--panel=/usr/bin/python3 '" + std::string(DROVANA_IBUS_PANEL) + "' '" + panel + "'",
                                 "--emoji-extension=disable",
                                 std::string("--config=") + kMemconf, "--address=" + m_Address},
        home + "/ibus-daemon.out");
  }
  ~InputMethodDaemon() {
    if (m_Process) m_Process->Stop();
  }
  // Selects the Hangul engine once the daemon answers.
  bool UseHangul() {
    return WaitUntil([] { return std::system("ibus engine hangul >/dev/null 2>&1") == 0; }, 60) &&
           JxTestShellOutput("ibus engine") == "hangul\n";
  }
  // The input context that has the daemon's focus ("/" when none).
  std::string FocusedContext() const {
    std::string out = JxTestShellOutput(
        "gdbus call --address '" + m_Address +
        "' --dest org.freedesktop.IBus --object-path /org/freedesktop/IBus --method "
        "org.freedesktop.DBus.Properties.Get org.freedesktop.IBus CurrentInputContext 2>/dev/null");
    return out;
  }
  bool Running() { return m_Process && m_Process->Running(); }

 private:
  std::string m_Address;
  std::unique_ptr<Process> m_Process;
};

class SampleImeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kDaemon) || !Exists(kMemconf) || !Exists(kHangul) || !HasToolkitModule())
      GTEST_SKIP() << "no IBus with its Hangul engine and toolkit module here (ibus, ibus-gtk3, ibus-hangul)";
    m_Home = JxTestUseTempHome("sample-ime-e2e-", JxTestXdg::kUnset);
    ASSERT_EQ(mkdir((m_Home + "/Documents").c_str(), 0700), 0);
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
  }
  void TearDown() override {
    unsetenv("GTK_IM_MODULE");
    if (g_display) XCloseDisplay(g_display);
    g_display = nullptr;
    if (!m_Home.empty()) JxTestRemoveScratch(m_Home);
  }
  std::string Names() {
    return JxTestShellOutput("sqlite3 '" + m_Home + "/Documents/guestbook.db' 'SELECT name FROM entries ORDER BY id'");
  }
  std::string m_Home;
};

TEST_F(SampleImeEndToEnd, KoreanThroughTheHangulEngineKeepsEverySyllableAndPasswordsStayPlain) {
  TestSessionBus bus;
  ASSERT_TRUE(bus.ok());
  const std::string panel = m_Home + "/panel.log";
  InputMethodDaemon daemon(m_Home, panel);
  ASSERT_TRUE(daemon.UseHangul()) << ReadFile(m_Home + "/ibus-daemon.out");

  // The program types through the toolkit's IBus module (the tests' other
  // programs use the toolkit's plain input method).
  setenv("GTK_IM_MODULE", "ibus", 1);
  Process program({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + std::string(DROVANA_SAMPLE_DIR) + "/bootstrap.json"},
                  m_Home + "/program.out");
  const Window main = WaitWindow(program.Pid(), kTitle);
  ASSERT_NE(main, 0u) << ReadFile(m_Home + "/program.out");
  // The last place the panel was given for the candidate window lies in
  // the field (the client area's origin on the screen given).
  const auto candidateIn = [&](const Area& field) {
    int x = 0, y = 0, width = 0, height = 0;
    const std::string lines = ReadFile(panel);
    const size_t last = lines.rfind('\n', lines.size() > 1 ? lines.size() - 2 : 0);
    if (std::sscanf(lines.c_str() + (last == std::string::npos ? 0 : last + 1), "%d %d %d %d", &x, &y, &width,
                    &height) != 4)
      return false;
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(g_display, main, DefaultRootWindow(g_display), 0, 0, &left, &top, &child);
    x -= left;
    y -= top;
    return x >= field.x && x + width <= field.x + field.width && y >= field.y && y + height <= field.y + field.height &&
           height > 0;
  };
  XdoTool("windowfocus --sync " + std::to_string(main));
  // The window is up, and its input context may hold the daemon's focus,
  // while the form's script is still making the form: the empty fields'
  // pictures below are taken once both fields show their whole frames on
  // the white card.
  const auto framed = [&](const Area& a) {
    return InkIn(main, a.x, a.y, a.width, a.height, 0xffffff) >= 2 * (a.width + a.height) - 4;
  };
  ASSERT_TRUE(WaitUntil([&] { return framed(kNameField) && framed(kSecretField); }, 60));
  const auto clickName = [&] { Click(main, kNameField.x + 150, kNameField.y + 15); };
  const auto clickSecret = [&] { Click(main, kSecretField.x + 150, kSecretField.y + 15); };
  clickName();
  // The program's input context has the daemon's focus: keys go through
  // the engine from here on, in the order they are pressed.
  ASSERT_TRUE(WaitUntil(
      [&] { return daemon.FocusedContext().find("/org/freedesktop/IBus/InputContext_") != std::string::npos; }, 60))
      << daemon.FocusedContext();
  const std::vector<unsigned> emptyName = PixelsOf(main, kNameField);
  const std::vector<unsigned> emptySecret = PixelsOf(main, kSecretField);

  // Signing: the entry is kept and both fields empty again.
  std::string expected;
  const auto sign = [&](const std::string& entry) {
    Click(main, kSignX, kSignY);
    expected += entry + "\n";
    EXPECT_TRUE(WaitUntil([&] { return Names() == expected; }, 60)) << Names();
    EXPECT_TRUE(WaitUntil([&] { return Shows(main, kNameField, emptyName) && Shows(main, kSecretField, emptySecret); },
                          60));
  };
  // What a field shows with a text pasted into it (no input method takes
  // part in a paste).
  const auto paste = [&](const Area& field, const std::vector<unsigned>& empty, const std::string& text) {
    std::vector<unsigned> shown;
    EXPECT_EQ(std::system(("printf '%s' '" + text + "' | xclip -selection clipboard -i").c_str()), 0);
    XdoTool("key --delay 40 ctrl+v");
    EXPECT_TRUE(WaitUntil([&] { return Differ(shown = PixelsOf(main, field), empty) > 2 * field.height; }, 60));
    return shown;
  };
  // The words as the name field shows them, and two masked letters; then
  // a Latin name. The engine is in Latin mode until it is switched.
  const std::vector<unsigned> words = paste(kNameField, emptyName, std::string(kWords) + " ");
  clickSecret();
  const std::vector<unsigned> secret = paste(kSecretField, emptySecret, "pw");
  sign(kWords);
  clickName();
  const std::vector<unsigned> latin = paste(kNameField, emptyName, "abc");
  clickSecret();
  XdoTool("key --delay 30 p w");
  EXPECT_TRUE(WaitUntil([&] { return Shows(main, kSecretField, secret); }, 60));
  sign("abc");
  ASSERT_FALSE(HasFailure());

  // The engine's toggle key switches it to Hangul, where it stays.
  clickName();
  XdoTool("key --delay 30 shift+space");
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 1) clickName();
    XdoTool(std::string("key --delay 30 ") + kWordKeys);
    // Every key has gone through the engine once the field shows the whole
    // text; only then does the pointer move on.
    EXPECT_TRUE(WaitUntil([&] { return Shows(main, kNameField, words); }, 60))
        << Differ(PixelsOf(main, kNameField), words) << " pixels differ (the guest book tells what it kept)";
    // The candidate window opens at the caret, in the field.
    EXPECT_TRUE(WaitUntil([&] { return candidateIn(kNameField); }, 60)) << ReadFile(panel);
    // The password field allows no input method: with Hangul on, its keys
    // arrive as the plain letters.
    clickSecret();
    XdoTool("key --delay 30 p w");
    EXPECT_TRUE(WaitUntil([&] { return Shows(main, kSecretField, secret); }, 60))
        << Differ(PixelsOf(main, kSecretField), secret) << " pixels differ from two masked letters";
    sign(kWords);
    ASSERT_FALSE(HasFailure());
  }

  // Escape leaves Hangul mode: the keys type Latin letters again.
  clickName();
  XdoTool("key --delay 30 Escape a b c");
  EXPECT_TRUE(WaitUntil([&] { return Shows(main, kNameField, latin); }, 60));
  clickSecret();
  XdoTool("key --delay 30 p w");
  EXPECT_TRUE(WaitUntil([&] { return Shows(main, kSecretField, secret); }, 60));
  sign("abc");

  EXPECT_TRUE(daemon.Running()) << ReadFile(m_Home + "/ibus-daemon.out");
  CloseWindow(main);
  EXPECT_EQ(program.WaitExit(60), 0) << ReadFile(m_Home + "/program.out");
}

}  // namespace
