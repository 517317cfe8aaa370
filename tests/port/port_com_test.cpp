// The object model's core: GUID text, BSTR, VARIANT copying and clearing,
// the conversions of VariantChangeType, calendar dates, and type
// descriptions read from their JSON form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "port/jx_port_com.h"
#include "port/jx_port_typelib.h"

namespace {

// A counted object that records its count, to see copies and clears.
class Counted final : public IUnknown {
 public:
  // Only the reference count matters to these tests, so no interface is ever handed out.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, so a test can keep the object on its stack and still read
  // `refs` after the last release.
  uint32_t Release() override { return --refs; }
  uint32_t refs = 1;
};

// The returned variant owns a newly allocated string, so the caller has to pass it to VariantClear
// once.
VARIANT Bstr(const char16_t* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

// For a type without a case, such as VT_EMPTY or VT_NULL, `d` is ignored and only the tag is set.
VARIANT Num(VARTYPE vt, double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  switch (vt) {
    case VT_I4: v.lVal = static_cast<int32_t>(d); break;
    case VT_R8: v.dblVal = d; break;
    // VARIANT_TRUE is -1, not 1, which is why the table below expects -1 when a true boolean
    // becomes a VT_I4.
    case VT_BOOL: v.boolVal = d ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_DATE: v.date = d; break;
    default: break;
  }
  return v;
}

// Takes the length from the BSTR itself instead of looking for a terminator, so embedded zeros
// would be kept.
std::u16string Text(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

TEST(PortCom, GuidText) {
  GUID g;
  ASSERT_EQ(CLSIDFromString(u"{a6ef9860-C720-11D0-9337-00A0C90DCAA9}", &g), S_OK);
  EXPECT_EQ(g, IID_IDispatchEx);
  OLECHAR out[39];
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters; the terminator is the 39th and is
  // counted in the result. A buffer of 38 is therefore one short, and the call returns 0.
  ASSERT_EQ(StringFromGUID2(g, out, 39), 39);
  EXPECT_EQ(std::u16string(out), u"{A6EF9860-C720-11D0-9337-00A0C90DCAA9}");
  EXPECT_EQ(StringFromGUID2(g, out, 38), 0);
  // In order: empty, no braces, one digit short, a digit that is not hex, a wrong separator, and
  // text after the closing brace. A failed parse must also leave the null GUID in `g`.
  for (const char16_t* bad : {u"", u"A6EF9860-C720-11D0-9337-00A0C90DCAA9", u"{A6EF9860-C720-11D0-9337-00A0C90DCAA}",
                              u"{A6EF9860-C720-11D0-9337-00A0C90DCAAX}", u"{A6EF9860+C720-11D0-9337-00A0C90DCAA9}",
                              u"{A6EF9860-C720-11D0-9337-00A0C90DCAA9}x"}) {
    EXPECT_EQ(CLSIDFromString(bad, &g), E_INVALIDARG) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    EXPECT_EQ(g, IID_NULL);
  }
  EXPECT_EQ(CLSIDFromString(nullptr, &g), E_INVALIDARG);
}

TEST(PortCom, BstrKeepsLengthAndZeros) {
  const char16_t data[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(data, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  // Index 3 lies just past the three counted characters: the terminator is there but is not part
  // of the length.
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // At two bytes a character this length needs 4294967294 bytes, and a two-byte terminator brings
  // it to 4294967296, one more than 32 bits can hold. The call has to return null.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr);
  // The string is replaced through its address, so `s` may point elsewhere afterwards and an older
  // copy of the pointer must not be used.
  ASSERT_EQ(SysReAllocString(&s, u"xyz!"), 1);
  EXPECT_EQ(SysStringLen(s), 4u);
  SysFreeString(s);
  SysFreeString(nullptr);
}

TEST(PortCom, CopyAndClearOwnWhatTheyShould) {
  Counted obj;
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_DISPATCH;
  a.punkVal = &obj;
  // The count goes from 1 to 2 here for the reference held by `a`, to 3 with the copy in `b`, and
  // back to 1 after both are cleared.
  obj.AddRef();
  VARIANT b = Bstr(u"text");
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);  // the text in b is freed first
  EXPECT_EQ(obj.refs, 3u);
  EXPECT_EQ(VariantClear(&b), S_OK);
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(obj.refs, 1u);
  EXPECT_EQ(a.vt, VT_EMPTY);

  VARIANT s = Bstr(u"deep"), c;
  VariantInit(&c);
  ASSERT_EQ(VariantCopy(&c, &s), S_OK);
  // The copy has a string of its own, so both variants need clearing.
  EXPECT_NE(c.bstrVal, s.bstrVal);
  EXPECT_EQ(Text(c), u"deep");
  // A by-reference value copies its reference; the indirect copy its value.
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | VT_BSTR;
  // `r` points at the string field inside `s` and owns nothing, so `s` must outlive it and `r`
  // itself is not cleared.
  r.pbstrVal = &s.bstrVal;
  VARIANT d;
  VariantInit(&d);
  ASSERT_EQ(VariantCopyInd(&d, &r), S_OK);
  EXPECT_EQ(d.vt, VT_BSTR);
  EXPECT_NE(d.bstrVal, s.bstrVal);
  VariantClear(&d);
  VariantClear(&c);
  VariantClear(&s);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7F;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&d, &bad), DISP_E_BADVARTYPE);
  // Arrays are refused in the same way as an unknown type, even when the element type is one the
  // library handles.
  bad.vt = VT_ARRAY | VT_I4;
  EXPECT_EQ(VariantCopy(&d, &bad), DISP_E_BADVARTYPE);
}

TEST(PortCom, ChangeTypeToNumbersAndBooleans) {
  struct Case {
    VARIANT in;
    VARTYPE to;
    HRESULT hr;
    double want;
  };
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 4294967295 is the largest
  // VT_UI4; one more overflows. Text is read as decimal with blanks around it allowed, but hex,
  // "nan" and empty text are type mismatches, while VT_EMPTY counts as 0.
  const Case cases[] = {
      {Num(VT_R8, 2.5), VT_I4, S_OK, 2},  // half to even
      {Num(VT_R8, 3.5), VT_I4, S_OK, 4},
      {Num(VT_R8, -2.5), VT_I2, S_OK, -2},
      {Num(VT_R8, 4294967295.0), VT_UI4, S_OK, 4294967295.0},
      {Num(VT_R8, 4294967296.0), VT_UI4, DISP_E_OVERFLOW, 0},
      {Num(VT_R8, -1), VT_UI1, DISP_E_OVERFLOW, 0},
      {Num(VT_R8, 40000), VT_I2, DISP_E_OVERFLOW, 0},
      {Num(VT_BOOL, 1), VT_I4, S_OK, -1},
      {Bstr(u" 42 "), VT_I4, S_OK, 42},
      {Bstr(u"1.5e2"), VT_R8, S_OK, 150},
      {Bstr(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {Bstr(u"nan"), VT_R8, DISP_E_TYPEMISMATCH, 0},
      {Bstr(u""), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {Bstr(u"TRUE"), VT_BOOL, S_OK, -1},
      {Bstr(u"false"), VT_BOOL, S_OK, 0},
      {Bstr(u"7"), VT_BOOL, S_OK, -1},
      {Bstr(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0},
      {Num(VT_EMPTY, 0), VT_I4, S_OK, 0},
      {Num(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {Num(VT_R8, 1), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // This copies the struct and not the string behind it. Clearing `in` below frees the table's
    // own string, so each row can be used only once.
    VARIANT in = cases[i].in, out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &in, 0, cases[i].to), cases[i].hr) << i;
    if (cases[i].hr == S_OK) {
      EXPECT_EQ(out.vt, cases[i].to) << i;
      VARIANT as;
      VariantInit(&as);
      // Converting the result once more to VT_R8 lets one `want` field check every target type.
      ASSERT_EQ(VariantChangeType(&as, &out, 0, VT_R8), S_OK) << i;
      EXPECT_EQ(as.dblVal, cases[i].want) << i;
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << i;
    }
    VariantClear(&in);
    VariantClear(&out);
  }
}

TEST(PortCom, ChangeTypeReadsDateTexts) {
  DATE day = 0;
  ASSERT_TRUE(JxPortDateFromParts(2026, 12, 14, 0, 0, 0, &day));
  // A DATE counts days, with the time as a fraction: 11:49:09 is 42549 seconds, divided by the
  // 86400 of a day.
  const double noon = 0.5, t = (11 * 3600 + 49 * 60 + 9) / 86400.0;
  struct Case {
    const char16_t* text;
    HRESULT hr;
    double want;
  };
  // With slashes and the year last, the month comes first, so 14/12/2026 fails because there is no
  // month 14. A time alone falls on day 0, which is 1899-12-30, so "12:00" is just 0.5.
  const Case cases[] = {
      {u"2026-12-14", S_OK, day},
      {u"2026/12/14 12:00", S_OK, day + noon},
      {u"12/14/2026", S_OK, day},
      {u"2026-12-14T11:49:09", S_OK, day + t},
      {u"Mon Dec 14 2026 11:49:09 GMT+0000 (Coordinated Universal Time)", S_OK, day + t},
      {u"Mon Dec 14 2026", S_OK, day},
      {u"12:00", S_OK, noon},
      {u"1899-12-30", S_OK, 0},
      {u"2026-02-30", DISP_E_TYPEMISMATCH, 0},
      {u"2026-13-01", DISP_E_TYPEMISMATCH, 0},
      {u"25:00", DISP_E_TYPEMISMATCH, 0},
      {u"14/12/2026", DISP_E_TYPEMISMATCH, 0},
      {u"Mon Foo 14 2026", DISP_E_TYPEMISMATCH, 0},
      {u"tomorrow", DISP_E_TYPEMISMATCH, 0},
      {u"2026-12-14 x", DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    VARIANT v = Bstr(c.text);
    // Source and destination are the same variant, so the conversion must free the old text on
    // success yet keep it intact on failure.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_DATE), c.hr) << std::string(c.text, c.text + 10);
    if (c.hr == S_OK) {
      EXPECT_EQ(v.vt, VT_DATE);
      // The tolerance is in days; 1e-9 of a day is under a tenth of a millisecond.
      EXPECT_NEAR(v.date, c.want, 1e-9);
    } else {
      EXPECT_EQ(v.vt, VT_BSTR);  // left as it was
    }
    VariantClear(&v);
  }
  // Back to text, and a date before the epoch keeps its time.
  VARIANT d = Num(VT_DATE, day + t), s;
  VariantInit(&s);
  ASSERT_EQ(VariantChangeType(&s, &d, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(s), u"2026-12-14 11:49:09");
  VariantClear(&s);
  int y, m, dd, h, mi, sec;
  // The whole part counts days back from 1899-12-30, but the fraction still runs forward from
  // midnight: -1 is 1899-12-29 and .25 is 06:00.
  ASSERT_TRUE(JxPortDateToParts(-1.25, &y, &m, &dd, &h, &mi, &sec));
  EXPECT_EQ(y * 10000 + m * 100 + dd, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_FALSE(JxPortDateToParts(NAN, &y, &m, &dd, &h, &mi, &sec));
}

// The test below depends on the order here as well as on the ids: Swap is the second function and
// alignTop the second constant. The parameter `al` refers to Align by name, which makes it a
// user-defined type.
const char* kLib = R"({"types": [
  {"name": "Align", "kind": "enum", "constants": [{"name": "alignLeft", "value": 1}, {"name": "alignTop", "value": 4}]},
  {"name": "OLE_COLOR", "kind": "alias", "alias": "ui4"},
  {"name": "ITest", "kind": "dispatch", "guid": "{11111111-2222-3333-4444-555555555555}",
   "properties": [{"name": "Caption", "id": 1, "type": "bstr"}],
   "functions": [
     {"name": "Add", "id": 2, "result": "i4",
      "params": [{"name": "a", "type": "i4"}, {"name": "b", "type": "i4", "flags": ["opt"]}]},
     {"name": "Swap", "id": 3, "params": [{"name": "x", "type": "ptr variant", "flags": ["in", "out"]},
                                          {"name": "al", "type": "Align"}]}]},
  {"name": "Test", "kind": "coclass", "guid": "{11111111-2222-3333-4444-666666666666}",
   "implements": [{"type": "ITest", "flags": ["default"]}]}]})";

TEST(PortCom, TypeLibraryFromJson) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(JxPortLoadTypeLibFromText(kLib, &lib), S_OK);
  ASSERT_EQ(lib->GetTypeInfoCount(), 4u);
  ITypeInfo* info = nullptr;
  GUID guid;
  CLSIDFromString(u"{11111111-2222-3333-4444-555555555555}", &guid);
  ASSERT_EQ(lib->GetTypeInfoOfGuid(guid, &info), S_OK);
  lib->Release();  // the type information holds the library
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->cFuncs, 2);
  EXPECT_EQ(attr->cVars, 1);
  FUNCDESC* f = nullptr;
  // Functions are fetched by position from zero, so index 1 is Swap, whose member id is 3.
  // GetNames below takes that id instead.
  ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK);
  EXPECT_EQ(f->memid, 3);
  ASSERT_EQ(f->cParams, 2);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_PTR);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_VARIANT);
  EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_USERDEFINED);
  BSTR names[4] = {};
  uint32_t count = 0;
  // The member's own name comes first and its parameters follow: Swap, x, al. That makes three
  // although there is room for four, and the caller frees each one.
  ASSERT_EQ(info->GetNames(3, names, 4, &count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(std::u16string(names[2]), u"al");
  for (uint32_t i = 0; i < count; ++i) SysFreeString(names[i]);
  ITypeInfo* en = nullptr;
  // The handle in the parameter's type leads to the description of Align, whose constant at index
  // 1 is alignTop with the value 4.
  ASSERT_EQ(info->GetRefTypeInfo(f->lprgelemdescParam[1].tdesc.hreftype, &en), S_OK);
  VARDESC* v = nullptr;
  ASSERT_EQ(en->GetVarDesc(1, &v), S_OK);
  EXPECT_EQ(v->varkind, VAR_CONST);
  EXPECT_EQ(v->lpvarValue->lVal, 4);
  EXPECT_EQ(en->GetVarDesc(2, &v), TYPE_E_ELEMENTNOTFOUND);
  en->Release();
  info->Release();

  // Empty text, no type list, an unknown kind, a parameter of an undefined type and a malformed
  // GUID each fail the whole load with the same code, as does the path that does not exist.
  for (const char* bad : {"", "{}", "{\"types\": [{\"name\": \"X\", \"kind\": \"nope\"}]}",
                          "{\"types\": [{\"name\": \"X\", \"kind\": \"dispatch\", \"functions\": "
                          "[{\"name\": \"f\", \"params\": [{\"type\": \"Missing\"}]}]}]}",
                          "{\"types\": [{\"name\": \"X\", \"kind\": \"enum\", \"guid\": \"{bad}\"}]}"})
    EXPECT_EQ(JxPortLoadTypeLibFromText(bad, &lib), TYPE_E_CANTLOADLIBRARY) << bad;
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/lib.json", &lib), TYPE_E_CANTLOADLIBRARY);
}

}  // namespace
