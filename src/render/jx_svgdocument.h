// A parsed SVG document, shared by counted reference (Jx_ObjectPtrT) between
// image objects and the painting code. Made from the document's own bytes
// only: nothing outside the document is ever loaded for it.
//
// Rendering does not change the document, but one document is drawn on one
// thread at a time (the pre-render thread once the host has set it).
#ifndef JX_SVGDOCUMENT_H
#define JX_SVGDOCUMENT_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_object.h"
#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

class Jx_PortSvg;

class Jx_SvgDocument : public Jx_Object {
 public:
  // A new document (count 0), or null when the bytes are not SVG.
  static Jx_SvgDocument* Create(const uint8_t* data, size_t size);
  ~Jx_SvgDocument() override;

  // The container size: the root's width and height when both are plain
  // numbers or pixel lengths and above 0; (0, 0) otherwise.
  void GetContainerSize(double& width, double& height) const;
  bool GetViewBox(Jx_RectF& box) const;

  // Renders the whole document so that its container fills the viewport
  // (canvas coordinates), drawing nothing outside `bounds`. Nothing for a
  // container of size 0.
  void Draw(Jx_RenderCanvas& canvas, const Jx_RectF& viewport, const Jx_RectF& bounds) const;

 private:
  explicit Jx_SvgDocument(Jx_PortSvg* svg) : m_pSvg(svg) {}
  Jx_PortSvg* m_pSvg;
};

#endif  // JX_SVGDOCUMENT_H
