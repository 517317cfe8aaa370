// The sample as a screen reader's user meets it: an X server of the test's
// own with openbox, a session bus of its own (the accessibility bus and its
// registry start from it on demand), the sample read from disk, and an
// assistive tool on the accessibility bus (tests/launcher/
// sample_a11y_reader.py, python3-pyatspi) that uses the form with the
// keyboard and the tool's actions and writes down what a screen reader
// hears. The test reads that account.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_sessionbus.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana sample";

// The middle of the Name field, in the form's client coordinates.
constexpr int kNameX = 294, kNameY = 403;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The window the window manager manages for the process with the title;
// 0 when none.
Window ClientWindow(pid_t pid, const std::string& title) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window found = 0;
  if (XGetWindowProperty(g_display, DefaultRootWindow(g_display), XInternAtom(g_display, "_NET_CLIENT_LIST", False), 0,
                         1 << 16, False, XA_WINDOW, &actual, &format, &count, &after, &data) == Success &&
      data && format == 32)
    for (unsigned long i = 0; i < count && !found; ++i) {
      const auto w = static_cast<Window>(reinterpret_cast<long*>(data)[i]);
      if (PidOf(w) == pid && Title(w) == title && Viewable(w)) found = w;
    }
  if (data) XFree(data);
  return found;
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(SampleAccessibility, AScreenReaderHearsTheKeyboardUserAndThePasswordStaysInItsField) {
  const std::string home = JxTestUseTempHome("sample-a11y-", JxTestXdg::kUnset);
  OwnXServer server;
  ASSERT_TRUE(server.Start("1280x1024x24"));
  setenv("DISPLAY", server.Name().c_str(), 1);
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(g_display, nullptr);
  // The bus before the program: its toolkit finds the accessibility bus
  // through it.
  TestSessionBus bus;
  ASSERT_TRUE(bus.ok());
  unsetenv("NO_AT_BRIDGE");
  auto wm = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, home + "/openbox.out");
  auto program = std::make_unique<Process>(
      std::vector<std::string>{DROVANA_PROGRAM, "-k", "sample", "-s",
                               "file://" + std::string(DROVANA_SAMPLE_DIR) + "/bootstrap.json"},
      home + "/program.out");
  Window main = 0;
  WaitUntil([&] { return (main = ClientWindow(program->Pid(), kTitle)) != 0; }, 120);
  ASSERT_NE(main, 0u) << ReadFile(home + "/program.out");
  ASSERT_TRUE(WaitPixel(main, 600, 32, 0x2457a6)) << "the form is drawn";
  int x = 0, y = 0, left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(g_display, main, DefaultRootWindow(g_display), kNameX, kNameY, &x, &y, &child);
  XTranslateCoordinates(g_display, main, DefaultRootWindow(g_display), 0, 0, &left, &top, &child);

  const std::string reader = std::string(getenv("DROVANA_SOURCE_DIR")) + "/tests/launcher/sample_a11y_reader.py";
  const std::string out = home + "/reader.out";
  {
    Process tool({"/usr/bin/python3", reader, std::to_string(program->Pid()), std::to_string(x), std::to_string(y)},
                 out);
    ASSERT_TRUE(WaitUntil([&] { return !tool.Running(); }, 240)) << ReadFile(out);
  }
  const std::string text = ReadFile(out);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_NE(text.find("\ndone"), std::string::npos) << text << ReadFile(home + "/program.out");

  // Before any input the form's top object lies in its window's frame, at
  // the window's place on the screen.
  EXPECT_EQ(lines.empty() ? "" : lines[0],
            "extents|frame|" + std::to_string(left) + "," + std::to_string(top) + ",640,720")
      << text;

  // What is heard, in this order (other events may come between).
  const char* const sequence[] = {
      // The form opens with its first button holding the keyboard.
      "opened|push button|Press me",
      "focus|entry|Name",
      "insert|Name|0|1|A",
      "caret|Name|1",
      "insert|Name|1|1|n",
      "insert|Name|2|1|n",
      "caret|Name|3",
      "delete|Name|2|1|n",
      "caret|Name|2",
      "focus|password text|Password",
      // Only mask characters leave a password.
      "insert|Password|0|1|\xE2\x80\xA2",
      "insert|Password|1|1|\xE2\x80\xA2",
      "focus|push button|Sign",
      // Signed: the fields are emptied, the status line tells who signed.
      "delete|Name|0|2|An",
      "delete|Password|0|2|\xE2\x80\xA2\xE2\x80\xA2",
      "name|label|Signed by An.",
      "actions|Press me|Press",
      "name|label|Pressed 1 times",
      "actions|Pressed 1 times|",
      "actions|Name|",
      // Text where a text is shown, editable where the user types, and
      // nothing of the kind on a button.
      "offers|Sign|",
      "offers|Pressed 1 times|Text",
      "offers|Name|Text,EditableText",
      "offers|Password|Text,EditableText",
      "actions|About|Press",
      "window|activate|dialog|",  // named at once or just after (below)
      // The box gives its button the keyboard when it opens; the button
      // lies in the box, and the box's text is read.
      "focus|push button|OK",
      "up|OK|panel>dialog>application>desktop frame",
      "offers|OK|",
      "offers|A sample of the Drovana runtime.|Text",
      "text|A sample of the Drovana runtime.",
      // Back in the form, the button that had the keyboard (the action on
      // it gave it the keyboard, as a click does) is told again.
      "window|activate|frame|Drovana sample",
      "focus|push button|About",
      "done",
  };
  // The dialog's title comes with its creation callback, which a slow build
  // may run just after the dialog took the focus.
  const auto matches = [&](const std::string& line, const char* expected) {
    if (line == expected) return true;
    return std::string(expected) == "window|activate|dialog|" && line == "window|activate|dialog|About the sample";
  };
  EXPECT_TRUE(std::count(lines.begin(), lines.end(), "window|activate|dialog|About the sample") == 1 ||
              std::count(lines.begin(), lines.end(), "name|dialog|About the sample") >= 1)
      << text;
  size_t at = 0;
  for (const char* expected : sequence) {
    size_t found = at;
    while (found < lines.size() && !matches(lines[found], expected)) ++found;
    EXPECT_LT(found, lines.size()) << "not heard after line " << at << ": " << expected << "\n" << text;
    if (found < lines.size()) at = found + 1;
  }
  // The box's frame tells its form when the form is built in it.
  EXPECT_EQ(CountPrefix(lines, "children|add|dialog|panel"), 1u) << text;
  // The field is told once that it has the focus; the letters typed into it
  // neither rename it nor tell its focus again; the press ran once.
  EXPECT_EQ(CountPrefix(lines, "focus|entry|Name"), 1u) << text;
  EXPECT_EQ(CountPrefix(lines, "name|entry|"), 0u) << text;
  EXPECT_EQ(CountPrefix(lines, "name|password text|"), 0u) << text;
  EXPECT_EQ(CountPrefix(lines, "name|label|Pressed 2"), 0u) << text;
  for (const std::string& line : lines) {
    if (line.rfind("insert|Password|", 0) != 0 && line.rfind("delete|Password|", 0) != 0) continue;
    const std::string told = line.substr(line.rfind('|') + 1);
    EXPECT_EQ(told.find_first_of("pw"), std::string::npos) << line;
  }

  CloseWindow(main);
  EXPECT_EQ(program->WaitExit(60), 0) << ReadFile(home + "/program.out");
  program.reset();
  wm.reset();
  XCloseDisplay(g_display);
  g_display = nullptr;
  JxTestRemoveScratch(home);
}

}  // namespace
