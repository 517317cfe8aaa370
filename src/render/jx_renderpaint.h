// How a canvas draws: fill or stroke, a colour or a shader, stroke
// settings, a composite operation and an optional drop shadow. A plain
// record; Reset gives the default paint (opaque black fill, hairline
// stroke width, source-over, no anti-aliasing).
#ifndef JX_RENDERPAINT_H
#define JX_RENDERPAINT_H

#include "render/jx_rect.h"
#include "render/jx_rendershader.h"

struct Jx_RenderPaint {
  enum Style { kFill, kStroke };
  enum Cap { kButtCap, kRoundCap, kSquareCap };
  enum Join { kMiterJoin, kRoundJoin, kBevelJoin };

  // Composite operations by number, the numbers that script canvases and
  // stored settings use: 0 clear, 1 source, 2 destination, 3 source-over,
  // 4 destination-over, 5 source-in, 6 destination-in, 7 source-out,
  // 8 destination-out, 9 source-atop, 10 destination-atop, 11 xor, 12 plus,
  // 13 modulate, 14 screen, 15 overlay, 16 darken, 17 lighten,
  // 18 colour-dodge, 19 colour-burn, 20 hard-light, 21 soft-light,
  // 22 difference, 23 exclusion, 24 multiply, 25 hue, 26 saturation,
  // 27 colour, 28 luminosity. Other numbers draw source-over.
  static constexpr int kBlendSource = 1;
  static constexpr int kBlendSrcOver = 3;

  void Reset() { *this = Jx_RenderPaint(); }

  Style style = kFill;
  // The colour of a plain paint; with a shader only its alpha counts, and
  // scales the shader's.
  Jx_Colorref colour = 0xFF000000;
  Jx_RenderShader shader;
  bool antiAlias = false;
  int blendMode = kBlendSrcOver;

  // Stroke settings. A width of 0 strokes one device pixel wide.
  double strokeWidth = 0;
  Cap cap = kButtCap;
  Join join = kMiterJoin;
  double miterLimit = 4;
  // On/off lengths, repeated along each contour, starting at dashPhase.
  int dashCount = 0;
  double dashes[8] = {};
  double dashPhase = 0;
  // When stampDiameter > 0 the stroke is replaced by circles of that
  // diameter, one every stampAdvance along each contour from its start, each
  // placed with the top-left of its bounding square on the contour.
  double stampDiameter = 0;
  double stampAdvance = 0;

  // A blurred copy of what is drawn, tinted with shadowColour and offset by
  // (shadowDx, shadowDy), drawn under it. Blur is a Gaussian of the sigma.
  bool hasShadow = false;
  double shadowDx = 0;
  double shadowDy = 0;
  double shadowSigma = 0;
  Jx_Colorref shadowColour = 0;
  // With a shadow: draw the shadow alone, not what casts it.
  bool shadowOnly = false;
};

#endif  // JX_RENDERPAINT_H
