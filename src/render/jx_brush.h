// A fill description. Owns its gradient and pattern, and copies them deeply.
#ifndef JX_BRUSH_H
#define JX_BRUSH_H

#include <cstdint>

#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

struct Jx_Brush {
  // Style: 0 none, 1 solid colour, 2 gradient, 3 hatch pattern.
  enum { kNone = 0, kSolid = 1, kGradient = 2, kPattern = 3 };

  Jx_Brush() = default;
  // A brush of one colour.
  static Jx_Brush Solid(Jx_Colorref colour) {
    Jx_Brush brush;
    brush.m_nStyle = kSolid;
    brush.m_clrColor = colour;
    return brush;
  }
  Jx_Brush(const Jx_Brush& other);
  Jx_Brush& operator=(const Jx_Brush& other);
  ~Jx_Brush();

  // Delete the owned gradient or pattern (null afterwards).
  void FreeGradient();
  void FreePattern();

  Jx_Colorref m_clrColor = 0;
  uint32_t m_nStyle = kNone;
  Jx_Gradient* m_pGradient = nullptr;
  Jx_HatchPattern* m_pPattern = nullptr;
  int32_t m_bAntiAlias = 0;
};

#endif  // JX_BRUSH_H
