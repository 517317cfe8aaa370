// Text of any content: cluster steps, bidi reordering, itemisation and
// shaping, and the wrapped, ellipsised layout in a rectangle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "text/jx_shapedrun.h"
#include "text/jx_sktextutil.h"
#include "text/jx_textcluster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  // UTF-16 units as they come, lone surrogates included.
  std::u16string units;
  for (size_t i = 2; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  const Jx_XString text(units.c_str());
  const int n = text.GetLength();
  for (int i = 0; i < n;) {
    const int step = NextClusterLength(text.GetData(), i, n);
    if (step <= 0 || i + step > n) __builtin_trap();
    i += step;
  }
  // Backwards from each cluster's last unit: its length minus one.
  for (int i = n - 1; i >= 0;) {
    const int rest = PrevClusterLength(text.GetData(), i);
    if (rest < 0 || rest > i) __builtin_trap();
    i -= rest + 1;
  }
  std::vector<int32_t> levels;
  (void)ReorderBidiText(text, &levels);
  const bool rtl = data[0] & 1;
  const Jx_VGFontInfo font(Jx_XString(data[0] & 2 ? u"Noto Sans CJK KR" : u"DejaVu Sans"), -(8 + data[1] % 24), 0);
  ShapedRunArray runs;
  ItemizeRuns(text, font, runs, rtl);
  ShapeRuns(text, font, data[1] % 5, data[1] % 3, 8, 0, rtl, runs);
  static Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(64, 48);
  Jx_RenderCanvas canvas(surface);
  // Word breaks, ellipsis and the alignments are steered by the first byte.
  Jx_SkTextUtil::DrawTextRect(canvas, font, 0xFF000000, Jx_Rect{0, 0, 64, 48}, text, (data[0] >> 2) & 3, data[0] >> 4,
                              -1, 0, 0, 8, 255);
  return 0;
}
