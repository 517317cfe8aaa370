/*
 * Keeps a styled node's values in three parallel slot arrays and turns class text and simple
 * values into what matching and drawing read. Collect fills the sheet layer from the search
 * matches, Merge lays the script layer over it into the effective one, and Inherit then fills
 * inherited slots still empty from an ancestor. Alter takes a shorter path, updating one script
 * value and its effective slot. The sheet and effective layers borrow their items: the script
 * layer owns script items, the hold keeps sheet items readable.
 */
#include "scenegraph/jx_sgstyle.h"

#include <algorithm>
#include <cstring>

#include "css/jx_cssalign.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssimage.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssstatus.h"
#include "css/jx_csstextbox.h"
#include "basic/jx_stringmap.h"
#include "memalloc/jx_memalloc.h"
#include "scenegraph/jx_sgcssnodeinfo.h"
#include "sysutil/jx_namedcolor.h"
#include "sysutil/jx_namedcursor.h"

namespace {

// The first ownCount entries of props belong to the node alone and the rest can be inherited. In a
// control that is slots 0 to 11 against 12 to 20, so 4352 is its first inheritable property.
struct Layout {
  uint16_t slotCount;
  uint16_t ownCount;
  int32_t props[Jx_SGPropSet::kMaxSlots];
};

// Slot order per kind; the single edges (529 to 532) of a control are set
// by script only.
constexpr Layout kControl = {21, 12, {256, 288, 512, 529, 530, 531, 532, 544, 768, 1552, 1280, 64, 4352, 4608, 32,
                                      80, 0x4000, 0x3000, 0x3100, 0x3200, 8192}};
constexpr Layout kText = {8, 4, {768, 784, 4864, 49, 4352, 4608, 0x4000, 8192}};
constexpr Layout kImage = {2, 0, {4352, 4608}};
constexpr Layout kInput = {5, 1, {768, 4352, 4608, 0x4000, 8192}};

const Layout& LayoutOf(int32_t kind) {
  switch (kind) {
    case JX_SG_STYLE_CONTROL: return kControl;
    case JX_SG_STYLE_IMAGE: return kImage;
    case JX_SG_STYLE_INPUT: return kInput;
    default: return kText;
  }
}

// The property under which a sheet stores a node's property.
int32_t SheetProperty(int32_t property) { return property == JX_SG_PROP_ICON ? JX_CSS_PROP_ICON_IMAGE : property; }

// The declaration layout a script item of the property takes (the script
// forms share the layout of a sheet property holding the same record).
int32_t LayoutProperty(int32_t property) {
  switch (property) {
    case JX_SG_PROP_ICON: return JX_CSS_PROP_ICON_IMAGE;
    case JX_SG_PROP_TEXT_PADDING: return JX_CSS_PROP_PADDING;
    default: return property;
  }
}

bool IsSingleEdge(int32_t property) {
  return property >= JX_SG_PROP_BORDER_LEFT && property <= JX_SG_PROP_BORDER_BOTTOM;
}

template <class Info>
Info* ValueAt(JX_CSS_DECL* item, int32_t layout) {
  return reinterpret_cast<Info*>(reinterpret_cast<uint8_t*>(item) + JxSGDeclValueOffset(layout));
}

// Copies the value record of `from` into the zeroed or destroyed record of
// `to`, sharing strings.
void CopyValue(JX_CSS_DECL* to, const JX_CSS_DECL* from, int32_t layout) {
  auto* src = const_cast<JX_CSS_DECL*>(from);
  // The source is read at the offset of its own property, which can differ in name from the
  // target's; a source with property 0 is taken to have the target's layout.
  const int32_t srcLayout = LayoutProperty(from->property ? from->property : layout);
  switch (layout) {
    // Records with strings are copy-constructed in place, since a byte copy would leave two
    // records releasing one string.
    case JX_CSS_PROP_FONT:
      new (ValueAt<JX_CSS_FONT_INFO>(to, layout)) JX_CSS_FONT_INFO(*ValueAt<JX_CSS_FONT_INFO>(src, srcLayout));
      break;
    case JX_CSS_PROP_BACKGROUND:
      new (ValueAt<JX_CSS_BACKGROUND_INFO>(to, layout))
          JX_CSS_BACKGROUND_INFO(*ValueAt<JX_CSS_BACKGROUND_INFO>(src, srcLayout));
      break;
    case JX_CSS_PROP_EDGE:
      new (ValueAt<JX_CSS_BGEDGE_INFO>(to, layout)) JX_CSS_BGEDGE_INFO(*ValueAt<JX_CSS_BGEDGE_INFO>(src, srcLayout));
      break;
    case JX_CSS_PROP_ICON_IMAGE:
      new (ValueAt<JX_CSS_IMAGE_INFO>(to, layout)) JX_CSS_IMAGE_INFO(*ValueAt<JX_CSS_IMAGE_INFO>(src, srcLayout));
      break;
    default: {
      const int offset = JxSGDeclValueOffset(layout);
      std::memcpy(reinterpret_cast<uint8_t*>(to) + offset,
                  reinterpret_cast<const uint8_t*>(from) + JxSGDeclValueOffset(srcLayout),
                  static_cast<size_t>(JxSGDeclSize(layout) - offset));
    }
  }
}

// Releases the strings of a script item's value and zeroes it.
void ResetValue(JX_CSS_DECL* item, int32_t layout) {
  // A removed script item keeps its slot, so this can run a second time on a record that is
  // already zeroed; the destructors must accept zero bytes.
  switch (layout) {
    case JX_CSS_PROP_FONT: ValueAt<JX_CSS_FONT_INFO>(item, layout)->~JX_CSS_FONT_INFO(); break;
    case JX_CSS_PROP_BACKGROUND: ValueAt<JX_CSS_BACKGROUND_INFO>(item, layout)->~JX_CSS_BACKGROUND_INFO(); break;
    case JX_CSS_PROP_EDGE: ValueAt<JX_CSS_BGEDGE_INFO>(item, layout)->~JX_CSS_BGEDGE_INFO(); break;
    case JX_CSS_PROP_ICON_IMAGE: ValueAt<JX_CSS_IMAGE_INFO>(item, layout)->~JX_CSS_IMAGE_INFO(); break;
    default: break;
  }
  const int offset = JxSGDeclValueOffset(layout);
  std::memset(reinterpret_cast<uint8_t*>(item) + offset, 0, static_cast<size_t>(JxSGDeclSize(layout) - offset));
}

}  // namespace

int JxSGDeclSize(int32_t property) {
  // The single edges hold a line record behind the plain header.
  if (IsSingleEdge(property)) return static_cast<int>(sizeof(JX_CSS_DECL) + sizeof(JX_CSS_LINE_INFO));
  return JxCSSDeclSize(LayoutProperty(property));
}

int JxSGDeclValueOffset(int32_t property) {
  if (IsSingleEdge(property)) return static_cast<int>(sizeof(JX_CSS_DECL));
  return JxCSSDeclValueOffset(LayoutProperty(property));
}

// ------------------------------------------------------------ sets

Jx_SGPropSet::Jx_SGPropSet(int32_t k) : kind(k) {
  const Layout& l = LayoutOf(k);
  slotCount = l.slotCount;
  ownCount = l.ownCount;
}

// Used on the sheet and effective sets, which borrow their items. On the script set it would lose
// the only pointers to allocated memory.
void Jx_SGPropSet::ClearSlots() { std::fill(std::begin(slots), std::end(slots), nullptr); }

int Jx_SGPropSet::SlotOf(int32_t property) const {
  const Layout& l = LayoutOf(kind);
  for (int i = 0; i < l.slotCount; ++i)
    if (l.props[i] == property) return i;
  return -1;
}

int32_t Jx_SGPropSet::PropertyAt(int slot) const { return LayoutOf(kind).props[slot]; }

// ------------------------------------------------------------ block

Jx_SGStyle::Jx_SGStyle(int32_t kind) : m_Sheet(kind), m_Script(kind), m_Effective(kind) { m_Script.owner = -32; }

// Only script items are freed, as the other two layers point at memory they do not own. The value
// is reset first because _JxMemFree takes raw memory and would leave the strings unreleased.
Jx_SGStyle::~Jx_SGStyle() {
  for (int i = 0; i < m_Script.slotCount; ++i) {
    JX_CSS_DECL* item = m_Script.slots[i];
    if (!item) continue;
    ResetValue(item, LayoutProperty(m_Script.PropertyAt(i)));
    _JxMemFree(item);
  }
  Jx_CSSSheetHold::Release(m_Effective.hold);
}

// A plain state applies when all its bits are present in pseudo: a state of two bits fails against
// a pseudo holding one of them. State 0 fails at the first test, which is why Collect gives
// stateless matches a pass of their own.
bool JxSGStateApplies(uint32_t state, uint32_t pseudo) {
  if (!(state & pseudo)) return false;
  const bool stateList = (state & JX_CSS_STATUS_LIST) != 0;
  const bool pseudoList = (pseudo & JX_CSS_STATUS_LIST) != 0;
  if (!stateList) return (state & pseudo) == state;
  return pseudoList && _MatchCSSStatus(static_cast<int>(state), static_cast<int>(pseudo));
}

// The first match to fill a slot keeps it. Matches are taken from the end of the list, so later
// ones win, and those bound to a state go before the stateless ones whatever their position.
int Jx_SGStyle::Collect(uint32_t pseudo) {
  const int count = m_List.GetSize();
  if (count == 0) return -1;
  m_Sheet.ClearSlots();
  int filled = 0;
  auto take = [&](JX_CSS_SELECTOR* match) {
    const Jx_CSSDeclBlock* block = match->declBlock;
    if (!block) return;
    for (int k = 0; k < m_Sheet.slotCount; ++k) {
      if (m_Sheet.slots[k]) continue;
      // A declaration block numbers its slots by its own kind, so the property, not the slot
      // index, links the two sides.
      const int from = JxCSSBlockSlotOf(block->kind, SheetProperty(m_Sheet.PropertyAt(k)));
      if (from < 0 || from >= block->slotCount) continue;
      JX_CSS_DECL* decl = JxCSSBlockDecl(block, from);
      // An empty declaration must not claim the slot, or a weaker match could no longer fill it.
      if (!JxSGItemSet(decl)) continue;
      m_Sheet.slots[k] = decl;
      ++filled;
    }
  };
  if (pseudo) {
    for (int i = count - 1; i >= 0; --i)
      if (JxSGStateApplies(m_List[i]->status, pseudo)) take(m_List[i]);
  }
  if (filled < m_Sheet.slotCount) {
    for (int i = count - 1; i >= 0; --i)
      if (m_List[i]->status == 0) take(m_List[i]);
  }
  return filled;
}

// Each effective slot is rebuilt from the two layers alone, so an inherited pointer gives way to
// null where neither layer has a value, and Inherit has to follow. Items are compared by address,
// not by content.
int Jx_SGStyle::Merge() {
  int changed = 0, inheritedChanged = 0, unset = 0;
  for (int k = 0; k < m_Effective.slotCount; ++k) {
    JX_CSS_DECL* pick = JxSGItemSet(m_Script.slots[k]) ? m_Script.slots[k] : m_Sheet.slots[k];
    if (!JxSGItemSet(pick)) pick = nullptr;
    // An inherited slot filled from an ancestor keeps that value until the
    // next inheritance pass unless the node now has its own.
    const bool inherited = k >= m_Effective.ownCount;
    if (m_Effective.slots[k] != pick) {
      m_Effective.slots[k] = pick;
      ++changed;
      if (inherited) ++inheritedChanged;
    }
    if (inherited && !pick) ++unset;
  }
  m_Effective.pending = static_cast<int16_t>(unset);
  m_Effective.changed = static_cast<uint16_t>(inheritedChanged);
  return changed ? 1 : 0;
}

int Jx_SGStyle::Alter(int32_t property, const JX_CSS_DECL* value) {
  const int k = m_Script.SlotOf(property);
  if (k < 0) return -1;
  const int32_t layout = LayoutProperty(property);
  JX_CSS_DECL* item = m_Script.slots[k];
  const bool wasSet = JxSGItemSet(m_Effective.slots[k]);
  if (value) {
    if (!item) {
      const int size = JxSGDeclSize(layout);
      if (size <= 0) return 0;
      item = static_cast<JX_CSS_DECL*>(_JxMemAlloc(static_cast<uint64_t>(size)));
      if (!item) return 0;
      std::memset(item, 0, static_cast<size_t>(size));
      m_Script.slots[k] = item;
    } else {
      // The old strings are released before the new record is built over them. The value passed in
      // must therefore not be the stored item itself, which is emptied here.
      ResetValue(item, layout);
    }
    CopyValue(item, value, layout);
    item->size = JxSGDeclSize(layout);
    item->property = property;
    item->result = 1;
  } else if (item) {
    ResetValue(item, layout);
    item->size = 0;
    item->result = 0;
    item->property = property;
  }
  JX_CSS_DECL* pick = JxSGItemSet(m_Script.slots[k]) ? m_Script.slots[k] : m_Sheet.slots[k];
  m_Effective.slots[k] = JxSGItemSet(pick) ? pick : nullptr;
  if (k >= m_Effective.ownCount) {
    // Inherit leaves the count negative; the sign is dropped to mark the slots as unresolved
    // again. From -3, a slot losing its value gives 4.
    int pending = m_Effective.pending < 0 ? -m_Effective.pending : m_Effective.pending;
    const bool isSet = m_Effective.slots[k] != nullptr;
    if (!wasSet && isSet) --pending;
    if (wasSet && !isSet) ++pending;
    m_Effective.pending = static_cast<int16_t>(std::max(pending, 0));
    m_Effective.changed = 1;
  }
  return 1;
}

// Script values survive and return with the next Merge. The slots are emptied before the hold is
// released, so that none of them outlasts the sheet it points into.
void Jx_SGStyle::Clear() {
  m_List.RemoveAll();
  m_Sheet.ClearSlots();
  m_Effective.ClearSlots();
  Jx_CSSSheetHold::Release(m_Effective.hold);
  m_Effective.hold = nullptr;
}

// Slots are copied by index, which is valid only between sets of one kind; another kind or no
// ancestor gives 0.
int Jx_SGStyle::Inherit(const Jx_SGPropSet* ancestor) {
  if (!ancestor || ancestor->kind != m_Effective.kind) return 0;
  int fills = 0;
  for (int k = m_Effective.ownCount; k < m_Effective.slotCount; ++k) {
    if (m_Effective.slots[k] || !JxSGItemSet(ancestor->slots[k])) continue;
    // The pointer is shared, not the record. It may lead to a script item of the ancestor, which
    // the sheet hold does not keep alive, so the ancestor must outlive this use of it.
    m_Effective.slots[k] = ancestor->slots[k];
    ++fills;
  }
  if (fills) Jx_CSSSheetHold::KeepOlder(m_Effective.hold, ancestor->hold);
  m_Effective.pending = static_cast<int16_t>(-fills);
  return fills;
}

const JX_CSS_DECL* Jx_SGStyle::Effective(int32_t property) const {
  const int k = m_Effective.SlotOf(property);
  return k < 0 ? nullptr : m_Effective.slots[k];
}

// ------------------------------------------------------------ class text

int JxSGSetCssClass(Jx_SGCssNodeInfo& info, const Jx_XString& text) {
  // Compares string blocks, not characters: equal text in another block is split again, and a null
  // heap pointer never counts as a match.
  if (info.m_strClassGiven.GetHeap() && info.m_strClassGiven.GetHeap() == text.GetHeap()) return 0;
  info.m_strClassGiven = text;
  Jx_XString cls(text.GetData(), text.GetLength());
  cls.Replace(u"  ", u" ");
  info.m_strClass = cls;
  Jx_XStrArray& names = info.m_Names;
  names.RemoveAll();
  if (cls.GetLength() > 0) names.Parse(cls.GetData(), u" ", u'\\');
  // n stays the count of plain names while compounds are appended behind them, so the loops below
  // never take a compound as a starting name.
  const int n = names.GetSize();
  if (n > 2) {
    // The names above the type name, for the duplicate test of the "dummy"
    // continuations: kept only when there is a "dummy" (a long class text
    // would otherwise rescan the whole list for every compound).
    bool dummies = false;
    for (int i = 1; i < n && !dummies; ++i) dummies = names[i] == u"dummy";
    Jx_StringMapT<int32_t> known;
    auto add = [&](const Jx_XString& name) {
      names.Add(name);
      if (dummies && !known.Lookup(name)) known.Add(name, 0);
    };
    if (dummies)
      for (int i = 1; i < n; ++i)
        if (!known.Lookup(names[i])) known.Add(names[i], 0);
    // Compounds are made in both orders so that either spelling can match. From "T a b c" come
    // a.b, a.c, b.a, b.c, c.a and c.b; names[0] takes no part.
    for (int b = 1; b < n; ++b) {
      if (names[b] == u"dummy") continue;
      for (int i = 1; i < n; ++i) {
        if (i == b) continue;
        Jx_XString compound(names[b].GetData(), names[b].GetLength());
        compound.Append(u".");
        compound.Append(names[i]);
        add(compound);
        // After a dummy the compound goes on growing: "T a dummy b" gives a.dummy and then
        // a.dummy.b, besides a.b, b.a, b.dummy and b.dummy.b.
        if (!(names[i] == u"dummy")) continue;
        for (int k = i + 1; k < n; ++k) {
          compound.Append(u".");
          compound.Append(names[k]);
          if (!known.Lookup(compound)) add(Jx_XString(compound.GetData(), compound.GetLength()));
        }
      }
    }
  }
  const int total = names.GetSize();
  // The name pointers are rebuilt after every addition above, since the
  // array may have moved.
  info.m_NamePtrs.RemoveAll();
  // These pointers lead into the strings of m_Names and go stale when that array next changes.
  for (int i = 0; i < total; ++i) info.m_NamePtrs.Add(names[i].GetData());
  info.name = total ? info.m_NamePtrs[0] : nullptr;
  // Kinds in the 0x2000 range carry a second leading name before the classes. With 6 names in
  // total, classes then starts at index 2 and counts 4, otherwise at 1 with 5.
  const bool typed = (info.kind & 0xF000) == 0x2000;
  const int first = typed ? 2 : 1;
  info.secondName = typed && total > 1 ? info.m_NamePtrs[1] : nullptr;
  info.classes = total > first ? info.m_NamePtrs.GetData() + first : nullptr;
  info.classCount = total > first ? total - first : 0;
  return info.m_pEffectiveSet ? 1 : 0;
}

// ------------------------------------------------------------ conversion

bool JxSGConvertColor(const JX_CSS_DECL* value, Jx_Colorref& out) {
  if (!JxSGItemSet(value)) {
    out = 0;
    return true;
  }
  return JxSGConvertColorInfo(*JxSGValue<JX_CSS_COLOR_INFO>(value), out);
}

bool JxSGConvertColorInfo(const JX_CSS_COLOR_INFO& value, Jx_Colorref& out) {
  const JX_CSS_COLOR_INFO* c = &value;
  const uint32_t form = c->flags & 0xff00;
  uint32_t r = 0, g = 0, b = 0;
  if (form == 0x1000 || form == 0x1100 || form == 0x8000 || form == 0x8100) {
    // A channel is a real or an integer, either plain or in percent. An integer of 50 percent
    // becomes 127 by truncation, and a plain integer 300 is cut to 255.
    auto channel = [&](int32_t v, uint32_t realFlag, uint32_t percentFlag) -> uint32_t {
      const bool percent = (c->flags & percentFlag) != 0;
      if (c->flags & realFlag) {
        const float f = JX_CSS_COLOR_INFO::Real(v);
        return static_cast<uint32_t>(static_cast<int64_t>(percent ? f / 100.0f * 255.0f : f)) & 0xff;
      }
      if (percent) return static_cast<uint32_t>(static_cast<double>(v) / 100.0 * 255.0) & 0xff;
      return std::min(static_cast<uint32_t>(v), 255u);
    };
    r = channel(c->c1, JX_CSS_COLOR_C1_REAL, JX_CSS_COLOR_C1_PERCENT);
    g = channel(c->c2, JX_CSS_COLOR_C2_REAL, JX_CSS_COLOR_C2_PERCENT);
    b = channel(c->c3, JX_CSS_COLOR_C3_REAL, JX_CSS_COLOR_C3_PERCENT);
  } else if (form == 0x2000 || form == 0x2100) {
    const float h = static_cast<float>(static_cast<uint32_t>(c->c1)) / 360.0f;
    const float s = (c->flags & JX_CSS_COLOR_C2_PERCENT) ? JX_CSS_COLOR_INFO::Real(c->c2) / 100.0f
                                                          : static_cast<float>(static_cast<uint32_t>(c->c2));
    const float l = (c->flags & JX_CSS_COLOR_C3_PERCENT) ? JX_CSS_COLOR_INFO::Real(c->c3) / 100.0f
                                                          : static_cast<float>(static_cast<uint32_t>(c->c3));
    if (s == 0.0f) {
      r = g = b = static_cast<uint32_t>(l * 255.0f) & 0xff;
    } else {
      // p and q bound the channel values, and the three channels read the hue a third of a turn
      // apart. Full saturation at lightness 0.5 gives q = 1 and p = 0.
      const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
      const float p = 2 * l - q;
      r = static_cast<uint32_t>(_HUE2RGB(p, q, h + 0.3333f) * 255.0f) & 0xff;
      g = static_cast<uint32_t>(_HUE2RGB(p, q, h) * 255.0f) & 0xff;
      b = static_cast<uint32_t>(_HUE2RGB(p, q, h - 0.3333f) * 255.0f) & 0xff;
    }
  } else if (form == JX_CSS_COLOR_NAMED) {
    // A named colour comes complete from its table, so the record's alpha is not applied.
    out = Jx_SystemUtil::GetNamedColorIndexValue(c->c1);
    return true;
  } else {
    return false;
  }
  uint32_t a;
  const bool percent = (c->flags & JX_CSS_COLOR_ALPHA_PERCENT) != 0;
  // A real alpha is a fraction unless marked as percent: 0.5 gives 127 and anything above 1 gives
  // 255. A plain integer only tells transparent (0) from opaque.
  if (c->flags & JX_CSS_COLOR_ALPHA_REAL) {
    const float f = JX_CSS_COLOR_INFO::Real(c->alpha);
    a = static_cast<uint32_t>(percent ? f / 100.0f * 255.0f : (f > 1.0f ? 255.0f : f * 255.0f)) & 0xff;
  } else if (percent) {
    a = static_cast<uint32_t>(static_cast<double>(c->alpha) / 100.0 * 255.0) & 0xff;
  } else {
    a = c->alpha ? 255 : 0;
  }
  out = (a << 24) | (r << 16) | (g << 8) | b;
  return true;
}

void JxSGConvertLength(const JX_CSS_NUMBER_INFO* value, int32_t& out) {
  if (!value) {
    out = 0;
    return;
  }
  switch (value->type) {
    case JX_CSS_NUMTYPE_INT: out = value->value; break;
    case JX_CSS_NUMTYPE_REAL: out = static_cast<int32_t>(value->GetReal()); break;
    case JX_CSS_NUMTYPE_NORMAL: break;
    default: out = 0; break;
  }
}

int32_t JxSGConvertPercent(const JX_CSS_NUMBER_INFO* value) {
  if (!value) return 0;
  const bool percent = value->unit == JX_CSS_UNIT_PERCENT;
  // Without a percent unit the number is a factor: 2 gives 200, while 150 percent gives 150.
  if (value->type == JX_CSS_NUMTYPE_INT) return percent ? value->value : 100 * value->value;
  if (value->type == JX_CSS_NUMTYPE_REAL)
    return static_cast<int32_t>(percent ? value->GetReal() : 100.0f * value->GetReal());
  return 0;
}

void JxSGConvertPadding(const JX_CSS_DECL* value, int32_t out[4]) {
  if (!JxSGItemSet(value)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const auto* p = JxSGValue<JX_CSS_PADDING_INFO>(value);
  JxSGConvertLength(&p->left, out[0]);
  JxSGConvertLength(&p->top, out[1]);
  JxSGConvertLength(&p->right, out[2]);
  JxSGConvertLength(&p->bottom, out[3]);
}

void JxSGConvertTextAlign(const JX_CSS_DECL* value, int rtl, int32_t& word) {
  // Only the horizontal bits are replaced, as the word also carries the vertical ones. rtl matters
  // solely when no value is set.
  word &= ~JX_SG_ALIGN_HMASK;
  if (!JxSGItemSet(value)) {
    word |= rtl ? JX_SG_ALIGN_RIGHT : JX_SG_ALIGN_LEFT;
    return;
  }
  const int h = JxSGValue<JX_CSS_TEXTALIGN_INFO>(value)->align.horizontal;
  word |= h == 1 ? JX_SG_ALIGN_CENTER : h == 2 ? JX_SG_ALIGN_RIGHT : 0;
}

void JxSGConvertVertAlign(const JX_CSS_DECL* value, int32_t& word) {
  word &= ~JX_SG_ALIGN_VMASK;
  if (!JxSGItemSet(value)) {
    word |= JX_SG_ALIGN_MIDDLE;
    return;
  }
  const int v = JxSGValue<JX_CSS_VERTALIGN_INFO>(value)->align.vertical;
  word |= v == 0x100 ? JX_SG_ALIGN_MIDDLE : v == 0x200 ? JX_SG_ALIGN_BOTTOM : 0;
}

int32_t JxSGConvertCursor(const JX_CSS_DECL* value, int32_t current, bool input) {
  if (!JxSGItemSet(value)) return -9;
  const auto* c = JxSGValue<JX_CSS_CURSOR_INFO>(value);
  int32_t out = c->kind == 0 ? Jx_SystemUtil::GetNamedCursorIndexValue(c->cursorIndex) : current;
  if (out == -1) out = input ? 32513 : 32512;
  return out;
}
