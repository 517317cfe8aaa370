/*
 * Reads a type library written as JSON and serves it through ITypeLib and ITypeInfo. Both entry
 * points parse the JSON with jansson and hand the tree to Finish, where TypeLib::Load fills one
 * TypeEntry per element of "types" and then sets the pointers between the stored parts. After
 * loading, the entries stay unchanged, and a TypeInfo is just an index into them plus a reference
 * that keeps the library alive. Descriptions are handed out as pointers into the entries, so a
 * caller must hold the library or one of its type infos while using them. A reference to another
 * type is its index in "types", which is also its index in m_Types.
 */
#include "port/jx_port_typelib.h"

#include <jansson.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "basic/jx_utf8.h"

namespace {

std::u16string TypelibFromUtf8(const char* s) {
  if (!s) return std::u16string();
  const size_t n = std::strlen(s);
  // UTF-16 never needs more units than UTF-8 has bytes, so n units are enough: the two bytes of é
  // become one unit, and the resize below cuts the rest. Null or text that fails to convert gives
  // an empty string.
  std::u16string out(n, u'\0');
  const ptrdiff_t units = JxUtf8ToUtf16(reinterpret_cast<const uint8_t*>(s), n, out.data());
  if (units < 0) return std::u16string();
  out.resize(static_cast<size_t>(units));
  return out;
}

// desc points into params once Load is done, so params must not grow or be replaced after that. A
// parameter's name sits one place after its index: names[1] belongs to params[0].
struct FuncEntry {
  std::vector<std::u16string> names;  // the function's, then its parameters'
  std::vector<ELEMDESC> params;
  FUNCDESC desc{};
};

// A constant has its number in value, and desc points to it after loading; a property leaves value
// empty and has no pointer to it.
struct VarEntry {
  std::u16string name;
  VARIANT value{};
  VARDESC desc{};
};

struct TypeEntry {
  std::u16string name;
  TYPEATTR attr{};
  std::vector<FuncEntry> funcs;
  std::vector<VarEntry> vars;
  // impls and implFlags are filled together, so the same index in both describes one implemented
  // type.
  std::vector<HREFTYPE> impls;
  std::vector<int32_t> implFlags;
};

class TypeLib;

class TypeInfo final : public Jx_ComObjectT<ITypeInfo> {
 public:
  TypeInfo(TypeLib* lib, uint32_t index);
  HRESULT GetTypeAttr(TYPEATTR** out) override;
  HRESULT GetFuncDesc(uint32_t index, FUNCDESC** out) override;
  HRESULT GetVarDesc(uint32_t index, VARDESC** out) override;
  HRESULT GetNames(MEMBERID id, BSTR* names, uint32_t max, uint32_t* count) override;
  HRESULT GetRefTypeOfImplType(uint32_t index, HREFTYPE* out) override;
  HRESULT GetImplTypeFlags(uint32_t index, int32_t* flags) override;
  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, uint32_t* helpContext, BSTR* helpFile) override;
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override;
  HRESULT GetContainingTypeLib(ITypeLib** lib, uint32_t* index) override;
  // The three release calls have nothing to free, because the matching Get calls return pointers
  // into the library's own entries.
  void ReleaseTypeAttr(TYPEATTR*) override {}
  void ReleaseFuncDesc(FUNCDESC*) override {}
  void ReleaseVarDesc(VARDESC*) override {}

 private:
  ~TypeInfo() override;
  const TypeEntry& Entry() const;
  TypeLib* m_pLib;
  uint32_t m_nIndex;
};

class TypeLib final : public Jx_ComObjectT<ITypeLib> {
 public:
  uint32_t GetTypeInfoCount() override { return static_cast<uint32_t>(m_Types.size()); }
  HRESULT GetTypeInfo(uint32_t index, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // m_Types keeps its size after loading, so this check is enough for the new TypeInfo to use
    // its index unchecked for life.
    if (index >= m_Types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = new TypeInfo(this, index);
    return S_OK;
  }
  HRESULT GetTypeInfoType(uint32_t index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= m_Types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = m_Types[index].attr.typekind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // If several types share a GUID, the first in file order is returned.
    for (size_t i = 0; i < m_Types.size(); ++i)
      if (m_Types[i].attr.guid == guid) return GetTypeInfo(static_cast<uint32_t>(i), out);
    return TYPE_E_ELEMENTNOTFOUND;
  }

  bool Load(json_t* root);

  // Must not be resized after Load: TypeInfo hands out the addresses of what is inside.
  std::vector<TypeEntry> m_Types;

 private:
  ~TypeLib() override {
    for (TypeEntry& t : m_Types)
      for (VarEntry& v : t.vars) VariantClear(&v.value);
  }
  // Parses a type text into a description (pointer targets kept in m_Chain).
  bool ParseType(const std::string& text, TYPEDESC* out, json_t* types);
  bool LoadType(TypeEntry& t, json_t* item, json_t* types);

  // A deque, because adding at its end leaves the existing elements where they are; in a vector,
  // growth would move them and break the lptdesc pointers already stored.
  std::deque<TYPEDESC> m_Chain;
};

// The reference taken here lets a type info outlive the caller's own reference to the library; the
// destructor gives it back.
TypeInfo::TypeInfo(TypeLib* lib, uint32_t index) : m_pLib(lib), m_nIndex(index) { m_pLib->AddRef(); }
TypeInfo::~TypeInfo() { m_pLib->Release(); }
const TypeEntry& TypeInfo::Entry() const { return m_pLib->m_Types[m_nIndex]; }

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** out) {
  if (!out) return E_INVALIDARG;
  *out = const_cast<TYPEATTR*>(&Entry().attr);
  return S_OK;
}

HRESULT TypeInfo::GetFuncDesc(uint32_t index, FUNCDESC** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (index >= Entry().funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  *out = const_cast<FUNCDESC*>(&Entry().funcs[index].desc);
  return S_OK;
}

HRESULT TypeInfo::GetVarDesc(uint32_t index, VARDESC** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (index >= Entry().vars.size()) return TYPE_E_ELEMENTNOTFOUND;
  *out = const_cast<VARDESC*>(&Entry().vars[index].desc);
  return S_OK;
}

// Looks through the functions first, then the variables. A function gives its own name followed by
// its parameters', cut at max: with two parameters and max 2, the caller gets the function and the
// first parameter, and count is 2. The strings are newly allocated and belong to the caller; slots
// past count are left untouched.
HRESULT TypeInfo::GetNames(MEMBERID id, BSTR* names, uint32_t max, uint32_t* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  const std::vector<std::u16string>* list = nullptr;
  // Holds a variable's single name as a list, so that the copy loop below serves both cases; it is
  // declared out here because `list` points to it until the end.
  std::vector<std::u16string> one;
  for (const FuncEntry& f : Entry().funcs)
    if (f.desc.memid == id) {
      list = &f.names;
      break;
    }
  if (!list)
    for (const VarEntry& v : Entry().vars)
      if (v.desc.memid == id) {
        one.push_back(v.name);
        list = &one;
        break;
      }
  if (!list) return TYPE_E_ELEMENTNOTFOUND;
  for (const std::u16string& n : *list) {
    if (*count >= max) break;
    names[(*count)++] = SysAllocStringLen(n.data(), static_cast<uint32_t>(n.size()));
  }
  return S_OK;
}

HRESULT TypeInfo::GetRefTypeOfImplType(uint32_t index, HREFTYPE* out) {
  if (!out) return E_INVALIDARG;
  if (index >= Entry().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *out = Entry().impls[index];
  return S_OK;
}

HRESULT TypeInfo::GetImplTypeFlags(uint32_t index, int32_t* flags) {
  if (!flags) return E_INVALIDARG;
  if (index >= Entry().implFlags.size()) return TYPE_E_ELEMENTNOTFOUND;
  *flags = Entry().implFlags[index];
  return S_OK;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, uint32_t* helpContext, BSTR* helpFile) {
  std::u16string text;
  // -1 asks for the type itself rather than for one of its members.
  if (id == -1) {
    text = Entry().name;
  } else {
    bool found = false;
    for (const FuncEntry& f : Entry().funcs)
      if (f.desc.memid == id) text = f.names[0], found = true;
    for (const VarEntry& v : Entry().vars)
      if (!found && v.desc.memid == id) text = v.name, found = true;
    if (!found) return TYPE_E_ELEMENTNOTFOUND;
  }
  // Each output may be null when the caller does not want it. The library keeps no help texts, so
  // doc and helpFile come back null and the context 0.
  if (name) *name = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
  if (doc) *doc = nullptr;
  if (helpContext) *helpContext = 0;
  if (helpFile) *helpFile = nullptr;
  return S_OK;
}

// A reference is a plain index into m_Types, so it needs no translation, and one out of range
// fails in GetTypeInfo.
HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) { return m_pLib->GetTypeInfo(ref, out); }

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, uint32_t* index) {
  if (lib) {
    *lib = m_pLib;
    // The caller gets a reference of its own and must release it.
    m_pLib->AddRef();
  }
  if (index) *index = m_nIndex;
  return S_OK;
}

// ---- reading ------------------------------------------------------------------

struct TypelibBaseName {
  const char* name;
  VARTYPE vt;
};
// Matched exactly, including case, and before the library's own types, so a library type named
// like one of these cannot be reached by name.
const TypelibBaseName kBaseTypes[] = {
    {"i2", VT_I2},       {"i4", VT_I4},       {"r4", VT_R4},     {"r8", VT_R8},     {"cy", VT_CY},
    {"date", VT_DATE},   {"bstr", VT_BSTR},   {"dispatch", VT_DISPATCH},            {"error", VT_ERROR},
    {"bool", VT_BOOL},   {"variant", VT_VARIANT},                 {"unknown", VT_UNKNOWN},
    {"i1", VT_I1},       {"ui1", VT_UI1},     {"ui2", VT_UI2},   {"ui4", VT_UI4},   {"i8", VT_I8},
    {"ui8", VT_UI8},     {"int", VT_INT},     {"uint", VT_UINT}, {"void", VT_VOID}, {"hresult", VT_HRESULT},
};

bool TypeLib::ParseType(const std::string& text, TYPEDESC* out, json_t* types) {
  std::memset(out, 0, sizeof *out);
  if (text.rfind("ptr ", 0) == 0) {
    m_Chain.emplace_back();
    if (!ParseType(text.substr(4), &m_Chain.back(), types)) return false;
    out->vt = VT_PTR;
    out->lptdesc = &m_Chain.back();
    return true;
  }
  for (const TypelibBaseName& b : kBaseTypes)
    if (text == b.name) {
      out->vt = b.vt;
      return true;
    }
  // Searches the JSON rather than m_Types, because entries further down are not loaded yet; a type
  // can thus refer to one that comes later in the file.
  for (size_t i = 0; i < json_array_size(types); ++i) {
    const char* name = json_string_value(json_object_get(json_array_get(types, i), "name"));
    if (name && text == name) {
      out->vt = VT_USERDEFINED;
      out->hreftype = static_cast<HREFTYPE>(i);
      return true;
    }
  }
  return false;
}

// Unknown words and elements that are not strings are skipped, and no array at all gives 0. For
// example, ["in", "opt"] gives PARAMFLAG_FIN | PARAMFLAG_FOPT.
uint16_t ParamFlags(json_t* flags) {
  uint16_t f = 0;
  for (size_t i = 0; i < json_array_size(flags); ++i) {
    const char* s = json_string_value(json_array_get(flags, i));
    if (!s) continue;
    if (!std::strcmp(s, "in")) f |= PARAMFLAG_FIN;
    if (!std::strcmp(s, "out")) f |= PARAMFLAG_FOUT;
    if (!std::strcmp(s, "retval")) f |= PARAMFLAG_FRETVAL;
    if (!std::strcmp(s, "opt")) f |= PARAMFLAG_FOPT;
  }
  return f;
}

// Fills t from one element of "types"; false makes the whole load fail, whatever was read before.
bool TypeLib::LoadType(TypeEntry& t, json_t* item, json_t* types) {
  static const struct {
    const char* name;
    TYPEKIND kind;
  } kKinds[] = {{"enum", TKIND_ENUM},         {"interface", TKIND_INTERFACE}, {"dispatch", TKIND_DISPATCH},
                {"coclass", TKIND_COCLASS},   {"alias", TKIND_ALIAS}};
  // The jansson getters accept null and return null, 0 or size 0, so an absent key needs no check
  // of its own here or below. An item without a known kind is refused.
  const char* kind = json_string_value(json_object_get(item, "kind"));
  bool known = false;
  for (const auto& k : kKinds)
    if (kind && !std::strcmp(kind, k.name)) t.attr.typekind = k.kind, known = true;
  if (!known) return false;
  t.name = TypelibFromUtf8(json_string_value(json_object_get(item, "name")));
  if (const char* guid = json_string_value(json_object_get(item, "guid"))) {
    const std::u16string g = TypelibFromUtf8(guid);
    if (FAILED(CLSIDFromString(g.c_str(), &t.attr.guid))) return false;
  }
  if (t.attr.typekind == TKIND_ALIAS) {
    const char* alias = json_string_value(json_object_get(item, "alias"));
    if (!alias || !ParseType(alias, &t.attr.tdescAlias, types)) return false;
  }
  json_t* constants = json_object_get(item, "constants");
  for (size_t i = 0; i < json_array_size(constants); ++i) {
    json_t* c = json_array_get(constants, i);
    VarEntry v;
    v.name = TypelibFromUtf8(json_string_value(json_object_get(c, "name")));
    VariantInit(&v.value);
    v.value.vt = VT_I4;
    // An absent value, or one that is not an integer, reads as 0.
    v.value.lVal = static_cast<int32_t>(json_integer_value(json_object_get(c, "value")));
    // Constants have no id read from the file, so they are numbered by position: the third one
    // gets 0x40000002.
    v.desc.memid = static_cast<MEMBERID>(0x40000000 + i);
    v.desc.varkind = VAR_CONST;
    v.desc.elemdescVar.tdesc.vt = VT_I4;
    t.vars.push_back(v);
  }
  // Properties follow the constants in vars: after two constants, the first property has index 2
  // in GetVarDesc.
  json_t* props = json_object_get(item, "properties");
  for (size_t i = 0; i < json_array_size(props); ++i) {
    json_t* p = json_array_get(props, i);
    VarEntry v;
    v.name = TypelibFromUtf8(json_string_value(json_object_get(p, "name")));
    VariantInit(&v.value);
    v.desc.memid = static_cast<MEMBERID>(json_integer_value(json_object_get(p, "id")));
    v.desc.varkind = VAR_DISPATCH;
    const char* type = json_string_value(json_object_get(p, "type"));
    if (!type || !ParseType(type, &v.desc.elemdescVar.tdesc, types)) return false;
    t.vars.push_back(v);
  }
  json_t* funcs = json_object_get(item, "functions");
  for (size_t i = 0; i < json_array_size(funcs); ++i) {
    json_t* f = json_array_get(funcs, i);
    FuncEntry e;
    e.names.push_back(TypelibFromUtf8(json_string_value(json_object_get(f, "name"))));
    e.desc.memid = static_cast<MEMBERID>(json_integer_value(json_object_get(f, "id")));
    e.desc.funckind = FUNC_DISPATCH;
    const char* invoke = json_string_value(json_object_get(f, "invoke"));
    // No "invoke" key means a plain function; any text other than func, get and put is taken as
    // putref.
    e.desc.invkind = !invoke || !std::strcmp(invoke, "func") ? INVOKE_FUNC
                     : !std::strcmp(invoke, "get")           ? INVOKE_PROPERTYGET
                     : !std::strcmp(invoke, "put")           ? INVOKE_PROPERTYPUT
                                                             : INVOKE_PROPERTYPUTREF;
    // A function without a result type returns void, but a type text that cannot be resolved fails
    // the load.
    const char* result = json_string_value(json_object_get(f, "result"));
    if (!ParseType(result ? result : "void", &e.desc.elemdescFunc.tdesc, types)) return false;
    json_t* params = json_object_get(f, "params");
    for (size_t j = 0; j < json_array_size(params); ++j) {
      json_t* p = json_array_get(params, j);
      ELEMDESC d{};
      const char* type = json_string_value(json_object_get(p, "type"));
      if (!type || !ParseType(type, &d.tdesc, types)) return false;
      d.paramdesc.wParamFlags = ParamFlags(json_object_get(p, "flags"));
      if (d.paramdesc.wParamFlags & PARAMFLAG_FOPT) ++e.desc.cParamsOpt;
      e.params.push_back(d);
      e.names.push_back(TypelibFromUtf8(json_string_value(json_object_get(p, "name"))));
    }
    e.desc.cParams = static_cast<int16_t>(e.params.size());
    t.funcs.push_back(std::move(e));
  }
  json_t* impls = json_object_get(item, "implements");
  for (size_t i = 0; i < json_array_size(impls); ++i) {
    json_t* m = json_array_get(impls, i);
    TYPEDESC d{};
    const char* type = json_string_value(json_object_get(m, "type"));
    // An implemented type must be one of this library's own: a base type or a pointer has no
    // hreftype to store, so it is refused.
    if (!type || !ParseType(type, &d, types) || d.vt != VT_USERDEFINED) return false;
    int32_t flags = 0;
    json_t* fl = json_object_get(m, "flags");
    for (size_t j = 0; j < json_array_size(fl); ++j) {
      const char* s = json_string_value(json_array_get(fl, j));
      if (s && !std::strcmp(s, "default")) flags |= IMPLTYPEFLAG_FDEFAULT;
      if (s && !std::strcmp(s, "source")) flags |= IMPLTYPEFLAG_FSOURCE;
    }
    t.impls.push_back(d.hreftype);
    t.implFlags.push_back(flags);
  }
  // The counts are taken last, once the vectors are filled, and must match them, since callers use
  // them as bounds for the index calls.
  t.attr.cFuncs = static_cast<uint16_t>(t.funcs.size());
  t.attr.cVars = static_cast<uint16_t>(t.vars.size());
  t.attr.cImplTypes = static_cast<uint16_t>(t.impls.size());
  return true;
}

bool TypeLib::Load(json_t* root) {
  json_t* types = json_object_get(root, "types");
  if (!json_is_array(types) || json_array_size(types) > 4096) return false;
  // Sized once before any entry is filled, so that the entries do not move while they are being
  // loaded.
  m_Types.resize(json_array_size(types));
  for (size_t i = 0; i < m_Types.size(); ++i)
    if (!LoadType(m_Types[i], json_array_get(types, i), types)) return false;
  // Parameter arrays are pointed at once every vector has its final place.
  for (TypeEntry& t : m_Types)
    for (FuncEntry& f : t.funcs) f.desc.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
  // The same holds for constants: vars grew by push_back, which moves its elements, so the address
  // of a value is final only now.
  for (TypeEntry& t : m_Types)
    for (VarEntry& v : t.vars) v.desc.lpvarValue = v.desc.varkind == VAR_CONST ? &v.value : nullptr;
  return true;
}

// Takes over the caller's reference to root and drops it on success and failure alike, as the
// entries keep nothing of the JSON. A null root means that the text or file could not be read or
// parsed.
HRESULT Finish(json_t* root, ITypeLib** out) {
  if (!root) return TYPE_E_CANTLOADLIBRARY;
  auto* lib = new TypeLib();
  const bool ok = lib->Load(root);
  json_decref(root);
  if (!ok) {
    // The destructor is private, so a partly filled library is given up through its reference
    // count; the variables it already holds were initialised before being stored, so clearing them
    // works.
    lib->Release();
    return TYPE_E_CANTLOADLIBRARY;
  }
  *out = lib;
  return S_OK;
}

}  // namespace

HRESULT JxPortLoadTypeLibFromText(const char* json, ITypeLib** out) {
  if (!json || !out) return E_INVALIDARG;
  *out = nullptr;
  json_error_t error;
  return Finish(json_loads(json, 0, &error), out);
}

HRESULT LoadTypeLib(const OLECHAR* path, ITypeLib** out) {
  if (!path || !out) return E_INVALIDARG;
  *out = nullptr;
  size_t n = 0;
  while (path[n]) ++n;
  // jansson takes a UTF-8 path: the buffer is sized by the computed length, then set to the number
  // of bytes written.
  std::string utf8(JxUtf8Length(path, n), '\0');
  utf8.resize(JxUtf16ToUtf8(path, n, reinterpret_cast<uint8_t*>(utf8.data())));
  json_error_t error;
  return Finish(json_load_file(utf8.c_str(), 0, &error), out);
}
