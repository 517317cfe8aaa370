// What a browser plug-in on X needs of the display: the X display with its
// visual, colormap and depth, and an XEmbed socket inside a child window
// that the plug-in's own X window plugs into.
//
// REQUIRES: the toolkit's thread (the UI thread). Without an X display
// (the headless back end, or a display of another kind) every call answers
// "none".
#ifndef JX_PORT_XEMBED_H
#define JX_PORT_XEMBED_H

#include <cstdint>

#include "port/jx_port_window.h"

struct Jx_PortXDisplayInfo {
  void* display = nullptr;  // the X Display*
  void* visual = nullptr;   // the default screen's system Visual*
  unsigned long colormap = 0;
  uint32_t depth = 0;
};

// false (info left empty) without an X display.
bool JxPortGetXDisplayInfo(Jx_PortXDisplayInfo* info);

// The X window id of the XEmbed socket that fills the child window `hwnd`,
// made on the first call; later calls answer the same socket. 0 when the
// window has no native side.
uint64_t JxPortXEmbedSocket(JX_HWND hwnd);

// The X window id of a window's native side (a top-level's or a child's);
// 0 without one.
uint64_t JxPortXWindowId(JX_HWND hwnd);

#endif  // JX_PORT_XEMBED_H
