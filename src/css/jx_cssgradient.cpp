/*
 * Turns CSS gradient text into a JX_CSS_GRADIENT_INFO and prints such a record back as text.
 * Parsing clears the record, takes the function name as flag bits, splits the bracketed text at
 * its commas, lets a line or shape reader take the first item if it describes the gradient, and
 * reads the rest as colour stops. The flags tie the steps together: the direction bits must be set
 * before a stop is parsed, because they decide where its single number is stored, and the printers
 * need the same bits to undo that mapping. The record owns its heap array of middle stops, so
 * copying and clearing are written by hand.
 */
#include "css/jx_cssgradient.h"

#include <cstring>

#include "basic/jx_array.h"
#include "css/jx_csskeyword.h"
#include "memalloc/jx_memalloc.h"

namespace {

// The four sides grouped by axis. A line toward a corner, such as "to right bottom", matches both
// masks, and its stops then move on both axes.
constexpr int32_t kGradientHorizontal = JX_CSS_GRADIENT_LEFT | JX_CSS_GRADIENT_RIGHT;
constexpr int32_t kGradientVertical = JX_CSS_GRADIENT_TOP | JX_CSS_GRADIENT_BOTTOM;

// 100 minus a percentage along the line; a real stays a real.
JX_CSS_NUMBER_INFO Flip(const JX_CSS_NUMBER_INFO& n) {
  // The result is in percent whatever unit came in. Flipping an integer twice gives it back (80 to
  // 20 to 80), which lets the printer undo what the stop parser stored.
  JX_CSS_NUMBER_INFO r{n.type, JX_CSS_UNIT_PERCENT, 0};
  if (n.type == JX_CSS_NUMTYPE_REAL) {
    r.SetReal(100.0f - n.GetReal());
  } else {
    r.type = JX_CSS_NUMTYPE_INT;
    // Subtracting in 64 bits keeps a large negative value from overflowing a signed int.
    r.value = static_cast<int32_t>(100 - static_cast<int64_t>(n.value));
  }
  return r;
}

// Fills only the position of a stop, in whole percents; the colour is left as it is.
void SetPoint(JX_CSS_GRADIENTELEM_INFO& stop, int32_t x, int32_t y) {
  stop.posKind = JX_CSS_STOPPOS_POINT;
  stop.position.point.flags = JX_CSS_POINT_X | JX_CSS_POINT_Y;
  stop.position.point.x = JxCssPercent(x);
  stop.position.point.y = JxCssPercent(y);
}

// Returns zeroed stops, so each starts as JX_CSS_STOPPOS_NONE, or null when memory runs out. The
// caller owns the block and must release it with _JxMemFree. Callers pass a count of at least 1.
JX_CSS_GRADIENTELEM_INFO* NewStops(int count) {
  const size_t bytes = sizeof(JX_CSS_GRADIENTELEM_INFO) * static_cast<size_t>(count);
  void* p = _JxMemAlloc(bytes);
  if (p) std::memset(p, 0, bytes);
  return static_cast<JX_CSS_GRADIENTELEM_INFO*>(p);
}

void KeepPos(JX_CSS_GRADIENTPOS_INFO& kept, const JX_CSS_BGPOS_INFO& pos) {
  kept.flags = pos.flags;
  kept.x = pos.x;
  kept.y = pos.y;
}

// A centre or size: the kept one, or for a record without a shape the box
// in the stop slot, as the record's maker left it.
void PrintPos(const JX_CSS_GRADIENTPOS_INFO* kept, const JX_CSS_GRADIENTELEM_INFO& slot, Jx_XString& out) {
  // Zeroed first, because the kept form fills only the flags, x and y.
  JX_CSS_BGPOS_INFO pos{};
  if (kept) {
    pos.flags = kept->flags;
    pos.x = kept->x;
    pos.y = kept->y;
  } else {
    pos = slot.position.box;
  }
  _ToStrCSSValueBgPos(pos, out, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0);
}

// The index of a text inside an item, or -1.
int FindIn(const Jx_XString& item, const char16_t* text) { return item.Find(text); }

}  // namespace

// Assignment begins by freeing the target's middle stops, so this relies on the default member
// initialisers having set `middle` to null before the body runs.
JX_CSS_GRADIENT_INFO::JX_CSS_GRADIENT_INFO(const JX_CSS_GRADIENT_INFO& other) { *this = other; }

JX_CSS_GRADIENT_INFO& JX_CSS_GRADIENT_INFO::operator=(const JX_CSS_GRADIENT_INFO& other) {
  // Without this test, Clear would wipe the source of a self-assignment before it is copied.
  if (this == &other) return *this;
  Clear();
  JX_CSS_GRADIENTELEM_INFO* copy = nullptr;
  if (other.middle && other.middleCount > 0) {
    copy = NewStops(other.middleCount);
    if (copy) std::memcpy(copy, other.middle, sizeof(JX_CSS_GRADIENTELEM_INFO) * other.middleCount);
  }
  // The byte copy brings over the other record's `middle` pointer too. The next line must replace
  // it at once, or both records would free the same block.
  std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
  middle = copy;
  if (!copy) {
    // A copy without its middle stops must not claim them.
    flags &= ~JX_CSS_GRADIENT_MIDDLE_ARRAY;
    // With JX_CSS_GRADIENT_MIDDLE_ONE the count stays, since that stop lies in `extra` and came
    // along with the byte copy.
    if (!(flags & JX_CSS_GRADIENT_MIDDLE_ONE)) middleCount = 0;
  }
  return *this;
}

JX_CSS_GRADIENT_INFO::~JX_CSS_GRADIENT_INFO() {
  if (middle) _JxMemFree(middle);
}

void JX_CSS_GRADIENT_INFO::Clear() {
  if (middle) _JxMemFree(middle);
  // Zeroing also nulls `middle`, so a second Clear or the destructor frees nothing twice.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// The colour alone decides the result. A second item that is not a position leaves the stop as
// colour only and does not make the call fail.
_enumCSSPropSet _ParseCSSValueGradientElem(JX_CSS_GRADIENTELEM_INFO& info, const Jx_XString& text, void*, short,
                                           unsigned short, int mode) {
  Jx_XString value(text);
  value.Trim();
  // Three characters is the shortest text let through, enough for "red".
  if (value.GetLength() < 3) return JX_CSS_PROP_UNSET;
  // Bracket-aware, so that a colour function written with blanks
  // ("rgb(1, 2, 3) 40%") stays one item.
  Jx_XStrArray items;
  JxCSSSplitItems(value, u" ", true, items);
  // Drops the preset that the line or shape reader left in this slot; from here on the stop has a
  // position only if its own text gives one.
  info.posKind = JX_CSS_STOPPOS_NONE;
  info.position.point.flags = 0;
  if (items.GetSize() == 1)
    return _ParseCSSValueColor(info.color, items[0], nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  if (items.GetSize() != 2) return JX_CSS_PROP_UNSET;

  _enumCSSPropSet r = _ParseCSSValueColor(info.color, items[0], nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  JX_CSS_POINT_INFO& p = info.position.point;
  if (_ParseCSSValuePoint(p, items[1], nullptr, 0, u' ', 0) == JX_CSS_PROP_SET) {
    info.posKind = JX_CSS_STOPPOS_POINT;
    // One number says how far along the gradient line the stop sits.
    const bool h = (mode & kGradientHorizontal) != 0, v = (mode & kGradientVertical) != 0;
    // The order matters: y takes the number from x before x may be replaced by 50. "30%" becomes
    // (30, 50) for "to right", (50, 30) for "to bottom", for an angle or for no direction, and
    // (30, 30) for "to right bottom".
    p.y = h && !v ? JxCssPercent(50) : p.x;
    if (!h) p.x = JxCssPercent(50);
    // Toward left or top the line runs against the axis, so the distance is counted from the far
    // edge: "80%" under "to top" is stored as y 20.
    if (mode & JX_CSS_GRADIENT_LEFT) p.x = Flip(p.x);
    if (mode & JX_CSS_GRADIENT_TOP) p.y = Flip(p.y);
    // Marks the axis that carries the number; the position printer uses it to choose between x and
    // y.
    p.flags = h ? (v ? 3u : 1u) : 2u;
  }
  return r;
}

namespace {

// The function name of a gradient value ("[repeating-]linear-gradient(...)"
// or the radial one) as flags of `info`, and the text between its outer
// brackets in `content`. False when the text has no bracketed part.
bool ReadGradientFunction(JX_CSS_GRADIENT_INFO& info, const Jx_XString& text, Jx_XString& content) {
  const char16_t* p = text.GetData();
  int length = text.GetLength();
  while (length > 0 && *p == u' ') ++p, --length;
  // "linear-gradient" and "radial-gradient" are 15 characters each, so nothing this short can also
  // hold brackets.
  if (length <= 15) return false;
  int open = 0;
  while (open < length && p[open] != u'(') ++open;
  // Searches from the end, so the brackets of a colour function such as "rgb(1,2,3)" stay inside
  // the content.
  int close = length - 1;
  while (close > open && p[close] != u')') --close;
  if (open >= length || close <= open) return false;

  const char16_t* name = p;
  int nameLength = open;
  // The prefix "repeating-" is 10 characters including its hyphen; it is cut off so that the rest
  // can be compared with the two plain names.
  if (nameLength >= 10 && _CSSKeywordIsPair(name, 10, JX_CSSKW_REPEATING)) {
    info.flags |= JX_CSS_GRADIENT_REPEATING;
    name += 10;
    nameLength -= 10;
  }
  if (_CSSKeywordIsPair(name, nameLength, JX_CSSKW_LINEAR_GRADIENT)) info.flags |= JX_CSS_GRADIENT_LINEAR;
  else if (_CSSKeywordIsPair(name, nameLength, JX_CSSKW_RADIAL_GRADIENT)) info.flags |= JX_CSS_GRADIENT_RADIAL;
  content = Jx_XString(p + open + 1, close - open - 1);
  return true;
}

// The line of a linear gradient: from its first item (sides or an angle)
// when there are at least three, else top to bottom. Returns how many items
// it took (0 or 1).
int ReadLinearLine(JX_CSS_GRADIENT_INFO& info, const Jx_XStrArray& items) {
  // Two items must remain for the end stops, so with fewer than three the first one can only be a
  // stop. In "red, green, blue" no side or angle is found, and the function returns 0 to leave
  // "red" as a stop.
  if (items.GetSize() >= 3) {
    const Jx_XString& first = items[0];
    if (FindIn(first, _CSSKeywords[JX_CSSKW_TOP]) >= 0) info.flags |= JX_CSS_GRADIENT_TOP;
    if (FindIn(first, _CSSKeywords[JX_CSSKW_LEFT]) >= 0) info.flags |= JX_CSS_GRADIENT_LEFT;
    if (FindIn(first, _CSSKeywords[JX_CSSKW_BOTTOM]) >= 0) info.flags |= JX_CSS_GRADIENT_BOTTOM;
    if (FindIn(first, _CSSKeywords[JX_CSSKW_RIGHT]) >= 0) info.flags |= JX_CSS_GRADIENT_RIGHT;
    // An angle is tried only when no side was named.
    if (!(info.flags & JX_CSS_GRADIENT_DIRECTION_MASK) && FindIn(first, _CSSKeywords[JX_CSSKW_DEG]) >= 0 &&
        _ParseCSSValueLength(info.extra.shape.angle, first, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) ==
            JX_CSS_PROP_SET) {
      info.flags |= JX_CSS_GRADIENT_ANGLE;
      // A second copy for the angle printer, which reads this slot when a record keeps no shape.
      info.start.position.number = info.extra.shape.angle;
    }
  }
  if (info.flags & JX_CSS_GRADIENT_DIRECTION_MASK) {
    // Both ends begin at the centre and each named side moves one axis. "to right" runs from (0,
    // 50) to (100, 50), and "to right bottom" from (0, 0) to (100, 100).
    SetPoint(info.start, 50, 50);
    SetPoint(info.end, 50, 50);
    JX_CSS_POINT_INFO& s = info.start.position.point;
    JX_CSS_POINT_INFO& e = info.end.position.point;
    if (info.flags & JX_CSS_GRADIENT_TOP) s.y = JxCssPercent(100), e.y = JxCssPercent(0);
    if (info.flags & JX_CSS_GRADIENT_LEFT) s.x = JxCssPercent(100), e.x = JxCssPercent(0);
    if (info.flags & JX_CSS_GRADIENT_BOTTOM) s.y = JxCssPercent(0), e.y = JxCssPercent(100);
    if (info.flags & JX_CSS_GRADIENT_RIGHT) s.x = JxCssPercent(0), e.x = JxCssPercent(100);
    return 1;
  }
  if (info.flags & JX_CSS_GRADIENT_ANGLE) {
    info.start.posKind = JX_CSS_STOPPOS_ANGLE;
    info.end.posKind = JX_CSS_STOPPOS_ANGLE;
    return 1;
  }
  SetPoint(info.start, 50, 0);
  SetPoint(info.end, 50, 100);
  return 0;
}

// The shape of a radial gradient: "[shape and size] [at centre]" in its
// first item when there are at least three; the centre defaults to the
// middle and the size to the whole box. Returns how many items it took.
int ReadRadialShape(JX_CSS_GRADIENT_INFO& info, const Jx_XStrArray& items) {
  // These two decide at the end which defaults are still needed and whether the first item was
  // used up.
  bool hasCentre = false, hasSize = false;
  int taken = 0;
  if (items.GetSize() >= 3) {
    const Jx_XString& first = items[0];
    Jx_XString shape(first);
    const int at = FindIn(first, _CSSKeywords[JX_CSSKW_AT]);
    if (at >= 0) {
      JX_CSS_BGPOS_INFO centre{};
      // The text after the two letters of "at" is the centre, the text before them the shape.
      // "circle closest-side at 30% 40%" gives the centre 30% 40% and sets the circle, closest and
      // side bits.
      hasCentre = _ParseCSSValueBgPos(centre, first.GetMid(at + 2), nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0) ==
                  JX_CSS_PROP_SET;
      if (hasCentre) KeepPos(info.extra.shape.centre, centre);
      // Set even when the centre did not parse; the default at the end of the function then
      // overwrites it.
      info.start.posKind = JX_CSS_STOPPOS_BOX;
      info.start.position.box = centre;
      shape = first.GetLeft(at);
    }
    if (!shape.IsEmpty()) {
      if (FindIn(shape, _CSSKeywords[JX_CSSKW_CIRCLE]) >= 0) info.flags |= JX_CSS_GRADIENT_CIRCLE;
      else if (FindIn(shape, _CSSKeywords[JX_CSSKW_ELLIPSE]) >= 0) info.flags |= JX_CSS_GRADIENT_ELLIPSE;
      if (FindIn(shape, _CSSKeywords[JX_CSSKW_CLOSEST]) >= 0) info.flags |= JX_CSS_GRADIENT_CLOSEST;
      else if (FindIn(shape, _CSSKeywords[JX_CSSKW_FARTHEST]) >= 0) info.flags |= JX_CSS_GRADIENT_FARTHEST;
      if (FindIn(shape, _CSSKeywords[JX_CSSKW_SIDE]) >= 0) info.flags |= JX_CSS_GRADIENT_SIDE;
      else if (FindIn(shape, _CSSKeywords[JX_CSSKW_CORNER]) >= 0) info.flags |= JX_CSS_GRADIENT_CORNER;
      // For a radial gradient these four bits hold the size words, not sides. A size word rules
      // out an explicit size, so none is parsed.
      if (info.flags & JX_CSS_GRADIENT_DIRECTION_MASK) {
        hasSize = true;
      } else {
        JX_CSS_BGPOS_INFO size{};
        hasSize = _ParseCSSValueBgPos(size, shape, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0) == JX_CSS_PROP_SET;
        if (hasSize) KeepPos(info.extra.shape.size, size);
        info.end.posKind = JX_CSS_STOPPOS_BOX;
        info.end.position.box = size;
      }
    }
    // If nothing in the item was recognised it is taken to be the first colour stop, and 0 is
    // returned.
    taken = hasCentre || (info.flags & JX_CSS_GRADIENT_SHAPE_MASK) || hasSize ? 1 : 0;
  }
  if (!hasCentre) SetPoint(info.start, 50, 50);
  if (!hasSize) SetPoint(info.end, 100, 100);
  return taken;
}

// The colour stops after the first `g` items: the first and the last one,
// and the ones between as the middle stops. False when an end stop does not
// parse or memory ran out.
bool ReadGradientStops(JX_CSS_GRADIENT_INFO& info, const Jx_XStrArray& items, int g, void* sheet, short sheetRef) {
  // `g` is 1 only when there were at least three items, so items[g] exists and differs from the
  // last item. With a single item and `g` 0, the same text fills both end stops.
  const int n = items.GetSize();
  if (_ParseCSSValueGradientElem(info.start, items[g], sheet, sheetRef, u' ', info.flags) != JX_CSS_PROP_SET ||
      _ParseCSSValueGradientElem(info.end, items[n - 1], sheet, sheetRef, u' ', info.flags) != JX_CSS_PROP_SET)
    return false;
  // "to right, red, green, blue" has n 4 and g 1, which leaves one middle stop, items[2].
  const int middles = n - 2 - g > 0 ? n - 2 - g : 0;
  info.middleCount = middles;
  if (middles >= 1) {
    // Overwrites the pointer without freeing it, which relies on the caller having cleared the
    // record first.
    info.middle = NewStops(middles);
    if (!info.middle) {
      info.middleCount = 0;
      return false;
    }
    info.flags |= JX_CSS_GRADIENT_MIDDLE_ARRAY;
    // Results are not checked: a middle stop whose colour does not parse keeps its slot and the
    // gradient still succeeds.
    for (int i = 0; i < middles; ++i)
      _ParseCSSValueGradientElem(info.middle[i], items[g + 1 + i], sheet, sheetRef, u' ', info.flags);
  }
  return true;
}

}  // namespace

_enumCSSPropSet _ParseCSSValueGradient(JX_CSS_GRADIENT_INFO& info, const Jx_XString& text, void* sheet,
                                       short sheetRef, unsigned short, int) {
  info.Clear();
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  Jx_XString content;
  if (!ReadGradientFunction(info, text, content)) return JX_CSS_PROP_UNSET;
  Jx_XStrArray items;
  int g = 0;
  bool ok = JxCSSSplitItems(content, u",", false, items) > 0;
  if (ok) {
    // Must come before the stops: it finds how many items to skip and sets the direction bits that
    // the stop parser receives as its mode.
    if (info.flags & JX_CSS_GRADIENT_LINEAR) g = ReadLinearLine(info, items);
    else if (info.flags & JX_CSS_GRADIENT_RADIAL) g = ReadRadialShape(info, items);
    ok = ReadGradientStops(info, items, g, sheet, sheetRef);
  }
  if (!ok) {
    // With no kind bit left, the gradient printer returns JX_CSS_PROP_UNSET for this record.
    info.flags &= ~(JX_CSS_GRADIENT_LINEAR | JX_CSS_GRADIENT_RADIAL);
    return JX_CSS_PROP_UNSET;
  }
  // Set last, so GetShape returns the kept angle, centre and size only after a full parse.
  info.flags |= JX_CSS_GRADIENT_SHAPE;
  return JX_CSS_PROP_SET;
}

// Appends to `out` and adds nothing for a linear gradient with neither side nor angle; reading
// that text back gives the default line from top to bottom.
_enumCSSPropSet _ToStrCSSValueGradientAngle(JX_CSS_GRADIENT_INFO& info, Jx_XString& out, int linear) {
  const int32_t f = info.flags;
  if (linear) {
    if (f & JX_CSS_GRADIENT_ANGLE) {
      const JX_CSS_GRADIENTSHAPE_INFO* shape = info.GetShape();
      _ToStrCSSValueNumber(shape ? const_cast<JX_CSS_NUMBER_INFO&>(shape->angle) : info.start.position.number, out,
                           nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    } else if (f & JX_CSS_GRADIENT_DIRECTION_MASK) {
      out.Append(_CSSKeywords[JX_CSSKW_TO]);
      // The table fixes the order, horizontal before vertical, so "to bottom right" is printed as
      // "to right bottom".
      const std::pair<int32_t, int> words[] = {{JX_CSS_GRADIENT_LEFT, JX_CSSKW_LEFT},
                                               {JX_CSS_GRADIENT_RIGHT, JX_CSSKW_RIGHT},
                                               {JX_CSS_GRADIENT_TOP, JX_CSSKW_TOP},
                                               {JX_CSS_GRADIENT_BOTTOM, JX_CSSKW_BOTTOM}};
      for (const auto& [bit, word] : words)
        if (f & bit) _StrAdd(out, _CSSKeywords[word], u' ');
    }
    return JX_CSS_PROP_SET;
  }
  // Here the direction mask covers the size words, which are joined by a hyphen as in
  // "closest-side". Without one, the explicit size is printed.
  if (f & JX_CSS_GRADIENT_DIRECTION_MASK) {
    if (f & JX_CSS_GRADIENT_CLOSEST) _StrAdd(out, _CSSKeywords[JX_CSSKW_CLOSEST], u' ');
    else if (f & JX_CSS_GRADIENT_FARTHEST) _StrAdd(out, _CSSKeywords[JX_CSSKW_FARTHEST], u' ');
    if (f & JX_CSS_GRADIENT_SIDE) _StrAdd(out, _CSSKeywords[JX_CSSKW_SIDE], u'-');
    else if (f & JX_CSS_GRADIENT_CORNER) _StrAdd(out, _CSSKeywords[JX_CSSKW_CORNER], u'-');
  } else {
    Jx_XString size;
    // GetShape has to be asked first, because in a record with JX_CSS_GRADIENT_MIDDLE_ONE the same
    // bytes of `extra` hold a colour stop.
    PrintPos(info.GetShape() ? &info.extra.shape.size : nullptr, info.end, size);
    _StrAdd(out, size.GetData(), u' ');
  }
  if (f & JX_CSS_GRADIENT_CIRCLE) _StrAdd(out, _CSSKeywords[JX_CSSKW_CIRCLE], u' ');
  else if (f & JX_CSS_GRADIENT_ELLIPSE) _StrAdd(out, _CSSKeywords[JX_CSSKW_ELLIPSE], u' ');
  Jx_XString centre;
  PrintPos(info.GetShape() ? &info.extra.shape.centre : nullptr, info.start, centre);
  if (!centre.IsEmpty()) {
    _StrAdd(out, _CSSKeywords[JX_CSSKW_AT], u' ');
    _StrAdd(out, centre.GetData(), u' ');
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueGradient(JX_CSS_GRADIENT_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                       int) {
  out.Empty();
  if (info.flags & JX_CSS_GRADIENT_REPEATING) out = _CSSKeywords[JX_CSSKW_REPEATING];
  // The low four bits hold the gradient kind; 0 means an empty record or one whose parse failed.
  const int kind = info.flags & 0xF;
  if (kind == 0) return JX_CSS_PROP_UNSET;
  if (kind == JX_CSS_GRADIENT_LINEAR) out.Append(_CSSKeywords[JX_CSSKW_LINEAR_GRADIENT]);
  else if (kind == JX_CSS_GRADIENT_RADIAL) out.Append(_CSSKeywords[JX_CSSKW_RADIAL_GRADIENT]);

  Jx_XString inner;
  _ToStrCSSValueGradientAngle(info, inner, kind == JX_CSS_GRADIENT_LINEAR);
  auto addStop = [&](JX_CSS_GRADIENTELEM_INFO& stop) {
    Jx_XString text;
    // The flags go along as the mode so that positions flipped by the parser are flipped back.
    _ToStrCSSValueGradientElem(stop, text, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, info.flags);
    _StrAdd(inner, text.GetData(), u',');
  };
  addStop(info.start);
  // The single stop and the array are alternatives, and both print between the two end stops.
  if (info.flags & JX_CSS_GRADIENT_MIDDLE_ONE) {
    addStop(info.extra.middleOne);
  } else if ((info.flags & JX_CSS_GRADIENT_MIDDLE_ARRAY) && info.middle) {
    for (int i = 0; i < info.middleCount; ++i) addStop(info.middle[i]);
  }
  addStop(info.end);
  out.Append(u"(");
  out.Append(inner);
  out.Append(u")");
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueGradientElem(JX_CSS_GRADIENTELEM_INFO& info, Jx_XString& out, void* sheet,
                                           short sheetRef, unsigned short separator, int mode) {
  if (info.posKind == JX_CSS_STOPPOS_NONE)
    return _ToStrCSSValueColor(info.color, out, sheet, sheetRef, separator, mode);
  Jx_XString position, color;
  _ToStrCSSValueGradientElemPos(info, position, mode);
  _ToStrCSSValueColor(info.color, color, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  out = color;
  // The blank is added only when both parts have text, so neither a missing colour nor a missing
  // position leaves a stray one.
  if (!color.IsEmpty() && !position.IsEmpty()) out.Append(u" ");
  out.Append(position);
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueGradientElemPos(JX_CSS_GRADIENTELEM_INFO& info, Jx_XString& out, int mode) {
  const JX_CSS_POINT_INFO& p = info.position.point;
  JX_CSS_NUMBER_INFO n{};
  switch (info.posKind) {
    case JX_CSS_STOPPOS_NUMBER: n = p.x; break;
    case JX_CSS_STOPPOS_POINT:
      // Undoes the parser's mapping: "80%" under "to top" was stored as y 20 and prints as 80%
      // again. When both axes are marked, x is used, since it came from the same number.
      if (p.flags == JX_CSS_POINT_Y) n = mode & JX_CSS_GRADIENT_TOP ? Flip(p.y) : p.y;
      else n = mode & JX_CSS_GRADIENT_LEFT ? Flip(p.x) : p.x;
      break;
    case JX_CSS_STOPPOS_ANGLE: n = info.position.number; break;
    case JX_CSS_STOPPOS_BOX:
      out.Empty();
      _ToStrCSSValueBgPos(info.position.box, out, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0);
      return JX_CSS_PROP_SET;
    case JX_CSS_STOPPOS_NONE: return JX_CSS_PROP_UNSET;
    // An unknown position kind gives empty text and still counts as printed.
    default: out.Empty(); return JX_CSS_PROP_SET;
  }
  out.Empty();
  _ToStrCSSValueNumber(n, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  return JX_CSS_PROP_SET;
}
