/*
 * Wraps a parsed SVG and draws it onto a canvas through cairo. Create parses the data and hands
 * the result to the document, whose destructor deletes it; Draw needs a container size above 0 and
 * otherwise draws nothing.
 */
#include "render/jx_svgdocument.h"

#include <cairo.h>

#include <new>

#include "port/jx_port_svg.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpicture.h"

Jx_SvgDocument* Jx_SvgDocument::Create(const uint8_t* data, size_t size) {
  Jx_PortSvg* svg = Jx_PortSvg::Load(data, size);
  if (!svg) return nullptr;
  Jx_SvgDocument* document = new Jx_SvgDocument(svg);
  if (!document) delete svg;
  return document;
}

Jx_SvgDocument::~Jx_SvgDocument() { delete m_pSvg; }

void Jx_SvgDocument::GetContainerSize(double& width, double& height) const {
  // Written as !(width > 0) so that NaN is rejected too. One bad side sets both to 0.
  if (!m_pSvg->GetPixelSize(width, height) || !(width > 0) || !(height > 0)) width = height = 0;
}

bool Jx_SvgDocument::GetViewBox(Jx_RectF& box) const {
  double x, y, w, h;
  if (!m_pSvg->GetViewBox(x, y, w, h)) return false;
  // Turns origin and size into edges: 10, 20, 100, 50 becomes 10, 20, 110, 70.
  box = {x, y, x + w, y + h};
  return true;
}

void Jx_SvgDocument::Draw(Jx_RenderCanvas& canvas, const Jx_RectF& viewport, const Jx_RectF& bounds) const {
  double cw, ch;
  GetContainerSize(cw, ch);
  if (cw <= 0 || ch <= 0 || viewport.IsEmpty() || bounds.IsEmpty()) return;
  // Recorded first, so that the document draws through the canvas's own
  // matrix and clip like every other picture.
  Jx_RenderPicture picture = Jx_RenderPicture::Record(bounds);
  if (picture.IsEmpty()) return;
  cairo_t* cr = cairo_create(picture.Native());
  m_pSvg->Render(cr, viewport.left, viewport.top, viewport.Width(), viewport.Height());
  // The cairo context is released before the recording is played back.
  cairo_destroy(cr);
  canvas.DrawPicture(picture);
}
