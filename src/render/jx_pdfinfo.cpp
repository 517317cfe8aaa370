/*
 * Works out how many PDF pages cover an area and where a watermark sits on a page. Both functions
 * are plain arithmetic on their arguments and keep no state.
 */
#include "render/jx_pdfinfo.h"

#include <cmath>

namespace {

bool UsableSide(double side) { return std::isfinite(side) && side > 0 && side <= kJxPDFMaxPageSide; }

}  // namespace

bool JxPDFPageGrid(const Jx_PDFInfo& info, int areaW, int areaH, Jx_PDFPageGrid& out) {
  out = {};
  if (areaW <= 0 || areaH <= 0) return false;
  // A NaN size is no size: the area's side, as for 0.
  const double unit = info.unit;
  out.pageW = info.pageWidth > 0 ? unit * info.pageWidth : areaW;
  out.pageH = info.pageHeight > 0 ? unit * info.pageHeight : areaH;
  if (!UsableSide(out.pageW) || !UsableSide(out.pageH)) return false;
  // A partly filled page counts as a whole one: 8.5 units of 72 points make 612, and an area 1000
  // wide needs 2 columns.
  out.columns = static_cast<int>(std::ceil(areaW / out.pageW));
  out.rows = static_cast<int>(std::ceil(areaH / out.pageH));
  return out.columns > 0 && out.rows > 0;
}

Jx_PDFWatermarkBox JxPDFWatermarkBox(double pageW, double pageH, int imageW, int imageH, int hAlign, int vAlign) {
  Jx_PDFWatermarkBox box;
  if (imageW <= 0 || imageH <= 0) return box;
  box.width = pageW * 0.25;
  box.height = box.width / imageW * imageH;
  double x = pageW * 0.5 - box.width * 0.5, y = pageH * 0.5 - box.height * 0.5;
  if (hAlign == 0) x = pageW / 20;
  if (hAlign == 2) x = pageW - (pageW / 20 + box.width);
  if (vAlign == 0) y = pageH / 20;
  if (vAlign == 2) y = pageH - (pageH / 20 + box.height);
  // Only the position drops its fraction: a 200 x 100 image centred on 612 x 792 is 153 x 76.5 at
  // (229, 357), from 229.5 and 357.75.
  box.x = static_cast<int>(x);
  box.y = static_cast<int>(y);
  return box;
}
