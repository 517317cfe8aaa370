// Presentation: putting what the runtime painted into a window's back
// buffer on the screen.
//
// A window keeps the picture it was last given (its presented picture). An
// ordinary window takes only the changed rectangle into it; a layered
// window takes the whole picture, with per-pixel alpha (on the display an
// ARGB visual when the server offers one). The display shows the presented
// picture on its next frame; the copy itself is made before the call
// returns, so the caller may reuse its pixels at once.
//
// Threads: any thread (the pre-render thread presents); the display work
// runs later on the toolkit's thread.
#ifndef JX_PORT_PRESENT_H
#define JX_PORT_PRESENT_H

#include <cstdint>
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

#endif  // JX_PORT_PRESENT_H
