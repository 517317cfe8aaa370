// The options of a PDF export and the page and watermark arithmetic that
// the export lays its pages out by. The caller fills the fields directly.
#ifndef JX_PDFINFO_H
#define JX_PDFINFO_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_PDFInfo {
 public:
  Jx_PDFInfo() = default;
  ~Jx_PDFInfo() = default;

  Jx_XString title;
  Jx_XString author;
  Jx_XString subject;
  Jx_XString keywords;
  Jx_XString creator;
  // In units; 0 or less: the printed area's side.
  float pageWidth = 0;
  float pageHeight = 0;
  // Points per unit.
  int32_t unit = 72;
  // Alpha byte of the watermark; 0 turns it off.
  int32_t watermarkOpacity = 76;
  // 0 left / top, 1 centre / middle, 2 right / bottom.
  int32_t watermarkHAlign = 1;
  int32_t watermarkVAlign = 1;
  Jx_XString watermarkText;
  // Wins over the text.
  Jx_XString watermarkImage;
  // 1: tiled over the whole page.
  int32_t watermarkRepeat = 0;
};

// The largest page side a PDF reader takes, in points.
constexpr double kJxPDFMaxPageSide = 14400;

// Pages of P x Q points over an area of areaW x areaH pixels (one pixel a
// point). False when a side is not a finite number in (0, the PDF limit]
// or the area is empty.
struct Jx_PDFPageGrid {
  double pageW = 0, pageH = 0;
  int columns = 0, rows = 0;
};
bool JxPDFPageGrid(const Jx_PDFInfo& info, int areaW, int areaH, Jx_PDFPageGrid& out);

// One watermark of imageW x imageH on a page of P x Q points: a quarter of
// the page wide, the image's aspect ratio kept, placed by the alignments
// (left and top P / 20 and Q / 20 in from the edges), at whole points.
struct Jx_PDFWatermarkBox {
  double width = 0, height = 0;
  int x = 0, y = 0;
};
Jx_PDFWatermarkBox JxPDFWatermarkBox(double pageW, double pageH, int imageW, int imageH, int hAlign, int vAlign);

#endif  // JX_PDFINFO_H
