#include "text/jx_textwrap.h"

#include "basic/jx_xstring.h"
#include "render/jx_rect.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_textcluster.h"

namespace {
}  // namespace

int JxWrapLines(const char16_t* t, int length, const Jx_WrapSettings& s,
                const std::function<void(int, int)>& line) {
  const unsigned opt = s.option;
  bool nonAscii = false;
  int count = 0;
  int pos = 0;
  while (pos < length) {
    const int lineStart = pos;
    double width = 0;
    int W0 = 0;
    int breakAt = length;
    int prevEnd = pos;
    while (pos < length) {
      const int n = NextClusterLength(t, pos, length);
      const char16_t c = t[pos];
      float origin = 0;
      if (c == u'\t') {
        origin = static_cast<float>(width);
        nonAscii = false;
      } else if (c < 0x80) {
        if (nonAscii && c != u' ') W0 = pos;
        nonAscii = false;
      } else {
        if (opt & JX_WRAP_ENGLISH) W0 = pos;
        if ((opt & JX_WRAP_BOTH) && pos != lineStart && !nonAscii) W0 = pos;
        nonAscii = true;
      }
      if (c == u' ' && s.spaceWidth >= 0) {
        width += s.spaceWidth;
      } else {
        Jx_RectF r;
        MeasureLine(s.face, Jx_XString(t + pos, n), r, s.letterSpacing, s.wordSpacing, s.tabSize, origin);
        width += r.Width();
      }
      if (width > s.width && pos != lineStart) {
        breakAt = (opt & JX_WRAP_WORD_BITS) && W0 > lineStart ? W0 : prevEnd;
        break;
      }
      pos += n;
      prevEnd = pos;
      if ((c == u' ' || c == u'\t') && pos < length && t[pos] != u' ') W0 = pos;
    }
    if (pos >= length) breakAt = length;
    ++count;
    line(lineStart, breakAt);
    pos = breakAt;
  }
  return count;
}
