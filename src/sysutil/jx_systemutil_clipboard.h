// Text on the clipboard, pictures on the printer, resources and versions.
#ifndef JX_SYSTEMUTIL_CLIPBOARD_H
#define JX_SYSTEMUTIL_CLIPBOARD_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "port/jx_port_resource.h"

namespace Jx_SystemUtil {

// Clipboard formats: 0 and 1 text, 2 comma-separated values ("Csv"). Any
// other number gives -6 and leaves the clipboard as it was. A clipboard that
// cannot be reached gives 0x80070000 | error. UI thread only.
int GetClipboard(unsigned format, Jx_XString& out);
int SetClipboard(unsigned format, const Jx_XString& text);
// 0, or -1 when the clipboard cannot be reached.
int ClearClipboard();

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

// Copies raw resource `number` of `type` from the module (null: the main
// program). 0, or -1.
int LoadResourceData(JX_HMODULE module, int number, int type, Jx_Buffer& out);
// String resource `number` (at most 254 characters). 0, or -1.
int LoadResourceString(JX_HMODULE module, int number, Jx_XString& out);
// The file version "a,b,c,d" of a library or program. A name without an
// extension, or ending with ".dll", names the library "lib<name>.so" (or
// "<name>.so"). -1 when the file does not exist; 0 leaving out unchanged
// when it carries no version; 0x80070000 | error when it cannot be read.
int LoadResourceVersion(const Jx_XString& moduleName, const Jx_XString& folder, Jx_XString& out);
int LoadResourceVersion(JX_HMODULE module, Jx_XString& out);
// -1, 0 or 1: versions of '.'- or ','-separated parts with an optional sign.
int VersionCompare(Jx_XString first, Jx_XString second);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_CLIPBOARD_H
