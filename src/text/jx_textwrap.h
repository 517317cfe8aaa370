// Where the lines of a wrapped paragraph break, cluster by cluster, for the
// input-line and right-to-left drawing families.
#ifndef JX_TEXTWRAP_H
#define JX_TEXTWRAP_H

#include <functional>

class Jx_SkiaFontFace;

// The wrap bits of the draw-text option word: break at word ends (either
// bit), also before any non-ASCII unit, also between two non-ASCII runs.
constexpr unsigned JX_WRAP_WORD_BITS = 0xC0;
constexpr unsigned JX_WRAP_ENGLISH = 0x40;
constexpr unsigned JX_WRAP_BOTH = 0x80;

struct Jx_WrapSettings {
  const Jx_SkiaFontFace* face = nullptr;
  double width = 0;
  unsigned option = 0;  // the draw-text option word (wrap bits)
  int letterSpacing = 0, wordSpacing = 0, tabSize = 8;
  // When 0 or more, a space is not measured: this width is added instead.
  double spaceWidth = -1;
};

// Calls line(start, end) for every line of text[0, length) and answers
// their number (at least 1 when length > 0).
int JxWrapLines(const char16_t* text, int length, const Jx_WrapSettings& s,
                const std::function<void(int start, int end)>& line);

#endif  // JX_TEXTWRAP_H
