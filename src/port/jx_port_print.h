// Printing of pictures, page by page.
//
// A print device is one printer chosen for one document. Its page is the
// printable area, measured in device pixels at the printer's resolution.
// Drawing calls between StartPage and EndPage put 32-bit pixel images
// (BGRX, top row first, the fourth byte ignored) onto the page, scaled from
// a source rectangle to a destination rectangle.
//
// The desktop device shows the toolkit's print dialog (or takes the default
// printer without asking) and sends the document through the toolkit's print
// system when EndDoc is called. It does not paint: it hands the print job's
// drawing surface to a page made by the caller's page maker (the painting
// library's). Tests put a fake device in its place.
// REQUIRES: used on the UI thread.
#ifndef JX_PORT_PRINT_H
#define JX_PORT_PRINT_H

#include <cstddef>
#include <cstdint>

struct Jx_PortWnd;

class Jx_PortPrintDevice {
 public:
  virtual ~Jx_PortPrintDevice() = default;
  // Devices live in the system's allocator.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  // The window the print dialog belongs to (null: the window the user is
  // in); before Choose. Nothing by default.
  virtual void SetOwner(Jx_PortWnd*) {}
  // Chooses the printer: the print dialog, or the default printer with
  // `useDefault`. False when the user cancelled or no printer exists.
  virtual bool Choose(bool useDefault) = 0;
  // Turns the page to landscape (after Choose, before StartDoc).
  virtual void SetLandscape() = 0;
  // Printable width and height in device pixels, and the device resolution
  // in pixels per inch (after Choose).
  virtual void GetPage(int* width, int* height, int* dpiX, int* dpiY) = 0;

  virtual bool StartDoc(const char* name) = 0;
  virtual bool StartPage() = 0;
  // Draws the source rectangle of the image into the destination rectangle,
  // upright. The source rectangle must lie inside the image.
  virtual bool DrawImage(const uint32_t* pixels, int width, int height, int srcX, int srcY, int srcW, int srcH,
                         int dstX, int dstY, int dstW, int dstH) = 0;
  virtual bool EndPage() = 0;
  // Sends the document; false when it could not be printed.
  virtual bool EndDoc() = 0;
  // Drops the document.
  virtual void AbortDoc() = 0;
};

// The painting side of a document's pages, made by the layer that paints.
class Jx_PortPrintPage {
 public:
  virtual ~Jx_PortPrintPage() = default;
  // As Jx_PortPrintDevice::DrawImage, with arguments already checked.
  virtual bool DrawImage(const uint32_t* pixels, int width, int height, int srcX, int srcY, int srcW, int srcH,
                         int dstX, int dstY, int dstW, int dstH) = 0;
  // Ends the current page; drawing goes on with the next one.
  virtual void ShowPage() = 0;
};

// Makes the page painter of one document. `surface` is the print job's
// drawing surface (opaque here), (`left`, `top`) the corner of the printable
// area on the paper in points, `dpi` the device pixels per inch. Null when
// the surface cannot be drawn on.
using JxPortPrintPageMaker = Jx_PortPrintPage* (*)(void* surface, double left, double top, int dpi);

// A new desktop print device painting through `makePage` (or the test
// factory's device), owned by the caller.
Jx_PortPrintDevice* JxPortCreatePrintDevice(JxPortPrintPageMaker makePage);

// Testing only: devices come from `factory` from now on (null restores the
// desktop device).
void JxPortSetPrintDeviceFactoryForTesting(Jx_PortPrintDevice* (*factory)());
// Testing only: the desktop device's default printer becomes the toolkit's
// print-to-file printer, writing a PDF document to the absolute path (null
// or empty restores the default printer).
void JxPortSetPrintToFileForTesting(const char* path);

// The screen's resolution in pixels per inch (96 when the desktop does not
// say); 0 without a display.
int JxPortGetScreenDpi();

#endif  // JX_PORT_PRINT_H
