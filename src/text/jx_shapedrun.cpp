#include "text/jx_shapedrun.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_utf16.h"
#include "render/jx_renderglyphrun.h"
#include "text/jx_bidiparagraph.h"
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

bool JxTextHasRtl(const char16_t* t, int length) {
  for (int p = 0; p < length; ++p) {
    // Nothing below Hebrew is right to left.
    if (t[p] < 0x0590) continue;
    int units = 1;
    const uint32_t cp = CodePointAt(t, length, p, &units);
    p += units - 1;
    switch (fribidi_get_bidi_type(cp)) {
      case FRIBIDI_TYPE_RTL:
      case FRIBIDI_TYPE_AL:
      case FRIBIDI_TYPE_RLE:
      case FRIBIDI_TYPE_RLO:
      case FRIBIDI_TYPE_RLI:
        return true;
      default:
        break;
    }
  }
  return false;
}

namespace {

// The face a character is drawn with: the primary face, else the face of
// the current run, else the other names of the run's list, else the font
// manager's choice for it (for emoji sequences, the emoji family); the
// face of the character before when nothing has it.
Jx_SkiaFontFace* PickRunFace(const Jx_VGFontInfo& font, Jx_SkiaFontFace* primary, Jx_SkiaFontFace* current,
                             Jx_SkiaFontFace* previous, uint32_t cp, bool joined) {
  if (!joined && HasGlyph(primary, cp)) return primary;
  if (!joined && HasGlyph(current, cp)) return current;
  if (current->m_strFaceName.Find(u',', 1) >= 1) {
    Jx_XStrArray names;
    names.Parse(current->m_strFaceName, u",");
    for (int k = 1; k < names.GetSize(); ++k) {
      Jx_VGFontInfo other(font);
      other.SetFontFaceName(names[k]);
      Jx_SkiaFontFace* face = FaceCache::GetFace(other);
      if (HasGlyph(face, cp)) return face;
    }
    return previous;
  }
  if (!primary->m_pTypeface) return previous;
  const uint32_t probe = joined ? kEmojiProbe : cp;
  const Jx_FontMatch match =
      JxFontMatchFamilyStyleCharacter(current->m_strFaceName.ToUtf8(), primary->m_pTypeface->style, probe);
  if (!match.typeface) return previous;
  Jx_VGFontInfo other(font);
  other.SetFontFaceName(Jx_XString::FromUtf8(match.family));
  Jx_SkiaFontFace* face = FaceCache::GetFace(other);
  return face ? face : previous;
}

bool JoinedAt(const char16_t* t, int length, int p, uint32_t cp, int units) {
  int nextUnits = 1;
  const uint32_t next = p + units < length ? CodePointAt(t, length, p + units, &nextUnits) : 0;
  return (cp == JX_ZWJ && p >= 1 && JxIsLowSurrogate(t[p - 1])) || next == JX_VS16;
}

// Runs of one face each, for text that needs no bidirectional pass.
void ItemizePlain(const char16_t* t, int length, const Jx_VGFontInfo& font, Jx_SkiaFontFace* primary,
                  ShapedRunArray& runs) {
  Jx_SkiaFontFace* current = primary;
  Jx_SkiaFontFace* previous = primary;
  for (int p = 0; p < length;) {
    int units = 1;
    const uint32_t cp = CodePointAt(t, length, p, &units);
    previous = PickRunFace(font, primary, current, previous, cp, JoinedAt(t, length, p, cp, units));
    if (p == 0 || previous != current) {
      ShapedRun run;
      run.start = p;
      run.face = previous;
      runs.m_aRuns.push_back(run);
      current = previous;
    }
    p += units;
  }
}

// Runs of one face, one embedding level and one script each, in logical
// order; false (nothing appended) when the bidirectional algorithm fails.
bool ItemizeBidi(const char16_t* t, int length, const Jx_VGFontInfo& font, Jx_SkiaFontFace* primary, bool rtl,
                 ShapedRunArray& runs) {
  std::vector<FriBidiChar> cps;
  std::vector<int> unitOf;
  cps.reserve(static_cast<size_t>(length));
  unitOf.reserve(static_cast<size_t>(length));
  for (int p = 0; p < length;) {
    int units = 1;
    cps.push_back(CodePointAt(t, length, p, &units));
    unitOf.push_back(p);
    p += units;
  }
  Jx_BidiScratch scratch;
  std::vector<FriBidiLevel> levels;
  if (!JxParagraphLevels(cps, rtl, scratch, levels)) return false;
  std::vector<hb_script_t> scripts;
  JxParagraphScripts(cps, scripts);
  runs.m_bBidi = true;
  runs.m_nBaseLevel = rtl ? 1 : 0;
  Jx_SkiaFontFace* current = primary;
  Jx_SkiaFontFace* previous = primary;
  for (size_t k = 0; k < cps.size(); ++k) {
    const int p = unitOf[k];
    const int units = k + 1 < cps.size() ? unitOf[k + 1] - p : length - p;
    previous = PickRunFace(font, primary, current, previous, cps[k], JoinedAt(t, length, p, cps[k], units));
    const uint8_t level = static_cast<uint8_t>(levels[k]);
    const uint32_t script = static_cast<uint32_t>(scripts[k]);
    const ShapedRun* open = runs.GetLast();
    if (k == 0 || previous != current || !open || open->level != level || open->script != script) {
      ShapedRun run;
      run.start = p;
      run.face = previous;
      run.level = level;
      run.script = script;
      runs.m_aRuns.push_back(run);
      current = previous;
    }
  }
  return true;
}

// Rule L2 of the bidirectional algorithm over whole runs: from the highest
// level down to the lowest odd one, every stretch of runs at that level or
// above is reversed.
void ReorderRunsVisually(std::vector<ShapedRun>& runs) {
  uint8_t highest = 0, lowestOdd = 0xFF;
  for (const ShapedRun& r : runs) {
    highest = std::max(highest, r.level);
    if (r.level & 1) lowestOdd = std::min(lowestOdd, r.level);
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
}

// Shapes one run of a text that went through the bidirectional pass, in
// its own direction, with the whole text as context (so that letters join
// across a change of face); glyphs come in visual order. `shaping` is the
// text with its tabs as spaces, `text` the text itself. Spaces end on a
// whole pixel whatever the base level: the base level places the line,
// never a glyph in it, so a paragraph draws alike in an element set right
// to left and in one that is not. Glyphs land on whole pixels, and a mark
// after a fractional pen can land a pixel off where it lands after a whole
// one.
void ShapeBidiRun(const Jx_SkiaFontFace& face, const char16_t* shaping, const char16_t* text, int length,
                  int letterSpacing, int wordSpacing, int tabSize, float tabOrigin, float& pen, ShapedRun& run) {
  run.startX = pen;
  run.endX = pen;
  run.size = face.GetSize();
  if (!face.m_pTypeface || run.end <= run.start) return;
  const bool rtl = run.level & 1;
  const float s = run.size / 512.0f;
  auto* blob = new Jx_RenderGlyphRun;
  blob->typeface = face.m_pTypeface->render;
  blob->size = run.size;
  // `last`: the glyph ends its cluster. The glyphs of one cluster (a base
  // and its marks) stand for one character: spacing, tab stops and the
  // whole pixel after a space come once, after the last of them, so that
  // every mark keeps the offset from its base that the shaper gave it.
  const auto place = [&](uint32_t glyph, int cluster, float dx, float dy, float advance, bool last) {
    blob->glyphs.push_back(Jx_RenderGlyph{glyph, dx + pen, dy});
    const float before = pen;
    if (last)
      JxAdvancePen(text[cluster], advance, letterSpacing, wordSpacing, tabSize, tabOrigin, true, pen);
    else
      pen += advance;
    run.clusters.push_back(cluster);
    run.advances.push_back(pen - before);
  };
  if (dynamic_cast<const Jx_SkiaLegacyFontFace*>(&face)) {
    // One glyph per character, without shaping.
    std::vector<int> starts;
    for (int i = run.start; i < run.end;) {
      int units = 1;
      CodePointAt(text, run.end, i, &units);
      starts.push_back(i);
      i += units;
    }
    if (rtl) std::reverse(starts.begin(), starts.end());
    for (int i : starts) {
      const uint32_t glyph = face.m_pTypeface->GlyphOf(CodePointAt(shaping, run.end, i, nullptr));
      place(glyph, i, 0, 0, static_cast<float>(hb_font_get_glyph_h_advance(face.m_pTypeface->hbFont, glyph)) * s,
            true);
    }
  } else {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(shaping), length, static_cast<unsigned>(run.start),
                        run.end - run.start);
    hb_buffer_guess_segment_properties(buffer);
    if (!JxIsWeakScript(static_cast<hb_script_t>(run.script)))
      hb_buffer_set_script(buffer, static_cast<hb_script_t>(run.script));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(face.m_pTypeface->hbFont, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    blob->glyphs.reserve(n);
    run.clusters.reserve(n);
    run.advances.reserve(n);
    float y = 0;
    for (unsigned i = 0; i < n; ++i) {
      const int cluster = std::clamp(static_cast<int>(info[i].cluster), run.start, run.end - 1);
      const bool last = i + 1 == n || info[i + 1].cluster != info[i].cluster;
      place(info[i].codepoint, cluster, static_cast<float>(pos[i].x_offset) * s,
            y - static_cast<float>(pos[i].y_offset) * s, static_cast<float>(pos[i].x_advance) * s, last);
      y += static_cast<float>(pos[i].y_advance) * s;
    }
    hb_buffer_destroy(buffer);
  }
  if (blob->glyphs.empty())
    delete blob;
  else
    run.blob = blob;
  run.endX = pen;
}

}  // namespace

void ItemizeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, ShapedRunArray& runs, bool rtl) {
  Jx_SkiaFontFace* primary = FaceCache::GetFace(font);
  if (!primary) return;
  const char16_t* t = text.GetData();
  const int length = text.GetLength();
  if ((rtl || JxTextHasRtl(t, length)) && length > 0 && ItemizeBidi(t, length, font, primary, rtl, runs)) return;
  ItemizePlain(t, length, font, primary, runs);
}

void ShapeRuns(const Jx_XString& text, const Jx_VGFontInfo& font, int letterSpacing, int wordSpacing, int tabSize,
               float tabOrigin, bool rtl, ShapedRunArray& runs) {
  (void)font;
  const char16_t* t = text.GetData();
  const int length = text.GetLength();
  // Every run ends where the next one in logical order starts.
  for (int i = 0; i < runs.GetSize(); ++i) {
    ShapedRun& run = runs.m_aRuns[static_cast<size_t>(i)];
    run.start = std::min(run.start, length);
    run.end = std::max(run.start, i + 1 < runs.GetSize() ? std::min(runs[i + 1].start, length) : length);
  }
  float pen = 0;
  if (runs.m_bBidi) {
    ReorderRunsVisually(runs.m_aRuns);
    std::u16string shaping(text.View());
    for (char16_t& u : shaping)
      if (u == u'\t') u = u' ';
    for (ShapedRun& run : runs.m_aRuns) {
      if (!run.face) continue;
      ShapeBidiRun(*run.face, shaping.data(), t, length, letterSpacing, wordSpacing, tabSize, tabOrigin, pen, run);
    }
    return;
  }
  for (ShapedRun& run : runs.m_aRuns) {
    if (!run.face) continue;
    run.size = run.face->GetSize();
    run.face->ShapeRun(t + run.start, run.end - run.start, run.size, letterSpacing, wordSpacing, tabSize, pen,
                       tabOrigin, run, rtl);
  }
}

void JxShapedRunsInk(const ShapedRunArray& runs, float* above, float* below) {
  float up = 0, down = 0;
  for (const ShapedRun& run : runs.m_aRuns) {
    if (!run.blob || !run.face || !run.face->m_pTypeface || !run.face->m_pTypeface->hbFont) continue;
    hb_font_t* font = run.face->m_pTypeface->hbFont;
    int xScale = 0, yScale = 0;
    hb_font_get_scale(font, &xScale, &yScale);
    if (yScale <= 0) continue;
    const float s = run.size / static_cast<float>(yScale);
    for (const Jx_RenderGlyph& g : run.blob->glyphs) {
      hb_glyph_extents_t e;
      if (!hb_font_get_glyph_extents(font, g.id, &e) || e.height == 0) continue;
      // Font units grow upwards, glyph positions downwards.
      up = std::max(up, static_cast<float>(e.y_bearing) * s - g.y);
      down = std::max(down, g.y - static_cast<float>(e.y_bearing + e.height) * s);
    }
  }
  if (above) *above = up;
  if (below) *below = down;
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
      // The character that starts the glyph's cluster decides its rule, and
      // spacing comes once per cluster, after its last glyph, as on the
      // bidirectional path: a mark keeps its offset from its base, and a
      // tab or space after a ligature or a supplementary character still
      // takes its own rule.
      if (i + 1 < n && info[i + 1].cluster == info[i].cluster) {
        pen += w;
        continue;
      }
      const char16_t unit = info[i].cluster < static_cast<unsigned>(length) ? text[info[i].cluster] : u'\0';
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
