// The CSS description of one node: what the style-sheet search matches,
// linked to the description of the nearest styled ancestor. Every node
// holds one, also nodes without style.
#ifndef JX_SGCSSNODEINFO_H
#define JX_SGCSSNODEINFO_H

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"
#include "css/jx_cssindex.h"

// The node's status word before script sets one.
constexpr int32_t JX_SG_CSS_STATUS_DEFAULT = 0x3fffffff;

// The search's view (`kind` = the type word, `parent` = the parent info,
// the name pointers into m_Names) followed by what the node keeps for it.
struct Jx_SGCssNodeInfo : Jx_CSSNodeInfo {
  Jx_SGCssNodeInfo() : Jx_CSSNodeInfo{0, nullptr, nullptr, nullptr, nullptr, 0} {}
  Jx_SGCssNodeInfo(const Jx_SGCssNodeInfo&) = delete;
  Jx_SGCssNodeInfo& operator=(const Jx_SGCssNodeInfo&) = delete;

  // Back to the state of a new node: no parent, no set, no names, no class,
  // the default status, no pseudo bits, type 0.
  void Clear() {
    kind = 0;
    parent = nullptr;
    name = nullptr;
    secondName = nullptr;
    classes = nullptr;
    classCount = 0;
    m_pEffectiveSet = nullptr;
    m_strClass = Jx_XString();
    m_strClassGiven = Jx_XString();
    m_NamePtrs.RemoveAll();
    m_Names.RemoveAll();
    m_nStatus = JX_SG_CSS_STATUS_DEFAULT;
    m_nPseudo = 0;
  }

  // The node's own effective set while attached, else null.
  void* m_pEffectiveSet = nullptr;
  Jx_XString m_strClass;
  // The string block given (a second set of the same block changes nothing).
  Jx_XString m_strClassGiven;
  // The names' characters, the array the name pointers point into.
  Jx_ArrayT<const char16_t*> m_NamePtrs;
  Jx_XStrArray m_Names;
  int32_t m_nStatus = JX_SG_CSS_STATUS_DEFAULT;
  uint32_t m_nPseudo = 0;
};

#endif  // JX_SGCSSNODEINFO_H
