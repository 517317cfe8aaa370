/*
 * Rebuilds the dash table from scratch as on/off pairs, with their sum as the pattern length:
 * width 3 in dash-dot gives 6, 6, 3, 3 and length 18.
 */
#include "render/jx_pen.h"

void Jx_Pen::UpdateDashIntervals() {
  m_nDashCount = 0;
  m_nDashLength = 0;
  const int32_t w = m_nWidth;
  const int32_t w2 = static_cast<int32_t>(2u * static_cast<uint32_t>(w));
  auto pair = [this](int32_t on, int32_t off) {
    // The count grows by two at a time, so this one test covers both writes below.
    if (m_nDashCount >= 32) return;
    m_Dashes[m_nDashCount++] = on;
    m_Dashes[m_nDashCount++] = off;
    // Wraps rather than overflows for widths no stroke has.
    m_nDashLength = static_cast<int32_t>(static_cast<uint32_t>(m_nDashLength) + static_cast<uint32_t>(on) +
                                         static_cast<uint32_t>(off));
  };
  switch (m_nStyle) {
    case JX_PS_DASH: pair(w2, w2); break;
    case JX_PS_DASHDOT:
      pair(w2, w2);
      pair(w, w);
      break;
    case JX_PS_DASHDOTDOT:
      pair(w2, w2);
      for (int i = 0; i < 3; ++i) pair(w, w);
      break;
    default: pair(w, w); break;
  }
}
