// Pictures on the printer: the page layout and the print job.
#ifndef JX_SYSTEMUTIL_PRINT_H
#define JX_SYSTEMUTIL_PRINT_H

#include <cstdint>

namespace Jx_SystemUtil {

// One piece of a printed picture: a source rectangle of the image drawn
// upright into a destination rectangle of the page.
struct Jx_PrintTile {
  int srcX, srcY, srcW, srcH;
  int dstX, dstY, dstW, dstH;
};

// Lays a width x height picture out on pages of pageW x pageH device pixels
// with the starting scale factors sx, sy: with `fit` one page, scaled down
// (or up) in steps of 0.1 to the page and placed by the alignments (1 top /
// left, 2 bottom / right, else centred); otherwise tiles of int(pageW / sx)
// by int(pageH / sy) source pixels, column by column, one per page. Calls
// `page` once per page; stops early when it returns false. The number of
// pages laid out, or -1 for sizes that allow no layout.
int LayoutPrintImage(int width, int height, int pageW, int pageH, float sx, float sy, int valign, int halign,
                     int fit, bool (*page)(void* context, const Jx_PrintTile& tile), void* context);

// Prints a 32-bit picture (top row first). `window` is the owner (unused
// here: the dialog is the toolkit's own). 1 when printed, 0 otherwise.
int DoPrintImage(void* window, const uint32_t* pixels, int width, int height, int defaultPrinter, int valign,
                 int halign, int fit, int portrait);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_PRINT_H
