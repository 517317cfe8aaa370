// The image node: one picture, stretched or aligned in the node's box; a
// list of several frames (not TIFF pages, not icon entries) animates.
#ifndef JX_SGIMAGENODE_H
#define JX_SGIMAGENODE_H

#include "render/jx_imageobject.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"

class ImageAnimation;

class Jx_SGImageNode : public Jx_SGNode {
 public:
  explicit Jx_SGImageNode(int32_t type = JX_NODETYPE_IMAGE) : Jx_SGNode(type) {}
  // Stops and frees the animation.
  ~Jx_SGImageNode() override;

  int Destroy() override;
  int SetImageMirror(int mirror) override;

  int32_t m_bStretch = 0;
  int32_t m_bImageMirror = 0;
  Jx_ObjectPtrT<Jx_ImageObject> m_pImage;
  int32_t m_nAlign = 0;
  // The animation of a multi-frame picture: made when it is first painted,
  // freed (after its entry is removed) when the picture is replaced or the
  // node ends. Under the graph's lock.
  ImageAnimation* m_pAnimation = nullptr;
  int32_t m_nCurrentFrame = 0;

  // The number of frames of the picture shown (0 without one); read under
  // the graph's lock.
  int GetImageCount() const;
  // Painting starts the animation of a multi-frame picture, or re-arms it
  // (due at once) when the thread dropped it.
  void StartAnimation();
  void StopAnimation();

  // Painting (jx_sgimagepaint.cpp): the picture stretched over the box or
  // at its own size aligned in it; nothing is recorded.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;
  void WriteJSONKeys(Jx_SGJsonWriter& out) override;

 public:
  int TransStyle(int32_t property) override;
  int TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) override;
  Jx_SGStyle m_Style{JX_SG_STYLE_IMAGE};

 protected:
  uint32_t CssAttachTypeWord() override { return 0x1003; }
  void CssDetach() override;
  Jx_SGStyle* GetStyleBlock() override { return &m_Style; }
};

#endif  // JX_SGIMAGENODE_H
