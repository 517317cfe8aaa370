// ActiveX hosting against the in-process test components (a library
// registered in a temporary user registry store): creation through the
// registration and its failures, the type-description tables, typed calls,
// events in order (also from a thread of the control's own), the persisted
// state's round trip, the list of dangerous objects, windowless drawing
// and capture, the answers of the site, frame and property bag, and what
// closing leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "basic/jx_base64.h"
#include "basic/jx_buffer.h"
#include "basic/jx_compress.h"
#include "common/test_scratch.h"
#include "plugins/jx_activexcomponent.h"
#include "plugins/jx_activexdispatch.h"
#include "plugins/jx_activexframe.h"
#include "plugins/jx_activexpropertybag.h"
#include "plugins/jx_activexsite.h"
#include "plugins/jx_codedownload.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_wrapperscript.h"
#include "axtest_registry.h"
#include "plugin_test_host.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_module.h"
#include "port/jx_port_registry.h"
#include "port/jx_port_windowsubclass.h"
#include "render/jx_rawimage.h"

namespace {

class ActiveX : public PluginHostSuite {
 protected:
  static void SetUpTestSuite() {
    RegisterTestComponents();
    PluginHostSuite::SetUpTestSuite();
  }
  void TearDown() override {
    PluginHostSuite::TearDown();
    EXPECT_EQ(LiveControls(), 0);
  }
  // A wrapper of the class, created; its component.
  Jx_ActiveXComponent* Create(const char16_t* classId, int windowed = 0, int expect = 0) {
    Jx_SGWrapperNode* node = Wrapper(classId, nullptr, windowed);
    node->SetBoundRect(Jx_Rect{10, 20, 50, 40});
    host->AddWrapperNode(node);
    EXPECT_EQ(node->m_WrapperObject.CreateWrapperComponent(), expect);
    return static_cast<Jx_ActiveXComponent*>(node->m_WrapperObject.GetComponent());
  }
  // Calls the component's typed call from script: call(name, args...).
  v8::Local<v8::Value> Call(Jx_ActiveXComponent* c, const char* script) {
    auto fn = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
      auto* component = static_cast<Jx_ActiveXComponent*>(info.Data().As<v8::External>()->Value());
      Jx_XString name;
      name.Set(info[0]);
      VARIANT result;
      VariantInit(&result);
      if (component->CallMethodByName(name, info, 1, &result) == 0)
        info.GetReturnValue().Set(ConvertVariantToValue(component, &result));
      else
        info.GetReturnValue().Set(JxPluginString(info.GetIsolate(), u"unserved"));
      VariantClear(&result);
    };
    v8::Local<v8::Function> f =
        v8::Function::New(m_Context, fn, v8::External::New(m_Isolate, c)).ToLocalChecked();
    m_Context->Global()->Set(m_Context, JxPluginString(m_Isolate, u"call"), f).Check();
    return Run(script);
  }
  std::string Text(v8::Local<v8::Value> v) { return *v8::String::Utf8Value(m_Isolate, v); }
  void ListenEvents(Jx_ActiveXComponent* c) {
    Run("var seen = [];");
    c->m_pOwner->GetNode()->SetScriptElement(m_Isolate, Run("({})").As<v8::Object>());
    Jx_WrapperScript::Of(&c->m_pOwner->GetNode()->m_WrapperObject, true)
        ->m_Handler.SetHandle(u"_on_plugin_event",
                              Run("(function () { seen.push(Array.prototype.join.call(arguments, ':')); })"));
  }
};

TEST_F(ActiveX, CreationThroughTheRegistration) {
  // A thread outside any apartment cannot create.
  HRESULT outside = S_OK, first = S_OK, again = S_OK, other = S_OK;
  std::thread([&] {
    IUnknown* u = nullptr;
    outside = CoCreateInstance(Clsid(kWindowed), nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&u));
    first = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
    CoUninitialize();
  }).join();
  EXPECT_EQ(outside, CO_E_NOTINITIALIZED);
  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(again, S_FALSE);
  EXPECT_EQ(other, RPC_E_CHANGED_MODE);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const struct {
    const char16_t* clsid;
    HRESULT hr;
  } cases[] = {
      {kWindowed, S_OK},
      {kMissingLib, CO_E_DLLNOTFOUND},
      {kNoEntry, CO_E_ERRORINDLL},
      {kFailing, E_OUTOFMEMORY},
      {u"{5E0A2B11-0101-4C1A-9A00-0000000000FF}", REGDB_E_CLASSNOTREG},
  };
  for (const auto& c : cases) {
    IUnknown* u = nullptr;
    EXPECT_EQ(CoCreateInstance(Clsid(c.clsid), nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&u)), c.hr)
        << Jx_XString(c.clsid).ToUtf8();
    EXPECT_EQ(u != nullptr, c.hr == S_OK);
    if (u) u->Release();
  }
  // ProgIDs, in any case, and back.
  CLSID c;
  EXPECT_EQ(CLSIDFromProgID(u"axtest.TYPED", &c), S_OK);
  EXPECT_TRUE(c == Clsid(kTyped));
  EXPECT_EQ(CLSIDFromProgID(u"No.Such", &c), CO_E_CLASSSTRING);
  EXPECT_TRUE(c == CLSID{});
  BSTR progId = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(Clsid(kFso), &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Scripting.FileSystemObject");
  SysFreeString(progId);
  EXPECT_EQ(ProgIDFromCLSID(Clsid(kWindowed), &progId), REGDB_E_CLASSNOTREG);

  // Through a wrapper: by class id, by ProgID, and class id 64 first.
  EXPECT_TRUE(Create(kTyped)->m_Clsid == Clsid(kTyped));
  EXPECT_TRUE(Create(u"AxTest.Typed")->m_Clsid == Clsid(kTyped));
  Jx_SGWrapperNode* both = Wrapper(kWindowless, nullptr, 0);
  both->m_WrapperObject.SetClassId64(kTyped);
  EXPECT_EQ(both->m_WrapperObject.CreateWrapperComponent(), 0);
  EXPECT_TRUE(static_cast<Jx_ActiveXComponent*>(both->m_WrapperObject.GetComponent())->m_Clsid == Clsid(kTyped));
  Create(kMissingLib, 0, -1);
  Create(u"No.Such.ProgID", 0, -1);
}

TEST_F(ActiveX, TypeDescriptionTables) {
  Jx_ActiveXComponent* c = Create(kTyped);
  ASSERT_NE(c->m_pDispatch, nullptr);
  const Jx_ActiveXDispatch& d = *c->m_pDispatch;
  std::string members;
  for (const JX_AX_MEMBER_INFO& m : d.m_Members)
    members += m.m_strLookupName.ToUtf8() + "/" + m.m_strName.ToUtf8() + "(" + std::to_string(m.m_Params.size()) + ") ";
  // The inherited QueryInterface is left out, a method that happens to be
  // called Release is not; an indexed property gives "get_Item"; a get
  // whose only parameter is its result gives none.
  EXPECT_EQ(members, "Fire/Fire(1) FireFromThread/FireFromThread(1) Add/Add(3) Pick/Pick(1) Twice/Twice(1) "
                     "get_Item/Item(1) Echo/Echo(1) Mix/Mix(3) Release/Release(0) ");
  ASSERT_EQ(d.m_Constants.size(), 2u);
  EXPECT_EQ(d.m_Constants[1].m_strName, u"alignTop");
  EXPECT_EQ(d.m_Constants[1].m_nValue, 4);
  ASSERT_TRUE(d.m_pEvents);
  ASSERT_EQ(d.m_pEvents->size(), 2u);
  EXPECT_EQ((*d.m_pEvents)[0].m_strName, u"Ping");
  EXPECT_EQ((*d.m_pEvents)[1].m_nDispId, 2);
  EXPECT_TRUE(d.m_EventIid == Clsid(u"{5E0A2B11-0101-4C1A-9A00-00000000EE01}"));
  std::string props;
  for (const JX_AX_PROPERTY_INFO& p : d.m_Properties)
    props += p.m_strName.ToUtf8() + ":" + std::to_string(p.m_nGetKind) + std::to_string(p.m_nPutKind) + ":" +
             std::to_string(p.m_Type.m_nType) + " ";
  EXPECT_EQ(props, "Value:24:3 Caption:24:8 Item:20:16392 LastArgs:20:16392 ");
  // The enumeration parameter carries its own constants.
  const JX_AX_MEMBER_INFO& pick = d.m_Members[3];
  EXPECT_EQ(pick.m_Params[0].m_nType, JX_AXTYPE_ENUM);
  EXPECT_EQ(pick.m_Params[0].m_Constants.size(), 2u);
  // A class without a registration has no tables.
  Jx_ActiveXDispatch none(nullptr);
  EXPECT_EQ(ReadControlTypeLibrary(&none, u"{5E0A2B11-0101-4C1A-9A00-0000000000FF}"), 3);
  EXPECT_TRUE(none.m_Members.empty());
}

TEST_F(ActiveX, TypedCalls) {
  Jx_ActiveXComponent* c = Create(u"AxTest.Typed");
  struct Case {
    const char* script;
    const char* result;
    const char* args;  // the kinds the control received
  } cases[] = {
      {"call('Add', 2)", "2", "3"},                      // optional trailing parameters left out
      {"call('add', 2, 3, 4)", "5", "3,3,3"},            // any case; the declared count
      {"call('Add', '7', 1.9)", "8", "3,3"},             // converted to the declared type
      {"call('Pick', 'alignLeft, alignTop')", "5", "3"},  // names summed
      {"call('Pick', 'alignLeft+alignTop')", "0", "3"},  // one name, not found: its 32-bit value
      {"call('Pick', 4)", "4", "3"},
      {"call('Twice', 21)", "42", "16387"},              // by reference
      {"call('get_Item', 3)", "item3", "3"},
      {"call('Item', 4)", "item4", "3"},
      {"call('Echo', 'x')", "x", "8"},
      {"call('Mix', '2', 1, 700)", "6", "3,5,8"},       // each argument to its declared type
      {"call('NoSuch', 1)", "unserved", nullptr},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Text(Call(c, k.script)), k.result) << k.script;
    if (k.args) {
      VARIANT v;
      VariantInit(&v);
      ASSERT_EQ(c->m_pDispatch->GetPropertyByName(u"LastArgs", 0, nullptr, &v), 0);
      EXPECT_EQ(Jx_XString(v.bstrVal).ToUtf8(), k.args) << k.script;
      VariantClear(&v);
    }
  }
  // Plain calls by name: an unknown name is no error for a put, and is
  // one for a get.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"hello");
  EXPECT_EQ(c->m_pDispatch->PutPropertyByName(u"Caption", &v), 0);
  EXPECT_EQ(c->m_pDispatch->PutPropertyByName(u"NoSuch", &v), 0);
  VariantClear(&v);
  v8::Local<v8::Value> out;
  c->GetProperty(Jx_XString(u"Caption"), out);
  EXPECT_EQ(Text(out), "hello");
  EXPECT_EQ(c->m_pDispatch->GetPropertyByName(u"NoSuch", 0, nullptr, &v), -1);
}

TEST_F(ActiveX, ConvertArgument) {
  struct Case {
    uint16_t type;
    const char* value;
    VARTYPE vt;
    double expect;  // the number read back through the argument
  } cases[] = {
      {VT_I2, "70000", VT_I2, 4464},
      {VT_I4, "'alignTop'", VT_I4, 4},  // names through the constant table
      {VT_I4, "'x'", VT_I4, 0},
      {VT_R4, "1.5", VT_R4, 1.5},
      {VT_BOOL, "2", VT_BOOL, -1},
      {VT_UI1, "257", VT_UI1, 1},
      {VT_ERROR, "-3", VT_ERROR, -3},
      {JX_AXTYPE_ENUM, "'alignLeft,alignTop'", VT_I4, 5},
      {VT_BYREF | VT_R8, "2.5", VT_BYREF | VT_R8, 2.5},
      {VT_BYREF | VT_INT, "9", VT_BYREF | VT_I4, 9},
      {VT_CY, "1", VT_EMPTY, 0},         // no rule: nothing
      {VT_UNKNOWN, "1", VT_EMPTY, 0},
      {VT_DISPATCH, "1", VT_EMPTY, 0},   // not an object: nothing
      {VT_DISPATCH, "({a: 1})", VT_DISPATCH, 0},  // no "handle": a null object
      {VT_VARIANT, "7", VT_UI4, 7},      // the general rule
  };
  Jx_AxConstantList table{{Jx_XString(u"alignLeft"), 1}, {Jx_XString(u"alignTop"), 4}};
  for (const Case& k : cases) {
    JX_AX_PARAM_INFO param;
    param.m_nType = k.type;
    if (k.type == JX_AXTYPE_ENUM) param.m_Constants = table;
    VARIANT arg, spare, read;
    VariantInit(&arg);
    VariantInit(&spare);
    VariantInit(&read);
    Jx_ActiveXDispatch::ConvertArgument(param, &table, Run(k.value), &arg, &spare);
    EXPECT_EQ(arg.vt, k.vt) << k.value;
    if (k.vt != VT_EMPTY && k.vt != VT_DISPATCH) {
      ASSERT_EQ(VariantChangeType(&read, &arg, 0, VT_R8), S_OK) << k.value;
      EXPECT_DOUBLE_EQ(read.dblVal, k.expect) << k.value;
    }
    if (k.vt == VT_DISPATCH) {
      EXPECT_EQ(arg.pdispVal, nullptr);
    }
    if (!(arg.vt & VT_BYREF)) VariantClear(&arg);
    VariantClear(&spare);
  }
  // A date text becomes a date; one it cannot read stays text.
  JX_AX_PARAM_INFO date;
  date.m_nType = VT_DATE;
  VARIANT arg, spare;
  VariantInit(&arg);
  VariantInit(&spare);
  Jx_ActiveXDispatch::ConvertArgument(date, nullptr, Run("'2026-12-14'"), &arg, &spare);
  EXPECT_EQ(arg.vt, VT_DATE);
  Jx_ActiveXDispatch::ConvertArgument(date, nullptr, Run("'soon'"), &arg, &spare);
  EXPECT_EQ(arg.vt, VT_BSTR);
  VariantClear(&arg);
}

TEST_F(ActiveX, EventsInOrderAndFromAThread) {
  Jx_ActiveXComponent* c = Create(kEvents);
  ListenEvents(c);
  Call(c, "call('Fire', 5)");
  EXPECT_EQ(Text(Run("seen.join('|')")), "Ping:5:first|Ping:6:second");
  // A property notification with an event's id reaches script under its
  // name, without arguments.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 3;
  c->m_pDispatch->PutPropertyByName(u"Value", &v);
  EXPECT_EQ(Text(Run("seen.join('|')")), "Ping:5:first|Ping:6:second|Changed");
  // From the control's own thread: sent to the window and delivered there.
  Run("seen = [];");
  Call(c, "call('FireFromThread', 9)");
  for (int i = 0; i < 2000 && Text(Run("seen.join('|')")).empty(); ++i) {
    Pump();
    usleep(1000);
  }
  EXPECT_EQ(Text(Run("seen.join('|')")), "Ping:9:thread");
  // The sink answers only its own interfaces.
  auto* sink = reinterpret_cast<IDispatch*>(c->m_pDispatch->m_pEventSink);
  void* out = nullptr;
  EXPECT_EQ(sink->QueryInterface(IID_IOleObject, &out), E_NOINTERFACE);
  EXPECT_EQ(sink->QueryInterface(c->m_pDispatch->m_EventIid, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
}

TEST_F(ActiveX, PersistRoundTrip) {
  Jx_ActiveXComponent* source = Create(kPersistStream);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 42;
  source->m_pDispatch->PutPropertyByName(u"Value", &v);
  const Jx_XString text = source->GetPersistData();
  ASSERT_FALSE(text.IsEmpty());
  auto value = [](Jx_ActiveXComponent* c) {
    VARIANT r;
    VariantInit(&r);
    c->m_pDispatch->GetPropertyByName(u"Value", 0, nullptr, &r);
    return r.lVal;
  };
  const Jx_XString notCompressed = Jx_XString::Adopt(Jx_Base64::EncodeX("plain bytes", 11));
  // A small text that would decompress beyond the limit.
  std::string zeros(static_cast<size_t>(kMaxPersistBytes) + 1, '0');
  zeros[0] = '5', zeros[1] = ';';  // would read as 5 if it were loaded
  Jx_Buffer packed;
  ASSERT_EQ(Jx_Compress::Encode(Jx_Buffer(zeros.data(), static_cast<int>(zeros.size())), packed, -1), 0);
  const Jx_XString huge = Jx_XString::Adopt(Jx_Base64::EncodeX(packed.GetData(), packed.GetLength()));
  struct Case {
    Jx_XString text;
    const char* use;
    int32_t value;
  } cases[] = {
      {text, "TRUE", 42},
      {text, "1", 0},  // only true or the text "true" turns persistence on
      {Jx_XString(u"%%% not base64"), "true", 0},
      {notCompressed, "true", 0},
      {huge, "true", 0},
  };
  for (const Case& k : cases) {
    Jx_SGWrapperNode* node = Wrapper(kPersistStream, nullptr, 0);
    Run("var w = null;");
    node->m_WrapperObject.SetAttribute(Jx_XString(u"__persistdata"), JxPluginString(m_Isolate, k.text));
    node->m_WrapperObject.SetAttribute(Jx_XString(u"__usepersistdata"),
                                       std::string(k.use) == "1" ? Run("1") : Run(("'" + std::string(k.use) + "'").c_str()));
    ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
    auto* c = static_cast<Jx_ActiveXComponent*>(node->m_WrapperObject.GetComponent());
    EXPECT_EQ(value(c), k.value) << k.use;
  }
  // A text equal to the control's fresh state is not loaded again.
  Jx_ActiveXComponent* fresh = Create(kPersistStream);
  const Jx_XString freshText = fresh->GetPersistData();
  ClearControlLog();
  fresh->SetPersistData(freshText);
  fresh->SetUsePersistData(1);
  fresh->LoadPersistData();
  EXPECT_EQ(ControlLog(), u"");
}

TEST_F(ActiveX, PropertyBagAndAttributes) {
  Jx_SGWrapperNode* node = Wrapper(kPersistBag, nullptr, 0);
  node->m_WrapperObject.SetAttribute(Jx_XString(u"Caption"), Run("'first'"));
  node->m_WrapperObject.SetAttribute(Jx_XString(u"caption"), Run("'later'"));
  ClearControlLog();
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  auto* c = static_cast<Jx_ActiveXComponent*>(node->m_WrapperObject.GetComponent());
  // The bag answered the later of the two names; then the attribute of the
  // control's own spelling was put.
  EXPECT_EQ(ControlLog().substr(0, 15), u"InitNew,LoadBag");
  v8::Local<v8::Value> out;
  c->GetProperty(Jx_XString(u"Caption"), out);
  EXPECT_EQ(Text(out), "first");

  // The bag's answers.
  Jx_ArrayT<Jx_PendingAttribute>& list = node->m_WrapperObject.GetPendingAttributes();
  Jx_ActiveXPropertyBag bag;
  bag.m_pAttributes = &list;
  struct Case {
    const char16_t* name;
    VARTYPE asked;
    HRESULT hr;
    VARTYPE vt;
  } cases[] = {
      {u"CAPTION", VT_EMPTY, S_OK, VT_BSTR}, {u"caption", VT_BSTR, S_OK, VT_BSTR}, {u"caption", VT_I4, S_OK, VT_I4},
      {u"caption", VT_DISPATCH, E_INVALIDARG, VT_DISPATCH}, {u"missing", VT_EMPTY, E_INVALIDARG, VT_EMPTY},
  };
  for (const Case& k : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = k.asked;
    EXPECT_EQ(bag.Read(k.name, &v, nullptr), k.hr);
    EXPECT_EQ(v.vt, k.vt);
    if (v.vt == VT_BSTR) {
      EXPECT_EQ(std::u16string(v.bstrVal), u"later");
      VariantClear(&v);
    }
  }
  PROPBAG2 props[2];
  props[0].pstrName = const_cast<OLECHAR*>(u"caption");
  props[1].pstrName = const_cast<OLECHAR*>(u"none");
  VARIANT values[2];
  HRESULT results[2];
  EXPECT_EQ(bag.Read(2, props, nullptr, values, results), E_INVALIDARG);
  EXPECT_EQ(results[0], S_OK);
  EXPECT_EQ(results[1], DISP_E_PARAMNOTFOUND);
  VariantClear(&values[0]);
  uint32_t count = 0;
  bag.CountProperties(&count);
  EXPECT_EQ(count, 2u);
  void* out2 = nullptr;
  EXPECT_EQ(bag.QueryInterface(IID_IUnknown, &out2), E_NOINTERFACE);
  EXPECT_EQ(bag.Write(u"x", nullptr), E_POINTER);
}

TEST_F(ActiveX, ListedObjectRefusedWhenNothingDecides) {
  // The host window has no platform object: a listed object is not made,
  // by its ProgID in any case, nor by its class id.
  Create(u"scripting.FILESYSTEMOBJECT", 0, -1);
  Create(kFso, 0, -1);
  EXPECT_EQ(LiveControls(), 0);
  EXPECT_EQ(JxActiveXIsListedObject(Clsid(kFso)), 1);
  EXPECT_EQ(JxActiveXIsListedObject(Clsid(kTyped)), 0);
  EXPECT_EQ(JxActiveXIsListedObject(CLSID{}), 0);
}

int g_answer = JX_CONFIRM_NO;
std::vector<std::u16string> g_asked;
int AnswerDialog(const Jx_ConfirmRequest& request, int& checked) {
  g_asked.emplace_back(request.message.View());
  checked = 0;
  return g_answer;
}

TEST_F(ActiveX, ListedObjectAskedOfTheUser) {
  auto* platform = new Jx_PlatformGlobal;
  Jx_Object::AddRef(platform);
  host->SetPlatformGlobal(platform);
  JxPortSetConfirmBackEnd(&AnswerDialog);
  g_asked.clear();
  g_answer = JX_CONFIRM_NO;
  Create(kFso, 0, -1);  // refused: nothing is created
  EXPECT_EQ(LiveControls(), 0);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_NE(g_asked[0].find(u"Scripting.FileSystemObject"), std::u16string::npos);  // asked under its ProgID
  g_answer = JX_CONFIRM_YES;
  Jx_ActiveXComponent* allowed = Create(u"SCRIPTING.FileSystemObject");
  ASSERT_NE(allowed, nullptr);
  EXPECT_EQ(allowed->m_bRestricted, 1);
  EXPECT_EQ(allowed->m_strTrustName, u"Scripting.FileSystemObject");
  EXPECT_EQ(LiveControls(), 1);
  // A control that is not listed is never asked about.
  g_asked.clear();
  EXPECT_EQ(Create(kTyped)->m_bRestricted, 0);
  EXPECT_TRUE(g_asked.empty());
  JxPortSetConfirmBackEnd(nullptr);
  for (Jx_SGNode* n : nodes) {
    n->OnDestroy(0);
    n->Destroy();
  }
  nodes.clear();
  Pump();
  host->SetPlatformGlobal(nullptr);
  Jx_Object::Release(platform);
}

TEST_F(ActiveX, WindowlessPictureAndCapture) {
  // Drawn once, and drawn over black and over white to recover the alpha:
  // the same picture.
  for (int twoPass = 0; twoPass < 2; ++twoPass) {
    Jx_SGWrapperNode* node = Wrapper(kWindowless, nullptr, 0);
    node->SetBoundRect(Jx_Rect{10, 20, 50, 40});
    node->m_WrapperObject.SetAdjustAlpha(twoPass);
    ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
    auto* c = static_cast<Jx_ActiveXComponent*>(node->m_WrapperObject.GetComponent());
    c->UpdatePosition();
    EXPECT_EQ(!c->m_pSite->m_White.IsEmpty(), twoPass == 1);
    auto* image = static_cast<Jx_RawImage*>(c->GetImageBuffer());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetPixels(), nullptr);
    ASSERT_EQ(image->GetWidth(), 40);
    ASSERT_EQ(image->GetHeight(), 20);
    const uint8_t* left = image->GetPixels() + 5 * image->GetStride() + 4 * 5;
    const uint8_t* right = image->GetPixels() + 5 * image->GetStride() + 4 * 35;
    EXPECT_EQ(left[2], 255);  // red, opaque
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[3], 0);  // nothing drawn: transparent
  }
  Jx_ActiveXComponent* a = Create(kWindowless);
  a->UpdatePosition();
  RECT r;
  a->m_pSite->GetRect(&r);
  EXPECT_EQ(r.left, 10);
  a->SetPosition(30, 30);
  a->m_pSite->GetRect(&r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right - r.left, 40);  // moved, same size

  Jx_ActiveXComponent* b = Create(kWindowless);
  ClearControlLog();
  EXPECT_EQ(a->m_pSite->SetCapture(1), S_OK);
  EXPECT_EQ(a->m_pSite->SetCapture(1), S_FALSE);
  EXPECT_EQ(b->m_pSite->SetCapture(1), S_OK);
  EXPECT_EQ(a->m_pSite->GetCapture(), S_FALSE);
  EXPECT_EQ(b->m_pSite->GetCapture(), S_OK);
  EXPECT_EQ(ControlLog(), u"msg533");  // the first control lost the capture
  EXPECT_EQ(a->m_pSite->SetCapture(0), S_FALSE);
  EXPECT_EQ(b->m_pSite->SetCapture(0), S_OK);
  EXPECT_EQ(Jx_ActiveXSite::CaptureHolder(), nullptr);
  // Input of a windowless control reaches it through the site.
  ClearControlLog();
  Jx_PortMsg key;
  key.message = JX_WM_KEYDOWN;
  EXPECT_EQ(a->PreTranslateMessage(key), 1);
  EXPECT_EQ(ControlLog(), u"msg256");
}

TEST_F(ActiveX, SiteAndFrameAnswers) {
  Jx_ActiveXComponent* c = Create(kWindowless);
  Jx_ActiveXSite& site = *c->m_pSite;
  const struct {
    DISPID id;
    VARTYPE vt;
    int32_t value;
  } ambient[] = {{DISPID_AMBIENT_USERMODE, VT_BOOL, -1},       {DISPID_AMBIENT_SHOWGRABHANDLES, VT_BOOL, 0},
                 {DISPID_AMBIENT_SHOWHATCHING, VT_BOOL, 0},    {DISPID_AMBIENT_LOCALEID, VT_I4, 1024},
                 {DISPID_AMBIENT_BACKCOLOR, VT_I4, 0xFFFFFF},  {DISPID_AMBIENT_MESSAGEREFLECT, VT_BOOL, 0},
                 {DISPID_AMBIENT_AUTOCLIP, VT_BOOL, 0}};
  for (const auto& k : ambient) {
    VARIANT v;
    DISPPARAMS none;
    ASSERT_EQ(site.Invoke(k.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), S_OK);
    EXPECT_EQ(v.vt, k.vt);
    EXPECT_EQ(v.vt == VT_BOOL ? v.boolVal : v.lVal, k.value) << k.id;
  }
  VARIANT v;
  DISPPARAMS none;
  EXPECT_EQ(site.Invoke(-999, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(site.Invoke(-709, IID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(site.Invoke(-709, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(site.Invoke(-709, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr), E_INVALIDARG);
  JX_HDC dc = reinterpret_cast<JX_HDC>(1);
  EXPECT_EQ(site.GetDC(nullptr, OLEDC_OFFSCREEN, &dc), E_OUTOFMEMORY);
  EXPECT_EQ(dc, nullptr);
  EXPECT_EQ(site.ReleaseDC(nullptr), E_INVALIDARG);
  // A rectangle reaching the frame window's right edge is refused.
  RECT outside{300, 10, 400, 20};
  EXPECT_EQ(site.OnPosRectChange(&outside), E_INVALIDARG);
  EXPECT_EQ(site.OnPosRectChange(nullptr), E_UNEXPECTED);
  void* out = nullptr;
  EXPECT_EQ(site.QueryInterface(IID_IOleInPlaceSiteWindowless, &out), S_OK);
  EXPECT_EQ(site.QueryInterface(IID_IOleObject, &out), E_NOINTERFACE);

  Jx_ActiveXFrame& frame = *c->m_pFrame;
  const struct {
    const IID* iid;
    HRESULT hr;
  } frameIids[] = {{&IID_IOleInPlaceUIWindow, S_OK}, {&IID_IOleInPlaceFrame, S_OK}, {&IID_IParseDisplayName, S_OK},
                   {&IID_IDispatch, S_OK},           {&IID_IOleObject, E_NOINTERFACE}};
  for (const auto& k : frameIids) {
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(frame.QueryInterface(*k.iid, &out), k.hr);
    EXPECT_EQ(out != nullptr, k.hr == S_OK);
  }
  EXPECT_EQ(frame.GetBorder(nullptr), INPLACE_E_NOTOOLSPACE);
  EXPECT_EQ(frame.SetBorderSpace(nullptr), OLE_E_INVALIDRECT);
  EXPECT_EQ(frame.InsertMenus(nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(frame.TranslateAccelerator(nullptr, 0), S_FALSE);
  JX_HWND w = nullptr;
  EXPECT_EQ(frame.GetWindow(&w), S_OK);
  EXPECT_EQ(w, host->m_hWnd);
}

// A control loading data through the frame's bind host: names resolve
// against the application's address; a binding hands the bytes over as a
// stream before it stops.
class StreamSink : public Jx_ComObjectT<IBindStatusCallback> {
 public:
  HRESULT OnStartBinding(uint32_t, IBinding*) override { return S_OK; }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return S_OK; }
  HRESULT OnProgress(uint32_t, uint32_t, uint32_t, const OLECHAR*) override { return S_OK; }
  HRESULT OnStopBinding(HRESULT result, const OLECHAR*) override {
    stopped = true;
    stopResult = result;
    return S_OK;
  }
  HRESULT GetBindInfo(uint32_t*, BINDINFO*) override { return S_OK; }
  HRESULT OnDataAvailable(uint32_t, uint32_t size, FORMATETC*, STGMEDIUM* medium) override {
    if (!medium || medium->tymed != TYMED_ISTREAM || !medium->pstm || stopped) return E_FAIL;
    std::string bytes(size, '\0');
    uint32_t read = 0;
    medium->pstm->Read(bytes.data(), size, &read);
    data = bytes.substr(0, read);
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }
  bool stopped = false;
  HRESULT stopResult = S_OK;
  std::string data;
};

// Runs the thread's messages until the binding stopped (5 s at most).
void RunUntilStopped(const StreamSink& sink) {
  for (int i = 0; i < 500 && !sink.stopped; ++i) {
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
    if (!sink.stopped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class BaseOnlyHost : public Jx_CodeDownloadHost {
 public:
  Jx_XString GetBaseAddress() override { return u"http://apps.example/app/start.json"; }
  int AllowAddress(const Jx_XString&) override { return 0; }
  int AllowObject(const Jx_XString&) override { return 0; }
  Jx_PlatformLoads* GetLoads() override { return nullptr; }
};

TEST_F(ActiveX, FrameBindHost) {
  Jx_ActiveXComponent* c = Create(kTyped);
  ASSERT_NE(c->m_pFrame, nullptr);
  IBindHost* bindHost = nullptr;
  ASSERT_EQ(c->m_pSite->QueryService(IID_IBindHost, IID_IBindHost, reinterpret_cast<void**>(&bindHost)), S_OK);
  ASSERT_NE(bindHost, nullptr);
  bindHost->Release();

  BaseOnlyHost host;
  JxCodeDownloadSetHost(&host);
  const struct {
    const char16_t* name;
    HRESULT hr;
    const char16_t* url;
  } names[] = {
      {u"data/a.bin", S_OK, u"http://apps.example/app/data/a.bin"},
      {u"https://other.example/b", S_OK, u"https://other.example/b"},
      {u"file:///tmp/c.bin", S_OK, u"file:///tmp/c.bin"},
      {u"ftp://files.example/d", MK_E_SYNTAX, nullptr},
      {nullptr, MK_E_SYNTAX, nullptr},
  };
  for (const auto& k : names) {
    Jx_PortUrlMoniker* moniker = reinterpret_cast<Jx_PortUrlMoniker*>(1);
    EXPECT_EQ(bindHost->CreateMoniker(k.name, nullptr, &moniker, 0), k.hr);
    EXPECT_EQ(moniker != nullptr, k.url != nullptr);
    if (moniker) {
      EXPECT_EQ(moniker->GetDisplayName(), k.url);
      moniker->Release();
    }
  }
  JxCodeDownloadSetHost(nullptr);
  EXPECT_EQ(bindHost->CreateMoniker(u"x", nullptr, nullptr, 0), E_INVALIDARG);

  const JxScratchDir dir("jxbindhost");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/data.bin";
  const std::string bytes("bound\0bytes", 11);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  Jx_PortUrlMoniker* moniker = nullptr;
  ASSERT_EQ(bindHost->CreateMoniker(Jx_XString::FromUtf8("file://" + path).GetData(), nullptr, &moniker, 0), S_OK);

  // Only a stream can be bound, and only with someone to hear of it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(bindHost->MonikerBindToStorage(moniker, nullptr, nullptr, IID_IStream, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  auto* sink = new StreamSink;
  EXPECT_EQ(bindHost->MonikerBindToStorage(moniker, nullptr, sink, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(bindHost->MonikerBindToStorage(nullptr, nullptr, sink, IID_IStream, &out), E_INVALIDARG);
  EXPECT_EQ(bindHost->MonikerBindToObject(moniker, nullptr, sink, IID_IUnknown, &out), E_NOTIMPL);
  EXPECT_EQ(bindHost->MonikerBindToStorage(moniker, nullptr, sink, IID_IStream, &out), MK_S_ASYNCHRONOUS);
  RunUntilStopped(*sink);
  EXPECT_TRUE(sink->stopped);
  EXPECT_EQ(sink->stopResult, S_OK);
  EXPECT_EQ(sink->data, bytes);
  // A missing file stops the binding with a failure and no data.
  ::unlink(path.c_str());

  auto* missing = new StreamSink;
  EXPECT_EQ(bindHost->MonikerBindToStorage(moniker, nullptr, missing, IID_IStream, &out), MK_S_ASYNCHRONOUS);
  RunUntilStopped(*missing);
  EXPECT_TRUE(missing->stopped);
  EXPECT_TRUE(FAILED(missing->stopResult));
  EXPECT_TRUE(missing->data.empty());
  missing->Release();
  sink->Release();
  moniker->Release();
}

// A control without a window of the form's but with one of its own: the
// site watches that window while it is shown and lets go when the window
// is destroyed or the control detached.
class OwnWindowControl : public Jx_ComObjectT<IOleInPlaceObjectWindowless> {
 public:
  OwnWindowControl() : Jx_ComObjectT<IOleInPlaceObjectWindowless>(&IID_IOleInPlaceObjectWindowless) {}
  HRESULT GetWindow(JX_HWND* out) override { return *out = window, window ? S_OK : E_FAIL; }
  HRESULT ContextSensitiveHelp(int) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override { return S_OK; }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const RECT*, const RECT*) override { return S_OK; }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnWindowMessage(uint32_t, uint64_t, int64_t, int64_t*) override { return S_FALSE; }
  HRESULT GetDropTarget(IUnknown**) override { return E_NOTIMPL; }
  JX_HWND window = nullptr;
};

std::vector<uint32_t> g_ownMessages;
int64_t OwnWindowProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  g_ownMessages.push_back(msg);
  return msg == JX_WM_USER + 9 ? 99 : JxPortDefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(ActiveX, SiteSubclassesTheControlsOwnWindow) {
  static const bool registered = [] {
    Jx_PortWndClass cls;
    cls.name = u"AxOwnWindowTest";
    cls.proc = OwnWindowProc;
    return JxPortRegisterClass(cls);
  }();
  ASSERT_TRUE(registered);
  Jx_ActiveXFrame frame;
  frame.m_hWnd = JxPortCreateWindow(0, u"AxOwnWindowTest", u"", 0, 0, 0, 100, 100, nullptr);
  auto* control = new OwnWindowControl;
  Jx_ActiveXSite site;
  site.Attach(nullptr, control, &frame, 1);
  site.m_rcObject = RECT{0, 0, 20, 20};

  // No window of its own, or the frame window itself: nothing to watch.
  EXPECT_EQ(site.ShowObject(), S_OK);
  EXPECT_EQ(site.m_pfnPrevProc, nullptr);
  control->window = frame.m_hWnd;
  EXPECT_EQ(site.ShowObject(), S_OK);
  EXPECT_EQ(JxPortGetProp(frame.m_hWnd, u"PROP_WND"), nullptr);

  // Shown, detached, shown again, destroyed: the window runs its own
  // procedure again each time the site lets go.
  for (int round = 0; round < 2; ++round) {
    JX_HWND own = JxPortCreateWindow(0, u"AxOwnWindowTest", u"", 0, 0, 0, 20, 20, nullptr);
    control->window = own;
    EXPECT_EQ(site.Unsubclass(), 1);
    EXPECT_EQ(site.ShowObject(), S_OK);
    EXPECT_EQ(JxPortGetProp(own, u"PROP_WND"), &site);
    EXPECT_EQ(JxPortGetWindowProc(own), &Jx_ActiveXSite::SubclassWindowProc);
    EXPECT_EQ(site.ShowObject(), S_OK);  // once only
    {
      // A second site showing a control with the same window leaves it to
      // the first.
      auto* twin = new OwnWindowControl;
      twin->window = own;
      Jx_ActiveXSite other;
      other.Attach(nullptr, twin, &frame, 1);
      other.m_rcObject = site.m_rcObject;
      EXPECT_EQ(other.ShowObject(), S_OK);
      EXPECT_EQ(other.m_pfnPrevProc, nullptr);
      EXPECT_EQ(JxPortGetProp(own, u"PROP_WND"), &site);
      other.Detach();
      twin->Release();
    }
    g_ownMessages.clear();
    EXPECT_EQ(JxPortSendMessage(own, JX_WM_USER + 9, 0, 0), 99);  // passed on
    EXPECT_EQ(g_ownMessages, (std::vector<uint32_t>{JX_WM_USER + 9}));
    if (round == 0) {
      EXPECT_EQ(site.Unsubclass(), 1);
      JxPortDestroyWindow(own);
    } else {
      // The destroy message reaches the window's procedure after the site
      // let go; nothing refers to the site afterwards.
      g_ownMessages.clear();
      JxPortDestroyWindow(own);
      EXPECT_EQ(g_ownMessages.front(), static_cast<uint32_t>(JX_WM_DESTROY));
      EXPECT_EQ(site.m_pfnPrevProc, nullptr);
    }
    EXPECT_EQ(JxPortGetProp(own, u"PROP_WND"), nullptr);
  }

  // A window another party took over keeps what it has; detaching the
  // control lets go of a window still watched.
  JX_HWND own = JxPortCreateWindow(0, u"AxOwnWindowTest", u"", 0, 0, 0, 20, 20, nullptr);
  control->window = own;
  EXPECT_EQ(site.ShowObject(), S_OK);
  int other = 0;
  JxPortSetProp(own, u"PROP_WND", &other);
  EXPECT_EQ(site.Unsubclass(), 0);
  JxPortSetProp(own, u"PROP_WND", &site);
  site.Detach();
  control->Release();
  EXPECT_EQ(JxPortGetWindowProc(own), &OwnWindowProc);
  EXPECT_EQ(JxPortGetProp(own, u"PROP_WND"), nullptr);
  JxPortDestroyWindow(own);
  JxPortDestroyWindow(frame.m_hWnd);
}

TEST_F(ActiveX, CloseClearsHandlesAndBrowserShutsDown) {
  Jx_ActiveXComponent* c = Create(kTyped);
  v8::Local<v8::Value> h1, h2;
  c->GetComponentHandle(h1);
  c->GetComponentHandle(h2);
  const auto n1 = static_cast<int32_t>(h1->Uint32Value(m_Context).FromJust());
  const auto n2 = static_cast<int32_t>(h2->Uint32Value(m_Context).FromJust());
  EXPECT_NE(n1, n2);
  PLUGINOBJECT* record = Jx_PluginObjectHandleManager::GetManager()->FromHandle(n1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_pObject, Jx_PluginObjectHandleManager::GetManager()->FromHandle(n2)->m_pObject);
  c->Close(1);
  EXPECT_EQ(record->m_pObject, nullptr);
  EXPECT_EQ(record->m_pComponent, nullptr);
  EXPECT_EQ(c->m_bLoaded, 0);

  Jx_ActiveXComponent* browser = Create(kBrowser, 1);
  ASSERT_NE(browser->m_pComponentWnd, nullptr);
  EXPECT_EQ(browser->m_bIsWebBrowser, 1);
  ClearControlLog();
  browser->Close(1);
  EXPECT_EQ(ControlLog(), u"Stop,ExecWB45,put_Visible,Quit");
  EXPECT_NE(browser->m_pComponentWnd, nullptr);  // kept until the close without keepWindow
  browser->Close(0);
  EXPECT_EQ(browser->m_pComponentWnd, nullptr);
}

}  // namespace
