// Entries of the platform object's user-font table: a family holds style
// entries, a style entry holds the local faces registered for it. Each
// entry owns what it holds and frees it when deleted.
#ifndef JX_USERFONT_H
#define JX_USERFONT_H

#include "basic/jx_array.h"
#include "basic/jx_object.h"

enum : int { JX_USERFONT_ITALIC = 1024 };

class Jx_UserFontSource : public Jx_Object {
 public:
  Jx_UserFontSource(int weightBit, const Jx_XString& localFamily)
      : m_nWeightBit(weightBit), m_strLocalFamily(localFamily) {}
  int m_nWeightBit;
  Jx_XString m_strLocalFamily;
};

class Jx_UserFontStyle : public Jx_Object {
 public:
  explicit Jx_UserFontStyle(int styleBits) : m_nStyleBits(styleBits) {}
  ~Jx_UserFontStyle() override {
    for (int i = 0; i < m_Sources.GetSize(); ++i) delete m_Sources[i];
  }
  // 1024 when italic, plus the weight bit of every registered weight.
  int m_nStyleBits;
  Jx_ArrayT<Jx_UserFontSource*> m_Sources;
};

class Jx_UserFontFamily : public Jx_Object {
 public:
  explicit Jx_UserFontFamily(const Jx_XString& family) : m_strFamily(family) {}
  ~Jx_UserFontFamily() override {
    for (int i = 0; i < m_Styles.GetSize(); ++i) delete m_Styles[i];
  }
  Jx_XString GetName() const override { return m_strFamily; }
  Jx_XString m_strFamily;
  Jx_ArrayT<Jx_UserFontStyle*> m_Styles;
};

#endif  // JX_USERFONT_H
