/*
 * Turns declared parameter types into 16-bit type codes and prepares values to go with them.
 * DescribeParamType peels off up to two pointer levels, hands user-defined types to
 * ResolveUserType and merges the answer with VT_BYREF. For an enumeration that step also collects
 * the named constants, in which ParseEnumText later looks up text to make a number.
 * MakeByRefVariant builds a variant that refers to another one's value.
 */
#include "plugins/jx_activexparams.h"

#include "basic/jx_array.h"

namespace {

bool IsInterfaceCode(uint16_t code) {
  return code == VT_DISPATCH || code == VT_UNKNOWN || code == JX_AXTYPE_FONT || code == JX_AXTYPE_PICTURE;
}

Jx_XString TypeName(ITypeInfo* info) {
  BSTR name = nullptr;
  if (FAILED(info->GetDocumentation(-1, &name, nullptr, nullptr, nullptr))) return Jx_XString();
  Jx_XString text(name ? name : u"");
  SysFreeString(name);
  return text;
}

uint16_t FontOrPicture(const Jx_XString& name) {
  if (name == u"IFontDisp" || name == u"IFont" || name == u"Font") return JX_AXTYPE_FONT;
  if (name == u"IPictureDisp" || name == u"IPicture" || name == u"Picture") return JX_AXTYPE_PICTURE;
  return 0;
}

// Loads the type that ref names in info and classifies it by kind. An alias of a user-defined type
// calls this again with the target as the new info, because a reference handle has meaning only in
// the type information it came from. The depth limit ends a chain of aliases that leads back to
// itself.
uint16_t Resolve(JX_AX_PARAM_INFO& desc, ITypeInfo* info, HREFTYPE& ref, int depth) {
  ITypeInfo* target = nullptr;
  if (!info || depth > 16 || FAILED(info->GetRefTypeInfo(ref, &target)) || !target) return 0;
  TYPEATTR* attr = nullptr;
  uint16_t code = 0;
  if (SUCCEEDED(target->GetTypeAttr(&attr)) && attr) {
    switch (attr->typekind) {
      case TKIND_ALIAS: {
        const TYPEDESC& alias = attr->tdescAlias;
        const Jx_XString name = TypeName(target);
        if (alias.vt == VT_USERDEFINED) {
          ref = alias.hreftype;
          // The alias's own name is tried before what it stands for, so an alias called IFontDisp
          // is a font whatever lies beneath it.
          code = FontOrPicture(name);
          if (!code) code = Resolve(desc, target, ref, depth + 1);
        } else {
          code = alias.vt;
          // The colour type is a plain VT_UI4 under an alias, so the alias name is the only sign
          // of it.
          if (code == VT_UI4 && (name.CompareNoCase(u"OLE_COLOR") == 0 || name.CompareNoCase(u"OLECOLOR") == 0))
            code = JX_AXTYPE_COLOR;
        }
        break;
      }
      case TKIND_ENUM:
        // Constants of kinds other than VT_I4 and VT_I2 are passed over. A description that cannot
        // be read ends the loop, and the type still counts as an enumeration with the constants
        // gathered so far.
        for (uint32_t i = 0; i < attr->cVars; ++i) {
          VARDESC* var = nullptr;
          if (FAILED(target->GetVarDesc(i, &var)) || !var) break;
          const VARIANT* v = var->lpvarValue;
          if (v && (v->vt == VT_I4 || v->vt == VT_I2)) {
            BSTR name = nullptr;
            uint32_t count = 0;
            if (SUCCEEDED(target->GetNames(var->memid, &name, 1, &count)) && count == 1) {
              desc.m_Constants.push_back({Jx_XString(name ? name : u""), v->vt == VT_I4 ? v->lVal : v->iVal});
              SysFreeString(name);
            }
          }
          target->ReleaseVarDesc(var);
        }
        code = JX_AXTYPE_ENUM;
        break;
      case TKIND_INTERFACE:
      case TKIND_DISPATCH:
      case TKIND_COCLASS:
        code = FontOrPicture(TypeName(target));
        if (!code) code = VT_DISPATCH;
        break;
      default:
        break;
    }
    target->ReleaseTypeAttr(attr);
  }
  target->Release();
  return code;
}

}  // namespace

uint16_t ResolveUserType(JX_AX_PARAM_INFO& desc, ITypeInfo* info, HREFTYPE& ref) { return Resolve(desc, info, ref, 0); }

void DescribeParamType(JX_AX_PARAM_INFO& out, uint16_t flags, const char16_t* name, const TYPEDESC& type,
                       ITypeInfo* info) {
  out.m_nFlags = flags;
  out.m_strName = name ? name : u"";
  out.m_nType = 0;
  out.m_hRefType = 0;
  if (type.vt == VT_PTR && type.lptdesc && type.lptdesc->vt == VT_PTR) {
    const TYPEDESC* t = type.lptdesc->lptdesc;
    if (!t) return;
    if (t->vt == VT_USERDEFINED) {
      HREFTYPE ref = t->hreftype;
      const uint16_t code = ResolveUserType(out, info, ref);
      // A user-defined type behind two pointers counts only when it is an interface: VT_DISPATCH
      // (9) gives 0x4009 and a font gives 0xC002.
      if (IsInterfaceCode(code)) out.m_nType = code | VT_BYREF, out.m_hRefType = ref;
    } else if (t->vt == VT_DISPATCH || t->vt == VT_UNKNOWN || t->vt == VT_VOID) {
      out.m_nType = t->vt | VT_BYREF;
    }
    return;
  }
  if (type.vt == VT_PTR && type.lptdesc) {
    const TYPEDESC* t = type.lptdesc;
    if (t->vt == VT_DISPATCH || t->vt == VT_UNKNOWN) {
      out.m_nType = t->vt | VT_BYREF;
    } else if (t->vt == VT_USERDEFINED) {
      HREFTYPE ref = t->hreftype;
      const uint16_t code = ResolveUserType(out, info, ref);
      out.m_hRefType = ref;
      // A pointer to an interface is the interface; an enumeration by
      // reference becomes 0xC000.
      out.m_nType = IsInterfaceCode(code) ? code : static_cast<uint16_t>(code | VT_BYREF);
    } else {
      out.m_nType = t->vt | VT_BYREF;
    }
    return;
  }
  if (type.vt == VT_USERDEFINED) {
    HREFTYPE ref = type.hreftype;
    const uint16_t code = ResolveUserType(out, info, ref);
    if (!IsInterfaceCode(code)) out.m_nType = code, out.m_hRefType = ref;
    return;
  }
  out.m_nType = type.vt;
}

const JX_AX_CONSTANT* FindConstant(const Jx_AxConstantList& constants, const Jx_XString& name) {
  for (const JX_AX_CONSTANT& c : constants)
    if (c.m_strName == name) return &c;
  return nullptr;
}

int ParseEnumText(const Jx_AxConstantList& constants, const Jx_XString& text, int32_t* value) {
  *value = 0;
  Jx_XStrArray names;
  if (text.Find(u',') < 0)
    names.Add(text);
  else
    names.Parse(text.GetData(), u",+ \t", 0, 1, 1, 1, 1, 0);
  int last = -1;
  uint32_t sum = 0;
  // With Red = 1 and Blue = 4 stored in that order, the text Red,Blue sets the value to 5 and
  // returns index 1. The sum is stored only after the last name is found, so an unknown name
  // leaves the value 0.
  for (int i = 0; i < names.GetSize(); ++i) {
    const JX_AX_CONSTANT* c = FindConstant(constants, names[i]);
    if (!c) return -1;
    sum += static_cast<uint32_t>(c->m_nValue);  // wraps like the 32-bit sum it is
    last = static_cast<int>(c - constants.data());
  }
  *value = static_cast<int32_t>(sum);
  return last;
}

void MakeByRefVariant(VARIANT& source, VARIANT* out) {
  VariantInit(out);
  if (source.vt & VT_BYREF) {
    VariantCopy(out, &source);
    return;
  }
  switch (source.vt) {
    case VT_I4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
      // The result points into the source's own storage: a VT_I4 source (3) gives 0x4003, and a
      // callee that writes through it changes the source.
      out->vt = source.vt | VT_BYREF;
      out->byref = &source.lVal;  // every member starts at the union's start
      return;
    default:
      out->vt = VT_BYREF | VT_VARIANT;
      out->pvarVal = &source;
      return;
  }
}
