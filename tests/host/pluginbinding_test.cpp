// Module loading by name and the binding of script plug-in libraries: the
// template registry's rules, accepted and refused libraries, installation
// into the global object and the shutdown call before unloading.
#include <gtest/gtest.h>
#include <v8.h>

#include <cstdlib>

#include "basic/jx_jsobjecttemplate.h"
#include "basic/jx_scriptutil.h"
#include "engine_fixture.h"
#include "host/jx_moduleagent.h"
#include "port/jx_port_folders.h"

namespace {

using engine_fixture::Platform;
using engine_fixture::RunText;

// The test libraries are looked up in the folder of the running test program, so the tests do not
// depend on the current directory.
Jx_XString ProgramFolder() {
  Jx_XString folder;
  JxPortGetExecutableFolder(folder);
  return folder;
}

TEST(ModuleAgent, ModuleNamesMapToLibraryBaseNames) {
  // A ".dll" ending in any case is cut off and the rest is put in lower case, so "Foo.DLL" gives
  // "foo"; a name without the ending keeps its case. Separators, "..", and names with nothing
  // before the ending are refused, and the base stays empty.
  const struct {
    const char16_t* name;
    int result;
    const char16_t* base;
  } kCases[] = {
      {u"BFrameworkLib", 0, u"BFrameworkLib"},
      {u"Foo.DLL", 0, u"foo"},
      {u"Bar.dll", 0, u"bar"},
      {u"a/b", -1, u""},
      {u"..\\evil", -1, u""},
      {u"/usr/lib/libc", -1, u""},
      {u"..", -1, u""},
      {u".dll", -1, u""},
      {u"", -1, u""},
  };
  for (const auto& c : kCases) {
    Jx_XString base;
    EXPECT_EQ(Jx_ModuleAgent::MakeModuleBaseName(c.name, base), c.result) << Jx_XString(c.name).ToUtf8();
    EXPECT_EQ(base.ToUtf8(), Jx_XString(c.base).ToUtf8());
  }
}

TEST(ModuleAgent, LoadsOnceByNameAndRefusesPathsAndMissingLibraries) {
  Jx_ModuleAgent agent;
  Jx_Module* module = agent.LoadModule(u"TestPluginValid", ProgramFolder(), JX_MODULE_PLUGIN, Jx_XString());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetName().ToUtf8(), "TestPluginValid");
  // The file name is built from the base name as "lib" + base + ".so".
  EXPECT_NE(module->m_Path.Find(u"libTestPluginValid.so"), -1);
  EXPECT_NE(module->GetProcAddress("Jx_PluginInitialize"), nullptr);
  // The same name gives the same module whatever else the call says.
  EXPECT_EQ(agent.LoadModule(u"TestPluginValid", u"/elsewhere", JX_MODULE_EXTENSION, u"x"), module);
  // A folder without the file: the program's folder is searched.
  Jx_Module* small = agent.LoadModule(u"TestPluginSmall", u"/no/such/folder", JX_MODULE_PROTOCOL, u"myproto");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(agent.FindProtocol(u"myproto"), 1);
  // Protocol and module names are matched with exact case. A miss is -1 here but 0 from IsExist,
  // so the two results cannot be tested the same way.
  EXPECT_EQ(agent.FindProtocol(u"MYPROTO"), -1);
  EXPECT_EQ(agent.IsExist(u"TestPluginSmall"), 1);
  EXPECT_EQ(agent.IsExist(u"testpluginsmall"), 0);

  EXPECT_EQ(agent.LoadModule(u"../bin/TestPluginValid", ProgramFolder(), JX_MODULE_PLUGIN, Jx_XString()), nullptr);
  EXPECT_EQ(agent.LoadModule(u"NoSuchModuleAnywhere", ProgramFolder(), JX_MODULE_PLUGIN, Jx_XString()), nullptr);
  EXPECT_EQ(agent.LoadModule(Jx_XString(), ProgramFolder(), JX_MODULE_PLUGIN, Jx_XString()), nullptr);
  // Only the two real loads count. The repeated name returned the existing module, and the three
  // refused calls left no entry behind.
  EXPECT_EQ(agent.GetModuleCount(), 2);
  EXPECT_EQ(agent.GetModule(u"TestPluginValid"), module);
  // Destroy empties the agent's table, so from here on the test asks by name and no longer touches
  // the module pointers it got earlier.
  agent.Destroy();
  EXPECT_EQ(agent.GetModuleCount(), 0);
  EXPECT_EQ(agent.GetModule(u"TestPluginValid"), nullptr);
}

// Stands in for a real script template: its objects carry one property, "tag", by which a script
// can tell which registration was installed.
class LocalTemplate : public Jx_JSObjectTemplate {
 public:
  // Only the pointer is kept, so the text must outlive the template; the tests pass string
  // literals.
  explicit LocalTemplate(const char* tag) : m_Tag(tag) {}
  int Setup() override {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
    templ->Set(isolate, "tag", v8::String::NewFromUtf8(isolate, m_Tag).ToLocalChecked());
    // The local handle ends with the scope above, so the template has to be handed over before
    // Setup returns. The result 1 reports success.
    SetInstanceTemplate(templ);
    return 1;
  }

 private:
  const char* m_Tag;
};

TEST(TemplateRegistry, ParentsFirstDottedKeysAndFirstRegistrationStays) {
  Platform();
  Jx_TemplateRegistry registry;
  Jx_ObjectPtrT<Jx_JSTemplateBase> a(new LocalTemplate("a")), x(new LocalTemplate("x")),
      again(new LocalTemplate("again"));
  // Register answers the new entry's index, or -1 when it refuses. A refusal leaves nothing
  // behind, so the same call succeeds two lines later with index 1, once the parent is there.
  EXPECT_EQ(registry.Register(u"x", u"a", x), -1);  // "a" is not there yet
  EXPECT_EQ(registry.Register(u"a", nullptr, a), 0);
  EXPECT_EQ(registry.Register(u"x", u"a", x), 1);
  EXPECT_EQ(registry.Register(u"a", u"", again), -1);  // an empty parent is no parent: "a" is taken
  EXPECT_EQ(registry.Register(u"y", nullptr, nullptr), -1);
  ASSERT_EQ(registry.GetTemplateCount(), 2);
  EXPECT_EQ(registry.GetTemplateKey(1).ToUtf8(), "a.x");
  // The entry still holds the first object, which shows that the refused second registration did
  // not replace it.
  EXPECT_EQ(registry.GetTemplateEntry(0)->GetTemplateObject(), a.Get());
  EXPECT_EQ(registry.GetTemplateEntry(1)->GetParent(), registry.GetTemplateEntry(0));

  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  // A fresh context gives the test a global object without names left by other tests. It must be
  // entered before the script runs, because the objects are installed into its global.
  v8::Local<v8::Context> context = v8::Context::New(isolate);
  v8::Context::Scope inContext(context);
  // The 1 is a success mark and not a count: two templates are installed here.
  EXPECT_EQ(registry.InstallTemplates(context->Global()), 1);
  registry.TearDownTemplates();  // installed objects stay reachable
  v8::Local<v8::Value> value;
  ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(u"t.js", u"a.tag + '/' + a.x.tag", value), JX_SCRIPT_OK);
  EXPECT_EQ(std::string(*v8::String::Utf8Value(isolate, value)), "a/x");
  registry.TearDownAll();
  EXPECT_EQ(registry.GetTemplateCount(), 0);
}

// Setup answers 0 and sets no instance template, which is how a template reports that it could not
// be built.
class FailingTemplate : public Jx_JSObjectTemplate {
 public:
  int Setup() override { return 0; }
};

TEST(TemplateRegistry, TemplateThatCannotBeBuiltLeavesItsChildrenOutAndTheRestIn) {
  Platform();
  Jx_TemplateRegistry registry;
  Jx_ObjectPtrT<Jx_JSTemplateBase> broken(new FailingTemplate), child(new LocalTemplate("child")),
      fine(new LocalTemplate("fine"));
  ASSERT_EQ(registry.Register(u"broken", nullptr, broken), 0);
  ASSERT_EQ(registry.Register(u"child", u"broken", child), 1);
  ASSERT_EQ(registry.Register(u"fine", nullptr, fine), 2);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = v8::Context::New(isolate);
  v8::Context::Scope inContext(context);
  // Installation goes on past the broken entry and still answers 1, so a caller that needs a
  // certain template has to look at its installed object.
  EXPECT_EQ(registry.InstallTemplates(context->Global()), 1);
  EXPECT_TRUE(registry.GetTemplateEntry(0)->GetInstalledObject(isolate).IsEmpty());
  // The child could be built by itself, but it has no parent object to be placed on, so it is left
  // out too.
  EXPECT_TRUE(registry.GetTemplateEntry(1)->GetInstalledObject(isolate).IsEmpty());
  v8::Local<v8::Value> value;
  // typeof is used because reading an undeclared global directly would throw and the script would
  // give no value.
  ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(u"t.js", u"typeof broken + '/' + fine.tag", value), JX_SCRIPT_OK);
  EXPECT_EQ(std::string(*v8::String::Utf8Value(isolate, value)), "undefined/fine");
  registry.TearDownAll();
}

TEST(TemplateRegistry, ModuleScriptsRunOnceInOrderAndStopAtTheFirstFailure) {
  Platform();
  Jx_TemplateRegistry registry;
  EXPECT_EQ(registry.AddModuleScript(u"m1.js", nullptr), -1);
  EXPECT_EQ(registry.AddModuleScript(u"m1.js", u"var order = ['m1'];"), 0);
  EXPECT_EQ(registry.AddModuleScript(u"m2.js", u"order.push('m2');"), 1);
  EXPECT_EQ(registry.AddModuleScript(u"m1.js", u"order.push('again');"), -1);
  // An empty text is accepted and takes index 2, unlike a null text or a name already in the list,
  // which are refused with -1.
  EXPECT_EQ(registry.AddModuleScript(u"empty.js", u""), 2);
  EXPECT_EQ(registry.RunModuleScripts(), 1);
  std::string value;
  EXPECT_EQ(RunText(u"order.join()", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "m1,m2");

  // This clears the list of scripts but not what they did: the global "order" stays in the
  // context, so the next run can show whether after.js was reached.
  registry.RemoveModuleScripts();
  registry.AddModuleScript(u"bad.js", u"throw new Error('module failed')");
  registry.AddModuleScript(u"after.js", u"order.push('after');");
  // The throw in bad.js ends the run with 0, and after.js never adds its entry, so the order below
  // is unchanged.
  EXPECT_EQ(registry.RunModuleScripts(), 0);
  EXPECT_EQ(RunText(u"order.join()", &value), JX_SCRIPT_OK);
  EXPECT_EQ(value, "m1,m2");
  EXPECT_NE(engine_fixture::StartErrorLog().find(" Uncaught Error: module failed [bad.js:1:1]"), std::string::npos);
  EXPECT_NE(engine_fixture::StartErrorLog().find("\r\nSD "), std::string::npos);
}

TEST(PluginBinding, ValidLibraryIsBoundInstalledAndShutDownBeforeUnload) {
  Platform();
  // The library reports its shutdown calls through this environment variable, which can still be
  // read after the library is unloaded. It is cleared first so that an older value cannot be taken
  // for this run's.
  unsetenv("TEST_PLUGIN_VALID_SHUTDOWNS");
  {
    // The agent is declared before the registry, so on an early exit from the block the registry
    // and its templates are destroyed first, while the library is still loaded.
    Jx_ModuleAgent agent;
    Jx_TemplateRegistry registry;
    ASSERT_EQ(registry.BindPluginLibrary(agent, u"TestPluginValid", ProgramFolder()), 1);
    // The orphan, the second "drovana" and the index without an object are left out.
    ASSERT_EQ(registry.GetTemplateCount(), 2);
    EXPECT_EQ(registry.GetTemplateKey(0).ToUtf8(), "drovana");
    EXPECT_EQ(registry.GetTemplateKey(1).ToUtf8(), "drovana._plugin");
    {
      // This inner block ends the handles and leaves the context before the registry is torn down
      // and the library unloaded.
      v8::Isolate* isolate = v8::Isolate::GetCurrent();
      v8::HandleScope scope(isolate);
      v8::Local<v8::Context> context = v8::Context::New(isolate);
      v8::Context::Scope inContext(context);
      registry.InstallTemplates(context->Global());
      v8::Local<v8::Value> value;
      ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(
                    u"t.js", u"drovana.tag + ':' + drovana.add(40, 2) + ':' + drovana._plugin.hello()", value),
                JX_SCRIPT_OK);
      // "first" shows that the earlier of the two "drovana" entries was kept, 42 is the library's
      // own 40 + 2, and the last part comes from the object nested under it.
      EXPECT_EQ(std::string(*v8::String::Utf8Value(isolate, value)), "first:42:hello from _plugin");
    }
    // Binding and installing alone must not trigger the shutdown call.
    EXPECT_EQ(getenv("TEST_PLUGIN_VALID_SHUTDOWNS"), nullptr);
    registry.TearDownAll();  // no template outlives its library
    agent.Destroy();
  }
  ASSERT_NE(getenv("TEST_PLUGIN_VALID_SHUTDOWNS"), nullptr);
  // Read after both objects are gone, so the count also shows that their destructors did not
  // repeat the call after the explicit teardown.
  EXPECT_STREQ(getenv("TEST_PLUGIN_VALID_SHUTDOWNS"), "1");
}

TEST(PluginBinding, RefusedLibraries) {
  Platform();
  typedef void (*SetModeProc)(int);
  const struct {
    const char16_t* library;
    int mode;  // TestPluginSmall's answer, -1 for other libraries
    int bound;
  } kCases[] = {
      {u"TestPluginSmall", 0, 0},        // a record of 32 bytes
      {u"TestPluginSmall", 2, 0},        // Jx_PluginInitialize answers 0
      {u"TestPluginSmall", 1, 1},        // a record filled in part: bound, no template
      {u"TestPluginSmall", 3, 1},        // a longer record, filled within the room it was given
      {u"TestPluginSmall", 4, 0},        // a record longer than that room
      {u"BMemLib", -1, 0},               // no Jx_PluginInitialize
      {u"NoSuchPluginLibrary", -1, 0},   // no library
      {u"../bin/TestPluginValid", -1, 0},  // a path, not a name
  };
  for (const auto& c : kCases) {
    // Each case gets its own agent and registry, so no module entry or template carries over from
    // the case before.
    Jx_ModuleAgent agent;
    Jx_TemplateRegistry registry;
    if (c.mode >= 0) {
      // The library is loaded ahead of the binding because its answer must be chosen before
      // Jx_PluginInitialize runs. Binding then asks the same agent for the same name and gets this
      // module, with the mode already set.
      Jx_Module* module = agent.LoadModule(c.library, ProgramFolder(), JX_MODULE_PLUGIN, Jx_XString());
      ASSERT_NE(module, nullptr);
      reinterpret_cast<SetModeProc>(module->GetProcAddress("TestPluginSmall_SetMode"))(c.mode);
    }
    EXPECT_EQ(registry.BindPluginLibrary(agent, c.library, ProgramFolder()), c.bound)
        << Jx_XString(c.library).ToUtf8() << " mode " << c.mode;
    // No row yields a template, not even the two that bind, so a result of 1 says only that the
    // library was accepted.
    EXPECT_EQ(registry.GetTemplateCount(), 0);
  }
}

}  // namespace
