// Declared parameter types of a component's methods, read from its type
// information: the description of one parameter (or result), the
// enumeration constants it can be given by name, and the helpers that make
// and use them.
#ifndef JX_ACTIVEXPARAMS_H
#define JX_ACTIVEXPARAMS_H

#include <cstdint>
#include <vector>

#include "basic/jx_xstring.h"
#include "port/jx_port_com.h"
#include "port/jx_port_typelib.h"

// Type codes of this system beside the published ones.
enum : uint16_t {
  JX_AXTYPE_ENUM = 0x8000,
  JX_AXTYPE_ENUM_BYREF = 0xC000,
  JX_AXTYPE_COLOR = 0x8001,
  JX_AXTYPE_COLOR_BYREF = 0xC001,
  JX_AXTYPE_FONT = 0x8002,
  JX_AXTYPE_PICTURE = 0x8004,
};

struct JX_AX_CONSTANT {
  Jx_XString m_strName;
  int32_t m_nValue = 0;
};
using Jx_AxConstantList = std::vector<JX_AX_CONSTANT>;

struct JX_AX_PARAM_INFO {
  uint16_t m_nFlags = 0;
  uint16_t m_nType = 0;
  HREFTYPE m_hRefType = 0;
  Jx_XString m_strName;
  Jx_AxConstantList m_Constants;
};

// Fills the description from a declared type: flags and name (null empties
// it), the type code and the referenced type. Pointer chains deeper than
// two and types the rules do not name give code 0.
void DescribeParamType(JX_AX_PARAM_INFO& out, uint16_t flags, const char16_t* name, const TYPEDESC& type,
                       ITypeInfo* info);
// The code of a user-defined type (enumeration 0x8000 with its constants
// added to the description, colour, font, picture, VT_DISPATCH for other
// interfaces, the aliased type); `ref` follows aliases. 0 when the type
// cannot be read. Alias chains are followed at most 16 deep.
uint16_t ResolveUserType(JX_AX_PARAM_INFO& desc, ITypeInfo* info, HREFTYPE& ref);
// The constant of that exact name, or null.
const JX_AX_CONSTANT* FindConstant(const Jx_AxConstantList& constants, const Jx_XString& name);
// One name, or names split at ",", "+", blanks and tabs when the text has a
// comma: their values added into *value. -1 when a name is not found,
// else the index of the last constant found.
int ParseEnumText(const Jx_AxConstantList& constants, const Jx_XString& text, int32_t* value);
// A reference to the source's value: VT_BYREF with its kind for VT_I4,
// VT_R8, VT_CY, VT_DATE, VT_BSTR and VT_BOOL, else VT_BYREF|VT_VARIANT to
// the source itself; a source that is a reference already is copied. The
// source must outlive the result.
void MakeByRefVariant(VARIANT& source, VARIANT* out);

#endif  // JX_ACTIVEXPARAMS_H
