/*
 * Copies and releases a brush together with the gradient and pattern it owns; the copy constructor
 * hands over to assignment, which can test the target's own pointers because the header starts
 * them at null.
 */
#include "render/jx_brush.h"

#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"

Jx_Brush::Jx_Brush(const Jx_Brush& other) { *this = other; }

Jx_Brush& Jx_Brush::operator=(const Jx_Brush& other) {
  if (this == &other) return *this;
  m_clrColor = other.m_clrColor;
  m_nStyle = other.m_nStyle;
  m_bAntiAlias = other.m_bAntiAlias;
  if (other.m_pGradient) {
    if (!m_pGradient) m_pGradient = new Jx_Gradient;
    if (m_pGradient) m_pGradient->Copy(other.m_pGradient);
  } else {
    // Without this the target would keep an old gradient that the source lacks.
    FreeGradient();
  }
  if (other.m_pPattern) {
    if (!m_pPattern) m_pPattern = new Jx_HatchPattern;
    if (m_pPattern) m_pPattern->Copy(other.m_pPattern);
  } else {
    FreePattern();
  }
  return *this;
}

Jx_Brush::~Jx_Brush() {
  FreeGradient();
  FreePattern();
}

void Jx_Brush::FreeGradient() {
  delete m_pGradient;
  m_pGradient = nullptr;
}

void Jx_Brush::FreePattern() {
  delete m_pPattern;
  m_pPattern = nullptr;
}
