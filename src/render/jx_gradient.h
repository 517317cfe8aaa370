// A two-colour gradient with optional colour stops ("pegs") between, and
// where its line lies inside a box. Owned through a pointer by one brush or
// canvas node, which deletes it.
#ifndef JX_GRADIENT_H
#define JX_GRADIENT_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_array.h"
#include "render/jx_rect.h"

struct Jx_GradientPeg {
  double position = 0;  // 0 to 1 by convention
  Jx_Colorref colour = 0;
};

class Jx_Gradient {
 public:
  // Linear and radial; 3 makes no shader; the paint code treats any other
  // value as linear.
  enum { kLinear = 1, kRadial = 2 };

  Jx_Gradient();
  ~Jx_Gradient();
  Jx_Gradient(const Jx_Gradient&) = delete;
  Jx_Gradient& operator=(const Jx_Gradient&) = delete;

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // Inserts before the first peg whose position is greater (so after any
  // peg at the same position); the index it took, or -1 when the array
  // cannot grow.
  int AddPeg(double position, Jx_Colorref colour);
  // Removes the first peg at exactly the position: 1, else 0.
  int DelPeg(double position);
  // Frees the pegs; the old count.
  int DeleteAllPeg();
  // Sets the start and end points for a box; nothing when the box equals
  // the last one.
  void CalcGradientPosition(const Jx_Rect& box);
  // The colour at position 0.5.
  Jx_Colorref GetMidColor() const;
  // True when a colour (ends or pegs) has an alpha from 1 to 99.
  bool IsColorOpacity() const;
  // Every field and every peg of the source; nothing for null.
  void Copy(const Jx_Gradient* source);

  int GetPegCount() const { return m_Pegs.GetSize(); }
  const Jx_GradientPeg& GetPeg(int i) const { return m_Pegs[i]; }

  Jx_Point m_ptStart;
  Jx_Point m_ptEnd;
  Jx_Colorref m_clrStart = 0xFF000000;
  Jx_Colorref m_clrEnd = 0xFF000000;
  int32_t m_nKind = kLinear;
  int32_t m_nReserved1 = 0;
  Jx_Rect m_rcLast;
  // Row by row; copied with the gradient.
  double m_Transform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t m_nReserved2 = 0;
  // Percentages of the box (100 = the far edge). The end defaults are one
  // percent, as the styles expect.
  double m_dStartXPercent = 0;
  double m_dStartYPercent = 0;
  double m_dEndXPercent = 1.0;
  double m_dEndYPercent = 1.0;
  // CSS angle in degrees, 0 = up, clockwise; read as unsigned.
  uint32_t m_nAngle = 0;
  // 1: the line is placed by the angle; 0: by the percentages.
  uint8_t m_bAngleMode = 0;
  int32_t m_nFlags = 0;

 private:
  Jx_ArrayT<Jx_GradientPeg> m_Pegs;
};

#endif  // JX_GRADIENT_H
