// A stroke description; copies carry every field, the dash table included.
#ifndef JX_PEN_H
#define JX_PEN_H

#include <cstdint>

#include "render/jx_rect.h"

// Line styles; any other non-zero code strokes solid.
enum _Jx_PenStyle {
  JX_PS_NONE = 0,
  JX_PS_SOLID = 1,
  JX_PS_DOT = 4,
  JX_PS_DASH = 32,
  JX_PS_DASHDOT = 48,
  JX_PS_DASHDOTDOT = 64,
};

struct Jx_Pen {
  // Join: 1 round, 2 bevel, anything else miter. Cap: 1 square, 2 round,
  // anything else butt.
  enum { kJoinRound = 1, kJoinBevel = 2, kJoinMiter = 3 };
  enum { kCapButt = 0, kCapSquare = 1, kCapRound = 2 };

  int32_t m_nStyle = JX_PS_SOLID;
  Jx_Colorref m_clrColor = 0xFF000000;
  int32_t m_nWidth = 1;
  int32_t m_nJoin = 0;
  int32_t m_nCap = 0;
  // Dash table kept by the canvas code; the paints do not read it.
  int32_t m_nDashCount = 0;
  int32_t m_nDashLength = 0;
  int32_t m_Dashes[32] = {};
  int32_t m_bAntiAlias = 0;
  int32_t m_nMiterLimit = 0;

  // Refills the dash table from the style and width w: dotted (w, w);
  // dashed (2w, 2w); dash-dot (2w, 2w), (w, w); dash-dot-dot (2w, 2w) and
  // three times (w, w); any other style (w, w). At most 32 intervals.
  void UpdateDashIntervals();
};

#endif  // JX_PEN_H
