// The text node: a run of plain or decorated text inside a padded box.
// Layout and drawing are the text subsystem's and painting's; style
// conversion fills the converted fields.
#ifndef JX_SGTEXTNODE_H
#define JX_SGTEXTNODE_H

#include "basic/jx_vgfontinfo.h"
#include "render/jx_renderforward.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"

class Jx_SGTextNode : public Jx_SGNode {
 public:
  explicit Jx_SGTextNode(int32_t type = JX_NODETYPE_TEXT) : Jx_SGNode(type) {}
  ~Jx_SGTextNode() override;

  int Destroy() override;
  void GetClientRect(Jx_Rect& out) override;
  void GetClientOffset(Jx_Point& out) override;
  void GetClientRectForParent(Jx_Rect& out) override;
  // Finds the decorated-text link under the point (in the coordinates that
  // painting recorded the boxes in): 1 with its text in out, else 0 and
  // out unchanged.
  int HitTestByDecorateText(const Jx_Point& p, Jx_XString& out);

  Jx_XString m_strText;
  int32_t m_nAlign = 0;
  int32_t m_nTextPaddingLeft = 0;
  int32_t m_nTextPaddingTop = 0;
  int32_t m_nTextPaddingRight = 0;
  int32_t m_nTextPaddingBottom = 0;
  int32_t m_bDecorate = 0;
  int32_t m_nTextRtl = 0;
  // Made the first time decoration is switched on (text subsystem).
  Jx_TextContext* m_pTextContext = nullptr;
  int32_t m_nTextDecoration = 0;
  Jx_SGInheritedRefs m_Inherited;
  int32_t m_nWordWrap = -1;
  int32_t m_bLayoutValid = 0;
  Jx_ArrayT<Jx_Rect> m_DecorateHitRects;
  Jx_XStrArray m_DecorateHitTexts;
  // Recorded text picture (owned; null until painted or once dropped).
  Jx_RenderPicture* m_pTextPicture = nullptr;

  // Painting (jx_sgtextpaint.cpp): the text recorded once into the
  // picture over the client rectangle, then replayed.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;
  void WriteJSONKeys(Jx_SGJsonWriter& out) override;
  void ResetSkPicture() override;
  void ResetChildSkPicture() override { ResetSkPicture(); }

 public:
  int TransStyle(int32_t property) override;
  int TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) override;
  int GetWordWrap() override { return m_nWordWrap; }
  int UpdateInheritStyle(int32_t property) override;
  Jx_SGStyle m_Style{JX_SG_STYLE_TEXT};

 protected:
  uint32_t CssAttachTypeWord() override { return 0x1004; }
  void CssDetach() override;
  Jx_SGStyle* GetStyleBlock() override { return &m_Style; }
};

#endif  // JX_SGTEXTNODE_H
