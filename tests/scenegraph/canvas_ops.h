// Canvas operations of any arguments in any order, read from bytes: what
// the canvas fuzz target and the canvas test's random runs feed a canvas.
#ifndef TESTS_SCENEGRAPH_CANVAS_OPS_H
#define TESTS_SCENEGRAPH_CANVAS_OPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "basic/jx_xstring.h"
#include "render/jx_gradient.h"
#include "scenegraph/jx_sgcanvasnode.h"

namespace canvas_ops {

// A cursor over bytes it does not own. Reading past the end is allowed and yields zeros, so
// operations need no length check.
struct Reader {
  const uint8_t* data;
  size_t size;
  template <class T>
  T Take() {
    T v{};
    // A short rest fills the first bytes of the value and the others stay zero. memcpy also allows
    // reads at unaligned positions.
    const size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
  int32_t I() { return Take<int32_t>(); }
  // Takes raw bits, so NaN, infinities and denormals reach the canvas too.
  double D() { return Take<double>(); }
};

// Runs the operations the bytes spell on the canvas.
inline void Run(Jx_SGCanvasNode& c, const uint8_t* data, size_t size) {
  Reader r{data, size};
  while (r.size > 0) {
    // Each turn uses up at least this byte, so the loop ends. Byte 59 gives 59 % 30 = 29, the
    // default case.
    switch (r.Take<uint8_t>() % 30) {
      // C++ leaves the order of evaluating call arguments open, so which value becomes x depends
      // on the compiler; the braced lists below read left to right.
      case 0: c.MoveTo(r.I(), r.I()); break;
      case 1: c.LineTo(r.I(), r.I()); break;
      case 2: c.QuadraticCurveTo(r.I(), r.I(), r.I(), r.I()); break;
      case 3: c.BezierCurveTo(r.I(), r.I(), r.I(), r.I(), r.I(), r.I()); break;
      // The remainder keeps the sign: radii run from -99999 to 99999, and negative ones are tried
      // as well.
      case 4: c.ArcTo(r.I(), r.I(), r.I(), r.I(), r.I() % 100000); break;
      case 5: c.Arc(r.I() % 1000, r.I() % 1000, r.I() % 100000, r.I(), r.I(), r.I()); break;
      case 6: c.Rect(r.I(), r.I(), r.I(), r.I()); break;
      case 7: c.ClosePath(); break;
      case 8: c.ClearPaths(); break;
      case 9: c.FillPath(); break;
      case 10: c.StrokePath(); break;
      case 11: c.FillRect({r.I(), r.I(), r.I(), r.I()}); break;
      case 12: c.StrokeRect({r.I(), r.I(), r.I(), r.I()}); break;
      case 13: c.ClearRect({r.I(), r.I(), r.I(), r.I()}); break;
      case 14: c.FillText(Jx_XString(u"Ag\u00e9"), r.I(), r.I()); break;
      case 15: c.Clip(); break;
      case 16: c.Save(); break;
      case 17: c.Restore(); break;
      case 18: c.Translate(r.I(), r.I()); break;
      case 19: c.Scale(r.D(), r.D()); break;
      case 20: c.Rotate(r.D()); break;
      case 21: c.SetTransform(r.D(), r.D(), r.D(), r.D(), r.D(), r.D()); break;
      case 22: c.Transform(r.D(), r.D(), r.D(), r.D(), r.D(), r.D()); break;
      case 23: c.SetFillColor(static_cast<Jx_Colorref>(r.I())); break;
      case 24: c.SetStrokeColor(static_cast<Jx_Colorref>(r.I())); break;
      case 25: c.SetLineWidth(r.I() % 10000); break;
      case 26: c.SetGlobalCompositeOperation(r.I() % 20); break;
      case 27: c.SetGlobalAlpha(r.D()); break;
      case 28: {
        c.SetShadowColor(static_cast<Jx_Colorref>(r.I()));
        c.SetShadowOffsetX(r.I() % 1000);
        // Cast before the remainder, which keeps the blur within 0 to 199.
        c.SetShadowBlur(static_cast<uint32_t>(r.I()) % 200);
        break;
      }
      default: {
        auto* g = new Jx_Gradient();
        // Gives kind 1 or 2 even for negative input, where % 2 could yield -1 and so kind 0.
        g->m_nKind = 1 + (r.I() & 1);
        g->m_ptStart = {r.I(), r.I()};
        g->m_ptEnd = {r.I(), r.I()};
        g->AddPeg(r.D(), static_cast<Jx_Colorref>(r.I()));
        c.SetFillGradation(g);
        break;
      }
    }
  }
}

}  // namespace canvas_ops

#endif  // TESTS_SCENEGRAPH_CANVAS_OPS_H
