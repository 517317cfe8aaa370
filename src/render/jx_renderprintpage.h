// Painting print pages: the page maker that the platform's print device
// draws through. Images are scaled from device pixels of the printable area
// to the paper's points, clipped to their destination rectangle.
#ifndef JX_RENDERPRINTPAGE_H
#define JX_RENDERPRINTPAGE_H

#include "port/jx_port_print.h"

// A JxPortPrintPageMaker: a page painter on the print job's surface, or null
// when the surface cannot be drawn on.
Jx_PortPrintPage* JxRenderMakePrintPage(void* surface, double left, double top, int dpi);

#endif  // JX_RENDERPRINTPAGE_H
