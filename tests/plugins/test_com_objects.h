// Components built only for the tests: a dispatch object with a type
// description (optional trailing, enumeration and by-reference
// parameters), and a script engine's "Array" and "Object" makers whose
// objects record the members stored into them.
#ifndef TESTS_PLUGINS_TEST_COM_OBJECTS_H
#define TESTS_PLUGINS_TEST_COM_OBJECTS_H

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "port/jx_port_com.h"
#include "port/jx_port_typelib.h"

namespace test_com {

// Gives the plugin tests COM objects whose effects can be read back from public fields after
// script or host code has driven them. Calls take the usual dispatch path: a name is turned into
// an id, then the id is invoked, so the name lookups and the switches must agree on the numbers.
// The engine hands out makers, a maker builds a fresh object when constructed, and that object
// grows a member for each new name it is asked to ensure. All three classes share this counter,
// raised in constructors and lowered in destructors, so a test can compare it before and after to
// see whether objects were released.
inline std::atomic<int> g_live{0};

// The order of types matters: the enumeration is index 0 and the dispatch interface index 1, which
// is the index GetTypeInfo asks for. The ids must match both kNames and the switch in Invoke.
inline const char* kCalcLib = R"({"types": [
  {"name": "Align", "kind": "enum", "constants": [{"name": "alignLeft", "value": 1}, {"name": "alignTop", "value": 4}]},
  {"name": "ICalc", "kind": "dispatch", "guid": "{5E0A2B11-0001-4C1A-9A00-00000000C01C}",
   "properties": [{"name": "Caption", "id": 1, "type": "bstr"}],
   "functions": [
     {"name": "Add", "id": 2, "result": "i4",
      "params": [{"name": "a", "type": "i4"}, {"name": "b", "type": "i4", "flags": ["opt"]}]},
     {"name": "Twice", "id": 3, "params": [{"name": "x", "type": "ptr i4", "flags": ["in", "out"]}]},
     {"name": "Pick", "id": 4, "result": "i4", "params": [{"name": "al", "type": "Align"}]},
     {"name": "Echo", "id": 5, "result": "variant", "params": [{"name": "v", "type": "variant"}]},
     {"name": "Child", "id": 6, "result": "dispatch"},
     {"name": "Fail", "id": 7},
     {"name": "Mix", "id": 8, "result": "r8",
      "params": [{"name": "n", "type": "i4"}, {"name": "d", "type": "r8"}, {"name": "s", "type": "bstr"}]}]}]})";

// The calculator: every call is recorded (name and the arguments in the
// order script gave them).
class Calc final : public Jx_ComObjectT<IDispatch> {
 public:
  Calc() : Jx_ComObjectT(&IID_IDispatch) { ++g_live; }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t index, LCID, ITypeInfo** out) override {
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeLib* lib = nullptr;
    if (FAILED(JxPortLoadTypeLibFromText(kCalcLib, &lib))) return E_FAIL;
    const HRESULT hr = lib->GetTypeInfo(1, out);
    lib->Release();
    return hr;
  }
  // An id is the name's position in kNames plus one, so "Add" at position 1 gives 2. Matching is
  // case-sensitive, and the first unknown name ends the loop, leaving later ids unwritten.
  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
    static const char16_t* kNames[] = {u"Caption", u"Add", u"Twice", u"Pick", u"Echo", u"Child", u"Fail", u"Mix"};
    for (uint32_t i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (int k = 0; k < 8; ++k)
        if (std::u16string(names[i]) == kNames[k]) ids[i] = k + 1;
      if (ids[i] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                 uint32_t*) override {
    // Recorded before any check, so calls that go on to fail are listed too.
    calls.push_back(id);
    lastArgs.clear();
    for (uint32_t i = 0; i < p->cArgs; ++i) {
      VARIANT v;
      VariantInit(&v);
      // Arguments travel last first, so the index is mirrored: with three arguments, i = 0 reads
      // rgvarg[2], the first one in script.
      VariantCopy(&v, &p->rgvarg[p->cArgs - 1 - i]);
      lastArgs.push_back(v);
    }
    // Looks up an argument by its script position and gives null past the end, which is how the
    // cases below notice an omitted one.
    auto arg = [&](uint32_t k) -> VARIANT* { return k < p->cArgs ? &p->rgvarg[p->cArgs - 1 - k] : nullptr; };
    if (result) VariantInit(result);
    switch (id) {
      case 1:
        if (flags & DISPATCH_PROPERTYPUT) {
          // A property put carries its value as a single argument named DISPID_PROPERTYPUT; a put
          // without that name is refused.
          if (p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
          VARIANT s;
          VariantInit(&s);
          // Converted into a temporary, so a number can be assigned as well and the caller's
          // argument stays unchanged.
          if (FAILED(VariantChangeType(&s, &p->rgvarg[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
          caption.assign(s.bstrVal, SysStringLen(s.bstrVal));
          VariantClear(&s);
          return S_OK;
        }
        if (caption.empty()) return S_OK;  // nothing: an empty result
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(caption.c_str());
        return S_OK;
      case 2: {
        if (!arg(0) || arg(0)->vt != VT_I4) return DISP_E_TYPEMISMATCH;
        result->vt = VT_I4;
        // A missing b, or one that is not VT_I4, counts as 0: Add(2, 3) gives 5 and Add(2) gives
        // 2.
        result->lVal = arg(0)->lVal + (arg(1) && arg(1)->vt == VT_I4 ? arg(1)->lVal : 0);
        return S_OK;
      }
      case 3:
        // The type must match exactly, because the doubling writes through the caller's pointer: a
        // variable holding 21 holds 42 afterwards, and no result is set.
        if (!arg(0) || arg(0)->vt != (VT_BYREF | VT_I4)) return DISP_E_TYPEMISMATCH;
        *arg(0)->plVal *= 2;
        return S_OK;
      // The enumeration value is expected as a plain VT_I4, so alignTop comes back as 4.
      case 4:
        if (!arg(0) || arg(0)->vt != VT_I4) return DISP_E_TYPEMISMATCH;
        result->vt = VT_I4;
        result->lVal = arg(0)->lVal;
        return S_OK;
      case 5:
        // Without an argument the result stays empty, as initialised above.
        return arg(0) ? VariantCopy(result, arg(0)) : S_OK;
      case 6:
        result->vt = VT_DISPATCH;
        result->pdispVal = new Calc();
        return S_OK;
      case 7:
        return E_FAIL;
      case 8:
        // The count is tested first, so the arg() calls after it cannot return null.
        if (p->cArgs != 3 || arg(0)->vt != VT_I4 || arg(1)->vt != VT_R8 || arg(2)->vt != VT_BSTR)
          return DISP_E_TYPEMISMATCH;
        result->vt = VT_R8;
        // Every argument contributes, so a lost or swapped one shows: Mix(2, 0.5, "abc") gives 2 +
        // 0.5 + 3 = 5.5.
        result->dblVal = arg(0)->lVal + arg(1)->dblVal + SysStringLen(arg(2)->bstrVal);
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }
  std::vector<DISPID> calls;
  // Arguments of the latest call alone, first one first.
  std::vector<VARIANT> lastArgs;
  std::u16string caption;

 private:
  ~Calc() override {
    for (VARIANT& v : lastArgs) VariantClear(&v);
    --g_live;
  }
};

// An object of the script engine: members made by name, values stored.
class Bag final : public Jx_ComObjectT<IDispatchEx> {
 public:
  explicit Bag(std::u16string k) : Jx_ComObjectT(&IID_IDispatchEx), kind(std::move(k)) { ++g_live; }
  HRESULT GetTypeInfoCount(uint32_t* c) override { return *c = 0, S_OK; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID lcid, uint16_t f, DISPPARAMS* p, VARIANT* r, EXCEPINFO* e, uint32_t*) override {
    return InvokeEx(id, lcid, f, p, r, e, nullptr);
  }
  // Ids are positions plus one: ensuring "x" and then "y" gives 1 and 2, and asking for "x" again
  // gives 1. Without fdexNameEnsure an unknown name is refused and nothing is added.
  HRESULT GetDispID(BSTR name, uint32_t flags, DISPID* id) override {
    const std::u16string n(name, SysStringLen(name));
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == n) return *id = static_cast<DISPID>(i + 1), S_OK;
    if (!(flags & fdexNameEnsure)) return DISP_E_UNKNOWNNAME;
    names.push_back(n);
    values.emplace_back();
    // The slot must be a valid empty variant, since VariantCopy clears its destination before a
    // put stores there.
    VariantInit(&values.back());
    *id = static_cast<DISPID>(names.size());
    return S_OK;
  }
  HRESULT InvokeEx(DISPID id, LCID, uint16_t flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*, IUnknown*) override {
    // Handled before the member checks because constructing names no member; the id is ignored.
    if (flags & DISPATCH_CONSTRUCT) {
      result->vt = VT_DISPATCH;
      result->pdispVal = new Bag(kind == u"ArrayMaker" ? u"Array" : u"Object");
      return S_OK;
    }
    // Members can be stored but not read back through dispatch; tests look into names and values
    // directly.
    if (!(flags & DISPATCH_PROPERTYPUT) || id < 1 || static_cast<size_t>(id) > values.size() || p->cArgs != 1)
      return DISP_E_MEMBERNOTFOUND;
    return VariantCopy(&values[static_cast<size_t>(id - 1)], &p->rgvarg[0]);
  }
  HRESULT DeleteMemberByName(BSTR, uint32_t) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  // Reports the end of the enumeration at once, even when members exist.
  HRESULT GetNextDispID(uint32_t, DISPID, DISPID*) override { return S_FALSE; }
  HRESULT GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }

  std::u16string kind;
  std::vector<std::u16string> names;
  // Runs parallel to names: values[i] belongs to names[i] and to id i + 1.
  std::vector<VARIANT> values;

 private:
  ~Bag() override {
    for (VARIANT& v : values) VariantClear(&v);
    --g_live;
  }
};

// The engine: its "Array" and "Object" are makers of Bags.
class Engine final : public Jx_ComObjectT<IDispatch> {
 public:
  Engine() : Jx_ComObjectT(&IID_IDispatch) { ++g_live; }
  HRESULT GetTypeInfoCount(uint32_t* c) override { return *c = 0, S_OK; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, uint32_t, LCID, DISPID* ids) override {
    const std::u16string n(names[0]);
    if (n == u"Array") return ids[0] = 1, S_OK;
    if (n == u"Object") return ids[0] = 2, S_OK;
    if (n == u"run") return ids[0] = 3, S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* p, VARIANT* r, EXCEPINFO*, uint32_t*) override {
    if (id == 3) {  // run(...): keeps its arguments, first first
      // Releases what the previous run left before its slots are overwritten.
      for (VARIANT& v : kept) VariantClear(&v);
      kept.assign(p->cArgs, VARIANT{});
      for (uint32_t i = 0; i < p->cArgs; ++i) {
        VariantInit(&kept[i]);
        VariantCopy(&kept[i], &p->rgvarg[p->cArgs - 1 - i]);
      }
      return S_OK;
    }
    // The makers are properties to be fetched, not methods; each fetch builds a new maker, which
    // the caller then constructs from.
    if (!(flags & DISPATCH_PROPERTYGET) || (id != 1 && id != 2)) return DISP_E_MEMBERNOTFOUND;
    r->vt = VT_DISPATCH;
    r->pdispVal = new Bag(id == 1 ? u"ArrayMaker" : u"ObjectMaker");
    return S_OK;
  }
  std::vector<VARIANT> kept;

 private:
  ~Engine() override {
    for (VARIANT& v : kept) VariantClear(&v);
    --g_live;
  }
};

}  // namespace test_com

#endif  // TESTS_PLUGINS_TEST_COM_OBJECTS_H
