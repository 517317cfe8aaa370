// Text and icon-text nodes: their content recorded once into a picture and
// replayed, the placement of icon and text, and the text drawing.
//
// Decorated (marked-up) text draws through the node's text context; right-
// to-left text (not decorated) through the right-to-left drawing routines.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "basic/jx_vgfontinfo.h"
#include "render/jx_imageloadinfo.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_scaledimagecache.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_sgdecoratedtextpainter.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgpaint.h"
#include "scenegraph/jx_sgpicture.h"
#include "scenegraph/jx_sgtextnode.h"
#include "text/jx_sktextutil.h"

namespace {

// The tab size every text node passes (used under the tab-indent option).
constexpr int kTextTabSize = 8;

// What a text kind draws with: the values it caches from its styled
// ancestors, looked up when they were never cached.
struct TextStyle {
  // Font and colour stay null when neither the cache nor the ancestors supply one, and the
  // painting code then draws no text. The other members hold the defaults for a value found
  // nowhere.
  const Jx_VGFontInfo* font = nullptr;
  const Jx_Colorref* colour = nullptr;
  int lineHeight = -1;
  int letterSpacing = 0;
  int wordSpacing = 0;
  int wordWrap = 0;
};

// A cached reference wins over the lookup through the node. For word wrap the node's own value
// comes first whenever it is 0 or more: an own 0 beats an inherited 1, and -1, the text node's
// initial value, means inherit.
TextStyle StyleOf(Jx_SGNode& node, const Jx_SGInheritedRefs& refs, int32_t ownWordWrap) {
  TextStyle s;
  s.font = refs.pFont ? refs.pFont : node.GetInheritFontInfo();
  s.colour = refs.pColor ? refs.pColor : node.GetInheritColor();
  const int32_t* lh = refs.pLineHeight ? refs.pLineHeight : node.GetInheritLineHeight();
  const int32_t* ls = refs.pLetterSpacing ? refs.pLetterSpacing : node.GetInheritLetterSpacing();
  const int32_t* ws = refs.pWordSpacing ? refs.pWordSpacing : node.GetInheritWordSpacing();
  const int32_t* ww = refs.pWordWrap ? refs.pWordWrap : node.GetInheritWordWrap();
  s.lineHeight = lh ? *lh : -1;
  s.letterSpacing = ls ? *ls : 0;
  s.wordSpacing = ws ? *ws : 0;
  s.wordWrap = ownWordWrap >= 0 ? ownWordWrap : ww ? *ww : 0;
  return s;
}

// The font with the node's decoration lines in place of its own; the
// shared font itself is left alone.
Jx_VGFontInfo DecoratedFont(const Jx_VGFontInfo& font, int32_t decoration) {
  Jx_VGFontInfo out = font;
  // The node's lines replace the font's and are not added to them. A decoration of 0 keeps
  // whatever lines the font already has.
  if (decoration) out.m_nFlags = (out.m_nFlags & ~JX_FONT_DECORATION_BITS) | (uint32_t(decoration) & JX_FONT_DECORATION_BITS);
  return out;
}


}  // namespace

// ------------------------------------------------------------ text node

void Jx_SGTextNode::ResetSkPicture() { JxSGDropPicture(m_pTextPicture); }

int Jx_SGTextNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  if (!canvas) return 0;
  // Clearing m_bLayoutValid is how a change makes the text be recorded again: the flag is set here
  // and the old picture dropped, so the replay below has to record a new one.
  if (!m_bLayoutValid) {
    m_bLayoutValid = 1;
    ResetSkPicture();
  }
  Jx_Rect r;
  GetClientRectForParent(r);
  JxSGReplayPicture(m_pTextPicture, r, canvas, [&](Jx_RenderCanvas& c) {
    const TextStyle s = StyleOf(*this, m_Inherited, m_nWordWrap);
    // Leaves the picture empty; nothing is drawn until a later recording finds both.
    if (!s.font || !s.colour) return;
    const Jx_VGFontInfo font = DecoratedFont(*s.font, m_nTextDecoration);
    // Read while recording, so the opacity becomes part of the picture.
    const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());
    // All three are needed. A decorated node without text or without a context goes on to the
    // plain drawing at the end, even when it is right-to-left, because the next branch excludes
    // decorated nodes.
    if (m_bDecorate && !m_strText.IsEmpty() && m_pTextContext) {
      Jx_SGDecoratedTextPainter::Args a;
      a.font = font;
      a.colour = *s.colour;
      a.rect = r;
      a.align = m_nAlign;
      a.options = s.wordWrap;
      a.lineHeight = s.lineHeight;
      a.opacity = o;
      a.rtl = m_nTextRtl == 1;
      a.owner = this;
      Jx_SGDecoratedTextPainter(c, *m_pTextContext, false, &m_DecorateHitRects, &m_DecorateHitTexts)
          .DrawDecoratedText(a, m_strText);
      return;
    }
    if (m_nTextRtl == 1 && !m_bDecorate) {
      // The node passes itself as owner of the layouts cached in the font's face; Destroy removes
      // them by the same pointer.
      Jx_SkTextUtil::DrawTextRectRTL(c, font, *s.colour, r, 0, -1, m_strText, m_nAlign, s.wordWrap, 0, s.letterSpacing,
                                     s.wordSpacing, kTextTabSize, o, 1, this);
      return;
    }
    Jx_SkTextUtil::DrawTextRect(c, font, *s.colour, r, m_strText, m_nAlign, s.wordWrap, s.lineHeight, s.letterSpacing,
                                s.wordSpacing, kTextTabSize, o);
  });
  return 0;
}

// ------------------------------------------------------------ icon-text node

void Jx_SGIconTextNode::ResetSkPicture() { JxSGDropPicture(m_pPicture); }

// Takes the first frame, in list order, that is no higher than the icon size, and falls back to
// frame 0. The order matters: for size 32, heights 48, 32, 16 give index 1, but 16, 32, 48 give
// index 0. Afterwards m_nIconFrame is never negative, so MakeRenderRequest does not pick again
// until something resets it.
void Jx_SGIconTextNode::PickIconFrame() {
  m_nIconFrame = 0;
  const Jx_ImageLoadInfoList* list = m_pIconImage.Get() ? m_pIconImage->GetImageList() : nullptr;
  if (!list || m_nIconSize < 0) return;
  for (int i = 0; i < list->Count(); ++i) {
    const Jx_ImageLoadInfo* frame = list->GetImageLoadInfo(i);
    if (frame && frame->GetHeight() > 0 && frame->GetHeight() <= m_nIconSize) {
      m_nIconFrame = i;
      return;
    }
  }
}

namespace {

// The icon's own rectangle at the origin: an SVG document's container
// size, else the frame's; empty when the frame has none.
Jx_Rect IconRectOf(Jx_ImageObject* icon, int32_t frame) {
  Jx_Rect I;
  if (Jx_SvgDocument* svg = icon->GetSvgDocument()) {
    const Jx_SizeF size = Jx_SkiaUtil::SVGDomContainerSize(svg);
    // The casts drop fractions, so 24.8 becomes 24. A negative size goes to the left or top edge,
    // which keeps the edges in order: a width of -24 gives left -24, right 0, and so a width of
    // 24.
    const int32_t w = int32_t(size.width), h = int32_t(size.height);
    if (w < 0) I.left = w; else I.right = w;
    if (h < 0) I.top = h; else I.bottom = h;
  } else if (Jx_SkCanvasUtil::GetImageFrameRect(icon->GetImageList(), I, std::max(frame, 0)) != 0) {
    I = Jx_Rect();
  }
  return I;
}

// The placement of icon and text inside the layout rectangle. Notation: R
// the layout rectangle, X the text rectangle, I the icon, T the text's
// extent, p* the text padding, TW the text width, A the alignment, P the
// icon position, F the text alignment produced. Integer divisions truncate
// toward zero.
struct IconTextPlacement {
  int32_t Rl, Rt, Rr, Rb;
  int32_t pl, pt, pr, pb;
  int32_t TW, A, P;
  Jx_Rect T;
  int32_t iw, ih, Tw, Th;
  bool sideways, centre, right, left;
  int32_t boundWidth;  // the node's own width
  Jx_Rect X, I;
  int32_t F = 0;

  static void MoveX(Jx_Rect& r, int32_t d) { r.left += d, r.right += d; }
  static void MoveY(Jx_Rect& r, int32_t d) { r.top += d, r.bottom += d; }

  // Centres the text between its paddings when it has any.
  void CentrePadded() {
    // With X from 0 to 100, Th 20, pt 10 and pb 4, the free height u is 66. X shrinks to 34, the
    // text with its paddings, moves down 33 to 33..67, and then 3 more for the uneven paddings, to
    // 36..70. Since u is taken as an absolute value, content too high for X moves down as well.
    const int32_t r = X.bottom - X.top, u = r - pb - pt - Th;
    X.bottom = X.top + std::abs(r - u);
    MoveY(X, (std::abs(u) + 1) / 2);
    MoveY(X, (pt - pb) / 2);
  }

  // ---- with a text
  void PlaceWithText() {
    // The order matters: each step starts from where the one before left X and I. The icon steps
    // settle one direction, and the final step settles the other: across for a stacked pair, down
    // for a side-by-side pair.
    PlaceTextAcross();
    TakeVerticalAlignment();
    if (P == 0)
      IconLeftOfText();
    else if (P == 2)
      IconRightOfText();
    else if (P == 1)
      IconAboveText();
    else
      IconBelowText();  // and any other value
    if (!sideways)
      AlignStackedAcross();
    else if (A & 1)
      CentreSideBySide();
    else if (A & 2)
      BottomSideBySide();
    else
      TopSideBySide();
  }

  // The text rectangle's width and its start across, at the top.
  void PlaceTextAcross() {
    // A fixed text width includes its paddings. Without one X keeps the full width of R.
    if (TW > 0) X.right = X.left + TW - pl - pr;
    int32_t xl = Rl;
    if (centre) {
      if (sideways) {
        // Centres icon, paddings and text as one group. In a width of 200 with icon 16, text 80
        // and paddings of 4, the start is (200 - 16 - 8 - 80) / 2 = 48. F gets no centre bit,
        // because the position of X already does the centring.
        xl = (Rr - I.right - pr - pl - Rl - T.right + I.left + T.left) / 2;
      } else {
        xl = (Rr - X.right - Rl + X.left) / 2;
        F |= 4;
      }
    } else if (right) {
      xl = sideways ? Rr - I.right - pr - pl - Rl - T.right + I.left + T.left : X.left + Rr - pr - X.right;
      F |= 8;
    }
    // The start across is absolute, while the top always goes to 0, wherever R began.
    MoveX(X, xl - X.left);
    MoveY(X, -X.top);
  }

  // Vertical centring wins when both bits are set. With the icon above, F keeps only its
  // horizontal bits, because IconAboveText does the vertical centring by moving X itself.
  void TakeVerticalAlignment() {
    if (A & 1) {
      F |= 1;
      if (P == 1) F &= 0xc;
    } else if (A & 2) {
      F |= 2;
    }
  }

  void IconLeftOfText() {
    // X makes room first, then the icon is set to end pl before it. In the example of a start at
    // 48, icon 16 and paddings of 4, X begins at 68 and the icon covers 48..64.
    MoveX(X, iw + pl);
    MoveX(I, X.left - pl - I.right);
    // An icon pushed past the left edge is brought back to 0, and the text moves with it to keep
    // the gap. Any excess is then cut off the text's right side.
    if (I.left < 0) {
      MoveX(X, -I.left);
      MoveX(I, -I.left);
    }
    X.right = std::min(X.right, Rr);
  }

  void IconRightOfText() {
    if (X.left < 0) MoveX(X, -X.left);
    MoveX(X, pl);
    // Without a fixed width the icon follows the measured text; with one it starts where that
    // width ends. For TW 100 and paddings of 4, X begins at 4, the icon at 100, and X ends at 96.
    MoveX(I, TW < 1 ? X.left + pr + Tw : X.left - pl + TW);
    X.right = I.left - pr;
  }

  void IconAboveText() {
    if (left) MoveX(X, pl);
    // When the rectangle is too low for both, the icon stays at the top, whatever the alignment.
    if (Rb - Rt < ih + Th) {
      MoveY(I, X.top);
    } else if ((A & 2) && !(A & 1)) {
      // Leaves room under the icon for the text and both paddings. In a height of 100 with icon
      // 32, text 20 and paddings of 4, the icon covers 40..72. X becomes 36..96, and the bottom
      // bit in F puts the text at 76..96, pt below the icon.
      MoveY(I, X.bottom - Th - ih);
      MoveY(I, -(pt + pb));
      X.bottom -= pb;
    } else if (A & 1) {
      MoveY(I, (X.bottom - pb - pt - I.bottom - X.top - T.bottom + I.top + T.top) / 2 + X.top);
    } else {
      MoveY(I, X.top);
    }
    // Uncentred, only the icon's height and pt are added to the top, and F places the text within
    // the rest. Centred, X must start below the icon's actual bottom.
    if (!(A & 1)) {
      X.top = X.top + pt - I.top + I.bottom;
    } else {
      X.top = X.top + I.bottom;
      if (pt > 0 || pb > 0) CentrePadded();
    }
  }

  void IconBelowText() {
    MoveY(X, pt);
    X.bottom = X.top + Th;
    if (left) MoveX(X, pl);
    MoveY(I, pb);
    // Too low for both: the icon follows the text box directly, and F loses its vertical bits so
    // that the text starts at the top of X.
    if (Rb - Rt < ih + Th) {
      MoveY(I, X.bottom);
      F &= ~3;
    } else if (!(A & 3)) {
      MoveY(I, pb + X.top + pt + Th);
      X.top += pt;
      X.bottom = I.top;
    } else if ((A & 2) && !(A & 1)) {
      MoveY(I, X.bottom - X.top < pb + pt + ih + Th ? pb + pt + Th : X.bottom - I.bottom + I.top);
      X.bottom = I.top - pb;
    } else {
      MoveY(I, (pb - X.top - I.bottom - T.top + pt + X.bottom + I.top + T.bottom) / 2 + X.top);
      // The text box is rebuilt upwards from the icon, ending pb above it and Th high. If that
      // passes the top edge, both move down by the same amount, so the gap stays.
      X.bottom = I.top - pb;
      X.top = X.bottom - Th;
      if (X.top < 0) {
        MoveY(I, -X.top);
        MoveY(X, -X.top);
      }
    }
  }

  // Icon above or below the text: both placed across within the wider of
  // the two, or the whole rectangle.
  void AlignStackedAcross() {
    // g and h bound the span to align within. The last test widens a span narrower than R to R, so
    // only one that overflows R survives: with R 100 wide, an icon of 120 and a text of 80, the
    // span is 0..120 and the centred icon starts at 0 instead of -10.
    int32_t g = Rl, h = Rr;
    if (Tw < iw) g = I.left, h = I.right;
    if (X.right - X.left < Tw) g = X.left, h = X.left + Tw;
    if (h - g < Rr - Rl) g = Rl, h = Rr;
    if (centre) {
      MoveX(I, (I.left - I.right - g + h) / 2 + g);
      X.right = h - pr;
      X.left = g + pl;
    } else if (right) {
      MoveX(I, I.left - I.right + h);
      X.right = h - pr;
      // The right-aligned text box shrinks to the measured width, ending pr before the edge.
      X.left = X.right - Tw;
    } else {
      MoveX(I, g);
    }
  }

  void CentreSideBySide() {
    // The icon is centred on X before CentrePadded changes X; swapping the two would centre it on
    // the shrunken box. It is also kept at least the mean of the paddings from the top.
    MoveY(I, (I.top - I.bottom - X.top + X.bottom) / 2 + X.top);
    if (I.top < (pb + pt) / 2) MoveY(I, (pb + pt) / 2 - I.top);
    if (pt > 0 || pb > 0) CentrePadded();
    if (Rb - Rt < ih) {
      // For an icon higher than the rectangle, the text moves down half of what the icon exceeds
      // the larger of box and text by. lround rounds halves away from zero, so a difference of 5
      // moves it by 3, where integer division would give 2.
      const int32_t v = Th < X.bottom - X.top ? ih - (X.bottom - X.top) : ih - Th;
      MoveY(X, int32_t(std::lround(float(v) * 0.5f)));
    }
  }

  void BottomSideBySide() {
    // The lower of the two is centred on the higher, which stands at the bottom. With a bottom of
    // 100, icon 32 and text 20, the icon covers 68..100 and the text 74..94, both centred on 84.
    if (ih < Th) {
      MoveY(I, X.bottom - (Th + ih) / 2);
    } else {
      MoveY(I, Rb - I.bottom);
      X.top = X.top + I.bottom - (ih + Th) / 2;
      X.bottom = X.top + Th;
    }
    // The paddings come last: the text rises by pb, the icon by the mean of both.
    if (pb != 0) MoveY(X, -pb);
    if (!(pt < 1 && pb < 1)) MoveY(I, -(pb + pt) / 2);
  }

  void TopSideBySide() {
    // The mirror of the bottom case: the higher of the two stays at the top and the other is
    // centred beside it, before the paddings move both down.
    if (ih < Th)
      MoveY(I, (I.top - I.bottom + Th) / 2 + X.top);
    else
      MoveY(X, (ih - Th) / 2 + I.top);
    if (pt != 0) MoveY(X, pt);
    if (!(pt < 1 && pb < 1)) MoveY(I, (pt + pb) / 2);
  }

  // ---- without a text
  // The block of icon and padded text: its top and bottom (y0, y1) where
  // the vertical alignment puts it, and its width.
  struct Block {
    int32_t y0, y1, wb;
  };

  void PlaceWithoutText() {
    const Block b = PlaceBlock();
    // A position other than 1, 2 or 4 puts the icon on the left here, whereas PlaceWithText puts
    // it below. LayoutIconText measures no text in this case, so T is still as constructed.
    if (P == 1)
      IconAboveBlock(b);
    else if (P == 2)
      IconRightOfBlock(b);
    else if (P == 4)
      IconBelowBlock(b);
    else
      IconLeftOfBlock(b);
    // Comes last, so a fixed width overrides the right edge that the steps above chose.
    if (TW > 0) X.right = X.left + TW - pl - pr;
  }

  Block PlaceBlock() const {
    int32_t hb, wb;
    // Side by side the heights compete and the widths add up; stacked it is the reverse.
    if (sideways) {
      hb = std::max(Th + pt + pb, ih);
      wb = pl + Tw + pr + iw;
    } else {
      hb = Th + pt + pb + ih;
      wb = std::max(Tw + pl + pr, iw);
    }
    int32_t y0 = Rt, y1 = Rt + hb;
    // Bottom wins over centre when both bits are set, the opposite of the placement with a text. A
    // block 32 high in a height of 100 moves by 50 - 16 = 34. The shifts round down, unlike the
    // divisions elsewhere: -3 >> 1 is -2, but -3 / 2 is -1.
    int32_t d = 0;
    if (A & 2)
      d = Rb - y1;
    else if (A & 1)
      d = ((Rb - Rt) >> 1) - ((y1 - y0) >> 1);
    y0 += d, y1 += d;
    return Block{y0, y1, wb};
  }

  // The icon above or below the text: placed across alike, but for the
  // text's right edge when aligned right.
  void AcrossStacked(int32_t rightAlignedEdge) {
    // F is assigned outright here: always centred vertically, plus the horizontal bit that
    // applies.
    if (centre) {
      X.left = Rl + pl, X.right = Rr - pr;
      MoveX(I, ((Rr - Rl) >> 1) - (iw >> 1));
      F = 5;
    } else if (right) {
      MoveX(I, Rr - I.right);
      X.right = rightAlignedEdge, X.left = Rl + pl;
      F = 9;
    } else {
      F = 1;
      X.left = Rl + pl, X.right = X.left + Tw;
    }
  }

  void IconAboveBlock(const Block& b) {
    AcrossStacked(Rr - pr);
    MoveY(I, b.y0);
    // The icon's height and pt below the block's top. As the block's height is Th + pt + pb + ih,
    // this leaves exactly Th for the text.
    X.top = pt - I.top + I.bottom + b.y0;
    X.bottom = b.y1 - pb;
  }

  void IconBelowBlock(const Block& b) {
    AcrossStacked(Tw + pl);
    X.top = b.y0 + pt;
    X.bottom = X.top + Th + pb;
    // The text box includes pb, so the icon starts right after it and ends at the block's bottom.
    MoveY(I, X.bottom);
  }

  void IconRightOfBlock(const Block& b) {
    if (right) {
      MoveX(I, Rr - I.right);
      X.right = I.left - pr, X.left = Rl + pl;
      F = 9;
    } else if (centre) {
      X.left = ((Rr - Rl) >> 1) - (b.wb >> 1) + pl;
      X.right = X.left + Tw;
      MoveX(I, X.right + pr);
      F = 1;
    } else {
      X.left = Rl + pl, X.right = X.left + Tw;
      MoveX(I, TW < 1 ? X.right + pr : Rl + TW);
      F = 1;
    }
    // The icon's rectangle takes the block's height, not its own: an icon 16 high beside paddings
    // of 10 and 10 with no text gets a rectangle 20 high.
    I.top = b.y0, I.bottom = b.y1;
    X.top = b.y0 + pt, X.bottom = b.y1 - pb;
  }

  void IconLeftOfBlock(const Block& b) {
    if (centre) {
      MoveX(I, ((Rr - Rl) >> 1) - (b.wb >> 1) + Rl);
      X.left = I.right + pl, X.right = X.left + Tw;
      // A block wider than the rectangle starts left of 0. In a width of 100, an icon of 60 with
      // paddings of 30 makes a block of 120 and starts at -10, so both move right by 10. An icon
      // wider than the node itself stays centred and is cut on both sides.
      if (I.left < 0 && iw <= boundWidth) {
        const int32_t dx = -I.left;
        MoveX(I, dx);
        MoveX(X, dx);
      }
      F = 5;
    } else if (right) {
      X.left = Rr - pr - Tw;
      X.right = X.left - pr + Tw;
      MoveX(I, X.left - pl - I.right);
      if (TW < 1 && I.left < 0) MoveX(I, -I.left);
      F = 9;
    } else {
      X.left = iw + pl, X.right = b.wb - pr;
      F = 1;
    }
    I.top = b.y0, I.bottom = b.y1;
    X.top = b.y0 + pt, X.bottom = b.y1 - pb;
  }
};

}  // namespace

void Jx_SGIconTextNode::LayoutIconText(const Jx_Rect& R) {
  Jx_Rect T;
  const TextStyle s = StyleOf(*this, m_Inherited, m_nWordWrap);
  // Tests for a string buffer, not for characters. This alone chooses between the two placements;
  // a text without a font is placed with an unmeasured extent.
  const bool hasText = m_strText.GetHeap() != nullptr;
  if (hasText && s.font) {
    if (m_nTextRtl == 1)
      Jx_SkTextUtil::GetTextExtentRTL(*s.font, &R, &T, m_strText, unsigned(s.wordWrap), s.lineHeight, s.letterSpacing,
                                      s.wordSpacing, kTextTabSize, 1);
    else
      Jx_SkTextUtil::GetTextExtent(*s.font, &R, &T, m_strText, unsigned(s.wordWrap), s.lineHeight, s.letterSpacing,
                                   s.wordSpacing, kTextTabSize, 0);
  }
  Jx_ImageObject* icon = m_pIconImage.Get();
  // The text rectangle is not set on this path; MakeRenderRequest sets it itself for a node
  // without an icon and does not call here.
  if (!icon) {
    m_bLayoutValid = 1;
    return;
  }
  const Jx_Rect I = IconRectOf(icon, m_nIconFrame);
  const int32_t A = m_nAlign, P = m_nIconPosition;
  const bool centre = A & 4;
  IconTextPlacement place{.Rl = R.left,
                          .Rt = R.top,
                          .Rr = R.right,
                          .Rb = R.bottom,
                          .pl = m_nTextPaddingLeft,
                          .pt = m_nTextPaddingTop,
                          .pr = m_nTextPaddingRight,
                          .pb = m_nTextPaddingBottom,
                          .TW = m_nTextWidth,
                          .A = A,
                          .P = P,
                          .T = T,
                          .iw = I.right - I.left,
                          .ih = I.bottom - I.top,
                          .Tw = T.right - T.left,
                          .Th = T.bottom - T.top,
                          .sideways = P == 0 || P == 2,
                          .centre = centre,
                          .right = !centre && (A & 8),
                          .left = !(A & 12),
                          .boundWidth = m_rcBound.Width(),
                          .X = R,
                          .I = I,
                          .F = 0};
  if (hasText)
    place.PlaceWithText();
  else
    place.PlaceWithoutText();
  m_rcIcon = place.I;
  m_rcText = place.X;
  m_nTextAlignFlags = place.F;
  m_bLayoutValid = 1;
}

int Jx_SGIconTextNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  if (!canvas) return 0;
  Jx_Rect client;
  GetClientRectForParent(client);
  if (!m_bLayoutValid) {
    // Layout works from the origin in the node's own coordinates, and the Translate below moves it
    // into the parent's. The absolute values allow for a client rectangle with swapped edges.
    const Jx_Rect R{0, 0, std::abs(client.Width()), std::abs(client.Height())};
    if (m_pIconImage.Get()) {
      LayoutIconText(R);
    } else {
      // Without an icon the text gets the whole rectangle and the node's own alignment.
      m_rcText = R;
      m_nTextAlignFlags = m_nAlign;
      m_bLayoutValid = 1;
    }
    // The old picture holds the previous placement, so it must go whenever the layout is redone.
    ResetSkPicture();
  }
  JxSGReplayPicture(m_pPicture, client, canvas, [&](Jx_RenderCanvas& c) {
    // Three saves are used: this outer one for the translation, and one each around icon and text,
    // so that the icon's clip does not cut the text. Each needs its Restore, also when the icon or
    // text is skipped.
    Jx_SkCanvasUtil::Save(c);
    Jx_SkCanvasUtil::Translate(c, client.left, client.top);
    const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());
    if (Jx_ImageObject* icon = m_pIconImage.Get()) {
      Jx_SkCanvasUtil::Save(c);
      Jx_Rect own;
      // The clip uses the node's own coordinates, since the canvas is already translated.
      GetClientRect(own);
      Jx_SkCanvasUtil::ClipRect(c, own);
      // In design mode there is no cache, z stays null, and the source image is drawn.
      ScaledImageCache* cache = IsDesignMode() ? nullptr : GetScaledImageCache();
      const int scale = GetEffectiveScale();
      Jx_ImageObject* z = nullptr;
      int frame = 0;
      // With an icon size one frame is chosen and zoomed; otherwise the image is zoomed as a whole
      // and frame stays 0.
      if (m_nIconSize > 0) {
        if (m_nIconFrame < 0) PickIconFrame();
        frame = m_nIconFrame;
        if (cache) z = cache->GetZoomedFrame(icon, scale, frame);
      } else if (cache) {
        z = cache->GetZoomedImage(icon, scale);
      }
      // A zoomed copy comes first, then the source, each tried as SVG before its image list. Only
      // the source drawings take the frame index, as the copy was already made for that frame.
      if (z && z->GetSvgDocument())
        Jx_SkCanvasUtil::DrawSVGIcon(c, m_rcIcon, z->GetSvgDocument(), 1, 5, scale, o);
      else if (z)
        Jx_SkCanvasUtil::DrawImageIcon(c, m_rcIcon, z->GetImageList(), 1, 5, scale, o);
      else if (icon->GetSvgDocument())
        Jx_SkCanvasUtil::DrawSVGImage(c, m_rcIcon, icon->GetSvgDocument(), 0, 5, frame, o);
      else
        Jx_SkCanvasUtil::DrawImage(c, m_rcIcon, icon->GetImageList(), 0, 5, frame, o);
      Jx_SkCanvasUtil::Restore(c);
    }
    const TextStyle s = StyleOf(*this, m_Inherited, m_nWordWrap);
    if (s.font && s.colour) {
      const Jx_VGFontInfo font = DecoratedFont(*s.font, m_nTextDecoration);
      Jx_SkCanvasUtil::Save(c);
      Jx_SkCanvasUtil::ClipRect(c, m_rcText);
      // Unlike the text node, this passes no arrays for link boxes, so none are recorded, and it
      // hands the spacings on. Decorated text without a context can still take the right-to-left
      // branch here.
      if (m_bDecorate && !m_strText.IsEmpty() && m_pTextContext) {
        Jx_SGDecoratedTextPainter::Args a;
        a.font = font;
        a.colour = *s.colour;
        a.rect = m_rcText;
        a.align = m_nTextAlignFlags;
        a.options = m_nDrawOptions | s.wordWrap;
        a.lineHeight = s.lineHeight;
        a.letterSpacing = s.letterSpacing;
        a.wordSpacing = s.wordSpacing;
        a.opacity = o;
        Jx_SGDecoratedTextPainter(c, *m_pTextContext, true, nullptr, nullptr).DrawDecoratedText(a, m_strText);
      } else if (m_nTextRtl == 1) {
        // Right to left takes the node's own alignment, not the computed
        // text alignment.
        Jx_SkTextUtil::DrawTextRectRTL(c, font, *s.colour, m_rcText, 0, -1, m_strText, m_nAlign,
                                       m_nDrawOptions | s.wordWrap, 0, s.letterSpacing, s.wordSpacing, kTextTabSize, o,
                                       1, this);
      } else {
        // Uses the alignment that layout worked out, since the node's own could align the text a
        // second time inside a box already placed.
        Jx_SkTextUtil::DrawTextRect(c, font, *s.colour, m_rcText, m_strText, m_nTextAlignFlags,
                                    m_nDrawOptions | s.wordWrap, s.lineHeight, s.letterSpacing, s.wordSpacing,
                                    kTextTabSize, o);
      }
      Jx_SkCanvasUtil::Restore(c);
    }
    Jx_SkCanvasUtil::Restore(c);
  });
  return 0;
}
