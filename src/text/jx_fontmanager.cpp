/*
 * Finds installed fonts through fontconfig and opens them as shared typefaces. A question becomes
 * a pattern in MakePattern, fontconfig picks or sorts fonts for it, and TypefaceOf opens the
 * chosen file once and hands out the same object from then on. Match and the search by character
 * each keep a table of earlier answers, emptied when GenerationLocked reports a changed
 * configuration. g_Lock covers fontconfig, the typefaces and both tables, while glyph lookups on a
 * finished typeface take no lock.
 */
#include "text/jx_fontmanager.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <strings.h>

#include "basic/jx_lock.h"

namespace {

// fontconfig and the typeface table share one lock.
Jx_Mutex g_Lock;
// Keyed by file and face index. Nothing here removes an entry, and the pointers handed out in
// Jx_FontMatch rely on that: they must remain valid after the lock is released.
std::map<std::pair<std::string, int>, std::unique_ptr<Jx_Typeface>>* g_typefaces JX_GUARDED_BY(g_Lock) = nullptr;

// Width in percent for the width classes 1 to 9, in rising order, which StyleOf relies on. Index 0
// only fills the place.
constexpr double kFcWidths[10] = {100, 50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};

void AddStyle(FcPattern* pattern, const Jx_FontStyle& style) {
  // fontconfig has its own weight scale: 400 goes in as 80, 700 as 200.
  FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(style.weight));
  FcPatternAddDouble(pattern, FC_WIDTH, kFcWidths[style.width >= 1 && style.width <= 9 ? style.width : 5]);
  FcPatternAddInteger(pattern, FC_SLANT,
                      style.slant == 1 ? FC_SLANT_ITALIC : style.slant == 2 ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
}

Jx_FontStyle StyleOf(FcPattern* font) {
  Jx_FontStyle style;
  double weight = 0;
  // Without a weight in the pattern the style keeps its default. Adding 0.5 rounds, since the cast
  // alone would cut 399.9 to 399.
  if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) == FcResultMatch)
    style.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5);
  double width = 100;
  if (FcPatternGetDouble(font, FC_WIDTH, 0, &width) == FcResultMatch) {
    style.width = 1;
    // Ends at the widest class not above the font's width, with a little room for rounding: 110
    // reaches 100 but not 112.5 and gives 5. Anything narrower than 50 stays at 1.
    for (int i = 1; i <= 9; ++i)
      if (width >= kFcWidths[i] - 0.01) style.width = i;
  }
  int slant = FC_SLANT_ROMAN;
  if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch)
    style.slant = slant == FC_SLANT_ITALIC ? 1 : slant == FC_SLANT_OBLIQUE ? 2 : 0;
  return style;
}

std::vector<std::string> FamiliesOf(FcPattern* font) {
  std::vector<std::string> families;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    families.emplace_back(reinterpret_cast<const char*>(name));
  return families;
}

// The typeface of a matched font pattern.
const Jx_Typeface* TypefaceOf(FcPattern* font) JX_REQUIRES(g_Lock) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  if (!g_typefaces) g_typefaces = new std::map<std::pair<std::string, int>, std::unique_ptr<Jx_Typeface>>;
  auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
  auto found = g_typefaces->find(key);
  if (found != g_typefaces->end()) return found->second.get();

  hb_blob_t* blob = hb_blob_create_from_file_or_fail(key.first.c_str());
  if (!blob) return nullptr;
  // The low 16 bits choose the face within a collection file. The key and the render typeface take
  // the full index, so two indexes that differ only above them get separate entries.
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index & 0xFFFF));
  hb_blob_destroy(blob);
  // hb_face_create does not return null for data it cannot use; it gives a face without glyphs,
  // which is caught here. Such a file gets no entry in the table.
  if (hb_face_get_glyph_count(face) == 0) {
    hb_face_destroy(face);
    return nullptr;
  }
  auto typeface = std::make_unique<Jx_Typeface>();
  typeface->file = key.first;
  typeface->index = index;
  typeface->families = FamiliesOf(font);
  typeface->style = StyleOf(font);
  typeface->hbFace = face;
  typeface->hbFont = hb_font_create(face);
  hb_ot_font_set_funcs(typeface->hbFont);
  hb_font_set_scale(typeface->hbFont, 512, 512);
  // Has to come after the functions and the scale are set, because an immutable font ignores later
  // changes. It also lets several threads read the font at once.
  hb_font_make_immutable(typeface->hbFont);
  typeface->render = Jx_RenderTypeface::FromFile(key.first.c_str(), index);
  // Taken before the move below empties typeface.
  const Jx_Typeface* result = typeface.get();
  g_typefaces->emplace(std::move(key), std::move(typeface));
  return result;
}

// The family names that count as the one asked for: the name itself and
// the families the configuration binds to it as equals (not the weak
// defaults it appends for every name).
std::vector<std::string> AcceptedFamilies(FcPattern* substituted) {
  std::vector<std::string> names;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (value.type == FcTypeString && binding != FcValueBindingWeak)
      names.emplace_back(reinterpret_cast<const char*>(value.u.s));
  }
  return names;
}

// Answers the font's own spelling of the first of its families that is accepted, compared without
// regard to ASCII case. An empty result means that fontconfig fell back to a font nobody asked for
// by name.
std::string FamilyFor(FcPattern* font, const std::vector<std::string>& accepted) {
  std::vector<std::string> families = FamiliesOf(font);
  for (const std::string& f : families)
    for (const std::string& a : accepted)
      if (strcasecmp(f.c_str(), a.c_str()) == 0) return f;
  return {};
}

FcPattern* MakePattern(const std::string& family, const Jx_FontStyle& style) {
  FcPattern* pattern = FcPatternCreate();
  // With no family the configuration's defaults alone decide. The caller owns the pattern and must
  // still run FcDefaultSubstitute before matching.
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  AddStyle(pattern, style);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  return pattern;
}

// The configuration's generation (see JxFontConfigGeneration).
uint64_t GenerationLocked() JX_REQUIRES(g_Lock) {
  // The configuration seen last is kept referenced, so that its address
  // cannot come back as a different configuration.
  // Fonts added by the application change the configuration in place.
  static FcConfig* seen = nullptr;
  static int seenAppFonts = 0;
  static uint64_t generation = 0;
  FcConfig* current = FcConfigGetCurrent();
  FcFontSet* appFonts = FcConfigGetFonts(current, FcSetApplication);
  const int appFontCount = appFonts ? appFonts->nfont : 0;
  // With a configuration present, the first call finds seen null, counts that as a change and
  // returns 1. The number of application fonts reveals additions that leave the address the same.
  if (current != seen || appFontCount != seenAppFonts) {
    if (current != seen) {
      if (seen) FcConfigDestroy(seen);
      seen = FcConfigReference(current);
    }
    seenAppFonts = appFontCount;
    ++generation;
  }
  return generation;
}

// Answers remembered by what was asked, for the configuration that gave
// them: a change of configuration forgets them all.
template <class Key>
class RememberedAnswers {
 public:
  // Drops outdated answers before looking, so it has to be called before Keep under the same hold
  // of the lock. The pointer points into the table: callers copy the match before they release the
  // lock.
  const Jx_FontMatch* Find(const Key& key) JX_REQUIRES(g_Lock) {
    const uint64_t generation = GenerationLocked();
    if (generation != m_GivenAt) {
      m_Answers.clear();
      m_GivenAt = generation;
    }
    const auto known = m_Answers.find(key);
    return known == m_Answers.end() ? nullptr : &known->second;
  }
  void Keep(const Key& key, const Jx_FontMatch& match) JX_REQUIRES(g_Lock) { m_Answers.emplace(key, match); }

 private:
  std::map<Key, Jx_FontMatch> m_Answers JX_GUARDED_BY(g_Lock);
  uint64_t m_GivenAt JX_GUARDED_BY(g_Lock) = 0;
};

Jx_FontMatch Match(const std::string& family, const Jx_FontStyle& style, bool anyAnswer) {
  Jx_FontMatch match;
  Jx_MutexLock hold(g_Lock);
  // A form asks for the same few families in many sizes, and each match
  // costs fontconfig a substitution and a sort over every font: answers
  // are remembered, "none" too, while the configuration stays the same.
  static auto* answers = new RememberedAnswers<std::tuple<std::string, int, int, int, bool>>;
  // anyAnswer is part of the key, because the same family and style may give "none" without it and
  // a substitute font with it.
  const auto key = std::make_tuple(family, style.weight, style.width, style.slant, anyAnswer);
  if (const Jx_FontMatch* known = answers->Find(key)) return *known;
  FcPattern* pattern = MakePattern(family, style);
  // Read while the pattern still exists; the names are copies and outlive it.
  const std::vector<std::string> accepted = AcceptedFamilies(pattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font) return match;
  std::string name = FamilyFor(font, accepted);
  // A font whose name was not accepted counts only with anyAnswer. Otherwise the match keeps its
  // null typeface, and that is remembered as "none".
  if (!name.empty() || anyAnswer) {
    match.typeface = TypefaceOf(font);
    if (match.typeface && name.empty())
      name = match.typeface->families.empty() ? family : match.typeface->families.front();
    if (match.typeface) match.family = name;
  }
  FcPatternDestroy(font);
  answers->Keep(key, match);
  return match;
}

}  // namespace

void JxFontManagerPrepare() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading the configuration can take long, so a thread of its own does it and the caller goes
    // on. A font question asked meanwhile waits at g_Lock until FcInit is done.
    std::thread([] {
      Jx_MutexLock hold(g_Lock);
      FcInit();
    }).detach();
  });
}

uint64_t JxFontConfigGeneration() {
  Jx_MutexLock hold(g_Lock);
  return GenerationLocked();
}

bool Jx_Typeface::HasGlyph(uint32_t codePoint) const { return GlyphOf(codePoint) != 0; }

// 0 is the glyph for missing characters, so it also serves as "not found", which HasGlyph builds
// on.
uint32_t Jx_Typeface::GlyphOf(uint32_t codePoint) const {
  hb_codepoint_t glyph = 0;
  if (!hbFont || !hb_font_get_nominal_glyph(hbFont, codePoint, &glyph)) return 0;
  return glyph;
}

Jx_FontMatch JxFontMatchFamilyStyle(const std::string& family, const Jx_FontStyle& style) {
  if (family.empty()) return {};
  return Match(family, style, false);
}

Jx_FontMatch JxFontMatchAny(const std::string& family, const Jx_FontStyle& style) {
  return Match(family, style, true);
}

Jx_FontMatch JxFontMatchFamilyStyleCharacter(const std::string& family, const Jx_FontStyle& style,
                                             uint32_t codePoint) {
  Jx_FontMatch match;
  Jx_MutexLock hold(g_Lock);
  // Sorting every font for a character is slow, and text asks for the same
  // few characters again and again: answers are remembered, "none" too.
  static auto* answers = new RememberedAnswers<std::tuple<std::string, int, int, int, uint32_t>>;
  const auto key = std::make_tuple(family, style.weight, style.width, style.slant, codePoint);
  if (const Jx_FontMatch* known = answers->Find(key)) return *known;
  FcPattern* pattern = MakePattern(family, style);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFalse keeps fonts in the list even when their characters are covered by earlier ones. The
  // order is by closeness to the pattern, so the first font that passes the loop is the best one.
  FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  if (set) {
    for (int i = 0; i < set->nfont && !match.typeface; ++i) {
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
          !FcCharSetHasChar(chars, codePoint))
        continue;
      // Merges the pattern with the font into a new pattern, which has to be destroyed on its own.
      FcPattern* font = FcFontRenderPrepare(nullptr, pattern, set->fonts[i]);
      if (!font) continue;
      const Jx_Typeface* typeface = TypefaceOf(font);
      // The charset may promise what the cmap lacks.
      if (typeface && typeface->HasGlyph(codePoint)) {
        match.typeface = typeface;
        match.family = typeface->families.empty() ? std::string() : typeface->families.front();
      }
      FcPatternDestroy(font);
    }
    // The match survives this, since its typeface belongs to g_typefaces and its family is a copy.
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  answers->Keep(key, match);
  return match;
}
