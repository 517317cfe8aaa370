// The framework plug-in's entry points, its binding by the host beside the
// web-view plug-in, the names its template installs and the conventions
// of its native functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basic/jx_scriptutil.h"
#include "bindings/elements/jx_elementfunctions.h"
#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementkeywords.h"
#include "bindings/elements/jx_kwenglobalobjecttemplate.h"
#include "bindings/elements/jx_windowrefreshfunctions.h"
#include "bindings/services/jx_devicefunctions.h"
#include "bindings/services/jx_litedbfunctions.h"
#include "bindings/services/jx_httpfunctions.h"
#include "bindings/services/jx_websocketfunctions.h"
#include "bindings/services/jx_pushfunctions.h"
#include "bindings/services/jx_syseventfunctions.h"
#include "bindings/elements/jx_windowfunctions.h"
#include "bindings/services/jx_systemfunctions.h"
#include "bindings/services/jx_xmlfunctions.h"
#include "framework_fixture.h"
#include "host/jx_pluginrecord.h"

extern "C" {
// Declared by hand with C linkage, which keeps parameter types out of the linked name: a signature
// changed in the plug-in would still link here, so both must be changed together.
int Jx_PluginInitialize(JX_PLUGIN_RECORD* record);
int GetTemplateMapCount();
int Jx_PluginShutdown();
const char16_t* GetTemplateName(int index);
const char16_t* GetTemplateParent(int index);
Jx_JSTemplateBase* GetTemplateObject(int index);
}

namespace {

using framework_fixture::Script;

TEST(FrameworkPlugin, EntryPointsFillOnlyTheirFieldsAndOfferOneTemplate) {
  // Filled with 0xFF so that a byte the entry point leaves alone can be told from one it sets to
  // zero.
  unsigned char bytes[64];
  std::memset(bytes, 0xFF, sizeof(bytes));
  auto* record = reinterpret_cast<JX_PLUGIN_RECORD*>(bytes);
  EXPECT_EQ(Jx_PluginInitialize(record), 1);
  EXPECT_EQ(record->nSize, 64u);
  EXPECT_EQ(record->pfnGetTemplateMapCount, &GetTemplateMapCount);
  EXPECT_EQ(record->pfnGetTemplateName, &GetTemplateName);
  EXPECT_EQ(record->pfnGetTemplateParent, &GetTemplateParent);
  EXPECT_EQ(record->pfnGetTemplateObject, &GetTemplateObject);
  // Samples of the bytes outside the checked fields. An initializer that cleared the whole record
  // before filling it would fail here.
  for (int i : {4, 5, 6, 7, 40, 50, 63}) EXPECT_EQ(bytes[i], 0xFF) << i;

  // Shutdown may be called repeatedly and takes nothing away: the count stays 1 in later rounds,
  // and the name and object are still handed out below.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetTemplateMapCount(), 1);
    EXPECT_EQ(Jx_PluginShutdown(), 1);
  }
  EXPECT_EQ(std::u16string(GetTemplateName(0)), u"drovana");
  // One past the single template and one below it; both ends of the range answer null.
  for (int index : {1, -1}) {
    EXPECT_EQ(GetTemplateName(index), nullptr);
    EXPECT_EQ(GetTemplateParent(index), nullptr);
    EXPECT_EQ(GetTemplateObject(index), nullptr);
  }
  // Null is also the answer for a valid index, meaning that the template has no parent, so a null
  // parent alone does not show that an index was wrong.
  EXPECT_EQ(GetTemplateParent(0), nullptr);
  Jx_JSTemplateBase* object = GetTemplateObject(0);
  ASSERT_NE(object, nullptr);
  // Counted after the first fetch, so the comparison shows that a further fetch returns the same
  // object without adding a reference for the caller to release.
  const int refs = Jx_Object::GetRefCount(object);
  EXPECT_EQ(GetTemplateObject(0), object);
  EXPECT_EQ(Jx_Object::GetRefCount(object), refs);
}

TEST(FrameworkPlugin, StartUpBindsBothPluginsAndScriptFindsDrovana) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  Jx_TemplateRegistry& registry = engine_fixture::Platform()->GetTemplateRegistry();
  // Stops the test on a wrong count, since entries 0 and 1 are read next.
  ASSERT_EQ(registry.GetTemplateCount(), 2);
  EXPECT_EQ(registry.GetTemplateKey(0).ToUtf8(), "drovana");
  EXPECT_EQ(registry.GetTemplateKey(1).ToUtf8(), "drovana._plugin");
  // The registry holds the very object in the static pointer, not another instance; the keyword
  // test below reaches the template through that pointer.
  EXPECT_EQ(registry.GetTemplateEntry(0)->GetTemplateObject(), Jx_KwenGlobalObjectTemplate::_TemplatePtr.Get());
  // The dot in the second key becomes nesting in script: the web-view template is the property
  // _plugin of the drovana object.
  EXPECT_EQ(Script(u"typeof drovana + ',' + typeof drovana._plugin"), "object,object");
  EXPECT_EQ(Script(u"typeof drovana._plugin.__createWebViewPluginElementHandle"), "function");
}

// Every built name is a function of "drovana"; every waiting one is
// absent; the tables keep their full length and order.
TEST(FrameworkPlugin, BuiltNamesAreFunctionsAndWaitingNamesAreAbsent) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  const struct {
    // Returns the family's table and writes its row count through the reference.
    const Jx_NativeFunctionRow* (*rows)(int&);
    // Written out by hand, as are the end names: a row added, dropped or moved to either end has
    // to be entered here too.
    int count;
    const char16_t* first;
    const char16_t* last;
  } kFamilies[] = {
      {JxElementFunctionRows, 305, u"__createElementHandle", u"__HitTestRootByPoint"},
      {JxSystemFunctionRows, 124, u"__updateWrapperBitmap", u"__getHeapSpaceStatistics"},
      {JxSysEventFunctionRows, 11, u"__observeSysEvent", u"__dispatchSysEventInput"},
      {JxWindowFunctionRows, 54, u"__createWindowHandle", u"__getWindowHwndHandle"},
      {JxXmlDocumentFunctionRows, 5, u"__parseXMLDocument", u"__decodeXml"},
      {JxXmlNodeFunctionRows, 46, u"__xmlGetNodeType", u"__xmlCreateTextNode"},
      {JxLiteDBFunctionRows, 22, u"__createLiteDBConnectionObject", u"__executeUpdateLiteDBStatementHandle"},
      {JxHttpFunctionRows, 4, u"__createHttpRequestHandle", u"__getAllResponseHeaderHttpRequestHandle"},
      {JxPushFunctionRows, 21, u"__createTelvoHandle", u"__getTelvoHandleCurrentTime"},
      {JxWebSocketFunctionRows, 3, u"__createWebSocketHandle", u"__sendWebSocketHandle"},
      {JxBluetoothLEFunctionRows, 2, u"__createBluetoothLEObject", u"__destroyBluetoothLEObject"},
      {JxExtendedAPIFunctionRows, 6, u"__loadLibraryExtensionAPI", u"__unloadLibraryExtensionAPI"},
  };
  int built = 0;
  for (const auto& family : kFamilies) {
    int count = 0;
    const Jx_NativeFunctionRow* rows = family.rows(count);
    // The count must be right before it is used to index the last row and to bound the loop.
    ASSERT_EQ(count, family.count);
    EXPECT_EQ(std::u16string(rows[0].name), family.first);
    EXPECT_EQ(std::u16string(rows[count - 1].name), family.last);
    for (int i = 0; i < count; ++i) {
      std::u16string type = u"typeof drovana." + std::u16string(rows[i].name);
      // A row whose function is null is a waiting name: it keeps its place in the table but script
      // must read undefined.
      EXPECT_EQ(Script(type), rows[i].function ? "function" : "undefined") << Jx_XString(rows[i].name).ToUtf8();
      built += rows[i].function ? 1 : 0;
    }
  }
  // Compares totals in the other direction. A function installed without a row would make script's
  // number larger, and a name built in two rows would make it smaller, as one property serves
  // both.
  EXPECT_EQ(Script(u"Object.getOwnPropertyNames(drovana).filter(n => typeof drovana[n] == 'function').length"),
            std::to_string(built));
}

// Script lists the names as the installers add them, each family in its
// table's order.
TEST(FrameworkPlugin, ScriptListsTheNamesInTheInstallersOrder) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  // Differs from the order of the families above: windows come second, push before HTTP and
  // Bluetooth before web sockets. Script lists string-named properties in the order they were
  // added, so moving an installer changes what script sees.
  const Jx_NativeFunctionRow* (*const kInstallOrder[])(int&) = {
      JxElementFunctionRows,     JxWindowFunctionRows,   JxSysEventFunctionRows, JxSystemFunctionRows,
      JxXmlDocumentFunctionRows, JxXmlNodeFunctionRows,  JxLiteDBFunctionRows,   JxPushFunctionRows,
      JxHttpFunctionRows,        JxBluetoothLEFunctionRows, JxWebSocketFunctionRows, JxExtendedAPIFunctionRows,
  };
  std::string expected;
  for (auto family : kInstallOrder) {
    int count = 0;
    const Jx_NativeFunctionRow* rows = family(count);
    // Waiting rows are skipped, since a name that is not installed cannot be listed.
    for (int i = 0; i < count; ++i)
      if (rows[i].function) expected += (expected.empty() ? "" : " ") + Jx_XString(rows[i].name).ToUtf8();
  }
  // The last listing reads every name: made functions keep their places.
  const char16_t* kListings[] = {
      u"Object.keys(drovana).filter(function (n) { return n.substr(0, 2) == '__'; }).join(' ')",
      u"var names = []; for (var n in drovana) if (n.substr(0, 2) == '__') names.push(n); names.join(' ')",
      u"Object.getOwnPropertyNames(drovana).filter(function (n) { return typeof drovana[n] == 'function'; }).join(' ')",
  };
  for (const char16_t* listing : kListings) EXPECT_EQ(Script(listing), expected) << Jx_XString(listing).ToUtf8();
}

// A name's function is made when script first reads it; script sees an
// ordinary data property all the same, whose function carries the name and
// stays the same function on every read until script replaces it.
TEST(FrameworkPlugin, NamesReadAsOrdinaryPropertiesOfFunctionsOfTheirName) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  // A descriptor with a value and no 'get' is what a plain data property shows, so the late making
  // of the function stays hidden.
  EXPECT_EQ(Script(u"var d = Object.getOwnPropertyDescriptor(drovana, '__observeSysEvent');"
                   u"[typeof d.value, d.writable, d.enumerable, d.configurable, 'get' in d].join()"),
            "function,true,true,true,false");
  // The length is 0 for a native function here, so script cannot learn from it how many arguments
  // are taken.
  EXPECT_EQ(Script(u"drovana.__getWindowHwndHandle.name + ',' + drovana.__getWindowHwndHandle.length"),
            "__getWindowHwndHandle,0");
  // Passing instanceof also shows that the function belongs to the same context as the script's
  // own Function.
  EXPECT_EQ(Script(u"var f = drovana.__decodeXml; String(f === drovana.__decodeXml && f instanceof Function)"),
            "true");
  // Overwrites the name with 5, reads it, then puts the kept function back. The second half shows
  // that the restored value is the one read, not a newly made function, and leaves the name usable
  // for later scripts.
  EXPECT_EQ(Script(u"var keep = drovana.__xmlGetNodeType; drovana.__xmlGetNodeType = 5;"
                   u"var r = drovana.__xmlGetNodeType; drovana.__xmlGetNodeType = keep;"
                   u"r + ',' + (drovana.__xmlGetNodeType === keep)"),
            "5,true");
  EXPECT_EQ(Script(u"Object.keys(drovana).indexOf('__createWindowHandle') >= 0"), "true");
}

TEST(FrameworkPlugin, NamesWithoutEffectAnswerUndefinedWhateverTheyGet) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  for (const char16_t* name : {u"__setElementHandleTabIndex", u"__setElementHandleLineHeightObject",
                               u"__setElementHandleAccessibilityLabelBy", u"__getMobilePhoneNumber",
                               u"__getHeapSpaceStatistics", u"__setHttpRetry"}) {
    const std::u16string call = u"drovana." + std::u16string(name);
    // Called once with nothing and once with mixed values. Symbol() throws when converted to text
    // or a number, so a function that began to convert its fourth argument would no longer give
    // the doubled answer.
    EXPECT_EQ(Script(u"String(" + call + u"()) + String(" + call + u"(1, 'x', {}, Symbol()))"), "undefinedundefined")
        << Jx_XString(name).ToUtf8();
  }
}

TEST(FrameworkPlugin, KeywordTablesMatchExactlyAndFillOnce) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  // Zero is a real value, as for "default" and "none", so only -1 means not found. Letter case and
  // a trailing space both count: "Warning" and "dynamic " miss.
  const struct {
    const KeywordTable* table;
    const char16_t* text;
    int32_t value;
  } kCases[] = {
      {&g_MessageBoxKinds, u"default", 0},        {&g_MessageBoxKinds, u"information", 64},
      {&g_MessageBoxKinds, u"Warning", -1},       {&g_CacheKinds, u"reload", 5},
      {&g_CacheKinds, u"none", 0},                {&g_CacheKinds, u"dynamic ", -1},
      {&g_CacheKinds, u"", -1},                   {&g_CacheKinds, u"undefined", -1},
      {&g_ClipboardFormats, u"CF_UNICODETEXT", 1}, {&g_ClipboardFormats, u"CF_CSV", 2},
      {&g_ClipboardFormats, u"cf_text", -1},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(LookupKeyword(*c.table, Jx_XString(c.text)), c.value) << Jx_XString(c.text).ToUtf8();

  // A second setup registers the names again and leaves the tables as
  // they are.
  Jx_JSTemplateBase* templ = Jx_KwenGlobalObjectTemplate::_TemplatePtr.Get();
  // The local handles made below need an open scope on this isolate.
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  ASSERT_EQ(templ->Setup(), 1);
  v8::Local<v8::Object> again = templ->GetInstanceObject();
  ASSERT_FALSE(again.IsEmpty());
  EXPECT_TRUE(again->Get(isolate->GetCurrentContext(), Jx_XString(u"__appendElementHandle").ToV8String(isolate))
                  .ToLocalChecked()
                  ->IsFunction());
  // Exact sizes, taken after the repeated setup; a keyword added to one of these tables changes
  // its number here.
  EXPECT_EQ(g_MessageBoxKinds.GetCount(), 5);
  EXPECT_EQ(g_CacheKinds.GetCount(), 6);
  EXPECT_EQ(g_ClipboardFormats.GetCount(), 3);
}

TEST(FrameworkPlugin, PaddingRecordsTakeTheShortestShorthand) {
  // The last number is how many values the shorthand needs. For 1 2 1 2 the bottom repeats the top
  // and the left repeats the right, giving 2; for 0 0 5 0 only the left can be dropped, giving 3
  // although three sides are equal.
  const struct {
    int32_t top, right, bottom, left;
    uint32_t count;
  } kCases[] = {{1, 1, 1, 1, 1}, {1, 2, 1, 2, 2}, {1, 2, 3, 2, 3}, {1, 2, 3, 4, 4}, {0, 0, 5, 0, 3}};
  for (const auto& c : kCases) {
    JX_CSS_PADDING_INFO record{};
    EXPECT_EQ(MakePaddingInfo(record, c.top, c.right, c.bottom, c.left), 1);
    EXPECT_EQ(record.flags, c.count) << c.top << c.right << c.bottom << c.left;
    // The left side is the first one a shorthand drops, yet the record still carries it: 1 2 3 2
    // counts 3 values and left is 2.
    EXPECT_EQ(record.left.value, c.left);
    EXPECT_EQ(record.bottom.type, 1);
    EXPECT_EQ(record.top.unit, 2);
  }
  // The keywords exist from the library's load on.
  EXPECT_EQ(jx_keywords::kwResizingborderBottomright.ToUtf8(), "resizingborder_bottomright");
  // The text cannot be worked out from the constant's name: a word break stands for a comma here
  // and for an underscore in the check above.
  EXPECT_EQ(jx_keywords::kwInplaceMouseleave.ToUtf8(), "inplace,mouseleave");
}

// The script's own string conversion, as every text argument gets it.
TEST(FrameworkPlugin, ScriptValuesBecomeTextTheWayScriptConvertsThem) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  const struct {
    const char16_t* script;
    int ok;
    const char* text;
  } kCases[] = {
      {u"undefined", 1, "undefined"},
      {u"null", 1, "null"},
      {u"12.5", 1, "12.5"},
      {u"'\\u00e9t\\u00e9'", 1, "\xc3\xa9t\xc3\xa9"},
      {u"({toString() { return 'made'; }})", 1, "made"},
      {u"Symbol('s')", 0, ""},
      {u"({toString() { throw 1; }})", 0, ""},
  };
  for (const auto& c : kCases) {
    v8::Local<v8::Value> value;
    // Running the script only creates the value. A toString method in it is first called by Set
    // below, so even the throwing case must succeed here.
    ASSERT_EQ(Jx_ScriptUtil::CompileAndRun(u"t.js", c.script, value), JX_SCRIPT_OK);
    // Starts with other text to show that a failed conversion empties the string instead of
    // keeping what it held.
    Jx_XString text(u"before");
    // Would catch an exception that escaped from Set. The symbol and the throwing toString both
    // raise one during conversion, and the caller must see only the result 0.
    v8::TryCatch tryCatch(isolate);
    EXPECT_EQ(text.Set(value), c.ok) << Jx_XString(c.script).ToUtf8();
    EXPECT_EQ(text.ToUtf8(), c.text);
    EXPECT_FALSE(tryCatch.HasCaught());
  }
}

}  // namespace
