/*
 * Keeps a gradient's pegs sorted by position, places its line in a box and works out the colour
 * halfway along it. AddPeg maintains the order that GetMidColor relies on to find the stops on
 * either side of 0.5. CalcGradientPosition stores its points with the box they belong to, so a new
 * angle or percentage shows only once a different box comes in. Copy carries both the points and
 * that box.
 */
#include "render/jx_gradient.h"

#include <cmath>
#include <cstring>

#include "memalloc/jx_memalloc.h"

Jx_Gradient::Jx_Gradient() = default;

Jx_Gradient::~Jx_Gradient() { DeleteAllPeg(); }

// As the operator is noexcept, a null from the allocator makes the new expression yield null
// without running the constructor.
void* Jx_Gradient::operator new(size_t n) noexcept { return _JxMemAlloc(n); }

void Jx_Gradient::operator delete(void* p) noexcept { _JxMemFree(p); }

int Jx_Gradient::AddPeg(double position, Jx_Colorref colour) {
  const int count = m_Pegs.GetSize();
  // Equal positions are passed over: with pegs at 0.2, 0.5, 0.5 and 0.8, a new 0.5 gets index 3.
  int index = 0;
  while (index < count && !(m_Pegs[index].position > position)) ++index;
  // The array grows before any peg is shifted, and the data pointer is fetched afterwards because
  // growing may move the storage.
  if (!m_Pegs.SetSize(count + 1)) return -1;
  Jx_GradientPeg* pegs = m_Pegs.GetData();
  std::memmove(static_cast<void*>(pegs + index + 1), pegs + index, sizeof(Jx_GradientPeg) * (count - index));
  pegs[index].position = position;
  pegs[index].colour = colour;
  return index;
}

int Jx_Gradient::DelPeg(double position) {
  // The comparison is exact, so a position computed another way may miss: 0.1 + 0.2 does not find
  // a peg at 0.3.
  for (int i = 0; i < m_Pegs.GetSize(); ++i)
    if (m_Pegs[i].position == position) return m_Pegs.Delete(i, 1);
  return 0;
}

int Jx_Gradient::DeleteAllPeg() {
  const int count = m_Pegs.GetSize();
  m_Pegs.RemoveAll();
  return count;
}

void Jx_Gradient::CalcGradientPosition(const Jx_Rect& box) {
  if (box == m_rcLast) return;
  if (m_bAngleMode) {
    const int64_t hw = (int64_t{box.right} - box.left) >> 1;
    const int64_t hh = (int64_t{box.bottom} - box.top) >> 1;
    const int64_t xc = box.left + hw;
    const int64_t yc = box.top + hh;
    const uint32_t a = m_nAngle;
    const bool nearVertical = (a >= 1 && a <= 89) || (a >= 181 && a <= 269);
    const bool nearHorizontal = (a >= 91 && a <= 179) || (a >= 271 && a <= 359);
    int64_t sx = xc, sy = yc, ex = xc, ey = yc;
    if (nearVertical || nearHorizontal) {
      const double m = nearVertical ? double(a) : double(a) - 90;
      // The value of pi the stored layouts were made with.
      const double theta = m * 3.14159 / 180;
      const double c = std::cos(theta), s = std::sin(theta), t = std::tan(theta);
      if (nearVertical) {
        // k is the half diagonal projected on the gradient's direction, so the line ends level
        // with the corners. For a box 0, 0, 200, 100 at 45 degrees, k is about 106; the short pi
        // leaves dx just under 75, cut to 74, and dy 75, giving (26, 125) to (174, -25).
        const double k = (double(hw) * t + double(hh)) * c;
        const int64_t dx = static_cast<int64_t>(k * s), dy = static_cast<int64_t>(k * c);
        if (a <= 89) {
          sx = xc - dx, sy = yc + dy, ex = xc + dx, ey = yc - dy;
        } else {
          sx = xc + dx, sy = yc - dy, ex = xc - dx, ey = yc + dy;
        }
      } else {
        // The same projection with the sides swapped, as m is now measured from 90 degrees. The
        // box above at 135 degrees gives dx 75 and dy 74, so the line runs from (25, -24) to (175,
        // 124).
        const double k = (double(hh) * t + double(hw)) * c;
        const int64_t dx = static_cast<int64_t>(k * c), dy = static_cast<int64_t>(k * s);
        if (a <= 179) {
          sx = xc - dx, sy = yc - dy, ex = xc + dx, ey = yc + dy;
        } else {
          sx = xc + dx, sy = yc + dy, ex = xc - dx, ey = yc - dy;
        }
      }
    }
    m_ptStart = {int32_t(sx), int32_t(sy)};
    m_ptEnd = {int32_t(ex), int32_t(ey)};
  } else {
    const double w = double(box.right) - box.left;
    const double h = double(box.bottom) - box.top;
    // A percentage of zero or below stays on the near edge; 50 percent of a 200 wide box starting
    // at 10 gives 110.
    auto at = [](int32_t origin, double extent, double percent) {
      return percent > 0 ? int32_t(origin + static_cast<int64_t>(extent * percent / 100)) : origin;
    };
    m_ptStart = {at(box.left, w, m_dStartXPercent), at(box.top, h, m_dStartYPercent)};
    m_ptEnd = {at(box.left, w, m_dEndXPercent), at(box.top, h, m_dEndYPercent)};
  }
  m_rcLast = box;
}

Jx_Colorref Jx_Gradient::GetMidColor() const {
  const int count = m_Pegs.GetSize();
  if (count == 0) {
    Jx_Colorref out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= ((((m_clrStart >> shift) & 0xFF) + ((m_clrEnd >> shift) & 0xFF)) >> 1) << shift;
    return out;
  }
  // Stops: the start colour at 0, the pegs, the end colour at 1.
  double lowPos = 0, highPos = 1;
  Jx_Colorref low = m_clrStart, high = m_clrEnd;
  bool highFound = false;
  // Because the pegs are sorted, low ends as the last one below 0.5 and high as the first one from
  // 0.5 on: 0.2, 0.4 and 0.7 leave 0.4 and 0.7.
  for (int i = 0; i < count; ++i) {
    const Jx_GradientPeg& p = m_Pegs[i];
    if (p.position < 0.5) {
      lowPos = p.position;
      low = p.colour;
    } else if (!highFound) {
      highPos = p.position;
      high = p.colour;
      highFound = true;
    }
  }
  if (lowPos == highPos) return m_clrEnd;
  if (highPos <= 0.5 || highPos > 1) return high;
  if (lowPos >= 0.5 || lowPos < 0) return low;
  // Linear between the two stops.
  const double t = (0.5 - lowPos) / (highPos - lowPos);
  Jx_Colorref out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The cast truncates: halfway between 16 and 33 is 24.5, stored as 24. Alpha is blended like
    // the other channels.
    const double a = (low >> shift) & 0xFF, b = (high >> shift) & 0xFF;
    out |= (uint32_t(a + (b - a) * t) & 0xFF) << shift;
  }
  return out;
}

bool Jx_Gradient::IsColorOpacity() const {
  auto partial = [](Jx_Colorref c) {
    const uint32_t a = c >> 24;
    return a >= 1 && a <= 99;
  };
  if (partial(m_clrStart) || partial(m_clrEnd)) return true;
  for (int i = 0; i < m_Pegs.GetSize(); ++i)
    if (partial(m_Pegs[i].colour)) return true;
  return false;
}

void Jx_Gradient::Copy(const Jx_Gradient* source) {
  if (!source || source == this) return;
  m_ptStart = source->m_ptStart;
  m_ptEnd = source->m_ptEnd;
  m_clrStart = source->m_clrStart;
  m_clrEnd = source->m_clrEnd;
  m_nKind = source->m_nKind;
  m_nReserved1 = source->m_nReserved1;
  // Must travel with the two points, or the next CalcGradientPosition would compare its box with
  // one the points were not made for.
  m_rcLast = source->m_rcLast;
  std::memcpy(m_Transform, source->m_Transform, sizeof(m_Transform));
  m_nReserved2 = source->m_nReserved2;
  m_dStartXPercent = source->m_dStartXPercent;
  m_dStartYPercent = source->m_dStartYPercent;
  m_dEndXPercent = source->m_dEndXPercent;
  m_dEndYPercent = source->m_dEndYPercent;
  m_nAngle = source->m_nAngle;
  m_bAngleMode = source->m_bAngleMode;
  m_nFlags = source->m_nFlags;
  const int n = source->m_Pegs.GetSize();
  if (n == 0) {
    m_Pegs.RemoveAll();
    return;
  }
  // Surplus pegs go first, so SetSize below has only to grow the array or leave it.
  if (m_Pegs.GetSize() > n) m_Pegs.Delete(n, m_Pegs.GetSize() - n);
  // When the array cannot grow, as many pegs as fit are copied.
  m_Pegs.SetSize(n);
  for (int i = 0; i < m_Pegs.GetSize(); ++i) m_Pegs[i] = source->m_Pegs[i];
}
