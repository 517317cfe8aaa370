// The command line the launcher builds from its argument file, the key it
// accepts and the usage box of a bad command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "launcher/jx_launcherapp.h"
#include "port/jx_port_window.h"

namespace {

// Set once for the suite by SetUpTestSuite; the argument files are written below it.
std::string g_folder;

// Writes the body by its length in binary mode, so control bytes and newlines reach the parser
// unchanged. A second call with the same name replaces the file, which lets the cases share a.ini.
Jx_XString WriteIni(const char* name, const std::string& body) {
  const std::string path = g_folder + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(body.data(), 1, body.size(), f);
  fclose(f);
  return Jx_XString::FromUtf8(path);
}

std::vector<std::u16string> g_boxes;
// Stands in for the message box: it keeps caption and text joined by a bar and answers OK at once,
// so the launcher goes on without a user.
int RecordBox(JX_HWND, const char16_t* text, const char16_t* caption, uint32_t) {
  g_boxes.push_back(std::u16string(caption) + u"|" + text);
  return JX_IDOK;
}

class LauncherArgsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_folder = JxTestUseTempHome("launcher-args-", JxTestXdg::kSubfolders);
    JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
  }
};

TEST_F(LauncherArgsTest, ArgumentFileBuildsTheCommandLine) {
  struct Case {
    const char* body;
    const char16_t* line;
  };
  // The splash options are written even when the file leaves them out, while -au and -oo appear
  // only when given. A splash message of NONE comes out in lower case, and an unknown one such as
  // loud falls back to default.
  const Case cases[] = {
      {"[ARGUMENTS]\napplicationkey=app1\nbjson=http://h/b.json\n",
       u"-k \"app1\" -s \"http://h/b.json\" -sp \"DEFAULT_SPLASH\" -sm \"default\""},
      {"[ARGUMENTS]\napplicationkey=app1\nbjson=b\nsplashmessage=NONE\nsplashimage=s.png\n",
       u"-k \"app1\" -s \"b\" -sp \"s.png\" -sm \"none\""},
      {"[ARGUMENTS]\napplicationkey=a\nbjson=b\nsplashmessage=loud\nautoupdate=auto\nonlyone=true\n",
       u"-k \"a\" -s \"b\" -sp \"DEFAULT_SPLASH\" -sm \"default\" -au \"auto\" -oo \"true\""},
      // Without the bootstrap address (or the key) nothing is built.
      {"[ARGUMENTS]\napplicationkey=a\nonlyone=true\n", u""},
      {"[ARGUMENTS]\nbjson=b\n", u""},
      {"", u""},
      {"\x01\x02garbage[[==\n[ARGUMENTS\nbjson\n", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Jx_LauncherApp::BuildArgumentCommandLine(WriteIni("a.ini", c.body)), Jx_XString(c.line));
  }
  EXPECT_TRUE(Jx_LauncherApp::BuildArgumentCommandLine(Jx_XString::FromUtf8(g_folder + "/missing.ini")).IsEmpty());
}

TEST_F(LauncherArgsTest, ApplicationKeyIsCleanedOrRefused) {
  struct Case {
    const char16_t* key;
    int result;
    const char16_t* cleaned;
  };
  const Case cases[] = {
      {u"app", 0, u"app"},
      {u"a./b..\\c", 0, u"abc"},
      {u"my.app-1", 0, u"my.app-1"},
      // What cleaning leaves could still leave the settings folder.
      {u"....\\", -1, nullptr},
      {u"..", -1, nullptr},
      {u"a/b", -1, nullptr},
      {u"a\\b", -1, nullptr},
      {u"../x", 0, u".x"},
  };
  for (const Case& c : cases) {
    Jx_XString key(c.key);
    EXPECT_EQ(Jx_LauncherApp::CleanApplicationKey(key), c.result) << Jx_XString(c.key).ToUtf8();
    // The key is cleaned in place; for a refused key only the result is checked, not what is left
    // in it.
    if (c.cleaned) {
      EXPECT_EQ(key, Jx_XString(c.cleaned));
    }
  }
}

TEST_F(LauncherArgsTest, BadCommandLineShowsUsageAndEnds) {
  const std::u16string usage =
      u"drovana|Input error. Please Check input arguments.\n \n drovana.exe -K \"Key\" -S \"Bootstrap\" \n";
  // In order: no bootstrap, no key, a key that cleaning refuses, and a -k without a value.
  const char16_t* lines[] = {u"-k onlykey", u"-s http://h/b.json", u"-k ....\\ -s b", u"garbage -- -k"};
  JxPortSetMessageBoxRecorder(RecordBox);
  for (const char16_t* line : lines) {
    // Emptied for each line, so the size check below proves exactly one box per start.
    g_boxes.clear();
    Jx_LauncherApp app;
    EXPECT_EQ(app.InitInstance(1, Jx_XString(line)), 0) << Jx_XString(line).ToUtf8();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], usage);
    // The refusal comes before a platform object is set.
    EXPECT_EQ(app.GetPlatformGlobal(), nullptr);
  }
  JxPortSetMessageBoxRecorder(nullptr);
}

}  // namespace
