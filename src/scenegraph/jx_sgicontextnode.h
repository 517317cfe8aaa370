// The icon-text node: an icon beside a text, each with its own padding.
// Layout and drawing are the text subsystem's and painting's; style
// conversion fills the converted fields.
#ifndef JX_SGICONTEXTNODE_H
#define JX_SGICONTEXTNODE_H

#include "basic/jx_vgfontinfo.h"
#include "render/jx_imageobject.h"
#include "render/jx_renderforward.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"

class Jx_SGIconTextNode : public Jx_SGNode {
 public:
  explicit Jx_SGIconTextNode(int32_t type = JX_NODETYPE_ICONTEXT) : Jx_SGNode(type) {}
  ~Jx_SGIconTextNode() override;

  int Destroy() override;
  // Marks the text layout invalid, then stores the rectangle.
  void SetBoundRect(const Jx_Rect& rect) override;
  void GetClientRect(Jx_Rect& out) override;
  void GetClientOffset(Jx_Point& out) override;
  void GetClientRectForParent(Jx_Rect& out) override;

  int32_t m_nIconPosition = 0;
  int32_t m_nResolvedIconPosition = -1;
  Jx_ObjectPtrT<Jx_ImageObject> m_pIconImage;
  Jx_XString m_strText;
  int32_t m_bDecorate = 0;
  int32_t m_nTextWidth = 0;
  int32_t m_nAlign = 0;
  int32_t m_nPaddingLeft = 0;
  int32_t m_nPaddingTop = 0;
  int32_t m_nPaddingRight = 0;
  int32_t m_nPaddingBottom = 0;
  int32_t m_nTextPaddingLeft = 0;
  int32_t m_nTextPaddingTop = 0;
  int32_t m_nTextPaddingRight = 0;
  int32_t m_nTextPaddingBottom = 0;
  int32_t m_nDrawOptions = 0;
  // The text's direction on the painting side (1 right to left), set by
  // the direction command.
  int32_t m_nTextRtl = 0;
  Jx_TextContext* m_pTextContext = nullptr;
  Jx_Rect m_rcIcon;
  Jx_Rect m_rcText;
  int32_t m_nTextAlignFlags = 0;
  int32_t m_nTextDecoration = 0;
  int32_t m_bLayoutValid = 0;
  Jx_SGInheritedRefs m_Inherited;
  int32_t m_nWordWrap = -1;
  int16_t m_nIconSize = -1;
  int32_t m_nIconFrame = -1;
  // Recorded icon-text picture (owned; null until painted or once dropped).
  Jx_RenderPicture* m_pPicture = nullptr;

  // Painting (jx_sgtextpaint.cpp).
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;
  void WriteJSONKeys(Jx_SGJsonWriter& out) override;
  void ResetSkPicture() override;
  void ResetChildSkPicture() override { ResetSkPicture(); }
  // Places icon and text inside r (client coordinates): the icon and text
  // rectangles and the text's alignment flags.
  void LayoutIconText(const Jx_Rect& r);
  // The icon frame that suits the wanted icon size: the first (largest
  // first) no taller than it, else 0.
  void PickIconFrame();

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

#endif  // JX_SGICONTEXTNODE_H
