// Conversion of the larger style values into a control's drawing records:
// gradients and brushes, backgrounds with their images, edge images, border
// lines and the border's modes, fonts and box shadows.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "basic/jx_vgfontinfo.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssgradient.h"
#include "css/jx_cssshadow.h"
#include "css/jx_userfont.h"
#include "host/jx_platformglobal.h"
#include "render/jx_gradient.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgstyle.h"

namespace {

// The source is stored with release and loaded with acquire order, so a thread that sees the
// pointer also sees the object behind it fully set up.
std::atomic<Jx_SGImageSource*> g_ImageSource{nullptr};

// v starts at 0 because JxSGConvertLength leaves it alone for a "normal" length.
int32_t Length(const JX_CSS_NUMBER_INFO& n) {
  int32_t v = 0;
  JxSGConvertLength(&n, v);
  return v;
}

// Keeps the fraction that Length cuts off, as gradient positions and line-height factors need it:
// 12.5 stays 12.5. The unit is ignored.
double LengthD(const JX_CSS_NUMBER_INFO& n) {
  switch (n.type) {
    case JX_CSS_NUMTYPE_INT: return n.value;
    case JX_CSS_NUMTYPE_REAL: return n.GetReal();
    default: return 0;
  }
}

Jx_Colorref Color(const JX_CSS_COLOR_INFO& c) {
  Jx_Colorref out = 0;
  JxSGConvertColorInfo(c, out);
  return out;
}

// The URL an image reference names: the text a script value carries, or
// the sheet's pooled URL. Empty for "none" and for a reference to nothing.
Jx_XString ImageUrl(const JX_CSS_IMAGE_INFO& image, Jx_PlatformGlobal* platform) {
  // "None" is tested first, so it wins over any URL the record still carries.
  if (image.kind == JX_CSS_IMAGE_NONE) return Jx_XString();
  if (!image.url.IsEmpty()) return image.url;
  if (image.urlIndex < 0 || !platform) return Jx_XString();
  int index = image.urlIndex;
  short sheetRef = image.sheetRef;
  return platform->GetCSSImageUrl(index, sheetRef, 0);
}

// Puts the image of a URL into a holder: a ready one from the cache, else a
// new empty image that the asynchronous load replaces when it arrives.
void RequestImage(const Jx_XString& url, Jx_ObjectPtrT<Jx_ImageObject>& holder, Jx_XString& holderUrl,
                  Jx_SGNode* node, Jx_PlatformGlobal* platform) {
  Jx_SGImageSource* source = g_ImageSource.load(std::memory_order_acquire);
  if (!platform || url.IsEmpty()) return;
  // The URL is recorded before the load is started, since an arriving image is stored only while
  // its holder waits for that same URL.
  holderUrl = url;
  if (source) {
    if (Jx_ObjectPtrT<Jx_ImageObject> ready = source->GetImageObject(platform, url)) {
      holder = ready;
      return;
    }
  }
  holder = new Jx_ImageObject;
  // The load receives the address of the holder, because a node can have more than one, for its
  // background and its edge image.
  if (source && node) source->LoadImageDataAsync(platform, url, node, &holder);
}

// Angle presets of a linear gradient: start and end percentages.
bool AnglePreset(int32_t angle, double line[4]) {
  // Each row pairs an angle with the equal one turning the other way, such as 90 with -270, and
  // holds x and y of start and end. Angle 0 runs from (50, 100) up to (50, 0). Angles not listed,
  // 450 for one, stay in angle mode.
  static const struct {
    int32_t a, b;
    double line[4];
  } kPresets[] = {{0, 360, {50, 100, 50, 0}},
                  {-360, -360, {50, 100, 50, 0}},
                  {90, -270, {0, 50, 100, 50}},
                  {180, -180, {50, 0, 50, 100}},
                  {270, -90, {100, 50, 0, 50}}};
  for (const auto& p : kPresets) {
    if (angle != p.a && angle != p.b) continue;
    for (int i = 0; i < 4; ++i) line[i] = p.line[i];
    return true;
  }
  return false;
}

// The start and end points of a gradient line as the value gives them
// (percentages of the box).
void LinePoints(const JX_CSS_GRADIENT_INFO& v, double p1[2], double p2[2]) {
  // For a radial gradient the first point is the centre and the second the size; a coordinate the
  // shape does not give stays at 50 for the centre and 100 for the size.
  if ((v.flags & 0xf) == JX_CSS_GRADIENT_RADIAL) {
    p1[0] = p1[1] = 50;
    p2[0] = p2[1] = 100;
    if (const JX_CSS_GRADIENTSHAPE_INFO* shape = v.GetShape()) {
      if (shape->centre.flags & JX_CSS_BGPOS_X) p1[0] = LengthD(shape->centre.x);
      if (shape->centre.flags & JX_CSS_BGPOS_Y) p1[1] = LengthD(shape->centre.y);
      if (shape->size.flags & JX_CSS_BGPOS_X) p2[0] = LengthD(shape->size.x);
      if (shape->size.flags & JX_CSS_BGPOS_Y) p2[1] = LengthD(shape->size.y);
    }
    return;
  }
  if (!(v.flags & JX_CSS_GRADIENT_DIRECTION_MASK)) {
    p1[0] = 50, p1[1] = 0, p2[0] = 50, p2[1] = 100;
    return;
  }
  p1[0] = p1[1] = p2[0] = p2[1] = 50;
  // A direction names the side the line ends at. Top and left together run from (100, 100) to (0,
  // 0); an axis without a direction stays at 50.
  if (v.flags & JX_CSS_GRADIENT_TOP) p1[1] = 100, p2[1] = 0;
  if (v.flags & JX_CSS_GRADIENT_LEFT) p1[0] = 100, p2[0] = 0;
  if (v.flags & JX_CSS_GRADIENT_BOTTOM) p1[1] = 0, p2[1] = 100;
  if (v.flags & JX_CSS_GRADIENT_RIGHT) p1[0] = 0, p2[0] = 100;
}

// Lies outside the 0 to 1 range of clamped positions and is assigned as this very constant, so the
// exact comparison in SpreadPegs works.
constexpr double kUnplaced = -0.01;

// Spreads the unplaced pegs of each run evenly between the placed pegs
// around it (0 before the first, 1 after the last).
void SpreadPegs(Jx_GradientPeg* pegs, int count) {
  int i = 0;
  double before = 0;
  while (i < count) {
    if (pegs[i].position != kUnplaced) {
      before = pegs[i++].position;
      continue;
    }
    int end = i;
    while (end < count && pegs[end].position == kUnplaced) ++end;
    const double after = end < count ? pegs[end].position : 1.0;
    if (before >= after) return;
    const int m = end - i;
    // A run of m pegs cuts the gap into m + 1 equal parts: two pegs between 0.2 and 0.8 land on
    // 0.4 and 0.6, a lone one without neighbours on 0.5.
    for (int k = 1; k <= m; ++k) pegs[i + k - 1].position = before + k * (after - before) / (m + 1);
    i = end;
  }
}

// An existing line is returned as it stands; the result is null only when a new one could not be
// made.
JX_SG_BORDER_LINE* MakeLine(JX_SG_BORDER_LINE*& line) {
  if (!line) line = JxSGNewRecord<JX_SG_BORDER_LINE>();
  return line;
}

}  // namespace

// ------------------------------------------------------------ gradients

void JxSGConvertGradientElem(const JX_CSS_GRADIENTELEM_INFO* value, Jx_GradientPeg& out) {
  if (!value) {
    out = Jx_GradientPeg{};
    return;
  }
  // The colour is stored before the position is looked at, so the early returns below still leave
  // a complete peg.
  out.colour = Color(value->color);
  double position;
  switch (value->posKind) {
    case JX_CSS_STOPPOS_POINT: {
      const JX_CSS_POINT_INFO& p = value->position.point;
      if ((p.flags & 0xf) == 0) {
        out.position = kUnplaced;
        return;
      }
      position = LengthD((p.flags & 0xf) == JX_CSS_POINT_Y ? p.y : p.x);
      break;
    }
    case JX_CSS_STOPPOS_NUMBER: position = LengthD(value->position.point.x); break;
    default: out.position = kUnplaced; return;
  }
  out.position = std::clamp(position / 100.0, 0.0, 1.0);
}

void JxSGConvertGradient(const JX_CSS_GRADIENT_INFO* value, Jx_Gradient& out) {
  if (!value) {
    out.m_nKind = Jx_Gradient::kLinear;
    out.m_ptStart = Jx_Point{};
    out.m_ptEnd = Jx_Point{};
    out.m_clrStart = out.m_clrEnd = 0;
    out.DeleteAllPeg();
    return;
  }
  out.m_nKind = value->flags & 0xf;
  out.m_nFlags = value->flags & 0xf00;
  out.m_clrStart = out.m_clrEnd = 0xff000000;
  const JX_CSS_GRADIENTSHAPE_INFO* shape = value->GetShape();
  // The angle lives in the shape record, so a flagged angle without one falls back to the points.
  if ((value->flags & JX_CSS_GRADIENT_ANGLE) && shape) {
    const int32_t angle = Length(shape->angle);
    double line[4];
    if (AnglePreset(angle, line)) {
      out.m_bAngleMode = 0;
      out.m_dStartXPercent = line[0], out.m_dStartYPercent = line[1];
      out.m_dEndXPercent = line[2], out.m_dEndYPercent = line[3];
    } else {
      out.m_bAngleMode = 1;
      out.m_nAngle = static_cast<uint32_t>(angle);
    }
  } else {
    double p1[2], p2[2];
    LinePoints(*value, p1, p2);
    // Mirrored coordinates decide which point ends the line.
    auto mx = [&](double x) { return value->flags & JX_CSS_GRADIENT_LEFT ? 100 - x : x; };
    auto my = [&](double y) { return value->flags & JX_CSS_GRADIENT_TOP ? 100 - y : y; };
    // Mirroring makes a line toward the left or top count as rising: with top, p1 at y 100 counts
    // as 0 and p2 at y 0 as 100, so p2 ends the line.
    const double* end = mx(p1[0]) > mx(p2[0]) || my(p1[1]) > my(p2[1]) ? p1 : p2;
    out.m_bAngleMode = 0;
    out.m_dStartXPercent = p1[0], out.m_dStartYPercent = p1[1];
    out.m_dEndXPercent = end[0], out.m_dEndYPercent = end[1];
  }
  out.m_clrStart = Color(value->start.color);
  out.m_clrEnd = Color(value->end.color);
  out.DeleteAllPeg();
  const JX_CSS_GRADIENTELEM_INFO* stops = nullptr;
  int count = 0;
  if (value->flags & JX_CSS_GRADIENT_MIDDLE_ARRAY) {
    stops = value->middle;
    count = stops ? value->middleCount : 0;
  } else if (value->flags & JX_CSS_GRADIENT_MIDDLE_ONE) {
    stops = &value->extra.middleOne;
    count = 1;
  }
  if (count <= 0) return;
  Jx_ArrayT<Jx_GradientPeg> pegs;
  for (int i = 0; i < count; ++i) {
    Jx_GradientPeg peg;
    JxSGConvertGradientElem(&stops[i], peg);
    if (pegs.Add(peg) < 0) return;
  }
  // Placing needs the whole list, as an unplaced stop depends on the next placed one; only then
  // are the pegs handed over.
  SpreadPegs(pegs.GetData(), pegs.GetSize());
  for (int i = 0; i < pegs.GetSize(); ++i) out.AddPeg(pegs[i].position, pegs[i].colour);
}

// ------------------------------------------------------------ backgrounds

void JxSGConvertBrush(const JX_CSS_BRUSH_INFO* value, JX_SG_BACKGROUND_INFO& out) {
  // The record must come in with a null or owned gradient pointer, since it is deleted whatever
  // the new value is.
  delete out.pGradient;
  out.pGradient = nullptr;
  if (!value || value->flags == 0) {
    out.color = 0;
    out.brushStyle = JX_SG_BRUSH_NONE;
    out.bColorPresent = 0;
    return;
  }
  // A gradient takes precedence over a colour. The colour is still stored, but bColorPresent stays
  // 0.
  if (value->flags & JX_CSS_BRUSH_GRADIENT) {
    out.brushStyle = JX_SG_BRUSH_GRADIENT;
    out.bColorPresent = 0;
    out.color = (value->flags & JX_CSS_BRUSH_COLOR) ? Color(value->color) : 0;
    out.pGradient = new Jx_Gradient;
    if (out.pGradient) JxSGConvertGradient(&value->gradient, *out.pGradient);
    else out.brushStyle = JX_SG_BRUSH_NONE;
    return;
  }
  if (value->flags == JX_CSS_BRUSH_COLOR) {
    out.color = Color(value->color);
    // A fully transparent colour paints nothing: 0x00ff0000 gives no brush, 0x80ff0000 a solid
    // one.
    out.brushStyle = (out.color >> 24) ? JX_SG_BRUSH_SOLID : JX_SG_BRUSH_NONE;
    out.bColorPresent = out.brushStyle == JX_SG_BRUSH_SOLID;
  }
}

void JxSGConvertBgPos(const JX_CSS_BGPOS_INFO* value, int32_t& x, int32_t& y) {
  x = y = 0;
  if (!value) return;
  // With one axis given the other is centred at 50; with neither, both stay 0.
  switch (value->flags & (JX_CSS_BGPOS_X | JX_CSS_BGPOS_Y)) {
    case JX_CSS_BGPOS_X: x = Length(value->x), y = 50; break;
    case JX_CSS_BGPOS_Y: x = 50, y = Length(value->y); break;
    case JX_CSS_BGPOS_X | JX_CSS_BGPOS_Y: x = Length(value->x), y = Length(value->y); break;
    default: break;
  }
}

void JxSGConvertBgSize(const JX_CSS_BGSIZE_INFO* value, int32_t& mode, int32_t& x, int32_t& y) {
  if (!value) {
    mode = x = y = 0;
    return;
  }
  const uint32_t kind = value->kind;
  mode = static_cast<int32_t>(kind);
  // The range tests depend on the numeric order of the size kinds. x and y keep their old values
  // outside these ranges, so the caller clears them beforehand, as JxSGConvertBackground does.
  if (kind >= JX_CSS_BGSIZE_W_PX && kind <= JX_CSS_BGSIZE_PCT_PCT) x = Length(value->width);
  if (kind >= JX_CSS_BGSIZE_PX_PX && kind <= JX_CSS_BGSIZE_PCT_PCT) y = Length(value->height);
}

void JxSGConvertBackground(const JX_CSS_BACKGROUND_INFO* value, JX_SG_BACKGROUND_INFO& out, Jx_SGNode* node,
                           Jx_PlatformGlobal* platform) {
  // The assignment below overwrites the raw gradient pointer, so the gradient has to be deleted
  // first.
  delete out.pGradient;
  out = JX_SG_BACKGROUND_INFO{};
  if (!value) return;
  const uint32_t f = value->flags;
  const bool color = f & JX_CSS_BACKGROUND_COLOR, gradient = f & JX_CSS_BACKGROUND_GRADIENT,
             image = f & JX_CSS_BACKGROUND_IMAGE;
  // With an image present, a gradient reaches the brush only when the flag of value 4 is set as
  // well; a colour without a gradient always does.
  if ((color && !gradient) || (gradient && !image) || (f & 4)) JxSGConvertBrush(&value->brush, out);
  const int32_t r = value->repeat;
  const bool stretch = r == 0x1000 || r == 0x2000 || r == JX_CSS_REPEAT_STRETCH;
  if (image && platform) {
    RequestImage(ImageUrl(value->image, platform), out.image, out.imageUrl, node, platform);
    JxSGConvertBgPos(&value->position, out.posX, out.posY);
    out.pointX = Length(value->imagePoint.x);
    out.pointY = Length(value->imagePoint.y);
    // With an image, 0 and 3 both tile in the two directions; without one, 0 stays 0 in the branch
    // below.
    out.repeat = r == 0 || r == 3 ? JX_SG_REPEAT_BOTH : r == 1 || r == 2 ? r : stretch ? JX_SG_REPEAT_STRETCH : 0;
    JxSGConvertBgSize(&value->position.size, out.sizeMode, out.sizeX, out.sizeY);
  } else {
    out.repeat = stretch ? JX_SG_REPEAT_STRETCH : r >= 1 && r <= 3 ? r : 0;
  }
  if (f) out.imageFlag = static_cast<int32_t>((f >> 16) & 0xff);
  // The fallbacks differ: origin is 1 unless the border box is named, clip is 2 unless the padding
  // box is.
  out.origin = value->originBox == JX_CSS_BOX_BORDER ? 2 : 1;
  out.clip = value->clipBox == JX_CSS_BOX_PADDING ? 1 : 2;
}

void JxSGConvertEdgeImage(const JX_CSS_BGEDGE_INFO* value, JX_SG_EDGEIMAGE_INFO& out, Jx_SGNode* node,
                          Jx_PlatformGlobal* platform) {
  out.image.Release();
  out.imageUrl = Jx_XString();
  out.cornerWidth = out.cornerHeight = 0;
  if (!value || (value->flags & ~JX_CSS_BGEDGE_NONE) == 0) return;
  const Jx_XString url = ImageUrl(value->image, platform);
  // Tested before the request, so that a reference to nothing leaves the corner size at 0 too.
  if (url.IsEmpty() || !platform) return;
  RequestImage(url, out.image, out.imageUrl, node, platform);
  out.cornerWidth = Length(value->edgePoint.x);
  out.cornerHeight = Length(value->edgePoint.y);
}

// ------------------------------------------------------------ borders

void JxSGConvertLine(const JX_CSS_LINE_INFO* value, JX_SG_BORDER_LINE& out) {
  const int32_t oldStyle = out.style, oldWidth = out.width;
  // JX_SG_LINE_NO_EDGE (0x1000) lies outside the mask 0xfff, so a line carrying only that flag is
  // cleared here like a missing one.
  if (!value || (value->style & 0xfff) == 0) {
    out.width = out.innerWidth = 0;
    out.style = JX_SG_LINE_NONE;
    out.color = 0;
    out.pen.m_nStyle = JX_PS_NONE;
    out.pen.m_clrColor = 0;
    out.pen.m_nWidth = 0;
  } else {
    const int32_t w = Length(value->width);
    out.style = value->style & 0xfff;
    out.width = out.innerWidth = w > 0 ? w : 0;
    out.color = Color(value->color);
    out.pen.m_nStyle = value->style;
    out.pen.m_clrColor = out.color;
    out.pen.m_nWidth = w;
    if (out.style == JX_SG_LINE_DOTTED) out.pen.m_bAntiAlias = 1;
  }
  // The dash table follows the style and width.
  if (oldStyle != out.style || oldWidth != out.width) out.pen.UpdateDashIntervals();
}

int _MakeNodeMainBorder(tagJX_SG_BORDER_INFO* b) {
  if (!b || b->bSingle) return 0;
  b->bSingle = 1;
  JxSGFreeRecord(b->pLeft);
  JxSGFreeRecord(b->pTop);
  JxSGFreeRecord(b->pRight);
  JxSGFreeRecord(b->pBottom);
  // The mode stays switched even when the line cannot be made, so pMain can be null while bSingle
  // is 1; _FlagNodeNoneBorder tests both.
  if (!MakeLine(b->pMain)) return 1;
  for (Jx_Pen* pen : {&b->pMain->pen, &b->pMain->innerPen}) {
    pen->m_nStyle = JX_PS_SOLID;
    pen->m_nWidth = 1;
    pen->m_bAntiAlias = 1;
    pen->m_nMiterLimit = 10;
    pen->m_clrColor = 0;
    pen->m_nDashCount = pen->m_nDashLength = 0;
  }
  return 1;
}

int _MakeNodeEachBorder(tagJX_SG_BORDER_INFO* b, int copyMain) {
  if (!b || !b->bSingle) return 0;
  b->bSingle = 0;
  for (JX_SG_BORDER_LINE** line : {&b->pLeft, &b->pRight, &b->pTop, &b->pBottom}) {
    if (*line) continue;
    *line = copyMain && b->pMain ? JxSGNewRecord<JX_SG_BORDER_LINE>(*b->pMain) : JxSGNewRecord<JX_SG_BORDER_LINE>();
  }
  // The main line goes last, as it is the source the edges were copied from.
  JxSGFreeRecord(b->pMain);
  return 1;
}

int _FlagNodeNoneBorder(tagJX_SG_BORDER_INFO* b) {
  if (!b) return 0;
  uint32_t mask = 0;
  // A single main line marks all four edges whatever its width. Separate edges count only when
  // wider than 0: left and bottom give 1 + 8 = 9.
  if (b->bSingle && b->pMain) {
    mask = 15;
  } else {
    if (b->pLeft && b->pLeft->width > 0) mask |= 1;
    if (b->pTop && b->pTop->width > 0) mask |= 4;
    if (b->pRight && b->pRight->width > 0) mask |= 2;
    if (b->pBottom && b->pBottom->width > 0) mask |= 8;
  }
  b->edges = mask;
  return static_cast<int>(mask);
}

// ------------------------------------------------------------ fonts

bool JxSGConvertFont(const JX_CSS_FONT_INFO* value, Jx_VGFontInfo& out, Jx_PlatformGlobal* platform,
                     int32_t* lineHeight) {
  if (!value || !platform) return false;
  uint32_t flags = value->styleMask;
  for (uint32_t w = 1; w <= 0x100; w <<= 1) {
    // Only the lowest weight bit is used, moved up one place: 0x8 becomes 0x10, and 0x100 becomes
    // 0x200.
    if (!(value->weightFlags & w)) continue;
    flags |= 2 * w;
    break;
  }
  if (value->weightFlags & JX_CSS_FONTWEIGHT_ITALIC) flags |= JX_CSS_FONTSTYLE_ITALIC;

  Jx_XString families = value->familyList;
  // Names are sought in order: the list in the record, the sheet's pooled name, then faceName.
  if (families.IsEmpty() && value->familyIndex >= 0) {
    int index = value->familyIndex;
    short sheetRef = value->sheetRef;
    families = platform->GetCSSFontName(index, sheetRef, 0);
  }
  if (families.IsEmpty()) families = value->faceName;
  out.SetFontFaceName(families);
  if (platform->GetUserFontCount() > 0 && !families.IsEmpty()) {
    // Families served by the user-font table take the table's face.
    const int italic = (flags & JX_CSS_FONTSTYLE_ITALIC) ? JX_USERFONT_ITALIC : 0;
    int weight = 0;
    for (uint32_t w = 2; w <= 0x200; w <<= 1)
      if (flags & w) {
        weight = static_cast<int>(w);
        break;
      }
    Jx_XStrArray names;
    names.Parse(families.GetData(), u",", u'\\', 1);
    Jx_XString joined;
    for (int i = 0; i < names.GetSize(); ++i) {
      Jx_XString face = platform->GetUserFontFaceName(names[i], italic, weight);
      if (i) joined.Append(u",");
      // A family the table has no face for keeps its own name, which preserves the order of
      // fallbacks.
      joined.Append(face.IsEmpty() ? names[i] : face);
    }
    out.SetFontFaceName(joined);
  }
  out.m_nFlags = flags;
  const int32_t size = Length(value->size);
  // A positive size in points is converted by GetFontHeight; every other size is negated, 16
  // becoming -16.
  out.m_nHeight = value->size.unit == JX_CSS_UNIT_PT && size > 0 ? Jx_VGFontInfo::GetFontHeight(size) : -size;

  if (lineHeight) {
    const JX_CSS_NUMBER_INFO& lh = value->lineHeight;
    const double height = out.m_nHeight;
    double result;
    if (lh.unit == JX_CSS_UNIT_NONE || lh.unit == JX_CSS_UNIT_NORMAL) {
      const double factor = lh.type == JX_CSS_NUMTYPE_NORMAL ? 1.15 : LengthD(lh);
      // The height may be negative, so the sign is removed at the end: -16 with the normal factor
      // 1.15 gives -18.4, rounded to -18, and 18 is stored.
      result = std::round(height * factor);
    } else if (lh.unit == JX_CSS_UNIT_PERCENT) {
      result = std::round(height * LengthD(lh) / 100.0);
    } else {
      result = Length(lh);
    }
    *lineHeight = static_cast<int32_t>(std::fabs(result));
  }
  return true;
}

// ------------------------------------------------------------ shadows

bool JxSGConvertBoxShadow(const JX_CSS_BOXSHADOW_INFO* value, JX_SG_BOXSHADOW_INFO& out) {
  // The target is left untouched when there is no shadow, so the caller must go by the result.
  if (!value || !value->shadow.enabled) return false;
  const JX_CSS_SHADOW_INFO& s = value->shadow;
  out.kind = s.inset ? 1 : 0;
  out.offsetX = Length(s.offset.x);
  out.offsetY = Length(s.offset.y);
  out.blur = Length(s.blur);
  out.color = Color(s.color);
  return true;
}

// ------------------------------------------------------------ images

void JxSGSetImageSource(Jx_SGImageSource* source) { g_ImageSource.store(source, std::memory_order_release); }
// Null means that no source is installed; RequestImage then still puts an empty image into the
// holder but starts no load.
Jx_SGImageSource* JxSGGetImageSource() { return g_ImageSource.load(std::memory_order_acquire); }
