// Type information of components: the published shapes of type attributes,
// function, variable and element descriptions, read from a type-description
// file of the project's own (JSON), so that a component can tell its
// callers the declared types of its methods' parameters, its enumerations
// and its event interface.
//
// The file: {"types": [ type, ... ]}, each type
//   {"name": "...", "kind": "enum" | "interface" | "dispatch" | "coclass" | "alias",
//    "guid": "{...}",                                   (optional)
//    "constants": [{"name": "...", "value": 3}],         (enum)
//    "alias": "<type>",                                  (alias)
//    "properties": [{"name", "id", "type"}],             (dispatch: variables)
//    "functions": [{"name", "id", "invoke": "func" | "get" | "put" | "putref",
//                   "result": "<type>", "params": [{"name", "type", "flags": ["in","out","retval","opt"]}]}],
//    "implements": [{"type": "<name>", "flags": ["default", "source"]}]}  (coclass)
// and a <type> is a base name (i2 i4 r4 r8 cy date bstr dispatch error bool
// variant unknown i1 ui1 ui2 ui4 i8 ui8 int uint void hresult), "ptr " before
// a type, or the name of a type of the same file (a reference to it).
//
// Descriptions handed out stay valid while the type information is held;
// the Release* calls are kept for callers written against them.
#ifndef JX_PORT_TYPELIB_H
#define JX_PORT_TYPELIB_H

#include <cstdint>

#include "port/jx_port_com.h"

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};
enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };
enum : uint16_t {
  PARAMFLAG_NONE = 0,
  PARAMFLAG_FIN = 0x1,
  PARAMFLAG_FOUT = 0x2,
  PARAMFLAG_FLCID = 0x4,
  PARAMFLAG_FRETVAL = 0x8,
  PARAMFLAG_FOPT = 0x10,
  PARAMFLAG_FHASDEFAULT = 0x20,
};
enum : int32_t { IMPLTYPEFLAG_FDEFAULT = 0x1, IMPLTYPEFLAG_FSOURCE = 0x2 };

struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;  // VT_PTR
    HREFTYPE hreftype;  // VT_USERDEFINED
  };
  VARTYPE vt;
};
struct PARAMDESC {
  void* pparamdescex;
  uint16_t wParamFlags;
};
struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  TYPEKIND typekind;
  uint16_t cFuncs;
  uint16_t cVars;
  uint16_t cImplTypes;
  TYPEDESC tdescAlias;  // TKIND_ALIAS
};
struct FUNCDESC {
  MEMBERID memid;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  int16_t cParams;
  int16_t cParamsOpt;
  ELEMDESC elemdescFunc;
  uint16_t wFuncFlags;
};
struct VARDESC {
  MEMBERID memid;
  VARIANT* lpvarValue;  // VAR_CONST
  ELEMDESC elemdescVar;
  uint16_t wVarFlags;
  VARKIND varkind;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
  virtual HRESULT GetTypeAttr(TYPEATTR** out) = 0;
  virtual HRESULT GetFuncDesc(uint32_t index, FUNCDESC** out) = 0;
  virtual HRESULT GetVarDesc(uint32_t index, VARDESC** out) = 0;
  // The member's name, then its parameters' names, up to `max`.
  virtual HRESULT GetNames(MEMBERID id, BSTR* names, uint32_t max, uint32_t* count) = 0;
  virtual HRESULT GetRefTypeOfImplType(uint32_t index, HREFTYPE* out) = 0;
  virtual HRESULT GetImplTypeFlags(uint32_t index, int32_t* flags) = 0;
  // id -1: the type's own name. Any out pointer may be null.
  virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, uint32_t* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, uint32_t* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void ReleaseVarDesc(VARDESC* desc) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  virtual uint32_t GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(uint32_t index, ITypeInfo** out) = 0;
  virtual HRESULT GetTypeInfoType(uint32_t index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** out) = 0;

 protected:
  ~ITypeLib() = default;
};

// Reads a type-description file (UTF-8 path as UTF-16). S_OK with a new
// library (one reference), TYPE_E_CANTLOADLIBRARY for a file that is
// missing, is no JSON, or names a type it does not hold, E_INVALIDARG for
// null arguments.
HRESULT LoadTypeLib(const OLECHAR* path, ITypeLib** out);
// The same from the file's text.
HRESULT JxPortLoadTypeLibFromText(const char* json, ITypeLib** out);

#endif  // JX_PORT_TYPELIB_H
