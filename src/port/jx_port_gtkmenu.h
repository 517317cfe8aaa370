// Toolkit pieces shared by the window back end, the popup menus by number
// and touch input; private to this folder (includes the toolkit's headers).
#ifndef JX_PORT_GTKMENU_H
#define JX_PORT_GTKMENU_H

#include <gtk/gtk.h>

#include <cstdint>

#include "port/jx_port_window.h"

// A straight-alpha picture of 0xAARRGGBB premultiplied pixels; null for
// no pixels. The caller unrefs it.
GdkPixbuf* JxPortPixbufFromPixels(const uint32_t* pixels, int width, int height);
// One colour channel of a premultiplied pixel made straight again.
inline uint8_t JxPortUnpremultiply(uint32_t value, uint32_t alpha) {
  if (!alpha) return 0;
  const uint32_t v = (value * 255 + alpha / 2) / alpha;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}
// Choosing the item posts WM_COMMAND with `id` to `owner`.
void JxPortGtkBindMenuCommand(GtkWidget* item, JX_HWND owner, uint32_t id);
// Destroys a closed menu once the main loop is idle again (its chosen item
// runs after the close) and drops the caller's reference.
void JxPortGtkDestroyMenuLater(GtkWidget* menu);

// The toolkit window's touch events become WM_TOUCH messages of `hwnd`
// (points that the toolkit hands over in one go share a message).
void JxPortGtkConnectTouch(GtkWidget* widget, JX_HWND hwnd);

#endif  // JX_PORT_GTKMENU_H
