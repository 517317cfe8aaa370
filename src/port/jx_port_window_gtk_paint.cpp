// The GTK back end's drawing: a window's draw shows its background and its
// presented picture, runs WM_PAINT at once when the runtime asked for a
// paint (the one moment the toolkit lets it draw), and draws its child
// windows over the picture; a presented area is queued for the next frame.
// Also the display's frames a window asks for (its frame clock's ticks).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "basic/jx_handover.h"
#include "port/jx_port_window_gtk_internal.h"

namespace jx_portgtk {
namespace {

// A frame's pixels wait in the connection's output buffer until the loop
// next looks for events, which a long piece of work in the same turn puts
// off: they go to the display as soon as the frame is painted.
void FlushAfterPaint(GdkFrameClock*, gpointer) {
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
}

void PaintBackground(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
}

}  // namespace

// The toolkit's picture for the window that the display takes without a
// copy through the connection (shared memory where the display offers
// it), of the size given at least (device pixels): kept while it fits the
// window and the window uses a quarter of it at least. Made with room to
// grow, up to its monitor's size (the sizes of a drag of the border each
// take one of their own otherwise), except at the size that rested last.
// Null when the toolkit has none.
cairo_surface_t* StagingOf(NativeWnd* n, int width, int height) {
  if (n->child || n->layered || width <= 0 || height <= 0) return nullptr;
  if (n->staging) {
    const int64_t w = cairo_image_surface_get_width(n->staging), h = cairo_image_surface_get_height(n->staging);
    if (w >= width && h >= height && int64_t{width} * height * 4 >= w * h) return n->staging;
    cairo_surface_destroy(n->staging);
    n->staging = nullptr;
  }
  GdkWindow* gw = gtk_widget_get_window(n->widget);
  if (!gw) return nullptr;
  const int scale = gtk_widget_get_scale_factor(n->widget);
  GdkRectangle monitor{0, 0, width, height};
  if (GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw))
    gdk_monitor_get_geometry(m, &monitor);
  const bool settled = width == n->settledWidth && height == n->settledHeight;
  const auto room = [settled](int side, int most) {
    return settled ? side : std::max(side, std::min(side + side / 4, most));
  };
  cairo_surface_t* s = gdk_window_create_similar_image_surface(
      gw, CAIRO_FORMAT_RGB24, room(width, monitor.width * scale), room(height, monitor.height * scale), 1);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Its pages are taken now, while the frame of the new size is rendered,
  // rather than by the copy that shows that frame.
  cairo_surface_flush(s);
  std::memset(cairo_image_surface_get_data(s), 0,
              static_cast<size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
  cairo_surface_mark_dirty(s);
  n->staging = s;
  return s;
}

void SettleStaging(NativeWnd* n) {
  if (n->child || n->layered) return;
  const int scale = gtk_widget_get_scale_factor(n->widget);
  n->settledWidth = gtk_widget_get_allocated_width(n->widget) * scale;
  n->settledHeight = gtk_widget_get_allocated_height(n->widget) * scale;
  if (n->staging && (cairo_image_surface_get_width(n->staging) != n->settledWidth ||
                     cairo_image_surface_get_height(n->staging) != n->settledHeight)) {
    cairo_surface_destroy(n->staging);
    n->staging = nullptr;
  }
}

namespace {

// An ordinary window's picture where it covers the area being drawn goes
// through the window's staging picture: painted from the presented pixels
// directly, the toolkit would copy the whole picture into a fresh shared
// block (or send it down the connection) at each new size. False when it
// is not drawn that way.
bool DrawStaged(NativeWnd* n, const Jx_PortPresented& shown, cairo_t* cr, int scale) JX_REQUIRES(shown.m_Lock) {
  GdkRectangle clip;
  if (n->layered || !gdk_cairo_get_clip_rectangle(cr, &clip)) return false;
  const int left = std::max(0, clip.x * scale), top = std::max(0, clip.y * scale);
  const int right = std::min(shown.width, (clip.x + clip.width) * scale);
  const int bottom = std::min(shown.height, (clip.y + clip.height) * scale);
  if (right <= left || bottom <= top) return false;
  cairo_surface_t* staging = StagingOf(n, shown.width, shown.height);
  if (!staging) return false;
  // Waits for the display to have read the last picture from it.
  cairo_surface_flush(staging);
  unsigned char* to = cairo_image_surface_get_data(staging);
  const int toStride = cairo_image_surface_get_stride(staging);
  for (int y = top; y < bottom; ++y)
    std::memcpy(to + static_cast<int64_t>(y) * toStride + int64_t{left} * 4,
                shown.Data() + static_cast<int64_t>(y) * shown.Stride() + int64_t{left} * 4,
                static_cast<size_t>(right - left) * 4);
  cairo_surface_mark_dirty_rectangle(staging, left, top, right - left, bottom - top);
  cairo_surface_set_device_scale(staging, scale, scale);
  cairo_save(cr);
  cairo_rectangle(cr, double(left) / scale, double(top) / scale, double(right - left) / scale,
                  double(bottom - top) / scale);
  cairo_clip(cr);
  cairo_set_source_surface(cr, staging, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

// The presented picture over the area being drawn. Its pixels are device
// pixels: each lands on one pixel of the display, none is stretched. An
// ordinary window that grew past its last frame shows that frame's edge
// pixels drawn out over the new strip until the frame of the new size
// comes; before its first frame it shows its backdrop. No pixel is left
// to whatever the display held (black on most).
void DrawPresented(JX_HWND hwnd, NativeWnd* n, cairo_t* cr) {
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return;
  Jx_MutexLock g(shown->m_Lock);
  GdkRectangle clip;
  if (gdk_cairo_get_clip_rectangle(cr, &clip) && clip.x <= 0 && clip.y <= 0 &&
      clip.x + clip.width >= gtk_widget_get_allocated_width(n->widget) &&
      clip.y + clip.height >= gtk_widget_get_allocated_height(n->widget))
    n->drawnSerial = shown->serial;
  if (shown->width <= 0) {
    if (shown->hasBackdrop && !n->layered) PaintBackground(cr, shown->backdrop);
    return;
  }
  const int scale = gtk_widget_get_scale_factor(n->widget);
  const bool covers = shown->width >= gtk_widget_get_allocated_width(n->widget) * scale &&
                      shown->height >= gtk_widget_get_allocated_height(n->widget) * scale;
  if (covers && DrawStaged(n, *shown, cr, scale)) return;
  // Only read: Cairo takes the data as writable but this is a source.
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(const_cast<unsigned char*>(shown->Data()), CAIRO_FORMAT_ARGB32,
                                          shown->width, shown->height, shown->Stride());
  cairo_surface_set_device_scale(image, scale, scale);
  cairo_save(cr);
  if (n->layered) {
    cairo_rectangle(cr, 0, 0, double(shown->width) / scale, double(shown->height) / scale);
    cairo_clip(cr);
  }
  cairo_set_source_surface(cr, image, 0, 0);
  // Drawn out only where the picture falls short of the window: a padded
  // source costs the toolkit's drawing far more than a plain one.
  if (!n->layered && !covers)
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

// The longest a draw at a new size waits for the frame of that size, so
// that the frame shows with the size rather than one frame later.
constexpr auto kFrameWaitMs = std::chrono::milliseconds(24);

// A draw of a window whose frames follow its size, at a size the picture
// does not have (a new window, a resize), waits a moment for the frame of
// that size, once per size: a window whose frame does not come soon shows
// the last frame's edge (or its backdrop) meanwhile. True when the frame
// came while it waited.
bool AwaitFrameOfSize(JX_HWND hwnd, NativeWnd* n) {
  if (n->child || n->layered) return false;
  const int scale = gtk_widget_get_scale_factor(n->widget);
  const int width = gtk_widget_get_allocated_width(n->widget) * scale;
  const int height = gtk_widget_get_allocated_height(n->widget) * scale;
  if (width == n->awaitedWidth && height == n->awaitedHeight) return false;
  n->awaitedWidth = width;
  n->awaitedHeight = height;
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return false;
  Jx_MutexLock g(shown->m_Lock);
  if (!shown->framesFollow || (shown->width == width && shown->height == height)) return false;
  const auto deadline = std::chrono::steady_clock::now() + kFrameWaitMs;
  while (shown->width != width || shown->height != height)
    if (!g.WaitUntil(shown->changed, deadline)) return false;
  return true;
}

bool HasFrame(JX_HWND hwnd) {
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return false;
  Jx_MutexLock g(shown->m_Lock);
  return shown->width > 0;
}

// Whether an ordinary window's last frame has the window's size: the
// picture then holds all of the window as the runtime last rendered it.
bool HasWholeFrame(JX_HWND hwnd, NativeWnd* n) {
  if (n->child || n->layered) return false;
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return false;
  const int scale = gtk_widget_get_scale_factor(n->widget);
  Jx_MutexLock g(shown->m_Lock);
  return shown->framesFollow && shown->width == gtk_widget_get_allocated_width(n->widget) * scale &&
         shown->height == gtk_widget_get_allocated_height(n->widget) * scale;
}

// Whether this draw only shows presented pixels (no WM_PAINT for it); the
// pending presented areas are taken.
bool OnlyPresented(NativeWnd* n, cairo_t* cr) {
  GdkRectangle clip;
  bool only = false;
  if (gdk_cairo_get_clip_rectangle(cr, &clip)) {
    const cairo_rectangle_int_t area = {clip.x, clip.y, clip.width, clip.height};
    only = cairo_region_contains_rectangle(n->presentPending, &area) == CAIRO_REGION_OVERLAP_IN;
  }
  cairo_region_destroy(n->presentPending);
  n->presentPending = cairo_region_create();
  return only;
}

struct PresentedArea {
  JX_HWND hwnd;
  Jx_PortWndRect rect;
};

// Whether a draw of the whole window showed every picture presented so
// far (one that waited for the frame of a new size does).
bool DrawnAlready(JX_HWND hwnd, const NativeWnd* n) {
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return false;
  Jx_MutexLock g(shown->m_Lock);
  return n->drawnSerial >= shown->serial;
}

// On the toolkit's thread: the window shows the changed area (of device
// pixels) next frame, unless a draw showed it already.
gboolean ShowPresented(gpointer data) {
  auto* a = static_cast<PresentedArea*>(data);
  JxTakeOver(a);
  if (NativeWnd* n = NativeWndOf(a->hwnd); n && !DrawnAlready(a->hwnd, n)) {
    // The toolkit's pixels that hold the area.
    const int s = gtk_widget_get_scale_factor(n->widget);
    const auto down = [s](int v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
    const auto up = [&down](int v) { return -down(-v); };
    const int left = down(a->rect.left), top = down(a->rect.top);
    const cairo_rectangle_int_t r = {left, top, up(a->rect.right) - left, up(a->rect.bottom) - top};
    cairo_region_union_rectangle(n->presentPending, &r);
    gtk_widget_queue_draw_area(n->widget, r.x, r.y, r.width, r.height);
  }
  delete a;
  return G_SOURCE_REMOVE;
}

}  // namespace

void OnRealize(GtkWidget* widget, gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  if (n->im) gtk_im_context_set_client_window(n->im, gtk_widget_get_window(widget));
  if (!n->child) {
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget))
      g_signal_connect(clock, "after-paint", G_CALLBACK(FlushAfterPaint), nullptr);
  }
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  // Left in force for the hosted widget that draws after this handler.
  if (n->shape) {
    gdk_cairo_region(cr, n->shape);
    cairo_clip(cr);
  }
  if (n->hasBackground) PaintBackground(cr, n->background);
  const JX_HWND hwnd = HwndOf(widget);
  bool paint = !OnlyPresented(n, cr) || n->invalidPending;
  const bool asked = n->invalidPending;
  n->invalidPending = false;
  // A window without a frame paints first: the paint asks for the frame
  // and may name the backdrop this draw shows meanwhile.
  if (paint && !HasFrame(hwnd)) {
    JxPortWndNativePaint(hwnd);
    paint = false;
  }
  // A frame of the new size that came while the draw waited is the whole
  // window as it is: the paint would render it all once more.
  if (AwaitFrameOfSize(hwnd, n) && !asked) paint = false;
  // So is a draw the runtime did not ask for (the desktop uncovered the
  // window, or the toolkit restyled it for a new state) where the last
  // frame has the window's size: the picture is shown as it is.
  if (paint && !asked && HasWholeFrame(hwnd, n)) paint = false;
  if (paint) JxPortWndNativePaint(hwnd);
  DrawPresented(hwnd, n, cr);
  // Child windows draw over the picture. A child window's own toolkit
  // widget draws after it (the class handler runs on).
  if (n->layer) gtk_container_propagate_draw(GTK_CONTAINER(widget), n->layer, cr);
  return n->child ? FALSE : TRUE;
}

// Runs at once on the toolkit's thread, else with its next turn. (An
// invoke of the context from another thread would run it on that thread
// whenever the toolkit's thread is not in its loop, and hold the loop from
// the toolkit's thread meanwhile.)
void ShowPresentedArea(JX_HWND hwnd, const Jx_PortWndRect& rect, bool onToolkitThread) {
  auto* area = new PresentedArea{hwnd, rect};
  if (onToolkitThread) {
    ShowPresented(area);
  } else {
    JxHandOver(area);
    g_idle_add_full(G_PRIORITY_DEFAULT, ShowPresented, area, nullptr);
  }
}

namespace {

// The display's usual frame, where it tells none; and how long a shown
// window's frame clock may stay silent before the frame is posted anyway
// (a window the desktop stopped drawing).
constexpr guint kUsualFrameMs = 16;
constexpr guint kSilentClockMs = 250;

void PostFrame(NativeWnd* n) {
  n->frameWanted = false;
  JxPortPostMessage(HwndOf(n->widget), n->frameMsg, n->frameParam, 0);
}

// The clock's tick stays with the window while frames follow each other
// (an animation asks the next in every frame): adding and removing it each
// frame would start and stop the clock each time. A tick that finds no
// frame asked for lets go of it.
gboolean OnFrameTick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  n->lastTickUs = g_get_monotonic_time();
  if (!n->frameWanted) {
    n->frameTick = 0;
    return G_SOURCE_REMOVE;
  }
  PostFrame(n);
  return G_SOURCE_CONTINUE;
}

// A window the display does not draw: each frame on the usual beat.
gboolean OnUsualFrameTimer(gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  n->frameTimer = 0;
  if (n->frameWanted) PostFrame(n);
  return G_SOURCE_REMOVE;
}

// The watch over a shown window's clock, on a beat of its own while
// frames are asked for: a frame that waited a whole beat without a tick
// is posted anyway.
gboolean OnSilentClockTimer(gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  if (!n->frameWanted) {
    n->frameTimer = 0;
    return G_SOURCE_REMOVE;
  }
  if (g_get_monotonic_time() - n->lastTickUs >= gint64{kSilentClockMs} * 1000) PostFrame(n);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void AwaitFrame(NativeWnd* n, uint32_t msg, uint64_t wParam) {
  n->frameMsg = msg;
  n->frameParam = wParam;
  if (n->frameWanted) return;
  n->frameWanted = true;
  if (!gtk_widget_get_mapped(n->widget)) {
    if (!n->frameTimer) n->frameTimer = g_timeout_add(kUsualFrameMs, OnUsualFrameTimer, n);
    return;
  }
  if (!n->frameTick) {
    n->frameTick = gtk_widget_add_tick_callback(n->widget, OnFrameTick, n, nullptr);
    // The clock's silence is counted from the frame asked for.
    n->lastTickUs = g_get_monotonic_time();
  }
  if (!n->frameTimer) n->frameTimer = g_timeout_add(kSilentClockMs, OnSilentClockTimer, n);
}

void ForgetFrame(NativeWnd* n) {
  n->frameWanted = false;
  if (n->frameTick) gtk_widget_remove_tick_callback(n->widget, n->frameTick);
  if (n->frameTimer) g_source_remove(n->frameTimer);
  n->frameTick = n->frameTimer = 0;
}

bool CaptureShown(NativeWnd* n, std::vector<uint32_t>* pixels, int* width, int* height) {
  GdkWindow* gw = gtk_widget_get_window(n->widget);
  if (!gw || !gdk_window_is_visible(gw)) return false;
  const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, w, h);
  if (!pb) return false;
  const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* base = gdk_pixbuf_read_pixels(pb);
  pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = base + y * stride + x * channels;
      const uint32_t a = channels == 4 ? p[3] : 0xFF;
      (*pixels)[static_cast<size_t>(y) * w + x] = (a << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
    }
  }
  g_object_unref(pb);
  *width = w;
  *height = h;
  return true;
}

}  // namespace jx_portgtk
