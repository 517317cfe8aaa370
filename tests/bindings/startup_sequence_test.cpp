// The start-up sequence driven from C++ in the launcher's order against a
// small bootstrap, framework, component, environment and application
// definition read from file:// addresses, with the real plug-ins bound by
// name: the module passes, the framework's entry points, and what a
// missing module or a failing framework leaves on the splash.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "basic/jx_file.h"
#include "common/test_scratch.h"
#include "common/test_startuplink.h"
#include "framework_fixture.h"
#include "host/jx_bootstrap.h"
#include "host/jx_startuplink.h"
#include "port/jx_port_folders.h"

namespace {

// The window side as the host sees it: the splash's texts and hold.
class SplashRecorder : public JxTestStartupLink {
 public:
  int CreatePlatformWindow(Jx_PlatformGlobal*) override { return 0; }
  bool HasPlatformWindow() override { return true; }
  int PostPlatformMessage(unsigned, const Jx_WndMsgParam&, const Jx_WndMsgParam&, Jx_WndMsgTarget*) override {
    return 0;
  }
  bool HasSplashWindow() override { return true; }
  bool IsSplashHeld() override { return held; }
  void SetSplashText(const Jx_XString& text) override { texts.push_back(text.ToUtf8()); }
  void HoldSplash() override { held = true; }

  bool held = false;
  std::vector<std::string> texts;
};

// The host's file loads, with the failure texts reaching the splash.
class FileBootstrapLink : public Jx_BootstrapFileLink {
 public:
  void ShowStartupText(Jx_PlatformGlobal* platform, const Jx_XString& text, int hold) override {
    platform->ShowStartupText(text, hold);
  }
};

const char* const kFramework =
    "drovana._initEnvironment = function(screen) { drovana.seen = screen.id + '|' + screen.vadl; };"
    "drovana._loadADL = function() { drovana.args = arguments.length ? arguments[0] : 'none'; };";

class StartupSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Platform = engine_fixture::Platform();
    ASSERT_TRUE(m_Platform->GetIsolate());
    m_Platform->SetStartupLink(&m_Splash);
    m_Platform->SetBootstrapLink(&m_Files);
    m_Dir = JxTestMakeScratch("startup_seq_");
    JxPortGetExecutableFolder(m_PluginFolder);
  }
  void TearDown() override {
    m_Platform->SetStartupLink(nullptr);
    m_Platform->SetBootstrapLink(nullptr);
    JxTestRemoveScratch(m_Dir);
  }
  void Write(const std::string& name, const std::string& text) {
    ASSERT_EQ(Jx_File::WriteFile(Jx_XString::FromUtf8(m_Dir + "/" + name), text.data(), static_cast<int>(text.size())),
              static_cast<int>(text.size()));
  }
  // The bootstrap with its four kinds of module; `component` may name a
  // file that is not there.
  unsigned Download(const std::string& component) {
    Write("boot.json", R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"./app.vadl.js"}],
        "framework":["./fw.js"],"component":[")" + component + R"("],"environment":["./env.js"]}})");
    return m_Platform->GetBootstrap()->Download(Jx_XString::FromUtf8("file://" + m_Dir + "/boot.json"));
  }
  // What a failed pass leaves bound goes, as the launcher's shutdown would,
  // and the module table with it (one bootstrap is read once per run).
  void Unbind() {
    m_Platform->GetTemplateRegistry().TearDownAll();
    m_Platform->GetTemplateRegistry().RemoveModuleScripts();
    m_Platform->GetModuleAgent().Destroy();
    m_Platform->GetBootstrap()->GetModules().RemoveAll();
  }

  Jx_PlatformGlobal* m_Platform = nullptr;
  SplashRecorder m_Splash;
  FileBootstrapLink m_Files;
  std::string m_Dir;
  Jx_XString m_PluginFolder;
};

// First: a failed pass leaves the plug-ins unbound for the next test.
TEST_F(StartupSequence, MissingComponentHoldsTheFailureOnTheSplash) {
  Write("fw.js", kFramework);
  Write("env.js", "globalThis.envRan = 1;");
  Write("app.vadl.js", "1;");
  ASSERT_EQ(Download("./nosuch.js"), 1000u);
  EXPECT_EQ(m_Platform->PrepareExecutionEnvironment(m_PluginFolder), -1);
  EXPECT_EQ(m_Platform->m_nStartResult, 1008);
  EXPECT_TRUE(m_Splash.held);
  ASSERT_FALSE(m_Splash.texts.empty());
  EXPECT_EQ(m_Splash.texts.back(), "Failed to load the application. Click the window to exit.");
  Unbind();
  m_Platform->m_nStartResult = 1000;
}

TEST_F(StartupSequence, ModulesRunAndTheFrameworkLoadsTheApplication) {
  Write("fw.js", kFramework);
  Write("comp.js", "globalThis.compRan = 1;");
  Write("env.js", "globalThis.envRan = 1;");
  Write("app.vadl.js", "1;");
  ASSERT_EQ(Download("./comp.js"), 1000u);
  ASSERT_EQ(m_Platform->PrepareExecutionEnvironment(m_PluginFolder), 0);
  EXPECT_EQ(framework_fixture::Script(u"'' + globalThis.envRan + typeof drovana._loadADL"), "1function");
  EXPECT_EQ(framework_fixture::Script(u"typeof globalThis.compRan"), "number");
  EXPECT_EQ(m_Splash.texts, (std::vector<std::string>{"Initialize Drovana engine",
                                                      "Load the application (loading the application)",
                                                      "Load the application (executing the framework)"}));

  const Jx_XString vadl = m_Platform->GetBootstrap()->GetVADL();
  EXPECT_EQ(m_Platform->LoadApplication(u"", vadl, u"", 0), 0);
  EXPECT_EQ(framework_fixture::Script(u"drovana.seen + ' ' + drovana.args"),
            "D|" + vadl.ToUtf8() + " none");
  EXPECT_EQ(m_Platform->LoadApplication(u"", vadl, u"form-a", 0), 0);
  EXPECT_EQ(framework_fixture::Script(u"drovana.args"), "form-a");
  EXPECT_FALSE(m_Splash.held);

  // Answers of "_loadADL" that still let the application run.
  for (const char16_t* fine : {u"drovana._loadADL = function() { return 0; };",
                               u"drovana._loadADL = function() { return false; };",
                               u"drovana._loadADL = function() { return 'loaded'; };"}) {
    framework_fixture::Script(fine);
    EXPECT_EQ(m_Platform->LoadApplication(u"", vadl, u"", 0), 0);
  }
  EXPECT_FALSE(m_Splash.held);

  // A framework whose "_loadADL" throws, answers non-zero, or that lacks
  // it, fails the start and holds text 210.
  for (const char16_t* broken : {u"drovana._loadADL = function() { throw new Error('x'); };",
                                 u"drovana._loadADL = function() { return -1; };",
                                 u"drovana._loadADL = function() { return true; };",
                                 u"delete drovana._loadADL;"}) {
    m_Splash.held = false;
    framework_fixture::Script(broken);
    EXPECT_EQ(m_Platform->LoadApplication(u"", vadl, u"", 0), -1);
    EXPECT_TRUE(m_Splash.held);
    EXPECT_EQ(m_Splash.texts.back(), "Failed to load the application. Click the window to exit.");
  }
}

}  // namespace
