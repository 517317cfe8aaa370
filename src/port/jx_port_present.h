// Presentation: putting what the runtime painted into a window's back
// buffer on the screen.
//
// A window keeps the picture it was last given (its presented picture). An
// ordinary window takes only the changed rectangle into it; a layered
// window takes the whole picture, with per-pixel alpha (on the display an
// ARGB visual when the server offers one). The display shows the presented
// picture on its next frame; the copy itself is made before the call
// returns, so the caller may reuse its pixels at once. A window's back
// buffer lends its pixels instead (below).
//
// Threads: any thread (the pre-render thread presents); the display work
// runs later on the toolkit's thread.
#ifndef JX_PORT_PRESENT_H
#define JX_PORT_PRESENT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "port/jx_port_window.h"

// 32-bit premultiplied pixels in native order (0xAARRGGBB words), rows top
// down `stride` bytes apart. Not owned.
struct Jx_PortPixels {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The rectangle (client coordinates, cut to the picture) of the pixels
// into the presented picture, which takes the pixels' size first when it
// differs. false for no window, pixels that are no picture, or a
// rectangle that misses the picture.
bool JxPortPresentWindow(JX_HWND hwnd, const Jx_PortPixels& pixels, const Jx_PortWndRect& rect);
// The whole picture replaces the presented one. false for no window or
// pixels that are no picture.
bool JxPortPresentLayeredWindow(JX_HWND hwnd, const Jx_PortPixels& pixels);
// The presented picture (0xAARRGGBB premultiplied, rows top down); false
// for no window or a window that was never presented.
bool JxPortGetPresentedPixels(JX_HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height);

// Lending: a back buffer may have its window show its pixels where they are
// instead of a copy. The lender keeps the window's picture record (which
// outlives the window), draws into lent pixels only while it holds the
// record's lock (the window reads them under it, so a frame never shows
// half drawn), and takes them back before it frees or reshapes them.
struct Jx_PortPresented;
class Jx_Mutex;
// The window's picture record; null for no window.
std::shared_ptr<Jx_PortPresented> JxPortPresentedOf(JX_HWND hwnd);
// The record's lock.
Jx_Mutex& JxPortPresentedLock(Jx_PortPresented& shown);
// The window shows `pixels` in place from now on and the rectangle (cut
// to the picture) changed; a copy the picture held is freed. false for
// no window, pixels that are no picture, or a rectangle that misses them.
bool JxPortPresentLent(JX_HWND hwnd, Jx_PortPresented& shown, const Jx_PortPixels& pixels, Jx_PortWndRect rect);
// The lender's frames follow the window's size (an ordinary window's back
// buffer): a draw at a size the picture does not have yet may wait a
// moment for the frame of that size.
void JxPortPresentFollowsSize(Jx_PortPresented& shown);
// Whether the window shows `pixels` (lent) now.
bool JxPortPresentShows(Jx_PortPresented& shown, const uint8_t* pixels);
// When the window shows `pixels`, it keeps showing a copy of them (with
// `keep`; for a lender that is going, nothing instead).
void JxPortPresentTakeBack(Jx_PortPresented& shown, const uint8_t* pixels, bool keep);

// Window's thread: the window's size rests. What the toolkit keeps to show
// the window's pictures keeps only what the size needs (room to grow is
// made again by the next size).
void JxPortWndSettlePicture(JX_HWND hwnd);

// The colour (0xAARRGGBB) the window shows before its first frame, in
// place of pixels nobody painted. Any thread.
void JxPortPresentBackdrop(JX_HWND hwnd, uint32_t colour);

#endif  // JX_PORT_PRESENT_H
