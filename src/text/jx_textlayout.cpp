// Building text layouts: itemisation by bidirectional level and script,
// shaping with fallback fonts, visual order, glyph items and glyph images.
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_saturate.h"
#include "basic/jx_utf16.h"
#include "text/jx_bidiparagraph.h"
#include "text/jx_skiafontface.h"
#include "text/jx_vgfontface_internal.h"

namespace {

// Runs are cut at this many units, so that their glyphs fit the 16-bit
// log clusters; a run that still shapes into more glyphs is split again.
constexpr int kMaxRunUnits = 8192;
// The log clusters store glyph indices as uint16_t, so ShapeRun splits a run with more glyphs than
// this before it writes them.
constexpr size_t kMaxRunGlyphs = 0xFFFF;
// Clusters whose bitmap would be larger keep their metrics only.
constexpr int64_t kMaxClusterBitmapBytes = int64_t{16} << 20;
// The largest coverage bitmap of a single missing character.
constexpr int64_t kMaxMissingBitmapBytes = 32768;
// Tried by ShapeRun once both names of the character's row have left glyphs missing.
constexpr char kWideCoverageFamily[] = "Arial Unicode MS";

// An inclusive range of code points and the two families to try for it, in order. A `first` of 0
// marks the default row, which RowOf never matches by range.
struct FallbackRow {
  uint32_t first;
  uint32_t last;
  const char* name1;
  const char* name2;
};

// Row 0 serves every character outside the other rows.
constexpr FallbackRow kFallbackRows[] = {
    {0, 0, "Tahoma", "Arial"},
    {0x0600, 0x06FF, "Microsoft Sans Serif", "Tahoma"},
    {0x0750, 0x077F, "Microsoft Sans Serif", "Tahoma"},
    {0x1100, 0x11FF, "Gulim", "Batang"},
    {0x2000, 0x27FF, "Gulim", "Batang"},
    {0x2E80, 0x2FDF, "Microsoft YaHei", "MingLiU"},
    {0x3005, 0x3005, "Microsoft YaHei", "MingLiU"},
    {0x3007, 0x3007, "Microsoft YaHei", "MingLiU"},
    {0x3021, 0x3029, "Microsoft YaHei", "MingLiU"},
    {0x3031, 0x3035, "MS Gothic", "Meiryo"},
    {0x3038, 0x303B, "Microsoft YaHei", "MingLiU"},
    {0x3040, 0x30FF, "MS Gothic", "Meiryo"},
    {0x3130, 0x318F, "Gulim", "Batang"},
    {0x31F0, 0x31FF, "MS Gothic", "Meiryo"},
    {0x3200, 0x321F, "Gulim", "Batang"},
    {0x3260, 0x327F, "Gulim", "Batang"},
    {0x32D0, 0x32FF, "MS Gothic", "Meiryo"},
    {0x3300, 0x3357, "MS Gothic", "Meiryo"},
    {0x3400, 0x4DBF, "Microsoft YaHei", "MingLiU"},
    {0x4E00, 0x9FFF, "Microsoft YaHei", "MingLiU"},
    {0xA960, 0xA97F, "Gulim", "Batang"},
    {0xAC00, 0xD7AC, "Gulim", "Batang"},
    {0xD7B0, 0xD7FF, "Gulim", "Batang"},
    {0xF900, 0xFAFF, "Microsoft YaHei", "MingLiU"},
    {0xFF65, 0xFF9F, "MS Gothic", "Meiryo"},
    {0xFFA0, 0xFFDF, "Gulim", "Batang"},
};

// Scans the table in order and skips row 0 in the comparison, so 0x4E2D finds the 0x4E00 row while
// 0x0041 matches nothing and gets the default row.
const FallbackRow& RowOf(uint32_t c) {
  for (const FallbackRow& row : kFallbackRows)
    if (row.first && c >= row.first && c <= row.last) return row;
  return kFallbackRows[0];
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// From 1/64 pixel to whole pixels, halves away from zero: 96 gives 2 and -96 gives -2.
int32_t Pixels(hb_position_t v) { return static_cast<int32_t>(std::lround(v / 64.0)); }

// A negative extent goes to the left or top edge instead of the right or bottom one, so the
// rectangle never runs backwards: width -5 sets left to -5.
Jx_Rect ItemRect(int64_t width, int64_t height) {
  Jx_Rect r;
  const int32_t w = JxClampToInt32(width);
  const int32_t h = JxClampToInt32(height);
  (w < 0 ? r.left : r.right) = w;
  (h < 0 ? r.top : r.bottom) = h;
  return r;
}

// src over dst, both coverage.
void Blend(uint8_t& dst, uint8_t src) { dst = static_cast<uint8_t>(dst + src - dst * src / 255); }

// Renders the glyph unhinted in grey, as the text drawing draws outlines.
bool RenderGlyph(FT_Face ft, uint32_t glyph) {
  // The pixel mode test guarantees one coverage byte per pixel, which the copying loops rely on.
  // The result lives in the face's single glyph slot and the next load overwrites it, so it must
  // be copied out first.
  return FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) == 0 &&
         ft->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
}

// Draws the rendered glyph of `ft` with its origin at (x, baseline).
void BlitGlyph(FT_Face ft, int64_t x, int64_t baseline, uint8_t* bits, int stride, int width, int height) {
  // Reads the slot that RenderGlyph has just filled, so no other glyph of this face may be loaded
  // in between.
  const FT_Bitmap& bm = ft->glyph->bitmap;
  const int64_t x0 = x + ft->glyph->bitmap_left;
  // bitmap_top counts upwards from the baseline while rows count downwards, hence the subtraction.
  const int64_t y0 = baseline - ft->glyph->bitmap_top;
  for (unsigned row = 0; row < bm.rows; ++row) {
    const int64_t y = y0 + row;
    if (y < 0 || y >= height) continue;
    // The cast keeps the product signed; unsigned arithmetic would turn a negative pitch into a
    // huge offset.
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
    for (unsigned col = 0; col < bm.width; ++col) {
      const int64_t px = x0 + col;
      if (px < 0 || px >= width || !src[col]) continue;
      // Neighbouring glyphs of a cluster may overlap, so coverage is combined rather than
      // overwritten: 128 over 128 gives 128 + 128 - 64 = 192.
      Blend(bits[y * stride + px], src[col]);
    }
  }
}

bool HasInk(const uint8_t* bits, int64_t bytes) {
  for (int64_t i = 0; i < bytes; ++i)
    if (bits[i]) return true;
  return false;
}

// Gives the record its bits (taken), or frees them when they show nothing.
void SetBits(Jx_GlyphImage& image, uint8_t* bits, int stride, int rows) {
  // A blank bitmap, such as that of a space, is dropped here; the image then keeps its metrics
  // without bits, and the stride is left unset.
  if (!bits || !HasInk(bits, static_cast<int64_t>(stride) * rows)) {
    delete[] bits;
    return;
  }
  image.m_pBits = bits;
  image.m_nStride = stride;
}

// The part of a shaping result that is needed only while building. Entry r belongs to run r of the
// layout, and `clusters` runs parallel to that run's glyph arrays.
struct Shaped {
  // Per glyph: the cluster (unit index in the text).
  std::vector<uint32_t> clusters;
  // The font that gave the run's glyphs, which may be a fallback. Null until Shape has run;
  // MakeItems takes the line height from it.
  Jx_OpenedFont* font = nullptr;
};

// Working storage of the builds, reused from build to build: every build
// runs under the font lock, so one set serves the process. What a long
// paragraph grew is given back afterwards.
struct Scratch {
  Scratch() = default;
  // Empty storage around a buffer the caller already has.
  explicit Scratch(hb_buffer_t* kept) : buffer(kept) {}

  // The other constructor replaces this initialiser, so no second buffer is created when Trim
  // resets the rest.
  hb_buffer_t* buffer = hb_buffer_create();
  // The text with tabs turned into spaces, filled only when Build replaces them.
  std::u16string text;
  // One entry per code point; `cpUnit`, `levels` and `scripts` run parallel to it.
  std::vector<FriBidiChar> cps;
  // The index of each code point's first UTF-16 unit, which leads back from code points to text
  // positions.
  std::vector<int32_t> cpUnit;
  Jx_BidiScratch bidi;
  std::vector<FriBidiLevel> levels;
  std::vector<hb_script_t> scripts;
  // One script per run, kept in step with the layout's runs and `shaped`.
  std::vector<hb_script_t> runScripts;
  std::vector<Shaped> shaped;
  // The sorted cluster starts of the run that MakeItems is working on.
  std::vector<uint32_t> starts;
  // For each unit of a run, the first glyph of the cluster starting there, or -1.
  std::vector<int32_t> firstGlyph;

  void Trim() {
    constexpr size_t kKeep = 1 << 16;
    if (text.capacity() <= kKeep && shaped.capacity() <= kKeep) return;
    // The assignment replaces every member, so the buffer pointer is carried over; otherwise the
    // buffer would be lost, as nothing here destroys it. The members are assigned in place, so
    // references to them stay valid while their old storage is released.
    hb_buffer_t* keep = buffer;
    *this = Scratch(keep);
  }
};

Scratch& TheScratch() {
  // Allocated once and never deleted, so no destructor runs for it at process exit.
  static Scratch* scratch = new Scratch;
  return *scratch;
}

// Carries out one build and fills the layout it is given. It appends runs and items without
// clearing them, so the layout must come in without any. Two builders must not be alive at once,
// because they would share the same scratch storage.
class Builder {
 public:
  // Dereferences the face's font, so the caller must have checked that it is there.
  Builder(Jx_VGFontFace& face, TextLayout& layout)
      : m_Face(face),
        m_Font(*face.m_pFont),
        m_Layout(layout),
        m_Key(layout.m_strKeyText.View()),
        m_S(TheScratch()),
        m_pBuffer(m_S.buffer) {}
  // Runs after failed builds too, so these also give back oversized storage.
  ~Builder() { m_S.Trim(); }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  bool Build();

 private:
  void Itemize();
  bool ShapeRun(size_t r);
  void Shape(Jx_TextLayoutRun& run, Shaped& shaped, Jx_OpenedFont* font, hb_script_t script);
  bool HasMissing(const Jx_TextLayoutRun& run, const Shaped& shaped) const;
  Jx_OpenedFont* FamilyFont(const char* family);
  void OrderRuns();
  void MakeItems(size_t r);
  const Jx_GlyphImage* ClusterImage(const Jx_TextLayoutRun& run, const Shaped& shaped, size_t g0, size_t g1,
                                    uint32_t key, char16_t c, int64_t w, size_t firstChar);
  void RenderCluster(Jx_GlyphImage& image, const Jx_TextLayoutRun& run, const Jx_OpenedFont& font, size_t g0,
                     size_t g1, int64_t w);
  void RenderMissing(Jx_GlyphImage& image, size_t firstChar);
  Jx_OpenedFont* LinkedFont(uint32_t code);

  Jx_VGFontFace& m_Face;
  Jx_VGFontFace::Font& m_Font;
  TextLayout& m_Layout;
  // The text as the caller gave it, tabs included. It is a view into the layout's key text, which
  // must not change during the build.
  std::u16string_view m_Key;
  // The text that is shaped. Build makes sure it is as long as m_Key, so one unit index serves
  // both.
  std::u16string_view m_Text;
  // Must stay declared before the references below, whose initialisers read it.
  Scratch& m_S;
  std::vector<Shaped>& m_aShaped = m_S.shaped;
  std::vector<hb_script_t>& m_aRunScripts = m_S.runScripts;
  hb_buffer_t* m_pBuffer;
};

// Runs the steps in the order they depend on each other: text, runs, shaping, visual order, items.
// On false the layout may be partly filled.
bool Builder::Build() {
  // With a tab size, tabs are shaped as spaces so that they get a space's advance, which MakeItems
  // multiplies. "a\tb" is shaped as "a b", while m_Key still shows where the tab was.
  if (m_Layout.m_nTabSize >= 1 && m_Key.find(u'\t') != std::u16string_view::npos) {
    m_S.text.assign(m_Key);
    std::replace(m_S.text.begin(), m_S.text.end(), u'\t', u' ');
    m_Layout.m_strText = Jx_XString(std::u16string_view(m_S.text));
  } else {
    m_Layout.m_strText = m_Layout.m_strKeyText;
  }
  m_Text = m_Layout.m_strText.View();
  // Empty text has nothing to build, and a difference in length would make unit indices into m_Key
  // wrong.
  if (m_Text.empty() || m_Text.size() != m_Key.size()) return false;
  // HarfBuzz returns an inert buffer rather than null when it cannot allocate, so the failure has
  // to be asked for.
  if (!hb_buffer_allocation_successful(m_pBuffer)) return false;
  m_aRunScripts.clear();
  m_Layout.m_Items.m_aItems.reserve(m_Text.size());
  Itemize();
  // The size is read again on each pass because ShapeRun may insert the second half of a split run
  // at r + 1, which then gets its own turn.
  for (size_t r = 0; r < m_Layout.m_aRuns.size(); ++r)
    if (!ShapeRun(r)) return false;
  OrderRuns();
  // -1 marks a unit that no item covers; MakeItems overwrites the entries of the units in its
  // clusters.
  m_Layout.m_Items.m_aCharItems.assign(m_Text.size(), -1);
  // Items are appended run by run from left to right, so the visual order must be known by now.
  for (int32_t r : m_Layout.m_aVisualToLogical) MakeItems(static_cast<size_t>(r));
  return true;
}

// Runs of one embedding level and one script. Common and inherited
// characters take the script of the character before them (the one after
// them at the start).
void Builder::Itemize() {
  const size_t n = m_Text.size();
  std::vector<FriBidiChar>& cps = m_S.cps;
  std::vector<int32_t>& cpUnit = m_S.cpUnit;
  cps.clear();
  cpUnit.clear();
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = JxCodePointAt(m_Text, i);
    cpUnit.push_back(static_cast<int32_t>(i));
    // A code point above 0xFFFF used two units, so the second is skipped. A lone surrogate becomes
    // the replacement character, since it is no valid input for the bidi and script steps.
    if (c > 0xFFFF) ++i;
    else if (JxIsHighSurrogate(c) || JxIsLowSurrogate(c)) c = 0xFFFD;
    cps.push_back(c);
  }
  // The lowest bit is the paragraph's direction; the even rest is an embedding depth added to
  // every level below.
  const int baseLevel = m_Layout.m_nRtl & 0x1F;
  std::vector<FriBidiLevel>& levels = m_S.levels;
  JxParagraphLevels(cps, (baseLevel & 1) != 0, m_S.bidi, levels);
  std::vector<hb_script_t>& scripts = m_S.scripts;
  JxParagraphScripts(cps, scripts);

  for (size_t k = 0; k < cps.size(); ++k) {
    // With m_nRtl 3 the paragraph is resolved right to left, and a resolved level of 1 becomes 1 +
    // 2 = 3. Adding an even number keeps each level's direction.
    const uint8_t level = static_cast<uint8_t>(levels[k] + (baseLevel & ~1));
    const int32_t unit = cpUnit[k];
    // Fetched anew for each code point, because emplace_back may move the runs.
    Jx_TextLayoutRun* run = m_Layout.m_aRuns.empty() ? nullptr : &m_Layout.m_aRuns.back();
    // The length is tested at code point starts, so a cut never falls inside a surrogate pair; a
    // pair starting at unit 8191 of a run makes it 8193 units long.
    if (!run || run->m_nLevel != level || m_aRunScripts.back() != scripts[k] ||
        unit - run->m_nStart >= kMaxRunUnits) {
      m_Layout.m_aRuns.emplace_back();
      run = &m_Layout.m_aRuns.back();
      run->m_nStart = unit;
      run->m_nLevel = level;
      run->m_nScript = scripts[k];
      m_aRunScripts.push_back(scripts[k]);
    }
    // Extends the run to the start of the next code point, which takes in both units of a pair;
    // the last code point reaches to the end of the text.
    run->m_nLength = (k + 1 < cpUnit.size() ? cpUnit[k + 1] : static_cast<int32_t>(n)) - run->m_nStart;
  }
  m_aShaped.resize(m_Layout.m_aRuns.size());
  // The storage is reused, so entries may still point at fonts of an earlier build.
  for (Shaped& s : m_aShaped) s.font = nullptr;
}

// Shapes one run in the given font and overwrites all its glyph arrays, so it can be called again
// for each fallback attempt. The results are copied out, which leaves the shared buffer free for
// the next use.
void Builder::Shape(Jx_TextLayoutRun& run, Shaped& shaped, Jx_OpenedFont* font, hb_script_t script) {
  hb_buffer_clear_contents(m_pBuffer);
  // The whole text is passed with the run as a section of it, so letters at the run's edges can
  // join according to their neighbours. Cluster values therefore count from the start of the text,
  // not of the run.
  hb_buffer_add_utf16(m_pBuffer, reinterpret_cast<const uint16_t*>(m_Text.data()), static_cast<int>(m_Text.size()),
                      static_cast<unsigned>(run.m_nStart), run.m_nLength);
  // For right to left, HarfBuzz returns the glyphs in visual order, so cluster values fall from
  // glyph to glyph.
  hb_buffer_set_direction(m_pBuffer, (run.m_nLevel & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(m_pBuffer, script);
  hb_buffer_set_language(m_pBuffer, hb_language_get_default());
  hb_shape(font->hb, m_pBuffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_pBuffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(m_pBuffer, &count);
  run.m_pTypeface = font->typeface;
  run.m_nScript = script == HB_SCRIPT_UNKNOWN ? 0 : static_cast<uint32_t>(script);
  run.m_aGlyphs.resize(count);
  run.m_aAdvances.resize(count);
  run.m_aOffsetX.resize(count);
  run.m_aOffsetY.resize(count);
  shaped.clusters.resize(count);
  shaped.font = font;
  for (unsigned g = 0; g < count; ++g) {
    // After shaping, this field holds a glyph index and no longer a character.
    run.m_aGlyphs[g] = info[g].codepoint;
    // Each advance is rounded on its own, so widths are sums of whole pixels: two advances of
    // 90/64 give 1 + 1 = 2, not 3.
    run.m_aAdvances[g] = Pixels(pos[g].x_advance);
    run.m_aOffsetX[g] = Pixels(pos[g].x_offset);
    // HarfBuzz offsets grow upwards and bitmap rows downwards, so the sign is turned here and
    // RenderCluster can simply add the offset.
    run.m_aOffsetY[g] = -Pixels(pos[g].y_offset);
    shaped.clusters[g] = info[g].cluster;
  }
}

// Glyph 0 is the font's missing-glyph shape. Control characters are let through, as fonts often
// have no glyph for them and a fallback would gain nothing.
bool Builder::HasMissing(const Jx_TextLayoutRun& run, const Shaped& shaped) const {
  for (size_t g = 0; g < run.m_aGlyphs.size(); ++g)
    if (run.m_aGlyphs[g] == 0 && !IsControl(JxCodePointAt(m_Text, shaped.clusters[g]))) return true;
  return false;
}

// A family counts only where this machine has it.
Jx_OpenedFont* Builder::FamilyFont(const char* family) {
  Jx_FontStyle style;
  style.weight = (m_Face.m_FontInfo.m_nFlags & JX_FONT_BOLD) ? 700 : 400;
  style.slant = (m_Face.m_FontInfo.m_nFlags & JX_FONT_ITALIC) ? 1 : 0;
  // The lookup's result is kept with the face's font, so later runs and builds do not ask the font
  // manager for the same family again.
  auto known = m_Font.families.find(family);
  if (known == m_Font.families.end())
    known = m_Font.families.emplace(family, JxFontMatchFamilyStyle(family, style).typeface).first;
  return m_Font.Get(known->second);
}

// Shapes in the face font; where a glyph is missing, takes the fallback
// steps in order, one per failed attempt; after the last the run keeps
// what the last shaping gave.
bool Builder::ShapeRun(size_t r) {
  Jx_TextLayoutRun& run = m_Layout.m_aRuns[r];
  Shaped& shaped = m_aShaped[r];
  hb_script_t script = m_aRunScripts[r];
  Shape(run, shaped, m_Font.own.get(), script);
  // Leading blanks say little about which font is needed, so the first other character chooses the
  // fallback: for two spaces and U+4E2D it is U+4E2D. The last character is kept even when the run
  // is all blanks.
  size_t first = static_cast<size_t>(run.m_nStart);
  const size_t end = first + static_cast<size_t>(run.m_nLength);
  while (first + 1 < end &&
         (m_Text[first] == u'\t' || m_Text[first] == u'\n' || m_Text[first] == u'\r' || m_Text[first] == u' '))
    ++first;
  const uint32_t c = JxCodePointAt(m_Text, first);
  const FallbackRow& row = RowOf(c);
  Jx_OpenedFont* fallback = nullptr;
  // The run is tested again before each attempt, so the first font that covers everything ends the
  // search. Each attempt reshapes the whole run, never just the missing glyphs.
  for (int attempt = 0; attempt <= 3 && HasMissing(run, shaped); ++attempt) {
    Jx_OpenedFont* next = nullptr;
    if (attempt == 0) {
      // A name offered for this very character goes before the first name in the table.
      const Jx_XString offered = Jx_SkiaFontFace::GetFallbackFontFaceName(c, m_Face.m_FontInfo);
      next = FamilyFont(offered.HasBlock() ? offered.ToUtf8().c_str() : row.name1);
    } else if (attempt == 1) {
      next = FamilyFont(row.name2);
    } else if (attempt == 2 || !fallback) {
      next = FamilyFont(kWideCoverageFamily);
    } else {
      // When the fallbacks have not helped, the run returns to the face's own font without a
      // script; glyphs still missing are drawn one by one in RenderMissing.
      script = HB_SCRIPT_UNKNOWN;
      fallback = nullptr;
      Shape(run, shaped, m_Font.own.get(), script);
      continue;
    }
    // Without such a font the previous shaping stands and the next step is tried.
    if (!next) continue;
    fallback = next;
    Shape(run, shaped, next, script);
  }
  if (run.m_aGlyphs.size() > kMaxRunGlyphs) {
    // Split the run in two (never inside a surrogate pair) and shape both.
    int32_t half = run.m_nLength / 2;
    // If the middle falls on the second half of a pair, the cut moves one unit on: with 10 units
    // and a low surrogate at unit 5, the head gets 6.
    if (half > 0 && JxIsLowSurrogate(m_Text[static_cast<size_t>(run.m_nStart + half)])) ++half;
    // A single unit or a single pair cannot be divided further, so the whole build fails.
    if (half <= 0 || half >= run.m_nLength) return false;
    Jx_TextLayoutRun tail;
    tail.m_nStart = run.m_nStart + half;
    tail.m_nLength = run.m_nLength - half;
    tail.m_nLevel = run.m_nLevel;
    run.m_nLength = half;
    // This may move the runs and leaves `run` dangling, as the next insertion does `shaped`;
    // neither may be used from here on. The three insertions keep the parallel arrays in step.
    m_Layout.m_aRuns.insert(m_Layout.m_aRuns.begin() + static_cast<ptrdiff_t>(r) + 1, std::move(tail));
    m_aShaped.insert(m_aShaped.begin() + static_cast<ptrdiff_t>(r) + 1, Shaped());
    m_aRunScripts.insert(m_aRunScripts.begin() + static_cast<ptrdiff_t>(r) + 1, m_aRunScripts[r]);
    // The shortened head is shaped afresh from the face font and may be split again.
    return ShapeRun(r);
  }
  // Log clusters: every unit points at the first glyph of its cluster.
  Jx_TextLayoutRun& done = m_Layout.m_aRuns[r];
  const Shaped& s = m_aShaped[r];
  done.m_aLogClusters.assign(static_cast<size_t>(done.m_nLength), 0);
  std::vector<int32_t>& firstGlyph = m_S.firstGlyph;
  firstGlyph.assign(static_cast<size_t>(done.m_nLength), -1);
  for (size_t g = 0; g < s.clusters.size(); ++g) {
    // A cluster before the run's start would wrap to a huge value, which the bounds test below
    // rejects.
    const size_t at = s.clusters[g] - static_cast<size_t>(done.m_nStart);
    if (at < firstGlyph.size() && firstGlyph[at] < 0) firstGlyph[at] = static_cast<int32_t>(g);
  }
  int32_t current = 0;
  for (size_t i = 0; i < firstGlyph.size(); ++i) {
    // Units inside a cluster have no entry of their own and repeat the one before: first glyphs 0,
    // -1, 2 give log clusters 0, 0, 2.
    if (firstGlyph[i] >= 0) current = firstGlyph[i];
    done.m_aLogClusters[i] = static_cast<uint16_t>(current);
  }
  return true;
}

// Visual order of the runs from their levels: from the highest level down
// to the lowest odd one, every stretch of runs at that level or above is
// reversed.
void Builder::OrderRuns() {
  const size_t n = m_Layout.m_aRuns.size();
  m_Layout.m_aLevels.resize(n);
  m_Layout.m_aVisualToLogical.resize(n);
  m_Layout.m_aLogicalToVisual.resize(n);
  uint8_t highest = 0;
  // Stays at 0xFF when no run has an odd level, so the reversal loop does not run and the logical
  // order stands.
  uint8_t lowestOdd = 0xFF;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t level = m_Layout.m_aRuns[i].m_nLevel;
    m_Layout.m_aLevels[i] = level;
    m_Layout.m_aVisualToLogical[i] = static_cast<int32_t>(i);
    highest = std::max(highest, level);
    if (level & 1) lowestOdd = std::min(lowestOdd, level);
  }
  // With run levels 0, 1, 2, 1 the pass for level 2 reverses a single run, and the pass for level
  // 1 reverses the last three, which gives the visual order 0, 3, 2, 1.
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < n;) {
      // Levels are looked up through the current visual order, because earlier passes have already
      // moved runs.
      if (m_Layout.m_aLevels[static_cast<size_t>(m_Layout.m_aVisualToLogical[i])] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < n && m_Layout.m_aLevels[static_cast<size_t>(m_Layout.m_aVisualToLogical[j])] >= level) ++j;
      std::reverse(m_Layout.m_aVisualToLogical.begin() + static_cast<ptrdiff_t>(i),
                   m_Layout.m_aVisualToLogical.begin() + static_cast<ptrdiff_t>(j));
      i = j;
    }
  }
  // The inverse of the order just found.
  for (size_t v = 0; v < n; ++v) m_Layout.m_aLogicalToVisual[static_cast<size_t>(m_Layout.m_aVisualToLogical[v])] =
      static_cast<int32_t>(v);
}

// One item per cluster, in the glyphs' (visual) order.
void Builder::MakeItems(size_t r) {
  const Jx_TextLayoutRun& run = m_Layout.m_aRuns[r];
  const Shaped& shaped = m_aShaped[r];
  const Jx_OpenedFont& font = *shaped.font;
  const int32_t tab = m_Layout.m_nTabSize;
  std::vector<uint32_t>& starts = m_S.starts;
  // In a right-to-left run the next glyph belongs to an earlier character, so the end of a cluster
  // cannot be read from its neighbour. Sorted starts give it in both directions.
  starts.assign(shaped.clusters.begin(), shaped.clusters.end());
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const size_t runEnd = static_cast<size_t>(run.m_nStart + run.m_nLength);
  for (size_t g0 = 0; g0 < run.m_aGlyphs.size();) {
    size_t g1 = g0 + 1;
    while (g1 < run.m_aGlyphs.size() && shaped.clusters[g1] == shaped.clusters[g0]) ++g1;
    const size_t firstChar = shaped.clusters[g0];
    const auto after = std::upper_bound(starts.begin(), starts.end(), shaped.clusters[g0]);
    // A cluster ends just before the next higher start, or at the run's end: with starts 4, 6, 7
    // the cluster at 4 covers units 4 and 5.
    const size_t lastChar = (after == starts.end() ? runEnd : *after) - 1;
    // Read from the key text, where a tab is still a tab even though it was shaped as a space.
    const char16_t c = m_Key[firstChar];
    const bool lineBreak = c == u'\n' || c == u'\r';
    int64_t w = 0;
    if (!lineBreak)
      for (size_t g = g0; g < g1; ++g) w += run.m_aAdvances[g];

    Jx_GlyphItem item;
    int64_t width = w + m_Layout.m_nLetterSpacing;
    // Letter spacing is added once per tab, not once per column: tab size 4, advance 5 and spacing
    // 1 give 21.
    if (c == u'\t' && tab > 1) width = tab * w + m_Layout.m_nLetterSpacing;
    else if (lineBreak) width = 0;
    else if (c == u' ') width = w + m_Layout.m_nLetterSpacing + m_Layout.m_nWordSpacing;
    item.m_Rect = ItemRect(width, font.height);
    item.m_nFirstChar = static_cast<int32_t>(firstChar);
    item.m_nLastChar = static_cast<int32_t>(lastChar);
    item.m_bRtl = run.m_nLevel & 1;
    item.m_nCharacter = c;
    item.m_nFirstGlyph = static_cast<int32_t>(g0);
    item.m_nGlyphCount = static_cast<int32_t>(g1 - g0);
    const uint32_t* g = &run.m_aGlyphs[g0];
    const size_t count = g1 - g0;
    // The key under which the face caches the cluster's image. A single glyph is combined with its
    // character: 'A' with glyph 0x24 gives 0x00410024. Two glyphs give 16 bits each, longer
    // clusters the low 8 bits of the first four.
    if (count == 1) item.m_nClusterKey = (static_cast<uint32_t>(c) << 16) | (g[0] & 0xFFFF);
    else if (count == 2) item.m_nClusterKey = (g[0] << 16) | (g[1] & 0xFFFF);
    else
      item.m_nClusterKey = ((g[0] & 0xFF) << 24) | ((g[1] & 0xFF) << 16) | ((g[2] & 0xFF) << 8) |
                           (count > 3 ? g[3] & 0xFF : 0);
    item.m_nRun = static_cast<int32_t>(r);
    const Jx_GlyphImage* image = ClusterImage(run, shaped, g0, g1, item.m_nClusterKey, c, w, firstChar);
    item.m_pImage = image;
    // A missing glyph is drawn in another font with its own advance, so the item takes its size
    // from the image that will be shown. The same holds when the image's advance differs from the
    // one shaped here.
    if (!lineBreak && (g[0] == 0 || w != image->m_nCellIncX)) {
      const int64_t cells = (c == u'\t' && tab > 1) ? tab : 1;
      item.m_Rect = ItemRect(cells * image->m_nCellIncX, image->m_nBlackBoxY);
    }
    const int32_t index = static_cast<int32_t>(m_Layout.m_Items.m_aItems.size());
    // Every unit of the cluster leads to the same item, so a position inside a ligature or a pair
    // finds it too.
    for (size_t i = firstChar; i <= lastChar && i < m_Layout.m_Items.m_aCharItems.size(); ++i)
      m_Layout.m_Items.m_aCharItems[i] = index;
    m_Layout.m_Items.m_aItems.push_back(item);
    g0 = g1;
  }
}

const Jx_GlyphImage* Builder::ClusterImage(const Jx_TextLayoutRun& run, const Shaped& shaped, size_t g0, size_t g1,
                                           uint32_t key, char16_t c, int64_t w, size_t firstChar) {
  // Images belong to the face and are shared by its layouts; each is rendered the first time its
  // key is asked for.
  auto& table = m_Face.m_pTables->glyphs;
  auto found = table.find(key);
  if (found != table.end()) return found->second.get();
  auto image = std::make_unique<Jx_GlyphImage>();
  const Jx_OpenedFont& font = *shaped.font;
  // Line breaks show nothing, so they get only the line's height and baseline.
  if (c == u'\n' || c == u'\r') {
    image->m_nBlackBoxY = static_cast<uint32_t>(std::max(font.height, 0));
    image->m_nOriginY = font.height - font.descent;
  } else if (run.m_aGlyphs[g0] != 0) {
    RenderCluster(*image, run, font, g0, g1, w);
  } else {
    RenderMissing(*image, firstChar);
  }
  // Taken before the move empties `image`. The table owns the object through a pointer, so its
  // address stays the same as the table grows.
  const Jx_GlyphImage* result = image.get();
  table.emplace(key, std::move(image));
  return result;
}

// The cluster's glyphs at their pen positions on a bitmap of the line's
// height, baseline at the font's ascent.
void Builder::RenderCluster(Jx_GlyphImage& image, const Jx_TextLayoutRun& run, const Jx_OpenedFont& font, size_t g0,
                            size_t g1, int64_t w) {
  const int32_t height = std::max(font.height, 0);
  const int32_t baseline = font.height - font.descent;
  // An upper estimate, not the exact extent: each glyph adds the pen position after it plus its
  // ink. Two glyphs with advance 10 and ink 8 give 18 + 28 = 46.
  int64_t width = 0;
  int64_t pen = 0;
  for (size_t g = g0; g < g1; ++g) {
    pen += run.m_aAdvances[g];
    int64_t ink = 0;
    if (FT_Load_Glyph(font.ft, run.m_aGlyphs[g], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
      ink = (font.ft->glyph->metrics.width + 63) / 64;
    width += pen + ink;
  }
  // Leaves room for rounding up to a multiple of four, so the stride still fits an int.
  width = std::clamp<int64_t>(width, 0, INT32_MAX - 3);
  image.m_nBlackBoxX = static_cast<uint32_t>(width);
  image.m_nBlackBoxY = static_cast<uint32_t>(height);
  // Holds the shaped advance, not the bitmap's width; MakeItems compares it with later clusters
  // that find this image.
  image.m_nCellIncX = JxClampToInt16(w);
  image.m_nOriginY = baseline;
  const int64_t stride = (width + 3) & ~int64_t{3};
  if (width == 0 || height == 0 || stride * height > kMaxClusterBitmapBytes) return;
  // The parentheses zero the bitmap, which blending needs as its starting point.
  auto* bits = new uint8_t[static_cast<size_t>(stride * height)]();
  pen = 0;
  for (size_t g = g0; g < g1; ++g) {
    // A glyph that fails to render is left out, but the pen still moves on, so the others keep
    // their places.
    if (RenderGlyph(font.ft, run.m_aGlyphs[g]))
      BlitGlyph(font.ft, pen + run.m_aOffsetX[g], baseline + run.m_aOffsetY[g], bits, static_cast<int>(stride),
                static_cast<int>(width), height);
    pen += run.m_aAdvances[g];
  }
  SetBits(image, bits, static_cast<int>(stride), height);
}

// The face font when it has the character; else, for a list of names, the
// first of them that has it; else the font manager's best typeface with
// it; else the face font (its missing-glyph shape).
Jx_OpenedFont* Builder::LinkedFont(uint32_t code) {
  Jx_OpenedFont* own = m_Font.own.get();
  if (own->Covers(code)) return own;
  const Jx_XString& list = m_Face.m_FontInfo.m_strFaceName;
  const std::u16string_view v = list.View();
  Jx_XStrArray names;
  // Only a comma after the first character makes the name a list; otherwise `names` stays empty
  // and the loop below is skipped.
  if (v.size() > 1 && v.find(u',', 1) != std::u16string_view::npos) names.Parse(list, u",");
  for (int i = 0; i < names.GetSize(); ++i) {
    Jx_OpenedFont* font = m_Font.Get(JxFontMatchFamilyStyle(JxUnquotedFaceName(names[i]), m_Font.style).typeface);
    if (font && font->Covers(code)) return font;
  }
  const std::string first = JxUnquotedFaceName(names.GetSize() > 0 ? names[0] : list);
  Jx_OpenedFont* font = m_Font.Get(JxFontMatchFamilyStyleCharacter(first, m_Font.style, code).typeface);
  // The result is checked for the character once more, and the face's own font stands in when it
  // fails, so callers never get null from this step.
  return font && font->Covers(code) ? font : own;
}

// A character that shaping left without a glyph, drawn alone in a font
// that has it, with the 65 grey levels of outline rendering.
void Builder::RenderMissing(Jx_GlyphImage& image, size_t firstChar) {
  const uint32_t code = JxCodePointAt(m_Key, firstChar);
  Jx_OpenedFont* font = LinkedFont(code);
  const Jx_OpenedFont& own = *m_Font.own;
  if (code > 0xFFFF || (code >= 0x0780 && code <= 0x07B1)) {
    // Measured and drawn as text: a line of the face's height.
    char16_t units[2] = {0, static_cast<char16_t>(code)};
    // Above 0xFFFF both units are replaced by the pair: 0x1F600 becomes 0xD83D 0xDE00.
    if (code > 0xFFFF) {
      units[0] = JxHighSurrogateOf(code);
      units[1] = JxLowSurrogateOf(code);
    }
    // The shared buffer can be reused here because Shape has already copied the run's glyphs out
    // of it. `info` and `pos` below point into it, so it must not change until drawing is done.
    hb_buffer_clear_contents(m_pBuffer);
    hb_buffer_add_utf16(m_pBuffer, reinterpret_cast<const uint16_t*>(units), 2, 0, 2);
    hb_buffer_guess_segment_properties(m_pBuffer);
    hb_shape(font->hb, m_pBuffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_pBuffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(m_pBuffer, &count);
    int64_t width = 0;
    for (unsigned g = 0; g < count; ++g) width += Pixels(pos[g].x_advance);
    // Limited to what the 16-bit cell width can hold, so the cast below loses nothing.
    width = std::clamp<int64_t>(width, 0, INT16_MAX);
    // The height comes from the face's own font, so the image fits its line, while the glyphs are
    // placed by the ascent of the font that draws them.
    const int32_t height = std::max(own.height, 0);
    image.m_nBlackBoxX = static_cast<uint32_t>(width);
    image.m_nBlackBoxY = static_cast<uint32_t>(height);
    image.m_nCellIncX = static_cast<int16_t>(width);
    image.m_nOriginY = height - own.descent;
    const int64_t stride = (width + 3) & ~int64_t{3};
    if (width == 0 || height == 0 || stride * height > kMaxClusterBitmapBytes) return;
    auto* bits = new uint8_t[static_cast<size_t>(stride * height)]();
    int64_t pen = 0;
    for (unsigned k = 0; k < count; ++k) {
      if (RenderGlyph(font->ft, info[k].codepoint))
        BlitGlyph(font->ft, pen + Pixels(pos[k].x_offset), font->ascent - Pixels(pos[k].y_offset), bits,
                  static_cast<int>(stride), static_cast<int>(width), height);
      pen += Pixels(pos[k].x_advance);
    }
    SetBits(image, bits, static_cast<int>(stride), height);
    return;
  }
  const FT_UInt glyph = FT_Get_Char_Index(font->ft, code);
  if (FT_Load_Glyph(font->ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
  const FT_GlyphSlot slot = font->ft->glyph;
  // The advance is in 1/64 pixel and rounded to the nearest pixel: 608, or 9.5 pixels, gives 10.
  image.m_nCellIncX = JxClampToInt16((slot->advance.x + 32) >> 6);
  if (!RenderGlyph(font->ft, glyph)) return;
  const FT_Bitmap& bm = slot->bitmap;
  // Here the bitmap covers just the glyph's ink, so the origin is the ink's offset from the pen
  // and baseline. In RenderCluster the bitmap spans the whole line instead.
  image.m_nOriginX = slot->bitmap_left;
  image.m_nOriginY = slot->bitmap_top;
  const int64_t stride = (static_cast<int64_t>(bm.width) + 3) & ~int64_t{3};
  // An outline too large for the outline buffer keeps its metrics only.
  if (bm.width == 0 || bm.rows == 0 || stride * bm.rows > kMaxMissingBitmapBytes) return;
  // Set only once the bitmap is known to be kept, so an image without one does not claim an ink
  // box.
  image.m_nBlackBoxX = bm.width;
  image.m_nBlackBoxY = bm.rows;
  auto* bits = new uint8_t[static_cast<size_t>(stride * bm.rows)]();
  for (unsigned row = 0; row < bm.rows; ++row) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
    for (unsigned col = 0; col < bm.width; ++col) {
      // 65 grey levels, 0..64 mapped to 0..255.
      const int level = (src[col] * 64 + 127) / 255;
      // Level 32 gives 128 and level 33 gives 131; the 1 taken off the upper half makes level 64
      // come out as 255 rather than 256, which would not fit the byte.
      bits[row * stride + col] = static_cast<uint8_t>(level <= 32 ? 4 * level : 4 * level - 1);
    }
  }
  SetBits(image, bits, static_cast<int>(stride), static_cast<int>(bm.rows));
}

}  // namespace

// Returns false without touching the layout when the face has no font, which Builder's constructor
// would dereference. Other failures come from Build and can leave the layout half built, so it
// should be used only after true.
bool JxBuildTextLayout(Jx_VGFontFace& face, TextLayout& layout) {
  if (!face.m_pFont) return false;
  Builder builder(face, layout);
  return builder.Build();
}
