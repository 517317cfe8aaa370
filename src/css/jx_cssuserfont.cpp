/*
 * Finds the local family name for a requested family, slant and weight: first the family's entry,
 * then a group of styles in it, then the source with the chosen weight bit. Weights are single
 * bits, so one step lighter or heavier halves or doubles the number.
 */
#include "css/jx_cssuserfont.h"

#include <cstdint>

namespace {

constexpr int kNormal = 16;
constexpr int kMedium = 32;
constexpr int kBold = 128;
constexpr int kHeaviest = 512;
constexpr int kWeightMask = 0x3FF;

// The 64-bit weight lets Heavier pass 2r without overflow.
bool Has(int set, int64_t w) { return w > 0 && w <= kHeaviest && (set & static_cast<int>(w)) == w; }

// One step lighter: a lighter weight exists and r/2 is one of them.
int Lighter(int r, int s) { return (s & (r - 1)) && r / 2 >= 2 && Has(s, r / 2) ? r / 2 : 0; }
// One step heavier: a heavier weight exists and 2r is one of them.
int Heavier(int r, int s) { return s > r && Has(s, 2 * int64_t{r}) ? 2 * r : 0; }

}  // namespace

int JxCSSChooseUserFontWeight(int r, int s) {
  s &= kWeightMask;
  int w = 0;
  if (r > 0 && Has(s, r)) {
    w = r;
  } else if (r == kNormal && Has(s, kMedium)) {
    w = kMedium;
  } else if (r == kMedium && Has(s, kNormal)) {
    w = kNormal;
  } else if (r > kMedium) {
    // Only one step either way is tried: 128 with s = 16 | 32 finds neither 256 nor 64 and ends at
    // kNormal.
    w = Heavier(r, s);
    if (!w) w = Lighter(r, s);
  } else if (r > 0 && r <= kHeaviest) {
    w = Lighter(r, s);
    if (!w) w = Heavier(r, s);
  }
  return w ? w : kNormal;
}

Jx_XString JxCSSGetUserFontFaceName(const Jx_ArrayT<Jx_UserFontFamily*>& table, const Jx_XString& family,
                                    int italic, int weight) {
  const Jx_UserFontFamily* entry = nullptr;
  for (int i = 0; i < table.GetSize() && !entry; ++i)
    if (table[i] && jx_wcsicmp(table[i]->m_strFamily.GetData(), family.GetData()) == 0) entry = table[i];
  if (!entry) return {};

  const Jx_UserFontStyle* group = nullptr;
  // `italic` must be 0 or JX_USERFONT_ITALIC itself to match here.
  for (int i = 0; i < entry->m_Styles.GetSize() && !group; ++i)
    if ((entry->m_Styles[i]->m_nStyleBits & JX_USERFONT_ITALIC) == italic) group = entry->m_Styles[i];
  for (int i = entry->m_Styles.GetSize() - 1; i >= 0 && !group; --i)
    if (!(entry->m_Styles[i]->m_nStyleBits & JX_USERFONT_ITALIC)) group = entry->m_Styles[i];
  if (!group || group->m_Sources.GetSize() == 0) return {};
  if (group->m_Sources.GetSize() == 1) return group->m_Sources[0]->m_strLocalFamily;

  const int requested = weight == 0 ? kNormal : weight == 1 ? kBold : weight;
  const int w = JxCSSChooseUserFontWeight(requested, group->m_nStyleBits);
  for (int i = 0; i < group->m_Sources.GetSize(); ++i)
    if (group->m_Sources[i]->m_nWeightBit == w) return group->m_Sources[i]->m_strLocalFamily;
  // Reached when the fallback weight has no source: sources 32 and 512 asked for 128 give 16.
  return {};
}
