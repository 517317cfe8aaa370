#include "text/jx_shapedrun.h"

#include <fribidi.h>
#include <hb.h>

#include <cmath>
#include <cstring>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_utf16.h"
#include "render/jx_renderglyphrun.h"
#include "text/jx_fontmanager.h"
#include "text/jx_skiafontface.h"
#include "text/jx_textcluster.h"

namespace {

// Stands for an emoji sequence when asking for a family: it selects the
// family that has emoji.
constexpr uint32_t kEmojiProbe = 0x1F601;

// The code point at p and its length in units; a lone surrogate stands for
// itself.
uint32_t CodePointAt(const char16_t* t, int length, int p, int* units) {
  return JxCodePointAt(std::u16string_view(t, static_cast<size_t>(length)), static_cast<size_t>(p), units);
}

bool HasGlyph(const Jx_SkiaFontFace* face, uint32_t cp) {
  return face && face->m_pTypeface && face->m_pTypeface->HasGlyph(cp);
}

}  // namespace

ShapedRunArray::~ShapedRunArray() { FreeShapedRunArray(this); }

void FreeShapedRunArray(ShapedRunArray* array) {
  if (!array) return;
  for (ShapedRun& run : array->m_aRuns) {
    delete run.blob;
    run.blob = nullptr;
  }
  std::vector<ShapedRun>().swap(array->m_aRuns);
}

Jx_XString ReorderBidiText(const Jx_XString& text, std::vector<int32_t>* levels) {
  if (levels) levels->clear();
  const int length = text.GetLength();
  if (length == 0) return text;
  const char16_t* t = text.GetData();
  std::vector<FriBidiChar> logical;
  logical.reserve(static_cast<size_t>(length));
  for (int p = 0; p < length;) {
    int units = 1;
    logical.push_back(CodePointAt(t, length, p, &units));
    p += units;
  }
  const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(logical.size());
  std::vector<FriBidiChar> visual(logical.size());
  std::vector<FriBidiLevel> embedding(logical.size());
  FriBidiParType base = FRIBIDI_PAR_RTL;
  if (!fribidi_log2vis(logical.data(), n, &base, visual.data(), nullptr, nullptr, embedding.data())) return text;
  std::u16string out;
  out.reserve(static_cast<size_t>(length));
  for (FriBidiChar c : visual) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out.push_back(JxHighSurrogateOf(c));
      out.push_back(JxLowSurrogateOf(c));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  if (levels) levels->assign(embedding.rbegin(), embedding.rend());
  return Jx_XString(out);
}

const char* GetBidiClassName(uint32_t codePoint) {
  switch (fribidi_get_bidi_type(codePoint)) {
    case FRIBIDI_TYPE_LTR: return "LTR";
    case FRIBIDI_TYPE_RTL: return "RTL";
    case FRIBIDI_TYPE_AL: return "AL";
    case FRIBIDI_TYPE_EN: return "EN";
    case FRIBIDI_TYPE_AN: return "AN";
    case FRIBIDI_TYPE_ES: return "ES";
    case FRIBIDI_TYPE_ET: return "ET";
    case FRIBIDI_TYPE_CS: return "CS";
    case FRIBIDI_TYPE_NSM: return "NSM";
    case FRIBIDI_TYPE_BN: return "BN";
    case FRIBIDI_TYPE_BS: return "B";
    case FRIBIDI_TYPE_SS: return "S";
    case FRIBIDI_TYPE_WS: return "WS";
    case FRIBIDI_TYPE_ON: return "ON";
    case FRIBIDI_TYPE_LRE: return "LRE";
    case FRIBIDI_TYPE_RLE: return "RLE";
    case FRIBIDI_TYPE_PDF: return "PDF";
    case FRIBIDI_TYPE_LRO: return "LRO";
    case FRIBIDI_TYPE_RLO: return "RLO";
    case FRIBIDI_TYPE_LRI: return "LRI";
    case FRIBIDI_TYPE_RLI: return "RLI";
    case FRIBIDI_TYPE_FSI: return "FSI";
    case FRIBIDI_TYPE_PDI: return "PDI";
    default: return "Unknown";
  }
}

bool IsNeutralBidiClass(const char* name) {
  return name && (!std::strcmp(name, "B") || !std::strcmp(name, "S") || !std::strcmp(name, "WS") ||
                  !std::strcmp(name, "ON"));
}

void ItemizeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, ShapedRunArray& runs, bool rtl) {
  std::vector<int32_t> levels;
  const Jx_XString ordered = rtl ? ReorderBidiText(text, &levels) : text;
  Jx_SkiaFontFace* primary = FaceCache::GetFace(font);
  if (!primary) return;
  Jx_SkiaFontFace* current = primary;
  Jx_SkiaFontFace* previous = primary;
  const char* runFirstClass = "";
  bool runStartsNeutral = false;
  const char16_t* t = ordered.GetData();
  const int length = ordered.GetLength();
  const int levelCount = static_cast<int>(levels.size());
  for (int p = 0; p < length;) {
    int units = 1;
    const uint32_t cp = CodePointAt(t, length, p, &units);
    int nextUnits = 1;
    const uint32_t next = p + units < length ? CodePointAt(t, length, p + units, &nextUnits) : 0;
    const bool joined = (cp == JX_ZWJ && p >= 1 && JxIsLowSurrogate(t[p - 1])) || next == JX_VS16;

    bool askedManager = false;
    if (!joined && HasGlyph(primary, cp)) {
      previous = primary;
    } else if (!joined && HasGlyph(current, cp)) {
      previous = current;
    } else if (current->m_strFaceName.Find(u',', 1) >= 1) {
      // The other names of the list, in order.
      Jx_XStrArray names;
      names.Parse(current->m_strFaceName, u",");
      for (int k = 1; k < names.GetSize(); ++k) {
        Jx_VGFontInfo other(font);
        other.SetFontFaceName(names[k]);
        Jx_SkiaFontFace* face = FaceCache::GetFace(other);
        if (HasGlyph(face, cp)) {
          previous = face;
          break;
        }
      }
    } else if (primary->m_pTypeface) {
      askedManager = true;
      const uint32_t probe = joined ? kEmojiProbe : cp;
      const Jx_FontMatch match =
          JxFontMatchFamilyStyleCharacter(current->m_strFaceName.ToUtf8(), primary->m_pTypeface->style, probe);
      if (match.typeface) {
        Jx_VGFontInfo other(font);
        other.SetFontFaceName(Jx_XString::FromUtf8(match.family));
        if (Jx_SkiaFontFace* face = FaceCache::GetFace(other)) previous = face;
      }
    }

    const char* cls = GetBidiClassName(joined && askedManager ? kEmojiProbe : cp);
    const bool neutral = IsNeutralBidiClass(cls);
    bool start = p == 0;
    if (!start && !rtl) start = !std::strcmp(cls, "RTL") || !std::strcmp(cls, "AL") || previous != current;
    if (!start && rtl) {
      const bool sameLevel = p >= levelCount || levels[p] == levels[p - 1];
      start = !((previous == current || neutral || IsNeutralBidiClass(runFirstClass)) && sameLevel);
    }
    if (start) {
      ShapedRun run;
      run.start = p;
      run.face = previous;
      runs.m_aRuns.push_back(run);
      current = previous;
      runFirstClass = cls;
      runStartsNeutral = rtl && p < levelCount && levels[p] == 1 && neutral;
    }
    // A run opened by neutrals at level 1 takes the face of its first
    // strong character.
    if (rtl && p < levelCount && levels[p] == 1 && runStartsNeutral && !neutral) {
      runs.GetLast()->face = previous;
      current = previous;
      runStartsNeutral = false;
    }
    p += units;
  }
}

void ShapeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, int letterSpacing, int wordSpacing, int tabSize,
               float tabOrigin, bool rtl, ShapedRunArray& runs) {
  (void)font;
  const Jx_XString ordered = rtl ? ReorderBidiText(text, nullptr) : text;
  const char16_t* t = ordered.GetData();
  const int length = ordered.GetLength();
  float pen = 0;
  for (int i = 0; i < runs.GetSize(); ++i) {
    ShapedRun& run = runs.m_aRuns[static_cast<size_t>(i)];
    const int start = run.start < length ? run.start : length;
    int end = i + 1 < runs.GetSize() ? runs[i + 1].start : length;
    if (end > length) end = length;
    if (!run.face) continue;
    run.size = run.face->GetSize();
    run.face->ShapeRun(t + start, end - start, run.size, letterSpacing, wordSpacing, tabSize, pen, tabOrigin, run,
                       rtl);
  }
}

void JxAdvancePen(char16_t unit, float w, int letterSpacing, int wordSpacing, int tabSize, float tabOrigin,
                  bool floorSpaces, float& pen) {
  switch (unit) {
    case u'\t': {
      const float stop = static_cast<float>(tabSize) * w;
      // Without a stop distance (tab size 0, or a face without a space
      // width) a tab advances as a space would.
      if (stop > 0 && std::isfinite(stop))
        pen += static_cast<float>(letterSpacing) + stop - std::fmod(pen + tabOrigin + stop, stop);
      else
        pen += static_cast<float>(letterSpacing) + w;
      break;
    }
    case u' ':
      pen += static_cast<float>(letterSpacing + wordSpacing) + w;
      if (floorSpaces) pen = std::floor(pen);
      break;
    case u'\n':
      break;
    default:
      pen += static_cast<float>(letterSpacing) + w;
      break;
  }
}

void Jx_SkiaShapingFontFace::ShapeRun(const char16_t* text, int length, float size, int letterSpacing,
                                      int wordSpacing, int tabSize, float& pen, float tabOrigin, ShapedRun& run,
                                      bool floorSpaces) const {
  run.startX = pen;
  run.endX = pen;
  if (!m_pTypeface || length <= 0) return;
  std::u16string shaping(text, static_cast<size_t>(length));
  for (char16_t& u : shaping)
    if (u == u'\t') u = u' ';
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(shaping.data()), length, 0, length);
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_shape(m_pTypeface->hbFont, buffer, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  if (n > 0) {
    auto* blob = new Jx_RenderGlyphRun;
    blob->typeface = m_pTypeface->render;
    blob->size = size;
    blob->glyphs.resize(n);
    const float s = size / 512.0f;
    float y = 0;
    for (unsigned i = 0; i < n; ++i) {
      Jx_RenderGlyph& g = blob->glyphs[i];
      g.id = info[i].codepoint;
      g.x = static_cast<float>(pos[i].x_offset) * s + pen;
      g.y = y - static_cast<float>(pos[i].y_offset) * s;
      y += static_cast<float>(pos[i].y_advance) * s;
      const float w = static_cast<float>(pos[i].x_advance) * s;
      const char16_t unit = i < static_cast<unsigned>(length) ? text[i] : u'\0';
      JxAdvancePen(unit, w, letterSpacing, wordSpacing, tabSize, tabOrigin, floorSpaces, pen);
    }
    run.blob = blob;
  }
  hb_buffer_destroy(buffer);
  run.endX = pen;
}

void Jx_SkiaLegacyFontFace::ShapeRun(const char16_t* text, int length, float size, int letterSpacing,
                                     int wordSpacing, int tabSize, float& pen, float tabOrigin, ShapedRun& run,
                                     bool) const {
  run.startX = pen;
  run.endX = pen;
  if (!m_pTypeface || length <= 0) return;
  auto* blob = new Jx_RenderGlyphRun;
  blob->typeface = m_pTypeface->render;
  blob->size = size;
  const float s = size / 512.0f;
  for (int i = 0; i < length;) {
    int units = 1;
    const uint32_t cp = CodePointAt(text, length, i, &units);
    const uint32_t glyph = m_pTypeface->GlyphOf(text[i] == u'\t' ? u' ' : cp);
    const float w = static_cast<float>(hb_font_get_glyph_h_advance(m_pTypeface->hbFont, glyph)) * s;
    blob->glyphs.push_back(Jx_RenderGlyph{glyph, pen, 0});
    JxAdvancePen(text[i], w, letterSpacing, wordSpacing, tabSize, tabOrigin, false, pen);
    i += units;
  }
  run.blob = blob;
  run.endX = pen;
}
