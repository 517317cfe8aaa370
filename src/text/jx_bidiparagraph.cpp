/*
 * Two independent passes that write one entry per code point, so levels and scripts can be read by
 * the same index.
 */
#include "text/jx_bidiparagraph.h"

#include <algorithm>

bool JxParagraphLevels(const std::vector<FriBidiChar>& cps, bool rtl, Jx_BidiScratch& scratch,
                       std::vector<FriBidiLevel>& levels) {
  const FriBidiLevel base = rtl ? 1 : 0;
  const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(cps.size());
  scratch.types.resize(cps.size());
  scratch.brackets.resize(cps.size());
  // Sizes the output as well: the library writes into this array and does not grow it.
  levels.assign(cps.size(), base);
  // The types must be filled first, because the bracket pass reads them.
  fribidi_get_bidi_types(cps.data(), n, scratch.types.data());
  fribidi_get_bracket_types(cps.data(), n, scratch.types.data(), scratch.brackets.data());
  FriBidiParType direction = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(scratch.types.data(), scratch.brackets.data(), n, &direction,
                                          levels.data()))
    return true;
  // A failed run may have left some levels written, so the base level is set again everywhere.
  std::fill(levels.begin(), levels.end(), base);
  return false;
}

bool JxIsWeakScript(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

void JxParagraphScripts(const std::vector<FriBidiChar>& cps, std::vector<hb_script_t>& scripts) {
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  scripts.resize(cps.size());
  // Invalid marks weak characters that have no script before them yet; the backward pass looks for
  // that mark.
  hb_script_t last = HB_SCRIPT_INVALID;
  for (size_t k = 0; k < cps.size(); ++k) {
    const hb_script_t s = hb_unicode_script(uf, cps[k]);
    if (!JxIsWeakScript(s)) last = s;
    scripts[k] = JxIsWeakScript(s) ? last : s;
  }
  // Space, Latin letter, comma, Arabic letter leave the first pass as invalid, Latin, Latin,
  // Arabic; going backwards, the space becomes Latin.
  hb_script_t next = HB_SCRIPT_COMMON;
  for (size_t k = cps.size(); k-- > 0;) {
    if (scripts[k] == HB_SCRIPT_INVALID)
      scripts[k] = next;
    else
      next = scripts[k];
  }
}
