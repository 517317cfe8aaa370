// Font information: construction, the design height table, hash and
// equality.
#include "basic/jx_vgfontinfo.h"

#include <atomic>
#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_stringmap.h"

namespace {

// Heights for sizes 0 to 255, valid only once g_tableFilled is true. The table keeps the
// resolution it was filled at: SetScreenDpi does not refill it, so the resolution has to be set
// before the first lookup.
int32_t g_heightTable[256];
std::atomic<bool> g_tableFilled{false};
std::atomic<int> g_screenDpi{96};
std::atomic<Jx_VGFontInfo::Normalizer> g_normalizer{nullptr};

// n points at dpi dots per inch, rounded to the nearest pixel, negative;
// sizes beyond what 32 bits hold stay at the largest height.
int32_t PointsToHeight(int64_t points, int dpi) {
  // Adding 36, half of 72, makes the division round: 11 points at 96 give (1056 + 36) / 72 = 15
  // pixels, so height -15. The product is taken in 64 bits because a large size times the
  // resolution would overflow an int.
  const int64_t pixels = (points * dpi + 36) / 72;
  return -static_cast<int32_t>(pixels > INT32_MAX ? INT32_MAX : pixels);
}

// The flag is stored after the loop and with release order, paired with the acquire load in
// GetFontHeight: a thread that reads true also sees the filled entries.
void FillTable(int dpi) {
  for (int n = 0; n < 256; ++n) g_heightTable[n] = PointsToHeight(n, dpi);
  // Two threads that fill at once write the same values.
  g_tableFilled.store(true, std::memory_order_release);
}

Jx_XString Normalize(const Jx_XString& faceList, int flags) {
  Jx_VGFontInfo::Normalizer normalizer = g_normalizer.load(std::memory_order_acquire);
  return normalizer ? normalizer(faceList, flags) : faceList;
}

}  // namespace

Jx_VGFontInfo::Jx_VGFontInfo(const Jx_XString& faceList, int size, int flags)
    : m_strFaceName(faceList), m_nHeight(size), m_nFlags(static_cast<uint32_t>(flags)) {
  if (size >= 1) m_nHeight = GetFontHeight(size);
  m_strNormalizedFaceName = Normalize(m_strFaceName, flags);
}

// Heights made from a point size are already negative and pass through. Only a positive value
// written straight into m_nHeight is converted, for example 12 to -16 at 96 dots per inch;
// assignment would keep the 12.
Jx_VGFontInfo::Jx_VGFontInfo(const Jx_VGFontInfo& other)
    : m_strFaceName(other.m_strFaceName),
      m_strNormalizedFaceName(other.m_strNormalizedFaceName),
      m_nHeight(other.m_nHeight > 0 ? GetFontHeight(other.m_nHeight) : other.m_nHeight),
      m_nFlags(other.m_nFlags) {}

Jx_VGFontInfo& Jx_VGFontInfo::operator=(const Jx_VGFontInfo& other) {
  m_strFaceName = other.m_strFaceName;
  m_strNormalizedFaceName = other.m_strNormalizedFaceName;
  m_nHeight = other.m_nHeight;
  m_nFlags = other.m_nFlags;
  return *this;
}

Jx_VGFontInfo::~Jx_VGFontInfo() {
  m_strNormalizedFaceName.Empty();
  m_strFaceName.Empty();
}

void Jx_VGFontInfo::SetFontFaceName(const Jx_XString& faceList) {
  m_strFaceName = faceList;
  // The result depends on the flags as well as on the names, so a later write to m_nFlags leaves
  // the normalised list as it was computed here.
  m_strNormalizedFaceName = Normalize(m_strFaceName, static_cast<int>(m_nFlags));
}

uint32_t Jx_VGFontInfo::Hash() const {
  // The face list's djb2 hash, 0 when it has no block: the string map's.
  const uint32_t h = JxStringMapHash(m_strFaceName);
  // The shifted height overlaps the flags from 0x0010 up: height 1 without flags and height 0 with
  // 0x0010 both add 16. Equal hashes therefore still need IsEqual.
  return h * 33 + ((static_cast<uint32_t>(m_nHeight) << 4) | m_nFlags);
}

bool Jx_VGFontInfo::IsEqual(const Jx_VGFontInfo& other) const {
  return m_nHeight == other.m_nHeight && m_nFlags == other.m_nFlags && m_strFaceName.View() == other.m_strFaceName.View();
}

Jx_XString Jx_VGFontInfo::GetFaceName(int index) const {
  if (index < 0 || m_strNormalizedFaceName.Find(u',', 1) < 1) return m_strNormalizedFaceName;
  Jx_XStrArray names;
  names.Parse(m_strNormalizedFaceName, u",");
  // An index past the last name gives the whole list too: for "A,B", index 1 gives "B" and index 2
  // gives "A,B".
  return index < names.GetSize() ? names[index] : m_strNormalizedFaceName;
}

int Jx_VGFontInfo::GetFontHeight(int size) {
  if (size < 0) return size;
  if (!g_tableFilled.load(std::memory_order_acquire)) FillTable(g_screenDpi.load(std::memory_order_relaxed));
  if (size < 256) return g_heightTable[size];
  return PointsToHeight(size, g_screenDpi.load(std::memory_order_relaxed));
}

void Jx_VGFontInfo::ResetDesignFontHeightTable() {
  // The stored resolution goes back to 96 as well, so that sizes of 256 and more, which bypass the
  // table, agree with it.
  g_screenDpi.store(96, std::memory_order_relaxed);
  FillTable(96);
}

const Jx_VGFontInfo& Jx_VGFontInfo::GetDefault() {
  // The static is initialised once even when threads race, and the object is never deleted, so the
  // reference stays valid during program exit.
  static const Jx_VGFontInfo* const font = new Jx_VGFontInfo(Jx_XString(u"Verdana"), 12, 0);
  return *font;
}

void Jx_VGFontInfo::SetNormalizer(Normalizer normalizer) { g_normalizer.store(normalizer, std::memory_order_release); }

void Jx_VGFontInfo::SetScreenDpi(int dpi) {
  if (dpi > 0) g_screenDpi.store(dpi, std::memory_order_relaxed);
}
