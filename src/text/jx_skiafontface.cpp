#include "text/jx_skiafontface.h"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "basic/jx_array.h"
#include "basic/jx_ascii.h"
#include "port/jx_port_display.h"
#include "render/jx_renderglyphrun.h"
#include "text/jx_fontmanager.h"
#include "text/jx_shapedrun.h"

namespace {

struct SuffixRow {
  const char* suffix;
  int kind;  // 0 weight, 1 width, 2 slant
  int value;
};

// Matched anywhere in a family name, case-insensitively, in this order:
// a weight row ends the weight rows, a width row the width rows.
constexpr SuffixRow kSuffixes[24] = {
    {"thin", 0, 100},          {"extralight", 0, 200},     {"ultralight", 0, 200},   {"semilight", 0, 300},
    {"light", 0, 300},         {"regular", 0, 400},        {"medium", 0, 500},       {"semibold", 0, 600},
    {"bold", 0, 700},          {"extrabold", 0, 800},      {"ultrabold", 0, 800},    {"black", 0, 900},
    {"ultracondensed", 1, 1},  {"extracondensed", 1, 2},   {"condensed", 1, 3},      {"semicondensed", 1, 4},
    {"normal", 1, 5},          {"semiexpanded", 1, 6},     {"expanded", 1, 7},       {"extraexpanded", 1, 8},
    {"ultraexpanded", 1, 9},   {"upright", 2, 0},          {"italic", 2, 1},         {"oblique", 2, 2},
};
constexpr int kFirstWidthRow = 12;
constexpr int kFirstSlantRow = 21;

const char16_t* const kLegacyFamilies[] = {u"Gulim",      u"GulimChe", u"Batang",     u"BatangChe", u"Dotum",
                                           u"DotumChe",   u"Gungsuh",  u"GungsuhChe", u"New Gulim"};
constexpr const char* kLastResortFamily = "Malgun Gothic";

// A name of a list as the font manager is asked for it: without double
// quotes and surrounding blanks.
std::string CleanName(const Jx_XString& name) {
  Jx_XString copy = name;
  copy.Replace(u"\"", u"");
  copy.Trim();
  return copy.ToUtf8();
}

// Scans the suffix table; on a match updates the style and cuts the name
// before the earliest suffix (with the separator in front of it). False
// when no suffix matched or the name would be empty.
bool ParseSuffixes(std::string& name, Jx_FontStyle& style) {
  const std::string lower = JxLowerAscii(name);
  size_t earliest = std::string::npos;
  int row = 0;
  while (row < 24) {
    const size_t at = lower.find(kSuffixes[row].suffix);
    if (at == std::string::npos) {
      ++row;
      continue;
    }
    if (at < earliest) earliest = at;
    const SuffixRow& r = kSuffixes[row];
    if (r.kind == 0) {
      style.weight = r.value;
      row = kFirstWidthRow;
    } else if (r.kind == 1) {
      style.width = r.value;
      row = kFirstSlantRow;
    } else {
      style.slant = r.value;
      break;
    }
  }
  // A suffix at the very start leaves no family to retry.
  if (earliest == std::string::npos || earliest == 0) return false;
  name = name.substr(0, earliest - 1);
  return !name.empty();
}

bool IsLegacyFamily(const Jx_XString& name) {
  for (const char16_t* legacy : kLegacyFamilies)
    if (name.View() == std::u16string_view(legacy)) return true;
  return false;
}

// Name i of the face list for matching: item i of the normalised list when
// that list has several names and an item i, else the whole normalised list.
std::string NameAt(const Jx_XString& normalised, const Jx_XStrArray& items, int i) {
  if (normalised.Find(u',', 1) >= 1 && i < items.GetSize()) return CleanName(items[i]);
  return CleanName(normalised);
}

void FillMetrics(const Jx_Typeface* typeface, float size, Jx_FontMetrics& metrics) {
  metrics = Jx_FontMetrics();
  if (!typeface || !typeface->hbFont) return;
  hb_position_t ascender = 0, descender = 0, cap = 0;
  hb_ot_metrics_get_position_with_fallback(typeface->hbFont, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascender);
  hb_ot_metrics_get_position_with_fallback(typeface->hbFont, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descender);
  hb_ot_metrics_get_position_with_fallback(typeface->hbFont, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap);
  const float s = size / 512.0f;
  metrics.ascent = -ascender * s;
  metrics.descent = -descender * s;
  metrics.capHeight = cap * s;
}

// The key keeps the height exactly as it was looked up: the font record's
// copy constructor would convert a positive height, and the entry would
// then never be found again (a new face at every lookup).
struct CacheEntry {
  CacheEntry(const Jx_VGFontInfo& font, std::unique_ptr<Jx_SkiaFontFace> f) : face(std::move(f)) { key = font; }
  CacheEntry(CacheEntry&& other) noexcept : face(std::move(other.face)) { key = other.key; }
  Jx_VGFontInfo key;
  std::unique_ptr<Jx_SkiaFontFace> face;
};

std::unordered_multimap<uint32_t, CacheEntry>& FaceTable() JX_REQUIRES(FaceCache::Lock()) {
  static auto* table = new std::unordered_multimap<uint32_t, CacheEntry>;
  return *table;
}

// Under the face-cache lock.
Jx_SkiaFontFace* Find(const Jx_VGFontInfo& font, uint32_t hash) JX_REQUIRES(FaceCache::Lock()) {
  auto range = FaceTable().equal_range(hash);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.key.IsEqual(font)) return it->second.face.get();
  return nullptr;
}

// Normalised face lists by list text and style, under g_normalizedLock,
// valid for fontconfig's configuration generation g_normalizedGeneration.
struct NormalizedKey {
  std::u16string list;
  int weight;
  int slant;
  bool operator==(const NormalizedKey&) const = default;
};
struct NormalizedKeyHash {
  size_t operator()(const NormalizedKey& k) const {
    return std::hash<std::u16string>()(k.list) ^ (static_cast<size_t>(k.weight) << 4) ^ static_cast<size_t>(k.slant);
  }
};
constexpr size_t kMaxNormalizedLists = 4096;
Jx_Mutex g_NormalizedLock;
std::unordered_map<NormalizedKey, Jx_XString, NormalizedKeyHash>& g_normalized JX_GUARDED_BY(g_NormalizedLock) =
    *new std::unordered_map<NormalizedKey, Jx_XString, NormalizedKeyHash>;
uint64_t g_normalizedGeneration JX_GUARDED_BY(g_NormalizedLock) = 0;

// Each name of the list replaced by the family it matches in the style.
Jx_XString NormalizeFaceList(const Jx_XString& faceList, const Jx_FontStyle& style) {
  Jx_XStrArray names;
  names.Parse(faceList, u",");
  Jx_XString result(u"");
  for (int i = 0; i < names.GetSize(); ++i) {
    if (!result.IsEmpty()) result.Append(u",");
    const Jx_FontMatch match = JxFontMatchFamilyStyle(CleanName(names[i]), style);
    if (match.typeface)
      result.Append(Jx_XString::FromUtf8(match.family));
    else
      result.Append(names[i]);
  }
  return result;
}

// The normaliser is in place before any font information of the library
// is built.
const bool g_normalizerInstalled = [] {
  Jx_VGFontInfo::SetNormalizer(&Jx_SkiaFontFace::GetNormalizedFontFaceName);
  return true;
}();

}  // namespace

Jx_FontStyle JxFontStyleFromFlags(uint32_t flags) {
  // Weight bits in their order of precedence; the first set one wins.
  static constexpr struct {
    uint32_t bits;
    int weight;
  } kWeights[] = {{0x0081, 700}, {0x0200, 900}, {0x0020, 500}, {0x0008, 300},
                  {0x0002, 100}, {0x0100, 800}, {0x0040, 600}, {0x0004, 200}};
  Jx_FontStyle style;
  for (const auto& w : kWeights)
    if (flags & w.bits) {
      style.weight = w.weight;
      break;
    }
  style.slant = (flags & JX_FONT_ITALIC) ? 2 : 0;
  return style;
}

Jx_SkiaFontFace::~Jx_SkiaFontFace() = default;

void Jx_SkiaFontFace::ShapeRun(const char16_t*, int, float, int, int, int, float&, float, ShapedRun&, bool) const {}

Jx_VGFontInfo Jx_SkiaFontFace::GetFontInfo() const {
  Jx_VGFontInfo info;
  info.m_strFaceName = m_strFaceName;
  info.m_strNormalizedFaceName = m_strNormalizedFaceName;
  info.m_nHeight = m_nHeight;
  info.m_nFlags = m_nFlags;
  return info;
}

Jx_XString Jx_SkiaFontFace::GetNormalizedFontFaceName(const Jx_XString& faceList, int flags) {
  const Jx_FontStyle style = JxFontStyleFromFlags(static_cast<uint32_t>(flags));
  // Every node's font is normalised on every restyle, and a form uses few
  // distinct lists: each answer is kept by its text and style until
  // fontconfig's configuration changes.
  const uint64_t generation = JxFontConfigGeneration();
  NormalizedKey key{std::u16string(faceList.View()), style.weight, style.slant};
  {
    Jx_MutexLock hold(g_NormalizedLock);
    if (g_normalizedGeneration != generation) {
      g_normalized.clear();
      g_normalizedGeneration = generation;
    }
    const auto known = g_normalized.find(key);
    if (known != g_normalized.end()) return known->second;
  }
  Jx_XString result = NormalizeFaceList(faceList, style);
  Jx_MutexLock hold(g_NormalizedLock);
  if (g_normalizedGeneration == generation) {
    // Lists made up by script must not grow the table without bound.
    if (g_normalized.size() >= kMaxNormalizedLists) g_normalized.clear();
    g_normalized.emplace(std::move(key), result);
  }
  return result;
}

Jx_XString Jx_SkiaFontFace::GetFallbackFontFaceName(uint32_t character, const Jx_VGFontInfo& font) {
  Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  if (!face || !face->m_pTypeface) return Jx_XString();
  const Jx_FontMatch match = JxFontMatchFamilyStyleCharacter(std::string(), face->m_pTypeface->style, character);
  return match.typeface ? Jx_XString::FromUtf8(match.family) : Jx_XString();
}

void Jx_SkiaFontFace::Startup() {
  Jx_VGFontInfo::SetNormalizer(&GetNormalizedFontFaceName);
  // Read once here, the resolution is the one every window scales by.
  JxPortGetScreenDpiY();
  // Converting points at the screen's resolution too would count it twice.
  Jx_VGFontInfo::ResetDesignFontHeightTable();
}

bool Jx_SkiaShapingFontFace::Open() {
  Jx_FontStyle style = JxFontStyleFromFlags(m_nFlags);
  Jx_XStrArray names, items;
  names.Parse(m_strFaceName, u",");
  items.Parse(m_strNormalizedFaceName, u",");
  for (int i = 0; i < names.GetSize() && !m_pTypeface; ++i) {
    std::string name = NameAt(m_strNormalizedFaceName, items, i);
    m_pTypeface = JxFontMatchFamilyStyle(name, style).typeface;
    // Suffix styles stay in force for the following names.
    if (!m_pTypeface && ParseSuffixes(name, style)) m_pTypeface = JxFontMatchFamilyStyle(name, style).typeface;
  }
  // The last-resort family; where it is not installed, fontconfig's choice
  // for it, so that a face always has a typeface while any font exists.
  if (!m_pTypeface) m_pTypeface = JxFontMatchAny(kLastResortFamily, style).typeface;
  FillMetrics(m_pTypeface, GetSize(), m_Metrics);
  return m_pTypeface != nullptr;
}

bool Jx_SkiaLegacyFontFace::Open() {
  Jx_FontStyle style = JxFontStyleFromFlags(m_nFlags);
  Jx_XStrArray names, items;
  names.Parse(m_strFaceName, u",");
  items.Parse(m_strNormalizedFaceName, u",");
  for (int i = 0; i < names.GetSize() && !m_pTypeface; ++i)
    m_pTypeface = JxFontMatchFamilyStyle(NameAt(m_strNormalizedFaceName, items, i), style).typeface;
  if (!m_pTypeface) m_pTypeface = JxFontMatchAny(kLastResortFamily, style).typeface;
  FillMetrics(m_pTypeface, GetSize(), m_Metrics);
  return m_pTypeface != nullptr;
}

Jx_ThreadMutex& FaceCache::Lock() {
  static Jx_ThreadMutex* lock = new Jx_ThreadMutex;
  return *lock;
}

Jx_SkiaFontFace* FaceCache::GetFace(const Jx_VGFontInfo& font) {
  Jx_XString name = font.GetFaceName(0);
  if (!name.HasBlock()) return nullptr;
  name.Replace(u"\"", u"");
  const uint32_t hash = font.Hash();
  Jx_AutoLock hold(Lock());
  if (Jx_SkiaFontFace* face = Find(font, hash)) return face;
  std::unique_ptr<Jx_SkiaFontFace> face;
  if (IsLegacyFamily(name))
    face = std::make_unique<Jx_SkiaLegacyFontFace>();
  else
    face = std::make_unique<Jx_SkiaShapingFontFace>();
  face->m_strFaceName = font.m_strFaceName;
  face->m_strNormalizedFaceName = font.m_strNormalizedFaceName;
  face->m_nHeight = font.m_nHeight;
  face->m_nFlags = font.m_nFlags;
  face->Open();
  Jx_SkiaFontFace* result = face.get();
  FaceTable().emplace(hash, CacheEntry(font, std::move(face)));
  return result;
}

bool FaceCache::Insert(const Jx_VGFontInfo& font, Jx_SkiaFontFace* face) {
  if (!face) return false;
  const uint32_t hash = font.Hash();
  Jx_AutoLock hold(Lock());
  if (Find(font, hash)) return false;
  FaceTable().emplace(hash, CacheEntry(font, std::unique_ptr<Jx_SkiaFontFace>(face)));
  return true;
}

void FaceCache::RemoveAll() {
  Jx_AutoLock hold(Lock());
  FaceTable().clear();
}
