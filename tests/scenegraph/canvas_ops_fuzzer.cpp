// Canvas operations of any arguments, in any order, on a small canvas:
// every call returns, and the drawing context never ends in an error state
// (which would stop all later drawing on the canvas).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "canvas_ops.h"
#include "render/jx_rendercanvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Jx_SGCanvasNode c;
  c.Init(24, 24);
  c.SetFont(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -10, 0));
  canvas_ops::Run(c, data, size);
  if (c.m_pCanvas && !c.m_pCanvas->IsValid()) abort();
  return 0;
}
