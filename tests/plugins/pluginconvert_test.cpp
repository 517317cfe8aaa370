// Values between script and plug-ins: the general rule into VARIANTs, the
// way back, NPAPI variants, declared parameter types, values rebuilt in a
// plug-in's script engine, and the enumeration and type helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <string>

#include "common/test_isolate.h"
#include "plugins/jx_activexparams.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "scenegraph/jx_plugincomponent.h"
#include "test_com_objects.h"

namespace {

// Runs each test inside an entered isolate and context, so Run can evaluate script text and local
// handles stay usable until TearDown. A test hands back every reference it takes on a test COM
// object, directly or through VariantClear, because TearDown requires the live count to be zero.
class PluginConvert : public JxTestScriptSuite {
 protected:
  void SetUp() override {
    EnterIsolate();
    EnterContext();
  }
  void TearDown() override {
    LeaveScript();
    EXPECT_EQ(test_com::g_live.load(), 0);
  }
  // The script text of a value as the engine shows it, with its type.
  std::string Show(v8::Local<v8::Value> v) {
    v8::Local<v8::Context> c = m_Context;
    // The type is asked for in script, so the text shows what a page would see: null gives
    // "object:null". A Number wrapper prints as the word Number instead of its content.
    // ToLocalChecked aborts the process if the call throws.
    v8::Local<v8::Function> f =
        Run("(function (v) { return typeof v + ':' + (v instanceof Number ? 'Number' : String(v)); })")
            .As<v8::Function>();
    v8::Local<v8::Value> argv[1] = {v};
    return *v8::String::Utf8Value(m_Isolate, f->Call(c, c->Global(), 1, argv).ToLocalChecked());
  }
};

TEST_F(PluginConvert, ScriptValuesByTheGeneralRule) {
  struct Case {
    const char* script;
    VARTYPE vt;
    double value;  // numbers and booleans
  };
  // Whole numbers from 0 to 4294967295 arrive as VT_UI4, and other numbers as VT_R8: 4294967296 is
  // one past the range and -5 lies below it. True is -1, the VARIANT form with all bits set.
  // Arrays, functions, an invalid Date and an object without a registered handle leave the VARIANT
  // empty.
  const Case cases[] = {
      {"true", VT_BOOL, -1},         {"false", VT_BOOL, 0},       {"5", VT_UI4, 5},
      {"0", VT_UI4, 0},              {"4294967295", VT_UI4, 4294967295.0},
      {"4294967296", VT_R8, 4294967296.0},                         {"-5", VT_R8, -5},
      {"5.5", VT_R8, 5.5},           {"NaN", VT_R8, NAN},         {"'text'", VT_BSTR, 0},
      {"undefined", VT_EMPTY, 0},    {"null", VT_EMPTY, 0},       {"[1, 2]", VT_EMPTY, 0},
      {"({handle: 12345})", VT_EMPTY, 0},                          {"(function () {})", VT_EMPTY, 0},
      {"new Date(NaN)", VT_EMPTY, 0},
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    // The result is 1 even for values that end up VT_EMPTY, so a caller has to look at vt to learn
    // whether something was passed.
    EXPECT_EQ(ConvertValueToVariant(Run(c.script), &v), 1);
    EXPECT_EQ(v.vt, c.vt) << c.script;
    if (v.vt == VT_BOOL) { EXPECT_EQ(v.boolVal, c.value) << c.script; }
    if (v.vt == VT_UI4) { EXPECT_EQ(v.ulVal, c.value) << c.script; }
    // NaN compares unequal to itself, so for that case only the type is checked.
    if (v.vt == VT_R8 && !std::isnan(c.value)) { EXPECT_EQ(v.dblVal, c.value) << c.script; }
    if (v.vt == VT_BSTR) { EXPECT_EQ(std::u16string(v.bstrVal), u"text"); }
    VariantClear(&v);
  }
  // A script Date arrives as the same local calendar day and time.
  VARIANT d;
  VariantInit(&d);
  // Script months count from 0 and JxPortDateFromParts counts from 1, hence 11 here and 12 below
  // for the same December day. A DATE is measured in days: one second is about 1.2e-5, so the
  // tolerance of 1e-9 still catches an error of a single second.
  ConvertValueToVariant(Run("new Date(2026, 11, 14, 11, 49, 9)"), &d);
  ASSERT_EQ(d.vt, VT_DATE);
  DATE want = 0;
  ASSERT_TRUE(JxPortDateFromParts(2026, 12, 14, 11, 49, 9, &want));
  EXPECT_NEAR(d.date, want, 1e-9);
}

TEST_F(PluginConvert, PluginObjectsPassOnlyAsDispatchObjects) {
  Jx_PluginObjectHandleManager* m = Jx_PluginObjectHandleManager::GetManager();
  auto* calc = new test_com::Calc();
  NPObject np{};
  // The record takes over the reference calc was created with. Each VT_DISPATCH result below needs
  // a reference of its own, since VariantClear gives one back in every round and calc must last
  // until RemoveHandle.
  const int32_t com = m->Register(calc, nullptr, JX_PLUGINOBJ_COM);
  // The object is on the stack and the record holds only its address, so the handle must be
  // removed before the test returns.
  const int32_t npapi = m->Register(&np, nullptr, JX_PLUGINOBJ_NPAPI);
  ASSERT_NE(com, 0);
  ASSERT_NE(npapi, 0);
  struct Case {
    std::string script;
    VARTYPE vt;
  };
  // Handles are printed as unsigned, so one with its top bit set reads as a large positive number.
  // The second case relies on 1 not being a registered handle: the lookup then goes on to the
  // handle property.
  const Case cases[] = {
      {"({handle: " + std::to_string(uint32_t(com)) + "})", VT_DISPATCH},
      {"({_handle: 1, handle: " + std::to_string(uint32_t(com)) + "})", VT_DISPATCH},  // _handle unknown
      {"({handle: " + std::to_string(uint32_t(npapi)) + "})", VT_EMPTY},  // no dispatch object
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    ConvertValueToVariant(Run(c.script.c_str()), &v);
    EXPECT_EQ(v.vt, c.vt) << c.script;
    if (v.vt == VT_DISPATCH) { EXPECT_EQ(v.pdispVal, calc); }
    VariantClear(&v);
  }
  m->RemoveHandle(com);  // releases the calculator
  m->RemoveHandle(npapi);
  m->RemoveHandle(npapi);  // twice is harmless
  EXPECT_EQ(m->FromHandle(com), nullptr);
}

TEST_F(PluginConvert, VariantsToScript) {
  int16_t i2 = -7;
  double r8 = 2.75;
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_I4;
  inner.lVal = 9;
  VARIANT byrefInner;
  VariantInit(&byrefInner);
  byrefInner.vt = VT_BYREF | VT_I2;
  byrefInner.piVal = &i2;
  struct Case {
    VARTYPE vt;
    int64_t bits;
    void* ref;
    const char* want;
  };
  // Unsigned 32-bit values come out signed: 4294967295 becomes -1 and 2147483648 becomes
  // -2147483648, while VT_UI1 and VT_UI2 keep their positive value. For VT_BOOL, 0xFFFF is true
  // but 1 is false. A null BSTR is an empty string.
  const Case cases[] = {
      {VT_EMPTY, 0, nullptr, "object:null"},
      {VT_NULL, 0, nullptr, "object:null"},
      {VT_UI4, 4294967295LL, nullptr, "number:-1"},
      {VT_UINT, 2147483648LL, nullptr, "number:-2147483648"},
      {VT_I1, 0xFF, nullptr, "number:-1"},
      {VT_UI1, 0xFF, nullptr, "number:255"},
      {VT_UI2, 0xFFFF, nullptr, "number:65535"},
      {VT_I8, 1LL << 40, nullptr, "number:1099511627776"},
      {VT_BOOL, 0xFFFF, nullptr, "boolean:true"},
      {VT_BOOL, 1, nullptr, "boolean:false"},
      {VT_BSTR, 0, nullptr, "string:"},
      {VT_DATE, 0, nullptr, "undefined:undefined"},
      {VT_ERROR, 5, nullptr, "undefined:undefined"},
      {VT_DISPATCH, 0, nullptr, "undefined:undefined"},  // no component to own it
      {VT_BYREF | VT_R8, 0, &r8, "number:2"},
      {VT_BYREF | VT_I2, 0, &i2, "number:-7"},
      {VT_BYREF | VT_VARIANT, 0, &inner, "number:9"},
      {VT_BYREF | VT_VARIANT, 0, &byrefInner, "undefined:undefined"},  // one level only
      {VT_BYREF | VT_DATE, 0, &r8, "undefined:undefined"},
      {VT_ARRAY | VT_I4, 0, nullptr, "undefined:undefined"},
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    // The VARIANT's value is a union: either the pointer is set or all 64 bits, from which
    // narrower types read their low part, so 0xFF under VT_I1 is -1. Nothing here is owned, as the
    // references point at locals, so no VariantClear follows.
    if (c.ref)
      v.byref = c.ref;
    else
      v.llVal = c.bits;
    EXPECT_EQ(Show(ConvertVariantToValue(nullptr, &v)), c.want) << std::hex << c.vt;
  }
  VARIANT plain;
  VariantInit(&plain);
  plain.vt = VT_R8;
  // Held directly, a double keeps its fraction; the same 2.75 behind VT_BYREF | VT_R8 gave 2 in
  // the table above.
  plain.dblVal = 2.75;
  EXPECT_EQ(Show(ConvertVariantToValue(nullptr, &plain)), "number:2.75");
}

TEST_F(PluginConvert, DispatchResultsBecomeHandlesOfTheComponent) {
  auto* component = new Jx_PluginComponent();
  auto* calc = new test_com::Calc();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = calc;
  v8::Local<v8::Value> value = ConvertVariantToValue(component, &v);
  ASSERT_TRUE(value->IsNumberObject());
  // The handle travels as an unsigned number inside a Number object. Going through uint32_t first
  // keeps handles above 2147483647 defined: 4294967295 becomes -1, whereas a direct cast from
  // double to int32_t would be out of range.
  const auto handle = static_cast<int32_t>(static_cast<uint32_t>(value.As<v8::NumberObject>()->ValueOf()));
  PLUGINOBJECT* record = Jx_PluginObjectHandleManager::GetManager()->FromHandle(handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_nFlags, JX_PLUGINOBJ_COM);
  EXPECT_EQ(record->m_pComponent, component);
  ASSERT_EQ(component->m_HandleList.GetSize(), 1);
  VariantClear(&v);  // the record keeps its own reference
  // A component that goes clears its records: object released, component
  // forgotten, the handle still registered.
  delete component;
  EXPECT_EQ(record->m_pObject, nullptr);
  EXPECT_EQ(record->m_pComponent, nullptr);
  EXPECT_EQ(test_com::g_live.load(), 0);
  // Comes last because the checks above still read the record, which is reachable only while its
  // handle is registered.
  Jx_PluginObjectHandleManager::GetManager()->RemoveHandle(handle);
}

TEST_F(PluginConvert, NpapiVariants) {
  // An NPVariant string is just a pointer and a length, so its bytes need an owner that outlives
  // it. A std::list does not move its elements when it grows, so texts from earlier conversions
  // keep their addresses.
  std::list<std::string> texts;
  struct Case {
    const char* script;
    NPVariantType type;
    int32_t i;
  };
  // Script numbers always become Int32 here: fractions are cut toward zero, NaN gives 0, and
  // 4294967297 wraps to 1 because it is 2^32 + 1. For strings the last column is the UTF-8 length:
  // one byte for h and two for the accented e make 3.
  const Case cases[] = {
      {"2.75", NPVariantType_Int32, 2}, {"-2.75", NPVariantType_Int32, -2}, {"NaN", NPVariantType_Int32, 0},
      {"4294967297", NPVariantType_Int32, 1}, {"true", NPVariantType_Bool, 1}, {"null", NPVariantType_Null, 0},
      {"undefined", NPVariantType_Void, 0}, {"({})", NPVariantType_Void, 0},  {"'h\u00e9'", NPVariantType_String, 3},
  };
  for (const Case& c : cases) {
    NPVariant v;
    ConvertValueToNPVariant(Run(c.script), &v, texts);
    EXPECT_EQ(v.type, c.type) << c.script;
    if (v.type == NPVariantType_Int32) { EXPECT_EQ(v.value.intValue, c.i) << c.script; }
    if (v.type == NPVariantType_Bool) { EXPECT_TRUE(v.value.boolValue); }
    if (v.type == NPVariantType_String) {
      EXPECT_EQ(v.value.stringValue.UTF8Length, uint32_t(c.i));
      EXPECT_EQ(Show(ConvertNPVariantToValue(nullptr, v)), "string:h\u00e9");
    }
  }
  NPVariant s;
  s.type = NPVariantType_String;
  s.value.stringValue = {"abcdef", 3};  // exactly the given length
  EXPECT_EQ(Show(ConvertNPVariantToValue(nullptr, s)), "string:abc");
  s.value.stringValue = {"\xff\xfe", 2};  // not UTF-8: replacement characters
  EXPECT_EQ(Show(ConvertNPVariantToValue(nullptr, s)), "string:\uFFFD\uFFFD");
  // In this direction a double keeps its fraction, unlike the 2.75 that became Int32 2 on the way
  // in.
  s.type = NPVariantType_Double;
  s.value.doubleValue = 2.5;
  EXPECT_EQ(Show(ConvertNPVariantToValue(nullptr, s)), "number:2.5");
  s.type = static_cast<NPVariantType>(42);
  EXPECT_EQ(Show(ConvertNPVariantToValue(nullptr, s)), "undefined:undefined");
}

TEST_F(PluginConvert, DeclaredTypes) {
  Jx_AxConstantList enums{{u"alignLeft", 1}, {u"alignTop", 4}};
  struct Case {
    uint16_t type;
    const char* script;
    VARTYPE argVt;
    double value;  // of the argument, or of the storage for references
  };
  // Narrow integers keep the low bits: 70000 - 65536 = 4464, and 257 - 256 = 1. VT_BOOL drops the
  // fraction first, so 0.5 is false. The date is a count of days from 30 December 1899. By
  // reference to VARIANT, 12 is VT_UI4 and gets a reference to the whole variant, -1.5 gets one to
  // its double, and a text is passed by value.
  const Case cases[] = {
      {VT_I2, "70000", VT_I2, 4464},  // the low 16 bits
      {VT_I4, "'alignTop'", VT_I4, 4},
      {VT_I4, "'alignTop, alignLeft'", VT_I4, 5},
      {VT_I4, "'nothing'", VT_I4, 0},
      {VT_I4, "NaN", VT_I4, 0},
      {VT_I4, "4294967296", VT_I4, 0},
      {VT_R4, "1.5", VT_R4, 1.5},
      {VT_BOOL, "2", VT_BOOL, -1},
      {VT_BOOL, "0.5", VT_BOOL, 0},
      {VT_UI4, "-1", VT_UI4, 4294967295.0},
      {VT_UI1, "257", VT_UI1, 1},
      {VT_DATE, "'2026-12-14'", VT_DATE, 46370},
      {VT_DATE, "'soon'", VT_BSTR, 0},  // a text it cannot read stays text
      {JX_AXTYPE_ENUM, "'alignLeft+alignTop'", VT_I4, 0},  // no comma: one name, not found
      {JX_AXTYPE_ENUM, "7", VT_I4, 7},
      {VT_BYREF | VT_I4, "'alignTop'", VT_BYREF | VT_I4, 4},
      {VT_BYREF | VT_INT, "3", VT_BYREF | VT_I4, 3},
      {VT_BYREF | VT_R8, "2.5", VT_BYREF | VT_R8, 2.5},
      {VT_BYREF | VT_VARIANT, "'s'", VT_BSTR, 0},
      {VT_BYREF | VT_VARIANT, "12", VT_BYREF | VT_VARIANT, 12},
      {VT_BYREF | VT_VARIANT, "-1.5", VT_BYREF | VT_R8, -1.5},
      {VT_CY, "5", VT_UI4, 5},  // no rule of its own: the general rule
  };
  for (const Case& c : cases) {
    JX_AX_PARAM_INFO desc;
    desc.m_nType = c.type;
    // For VT_BYREF types arg points into store, so store has to stay alive and unchanged for as
    // long as arg is used.
    VARIANT arg, store;
    VariantInit(&arg);
    VariantInit(&store);
    EXPECT_EQ(ConvertValueToTypedVariant(desc, &enums, Run(c.script), &arg, &store), 1);
    EXPECT_EQ(arg.vt, c.argVt) << std::hex << c.type << " " << c.script;
    VARIANT read;
    VariantInit(&read);
    // A reference to a whole variant is followed by hand before the coercion to double. Text
    // results are left out of the number check, so the 0 listed for them is a filler.
    const VARIANT* source = arg.vt == (VT_BYREF | VT_VARIANT) ? arg.pvarVal : &arg;
    if (arg.vt != VT_BSTR && SUCCEEDED(VariantChangeType(&read, source, 0, VT_R8))) {
      EXPECT_EQ(read.dblVal, c.value) << std::hex << c.type << " " << c.script;
    }
    VariantClear(&arg);
    VariantClear(&store);
  }
}

TEST_F(PluginConvert, ValuesRebuiltInAScriptEngine) {
  auto* engine = new test_com::Engine();
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(ConvertValueToScriptVariant(engine, Run("[1, 'a']"), &v), 1);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  // The cast borrows the pointer without adding a reference, so array must not be used after
  // VariantClear.
  auto* array = static_cast<test_com::Bag*>(v.pdispVal);
  EXPECT_EQ(array->kind, u"Array");
  ASSERT_EQ(array->names.size(), 2u);
  EXPECT_EQ(array->names[0], u"0");
  // Whole numbers are VT_I4 on this path, while ConvertValueToVariant makes them VT_UI4.
  EXPECT_EQ(array->values[0].vt, VT_I4);
  EXPECT_EQ(array->values[1].vt, VT_BSTR);
  VariantClear(&v);
  // An empty object arrives as its text; nested objects as objects.
  ASSERT_EQ(ConvertValueToScriptVariant(engine, Run("({})"), &v), 1);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"[object Object]");
  VariantClear(&v);
  ASSERT_EQ(ConvertValueToScriptVariant(engine, Run("({x: 1.5, y: {z: null}})"), &v), 1);
  auto* object = static_cast<test_com::Bag*>(v.pdispVal);
  ASSERT_EQ(object->names.size(), 2u);
  EXPECT_EQ(object->values[0].vt, VT_R8);
  EXPECT_EQ(object->values[1].vt, VT_DISPATCH);
  VariantClear(&v);
  // A cycle stops at the depth bound and still gives an object.
  ASSERT_EQ(ConvertValueToScriptVariant(engine, Run("var o = {}; o.self = o; o"), &v), 1);
  EXPECT_EQ(v.vt, VT_DISPATCH);
  VariantClear(&v);
  // Here 5000 arrays are nested without a cycle. Only the return value is asserted, so the test
  // leaves open what the deepest levels turn into.
  ASSERT_EQ(ConvertValueToScriptVariant(engine, Run("var a = []; for (var i = 0; i < 5000; ++i) a = [a]; a"), &v), 1);
  VariantClear(&v);
  // Undefined leaves the value as the caller prepared it; an engine
  // without constructors cannot take arrays.
  EXPECT_EQ(ConvertValueToScriptVariant(engine, Run("undefined"), &v), 1);
  // Holds because the VariantClear before it had reset v to VT_EMPTY.
  EXPECT_EQ(v.vt, VT_EMPTY);
  auto* calc = new test_com::Calc();
  EXPECT_EQ(ConvertValueToScriptVariant(calc, Run("[1]"), &v), 0);
  EXPECT_EQ(v.vt, VT_EMPTY);
  calc->Release();
  engine->Release();
}

TEST_F(PluginConvert, EnumerationTexts) {
  const Jx_AxConstantList constants{{u"alignLeft", 1}, {u"alignTop", 4}, {u"big", 0x7FFFFFFF}};
  struct Case {
    const char16_t* text;
    int index;
    int32_t value;
  };
  // The index is that of the last name in the text, and the values are added, not ORed: big twice
  // gives 0xFFFFFFFE, which is -2 as a signed number. Names match by exact case, and one unknown
  // name makes the whole text fail with -1.
  const Case cases[] = {
      {u"alignTop", 1, 4},          {u"alignLeft, alignTop", 1, 5}, {u"alignTop,alignLeft", 0, 5},
      {u"alignLeft+alignTop", -1, 0},  {u"alignleft", -1, 0},      {u"alignLeft, nope", -1, 0},
      {u"big, big", 2, -2},         {u"", -1, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 99;
    EXPECT_EQ(ParseEnumText(constants, c.text, &value), c.index) << std::string(c.text, c.text + 5);
    if (c.index >= 0) { EXPECT_EQ(value, c.value); }
  }
}

TEST_F(PluginConvert, ParameterDescriptionsFromTypeInformation) {
  auto* calc = new test_com::Calc();
  struct Case {
    const char16_t* method;
    DISPID id;
    std::vector<uint16_t> types;
  };
  // Both the name and the DISPID have to match: "add" differs in case and "Add" with id 3 belongs
  // to another method, so neither yields descriptions.
  const Case cases[] = {
      {u"Add", 2, {VT_I4, VT_I4}}, {u"Twice", 3, {VT_BYREF | VT_I4}}, {u"Pick", 4, {JX_AXTYPE_ENUM}},
      {u"Echo", 5, {VT_VARIANT}},  {u"add", 2, {}},                   {u"Add", 3, {}},
  };
  for (const Case& c : cases) {
    std::vector<JX_AX_PARAM_INFO> descs;
    GetMethodParamDescs(calc, c.method, c.id, descs);
    ASSERT_EQ(descs.size(), c.types.size()) << std::string(c.method, c.method + 3);
    for (size_t i = 0; i < descs.size(); ++i) EXPECT_EQ(descs[i].m_nType, c.types[i]);
    if (c.id == 4 && !descs.empty()) {
      ASSERT_EQ(descs[0].m_Constants.size(), 2u);
      EXPECT_EQ(descs[0].m_strName, u"al");
    }
    // The emptiness test is needed because the "add" case has id 2 as well but no descriptions to
    // index.
    if (c.id == 2 && !descs.empty()) { EXPECT_EQ(descs[1].m_nFlags, PARAMFLAG_FOPT); }
  }
  calc->Release();
  // A reference to a variant becomes a reference to the value's own kind
  // where it has one.
  VARIANT src, ref;
  VariantInit(&src);
  src.vt = VT_R8;
  src.dblVal = 1;
  // The result points into src and owns nothing, so src must outlive ref and ref needs no
  // VariantClear.
  MakeByRefVariant(src, &ref);
  EXPECT_EQ(ref.vt, VT_BYREF | VT_R8);
  EXPECT_EQ(ref.pdblVal, &src.dblVal);
  // Only the type tag changes; the checks compare addresses and never read the value. VT_UI2 gets
  // no typed reference of its own, so the whole variant is referenced instead.
  src.vt = VT_UI2;
  MakeByRefVariant(src, &ref);
  EXPECT_EQ(ref.vt, VT_BYREF | VT_VARIANT);
  EXPECT_EQ(ref.pvarVal, &src);
}

}  // namespace
