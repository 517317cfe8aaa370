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
#include "css/jx_cssstore.h"
#include "render/jx_rect.h"

struct Jx_SGCssNodeInfo;
class Jx_Gradient;
class Jx_ImageObject;
class Jx_PlatformGlobal;
class Jx_SGNode;
class Jx_VGFontInfo;
struct JX_CSS_BACKGROUND_INFO;
struct JX_CSS_BGEDGE_INFO;
struct JX_CSS_BGPOS_INFO;
struct JX_CSS_BGSIZE_INFO;
struct JX_CSS_BORDER_INFO;
struct JX_CSS_BOXSHADOW_INFO;
struct JX_CSS_BRUSH_INFO;
struct JX_CSS_COLOR_INFO;
struct JX_CSS_FONT_INFO;
struct JX_CSS_GRADIENT_INFO;
struct JX_CSS_GRADIENTELEM_INFO;
struct JX_CSS_LINE_INFO;
struct JX_SG_BACKGROUND_INFO;
struct JX_SG_BORDER_LINE;
struct JX_SG_BOXSHADOW_INFO;
struct JX_SG_EDGEIMAGE_INFO;
struct tagJX_SG_BORDER_INFO;
struct Jx_GradientPeg;
template <class T>
class Jx_ObjectPtrT;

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
  JX_SG_PROP_BORDER_LEFT = 529,
  JX_SG_PROP_BORDER_TOP = 530,
  JX_SG_PROP_BORDER_RIGHT = 531,
  JX_SG_PROP_BORDER_BOTTOM = 532,
};
// The flags word of a single-edge line that says "no line on this edge".
enum : int32_t { JX_SG_LINE_NO_EDGE = 0x1000 };

// True when an item holds a value (a null item and one of size 0 alike hold
// none).
inline bool JxSGItemSet(const JX_CSS_DECL* item) { return item && item->size != 0; }

// The byte size of a node's item for a property (script-only properties
// included), 0 for a property no node keeps, and where its value record
// begins.
int JxSGDeclSize(int32_t property);
int JxSGDeclValueOffset(int32_t property);
// The value record of an item, wherever the property puts it (the script
// icon 49 sits where the sheet icon 48 does); null for an unset item.
template <class Info>
const Info* JxSGValue(const JX_CSS_DECL* item) {
  if (!JxSGItemSet(item)) return nullptr;
  return reinterpret_cast<const Info*>(reinterpret_cast<const uint8_t*>(item) + JxSGDeclValueOffset(item->property));
}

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
  // The effective set's only: the oldest sheet hold among the records its
  // slots may point at, its own matches' and those inherited (held; the
  // style lets go of it when it clears or goes).
  Jx_CSSSheetHold* hold = nullptr;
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
  // Empties the matches, the sheet layer and the effective set, and lets
  // go of the sheets they pointed into.
  void Clear();
  // Keeps the sheets of `hold` (the search's that filled the matches)
  // readable while the style points into them.
  void HoldSheets(Jx_CSSSheetHold* hold) { Jx_CSSSheetHold::KeepOlder(m_Effective.hold, hold); }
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
// A colour record as ARGB (the record form of JxSGConvertColor).
bool JxSGConvertColorInfo(const JX_CSS_COLOR_INFO& value, Jx_Colorref& out);

// A gradient: kind, flags, line (angle or start and end percentages), end
// colours and the stops between as pegs, unplaced pegs spread evenly.
void JxSGConvertGradient(const JX_CSS_GRADIENT_INFO* value, Jx_Gradient& out);
// One stop: position 0 to 1 (-0.01 when the stop gives none) and colour.
void JxSGConvertGradientElem(const JX_CSS_GRADIENTELEM_INFO* value, Jx_GradientPeg& out);
// A brush into a background's brush fields (the gradient made when needed).
void JxSGConvertBrush(const JX_CSS_BRUSH_INFO* value, JX_SG_BACKGROUND_INFO& out);
// Background position as percents of the free space, and size.
void JxSGConvertBgPos(const JX_CSS_BGPOS_INFO* value, int32_t& x, int32_t& y);
void JxSGConvertBgSize(const JX_CSS_BGSIZE_INFO* value, int32_t& mode, int32_t& x, int32_t& y);
// A background: brush, image (asked of the image source for `node`),
// position, point, repeat, size, origin and clip. The record is reused.
void JxSGConvertBackground(const JX_CSS_BACKGROUND_INFO* value, JX_SG_BACKGROUND_INFO& out, Jx_SGNode* node,
                           Jx_PlatformGlobal* platform);
// An edge image and its corner size.
void JxSGConvertEdgeImage(const JX_CSS_BGEDGE_INFO* value, JX_SG_EDGEIMAGE_INFO& out, Jx_SGNode* node,
                          Jx_PlatformGlobal* platform);
// A border line with its pens.
void JxSGConvertLine(const JX_CSS_LINE_INFO* value, JX_SG_BORDER_LINE& out);
// A font description (face names through the font-name pool and the
// user-font table, flags, height); the line height it implies when asked.
// False (nothing written) without a platform object or a value.
bool JxSGConvertFont(const JX_CSS_FONT_INFO* value, Jx_VGFontInfo& out, Jx_PlatformGlobal* platform,
                     int32_t* lineHeight);
// A box shadow: false for none.
bool JxSGConvertBoxShadow(const JX_CSS_BOXSHADOW_INFO* value, JX_SG_BOXSHADOW_INFO& out);

// Border modes: one main line for all four sides, or a line per edge.
// Each answers 1 when it switched the mode.
int _MakeNodeMainBorder(tagJX_SG_BORDER_INFO* border);
int _MakeNodeEachBorder(tagJX_SG_BORDER_INFO* border, int copyMain);
// The edge mask (1 left, 2 right, 4 top, 8 bottom), stored and answered.
int _FlagNodeNoneBorder(tagJX_SG_BORDER_INFO* border);

// Where nodes get their images from: the image cache and the asynchronous
// image load, which the loading layer above installs. The load must reach
// the node again through its element handle on the pre-render thread and
// there call JxSGImageArrived.
class Jx_SGImageSource {
 public:
  // A ready image for the URL (counted: the source may be asked from
  // another thread than the one that frees images), or null.
  virtual Jx_ObjectPtrT<Jx_ImageObject> GetImageObject(Jx_PlatformGlobal* platform, const Jx_XString& url) = 0;
  // Starts loading the URL for the node's image holder.
  virtual void LoadImageDataAsync(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_SGNode* node,
                                  Jx_ObjectPtrT<Jx_ImageObject>* holder) = 0;

 protected:
  ~Jx_SGImageSource() = default;
};
// Installs the image source (null: images are not requested).
void JxSGSetImageSource(Jx_SGImageSource* source);
Jx_SGImageSource* JxSGGetImageSource();
// A loaded image for a holder of the node: stored, and the node's recorded
// picture dropped, only while the holder still waits for that URL. 1 when
// stored.
int JxSGImageArrived(Jx_SGNode* node, Jx_ObjectPtrT<Jx_ImageObject>* holder, const Jx_XString& url,
                     Jx_ImageObject* image);

#endif  // JX_SGSTYLE_H
