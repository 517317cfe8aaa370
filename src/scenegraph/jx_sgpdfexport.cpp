// The PDF export of a node: the node lifted by the off-screen capture,
// cut into pages, each page painted by the ordinary node painting onto a
// PDF page, with the watermark over it.
#include <algorithm>

#include "basic/jx_vgfontinfo.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_pdfdocument.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcapture.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "text/jx_sktextutil.h"

namespace {

// Frames owned here or borrowed from an image object.
struct Watermark {
  // Only a text watermark's frames are freed here; frames borrowed from an image object stay with
  // that object.
  ~Watermark() {
    if (owned) Jx_ImageLoader::UnLoadImage(owned);
  }
  // Null means that no watermark is painted.
  const Jx_ImageLoadInfoList* frames = nullptr;
  Jx_ImageLoadInfoList* owned = nullptr;
  Jx_Rect size;
};

// The text in the watermark's font, black, centred on a transparent image
// of its own extent.
void MakeTextWatermark(const Jx_XString& text, Watermark& out) {
  const Jx_VGFontInfo font(Jx_XString(u"Verdana"), 96, 0x4000);
  Jx_Rect extent;
  Jx_SkTextUtil::GetTextExtent(font, nullptr, &extent, text, 8, -1, 0, 0, 0, 0.0f);
  const int w = extent.right - extent.left, h = extent.bottom - extent.top;
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(w, h);
  if (surface.IsEmpty()) return;
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::DrawTextRect(canvas, font, 0xFF000000u, {0, 0, w, h}, text, 5, 0, -1, 0, 0, 0, 255);
  }
  const uint8_t* pixels = surface.LockPixels();
  // The loader is given no stride, so the rows must be tightly packed at four bytes a pixel;
  // otherwise the frames stay null.
  if (!pixels || surface.Stride() != w * 4) return;
  out.owned = Jx_ImageLoader::LoadRawBitmapData(pixels, w, h, 1);
  out.frames = out.owned;
}

// Frame 0 of the image, else the text; nothing when the watermark is off,
// the image has no raster frame (an SVG document) or an empty frame.
void MakeWatermark(const Jx_PDFInfo& info, Jx_ImageObject* image, Watermark& out) {
  if (info.watermarkOpacity <= 0) return;
  if (!info.watermarkImage.IsEmpty()) {
    if (image) out.frames = image->GetImageList();
  } else if (!info.watermarkText.IsEmpty()) {
    MakeTextWatermark(info.watermarkText, out);
  }
  // A non-zero result counts as failure. Dropping the frames leaves owned set, so the destructor
  // still frees a text image.
  if (out.frames && Jx_SkCanvasUtil::GetImageFrameRect(out.frames, out.size, 0) != 0) out.frames = nullptr;
  if (out.size.Width() <= 0 || out.size.Height() <= 0) out.frames = nullptr;
}

void DrawWatermark(Jx_RenderCanvas& canvas, const Jx_PDFInfo& info, const Watermark& mark, const Jx_PDFPageGrid& grid,
                   int column, int row) {
  const double P = grid.pageW, Q = grid.pageH;
  const Jx_PDFWatermarkBox box =
      JxPDFWatermarkBox(P, Q, mark.size.Width(), mark.size.Height(), info.watermarkHAlign, info.watermarkVAlign);
  // Values above 255 are capped, so 300 paints at 255; MakeWatermark has already turned away zero
  // and below.
  const uint8_t alpha = static_cast<uint8_t>(std::min(info.watermarkOpacity, 255));
  // Cut to whole units; a box smaller than one unit draws nothing, which also keeps zero out of
  // the divisions below.
  const int e = static_cast<int>(box.width), a = static_cast<int>(box.height);
  if (e <= 0 || a <= 0) return;
  auto draw = [&](int x, int y) {
    Jx_SkCanvasUtil::DrawImageRepeat(canvas, {x, y, x + e, y + a}, mark.frames, 1, 0, 0, 0, 0, alpha, nullptr);
  };
  // The canvas is already shifted by the page's column and row, so adding them back puts the box
  // at the same place on every page.
  if (info.watermarkRepeat != 1) {
    draw(static_cast<int>(box.x + column * P), static_cast<int>(box.y + row * Q));
    return;
  }
  // Tiles start 1.2 box widths apart, and the extra one covers the remainder: a page 595 wide with
  // a box 100 wide gives 4 + 1 = 5 columns, starting at 0, 120, 240, 360 and 480. The alignment
  // offsets are not used here.
  const int columns = static_cast<int>(P / (1.2 * box.width)) + 1;
  const int rows = static_cast<int>(Q / (1.2 * box.height)) + 1;
  for (int l = 0; l < rows; ++l)
    for (int k = 0; k < columns; ++k)
      draw(static_cast<int>(1.2 * box.width * k + column * P), static_cast<int>(1.2 * box.height * l + row * Q));
}

}  // namespace

// Returns 1 only when every page was begun and the document closed successfully, and 0 for a null
// node or one that is neither a control nor scrollable.
int Jx_SkiaUtil::makePDF(Jx_SGNode* node, const Jx_XString& path, Jx_PDFInfo info, Jx_ImageObject* watermarkImage) {
  if (!node) return 0;
  const int32_t type = node->GetNodeType();
  if (type != JX_NODETYPE_CONTROL && type != JX_NODETYPE_SCROLLABLE) return 0;
  // Built once for all pages; it lives outside the callback, which uses it by reference.
  Watermark mark;
  MakeWatermark(info, watermarkImage, mark);

  Jx_SGCaptureOptions options;
  options.rootId = u"pdfRootNode";
  options.wholeContent = true;
  return JxSGCaptureNode(node, options, [&](Jx_SGControlNode* holder) {
    const Jx_Rect& area = holder->GetBoundRect();
    Jx_PDFPageGrid grid;
    if (!JxPDFPageGrid(info, area.Width(), area.Height(), grid)) return 0;
    Jx_PDFDocument document;
    if (!document.Open(path, {info.title, info.author, info.subject, info.keywords, info.creator})) return 0;
    // Painting skips culled children outside design mode, so the culling is reset before the pages
    // are painted.
    if (Jx_SceneGraph* graph = holder->GetSceneGraph()) graph->ResetCulling(holder);
    for (int i = 0; i < grid.rows; ++i) {
      for (int j = 0; j < grid.columns; ++j) {
        Jx_RenderCanvas* canvas = document.BeginPage(grid.pageW, grid.pageH);
        if (!canvas) return 0;
        // Each page paints the whole holder, shifted so that its own part falls on the page: row
        // 2, column 1 of 600 by 800 pages moves it by -600, -1600.
        canvas->Translate(-j * grid.pageW, -i * grid.pageH);
        holder->PrepareMakeImage();
        // Called directly, since MakeRenderRequest would paint only the effect while a transition
        // is attached.
        holder->DrawControl(canvas);
        if (mark.frames) DrawWatermark(*canvas, info, mark, grid, j, i);
        document.EndPage();
      }
    }
    return document.Close() ? 1 : 0;
  });
}
