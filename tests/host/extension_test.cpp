// Extension modules and protocol adaptors: the native-module check, adding
// and removing extensions, and requests and answers through an adaptor.
// The libraries are built for these tests beside the test program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_fixture.h"
#include "host/jx_protocoladaptor.h"
#include "memory_trust_store.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_folders.h"
#include "port/test_signers.h"
#include "sysutil/jx_systemutil_filecheck.h"

namespace {

namespace fs = std::filesystem;
using engine_fixture::Platform;

int g_asked = 0;
int g_answer = JX_CONFIRM_NO;
Jx_XString g_caption;

int Box(const Jx_ConfirmRequest& request, int& checked) {
  ++g_asked;
  g_caption = request.caption;
  checked = 0;
  return g_answer;
}

std::string ProgramFolder() {
  Jx_XString folder;
  JxPortGetExecutableFolder(folder);
  return folder.ToUtf8();
}

class ExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Platform = Platform();
    m_Platform->SetTrustStore(&m_Store);
    JxPortSetConfirmBackEnd(&Box);
    g_asked = 0;
    g_answer = JX_CONFIRM_NO;
    m_Dir = fs::path(engine_fixture::HomeFolder()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_Dir);
    // Names given with ".dll" are taken in lower case.
    fs::copy_file(ProgramFolder() + "libTestExtension.so", m_Dir / "libtestextension.so");
    m_Log = m_Dir / "log";
    setenv("JX_TEST_EXTENSION_LOG", m_Log.c_str(), 1);
    unsetenv("JX_TEST_EXTENSION_FAIL");
  }
  void TearDown() override {
    m_Platform->ClearExtensionModules();
    m_Platform->SetTrustStore(nullptr);
    JxPortSetConfirmBackEnd(nullptr);
  }
  std::string Log() const {
    std::ifstream in(m_Log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Adds the extension and calls its "name"; "" when the addition failed.
  std::string Add(const std::string& path) {
    v8::Isolate* isolate = m_Platform->GetIsolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> object;
    if (m_Platform->AddExtensionModule(isolate, object, Jx_XString::FromUtf8(path)) != 1) return "";
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Value> name = object->Get(context, v8::String::NewFromUtf8Literal(isolate, "name")).ToLocalChecked();
    v8::Local<v8::Value> result = name.As<v8::Function>()->Call(context, object, 0, nullptr).ToLocalChecked();
    return *v8::String::Utf8Value(isolate, result);
  }
  Jx_Module* Module(const std::string& key) { return m_Platform->GetModuleAgent().GetModule(Jx_XString::FromUtf8(key)); }

  Jx_PlatformGlobal* m_Platform = nullptr;
  MemoryStore m_Store;
  fs::path m_Dir, m_Log;
};

TEST_F(ExtensionTest, UnknownLibrariesAreAskedAboutOnceAndRemembered) {
  const std::string path = (m_Dir / "TestExtension").string();  // ".dll" is added, then libtestextension.so
  EXPECT_EQ(Add(path), "");  // the user said no
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(g_caption, Jx_XString::FromUtf8("load module (" + path + ".dll)"));
  EXPECT_TRUE(m_Store.hashes.empty());
  EXPECT_EQ(Module(path + ".dll"), nullptr);

  g_answer = JX_CONFIRM_YES;
  EXPECT_EQ(Add(path), "test extension");
  EXPECT_EQ(g_asked, 2);
  ASSERT_EQ(m_Store.hashes.size(), 1u);
  EXPECT_EQ(Jx_XString(m_Store.hashes[0]),
            Jx_SystemUtil::getSHA256FromFile(Jx_XString::FromUtf8((m_Dir / "libtestextension.so").string())));

  // Added twice: unloaded only at the second removal, shut down once.
  EXPECT_EQ(Add(path + ".dll"), "test extension");
  EXPECT_EQ(g_asked, 2);
  m_Platform->RemoveExtensionModule(Jx_XString::FromUtf8(path));
  EXPECT_NE(Module(path + ".dll"), nullptr);
  m_Platform->RemoveExtensionModule(Jx_XString::FromUtf8(path));
  EXPECT_EQ(Module(path + ".dll"), nullptr);
  EXPECT_EQ(Log(), "init\nshutdown\n");

  // Its digest is known now: loaded again without a question.
  g_answer = JX_CONFIRM_NO;
  EXPECT_EQ(Add(path), "test extension");
  EXPECT_EQ(g_asked, 2);
  // A changed library is a different library.
  m_Platform->ClearExtensionModules();
  std::ofstream(m_Dir / "libtestextension.so", std::ios::app) << "tail";
  EXPECT_EQ(Add(path), "");
  EXPECT_EQ(g_asked, 3);
}

TEST_F(ExtensionTest, SignedByATrustedSignerLoadsWithoutAQuestion) {
  TestSigners signers;
  ASSERT_TRUE(signers.Make(m_Dir / "signers"));
  const fs::path library = m_Dir / "libtestextension.so";
  const std::string path = (m_Dir / "TestExtension").string();
  // No trusted signer installed: the signature does not count.
  ASSERT_EQ(signers.Sign(library, "good"), 0);
  EXPECT_EQ(Add(path), "");
  EXPECT_EQ(g_asked, 1);
  // Signed by someone else than the trusted signer: still asked.
  signers.Trust("good", fs::path(engine_fixture::HomeFolder()) / "Kwendorf" / "TrustedSigners");
  ASSERT_EQ(signers.Sign(library, "other"), 0);
  EXPECT_EQ(Add(path), "");
  EXPECT_EQ(g_asked, 2);
  EXPECT_TRUE(m_Store.hashes.empty());
  // Signed by the trusted signer: loaded, and its digest remembered.
  ASSERT_EQ(signers.Sign(library, "good"), 0);
  EXPECT_EQ(Add(path), "test extension");
  EXPECT_EQ(g_asked, 2);
  EXPECT_EQ(m_Store.hashes.size(), 1u);
  fs::remove_all(fs::path(engine_fixture::HomeFolder()) / "Kwendorf");
}

TEST_F(ExtensionTest, FailedInitialisationUnloadsTheLibrary) {
  g_answer = JX_CONFIRM_YES;
  const std::string path = (m_Dir / "libtestextension.so").string();
  setenv("JX_TEST_EXTENSION_FAIL", "1", 1);
  EXPECT_EQ(Add(path), "");
  EXPECT_EQ(Module(path), nullptr);
  unsetenv("JX_TEST_EXTENSION_FAIL");
  EXPECT_EQ(Add(path), "test extension");  // initialised afresh
  EXPECT_EQ(Log(), "init-failed\ninit\n");
  m_Platform->ClearExtensionModules();
  EXPECT_EQ(Module(path), nullptr);
  EXPECT_EQ(Log(), "init-failed\ninit\nshutdown\n");
}

TEST_F(ExtensionTest, LibrariesThatCannotServeAreRefused) {
  g_answer = JX_CONFIRM_YES;
  std::ofstream(m_Dir / "libnotelf.so") << "#!/bin/sh\n";
  fs::copy_file(ProgramFolder() + "libTestAdaptor.so", m_Dir / "libnoentries.so");
  const struct {
    std::string path;
    int asked;
  } cases[] = {
      {(m_Dir / "missing").string(), 0},
      {(m_Dir / "NotElf").string(), 1},
      {(m_Dir / "NoEntries").string(), 1},
      {m_Dir.string() + "/", 0},
  };
  for (const auto& c : cases) {
    g_asked = 0;
    EXPECT_EQ(Add(c.path), "") << c.path;
    EXPECT_EQ(g_asked, c.asked) << c.path;
  }
  EXPECT_TRUE(m_Platform->GetModuleAgent().GetModulesOfType(JX_MODULE_EXTENSION).empty());
}

TEST_F(ExtensionTest, RequestsAndAnswersGoThroughTheSchemesAdaptor) {
  fs::copy_file(ProgramFolder() + "libTestAdaptor.so", m_Dir / "libtestadaptor.so");
  EXPECT_EQ(m_Platform->LoadProtocolAdaptor(u"TestAdaptor.dll", u"/nonexistent", u"enc"), -1);
  EXPECT_EQ(m_Platform->LoadProtocolAdaptor(u"TestAdaptor.dll", Jx_XString::FromUtf8(m_Dir.string()), u"enc"), -1);
  EXPECT_EQ(g_asked, 1);  // the user said no
  g_answer = JX_CONFIRM_YES;
  ASSERT_EQ(m_Platform->LoadProtocolAdaptor(u"TestAdaptor.dll", Jx_XString::FromUtf8(m_Dir.string()), u"enc"), 0);

  struct Case {
    const char16_t* url;
    const char* body;
    const char16_t* wireUrl;
    const char* sent;
    int status;
  } cases[] = {
      {u"enc://host/a?b", "abc", u"http://host/a?b", "cba", 0},
      {u"enc://host/", "keep", u"http://host/", "keep", 0},  // a set pointer of length 0 keeps the body
      {u"enc://refuse/", "abc", u"enc://refuse/", "", -1},
      {u"enc://host/", "bad", u"enc://host/", "", -1},
      {u"HTTPS://host/", "abc", u"HTTPS://host/", "abc", 0},  // built-in schemes are left alone
      {u"a/enc://host/", "abc", u"a/enc://host/", "abc", 0},  // no scheme
      {u"other://host/", "abc", u"other://host/", "abc", 0},  // no adaptor for it
  };
  for (const Case& c : cases) {
    Jx_ProtocolRequest request;
    request.headers.Add(u"Content-Type", Jx_XString(u"text/plain"));
    request.body.SetData(c.body, static_cast<int>(strlen(c.body)));
    Jx_XString url = c.url;
    EncodeByProtocolAdaptor(m_Platform, url, &request);
    EXPECT_EQ(url, Jx_XString(c.wireUrl));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.body.GetData()), request.body.GetLength()), c.sent)
        << c.body;
    EXPECT_EQ(request.status[0], c.status);
    if (request.bound && c.status == 0) {
      EXPECT_EQ(*request.headers.Lookup(u"X-Adaptor"), Jx_XString(u"test"));
      EXPECT_EQ(*request.headers.Lookup(u"Content-Type"), Jx_XString(u"text/plain"));  // present names stay
    }
  }
  Jx_ProtocolAdaptor* adaptor = m_Platform->GetModuleAgent().GetProtocolModule(u"enc");
  ASSERT_NE(adaptor, nullptr);

  struct Answer {
    const char* body;
    const char* received;
    int status;
  } answers[] = {{"reply", "REPLY", 0}, {"garbage", "", -1}, {"", "", 0}};
  for (const Answer& a : answers) {
    Jx_ProtocolRequest request;
    request.bound = 1;
    request.adaptor = adaptor;
    Jx_Buffer body(a.body, static_cast<int>(strlen(a.body)));
    DecodeByProtocolAdaptor(&body, &request);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.GetData()), body.GetLength()), a.received);
    EXPECT_EQ(request.status[0], a.status);
    EXPECT_EQ(request.bound, 0);
  }
  m_Platform->GetModuleAgent().FreeProtocolModule(u"enc", adaptor);
  EXPECT_EQ(m_Platform->GetModuleAgent().GetProtocolModule(u"enc"), nullptr);
}

}  // namespace
