// Feeds one byte string to the style sheet store as a flat sheet image. An
// adopted image is indexed, searched with the names its own selectors hold,
// its pooled strings are read back and its values printed; then the store
// lets go of it.
#include <cstddef>
#include <cstdint>

#include "css/jx_cssborder.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssstore.h"

namespace {

void PrintValues(Jx_CSSData* sheet, Jx_CSSDeclBlock* block) {
  for (int i = 0; i < block->slotCount; ++i) {
    JX_CSS_DECL* decl = JxCSSBlockDecl(block, i);
    // A slot may hold no declaration, and one of size 0 has no value to print.
    if (!decl || decl->size == 0) continue;
    Jx_XString out;
    switch (decl->property) {
      case JX_CSS_PROP_FONT:
        _ToStrCSSValueFont(nullptr, *JxCSSDeclValue<JX_CSS_FONT_INFO>(decl), out, sheet, -1, 0, 0);
        break;
      case JX_CSS_PROP_BORDER:
        _ToStrCSSValueBorder(*JxCSSDeclValue<JX_CSS_BORDER_INFO>(decl), out, nullptr, -1, 0, 0);
        break;
      case JX_CSS_PROP_BORDER_RADIUS:
        _ToStrCSSValueBorderRound(*JxCSSDeclValue<JX_CSS_BORDERROUND_INFO>(decl), out, nullptr, -1, 0, 0);
        break;
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap of 1 MiB also keeps the size well within int for the cast below.
  if (size > (1 << 20)) return 0;
  Jx_CSSStore store;
  Jx_Buffer bytes(data, static_cast<int>(size));
  // Only an adopted image goes further; a refused one is an ordinary outcome for fuzzed bytes.
  if (store.AddCss(Jx_XString(u"fuzz.css"), bytes, 0) != 1) return 0;
  Jx_CSSData* sheet = store.GetList(0).GetSheet(0);
  // Once AddCss has reported success, the first list must hold the sheet. The trap turns a broken
  // promise into a crash the fuzzer reports.
  if (!sheet) __builtin_trap();

  for (int r = 0; r < sheet->GetRuleCount(); ++r) {
    JX_CSS_RULE* rule = sheet->GetRule(r);
    if (rule->declBlock) PrintValues(sheet, rule->declBlock);
    for (int s = 0; s < sheet->GetSelectorCount(r); ++s) {
      const int n = sheet->GetPartCount(r, s);
      // Without parts the leftmost index below, n - 1, would be -1.
      if (n == 0) continue;
      const JX_CSS_SELPART* right = sheet->GetPartFromRight(r, s, 0);
      const JX_CSS_SELPART* left = sheet->GetPartFromRight(r, s, n - 1);
      const char16_t* classes[] = {right->name};
      // The parent takes the leftmost name and the node the rightmost, so that selectors of one or
      // two parts have a fair chance to match and the search goes beyond its first comparison.
      Jx_CSSNodeInfo parent{JX_CSS_NODE_CLASSLIST, nullptr, left->name, left->name, classes, 1};
      // Odd and even rule numbers take turns between the two node kinds.
      Jx_CSSNodeInfo node{(r & 1) ? JX_CSS_NODE_ELEMENT : JX_CSS_NODE_ELEMENT2, &parent, right->name, nullptr,
                          classes, 1};
      Jx_CSSSearchList found;
      const int count = store.FindCssList(found, node);
      if (count != found.GetSize()) __builtin_trap();
      // Matches must come in rising order of specificity; equal neighbours are allowed.
      for (int i = 1; i < found.GetSize(); ++i)
        if (found[i - 1]->specificity > found[i]->specificity) __builtin_trap();
    }
  }
  // One index past the last font name is asked for as well, so a sheet without fonts still gets a
  // lookup at index 0.
  for (int i = 0; i < sheet->GetFontNameCount() + 1; ++i) {
    int index = i;
    short ref = 0;
    store.GetCSSFontName(index, ref, 0);
    store.GetCSSImageUrl(index, ref, 0);
  }
  store.ClearCss();
  return 0;
}
