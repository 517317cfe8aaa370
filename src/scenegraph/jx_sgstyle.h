// Node style records: the three layers of a styled node (the values its
// style sheets give it, the values script applied, and the values in force),
// the slot of each property per node kind, and the operations that fill
// them: class text, collecting the sheet layer from the search matches,
// merging, applying one script value, and converting values into drawing
// fields.
//
// Threads: the pre-render thread, inside the scene-graph operations; the
// records hold no lock of their own.
#ifndef JX_SGSTYLE_H
#define JX_SGSTYLE_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssindex.h"
#include "css/jx_cssnumber.h"
#include "render/jx_rect.h"

struct Jx_SGCssNodeInfo;

// Property-set kinds of the styled node kinds.
enum : int32_t {
  JX_SG_STYLE_CONTROL = 1,
  JX_SG_STYLE_IMAGE = 3,
  JX_SG_STYLE_TEXT = 4,  // text and icon-text
  JX_SG_STYLE_INPUT = 5,
};

// Script-only properties: the single edges of a control's border, and the
// icon as script names it (sheets store it as JX_CSS_PROP_ICON_IMAGE).
enum : int32_t {
  JX_SG_PROP_TEXT_PADDING = 784,
  JX_SG_PROP_ICON = 49,
};

// True when an item holds a value (a null item and one of size 0 alike hold
// none).
inline bool JxSGItemSet(const JX_CSS_DECL* item) { return item && item->size != 0; }

// One layer of a node's style: one item pointer per property of the kind.
struct Jx_SGPropSet {
  static constexpr int kMaxSlots = 21;
  explicit Jx_SGPropSet(int32_t kind);
  // Empties every slot (owned items are not freed here).
  void ClearSlots();
  // The slot of a property, or -1 when the kind keeps none.
  int SlotOf(int32_t property) const;
  // The property of a slot.
  int32_t PropertyAt(int slot) const;

  int32_t owner = 0;  // negative: the set owns its items
  int32_t kind;
  uint16_t slotCount;
  uint16_t ownCount;    // the first slots, never inherited
  int16_t pending = 0;  // unset inherited slots after the last merge (< 0: resolved)
  uint16_t changed = 0; // inherited slots the last merge changed
  JX_CSS_DECL* slots[kMaxSlots] = {};
};

// The style block of a styled node and its effective set.
class Jx_SGStyle {
 public:
  explicit Jx_SGStyle(int32_t kind);
  ~Jx_SGStyle();
  Jx_SGStyle(const Jx_SGStyle&) = delete;
  Jx_SGStyle& operator=(const Jx_SGStyle&) = delete;

  // Re-collects the sheet layer from the search matches for the pseudo
  // word: -1 (the layer kept) when there are no matches, else the number
  // of slots filled.
  int Collect(uint32_t pseudo);
  // Merges script over sheet into the effective set: 1 when any slot changed.
  int Merge();
  // Applies (value non-null) or removes the script value of one property;
  // `value` is a record of the property's declaration layout, copied (its
  // strings shared). -1 when the kind keeps no such property, 0 when the
  // item could not be allocated (nothing changed), else 1.
  int Alter(int32_t property, const JX_CSS_DECL* value);
  // Empties the matches, the sheet layer and the effective set.
  void Clear();
  // Fills the unset inherited slots from an ancestor's effective set: the
  // number of slots filled.
  int Inherit(const Jx_SGPropSet* ancestor);
  // The value in force of a property, or null.
  const JX_CSS_DECL* Effective(int32_t property) const;

  Jx_CSSSearchList m_List;
  Jx_SGPropSet m_Sheet;
  Jx_SGPropSet m_Script;
  Jx_SGPropSet m_Effective;
};

// Class text: stores the text (0 when it is the very string block held
// already) and splits it into the names the search matches, with the
// compound class names.
int JxSGSetCssClass(Jx_SGCssNodeInfo& info, const Jx_XString& text);

// Whether a match with state word `state` applies to a node in `pseudo`.
bool JxSGStateApplies(uint32_t state, uint32_t pseudo);

// ---- conversion of values into drawing fields (null value: the
// property's "no value" result)
// A colour as ARGB; false (target left) for a form that has no conversion.
bool JxSGConvertColor(const JX_CSS_DECL* value, Jx_Colorref& out);
// A length as an integer (a "normal" length leaves the target).
void JxSGConvertLength(const JX_CSS_NUMBER_INFO* value, int32_t& out);
// A number as a percent (integer form, unclamped).
int32_t JxSGConvertPercent(const JX_CSS_NUMBER_INFO* value);
// Padding as left, top, right, bottom.
void JxSGConvertPadding(const JX_CSS_DECL* value, int32_t out[4]);
// Horizontal and vertical alignment bits of an alignment word.
enum : int32_t {
  JX_SG_ALIGN_LEFT = 0,
  JX_SG_ALIGN_CENTER = 4,
  JX_SG_ALIGN_RIGHT = 8,
  JX_SG_ALIGN_HMASK = 0xc,
  JX_SG_ALIGN_TOP = 0,
  JX_SG_ALIGN_MIDDLE = 1,
  JX_SG_ALIGN_BOTTOM = 2,
  JX_SG_ALIGN_VMASK = 3,
};
// A cursor number: a named cursor by its table row (-9 without a value),
// the default cursor as the arrow (the text beam for input).
int32_t JxSGConvertCursor(const JX_CSS_DECL* value, int32_t current, bool input);
void JxSGConvertTextAlign(const JX_CSS_DECL* value, int rtl, int32_t& word);
void JxSGConvertVertAlign(const JX_CSS_DECL* value, int32_t& word);

#endif  // JX_SGSTYLE_H
