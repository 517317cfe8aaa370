// What the files of the GTK back end share: a window's native record, the
// way from a toolkit widget to its window, and what each concern gives the
// back end. Internal to this folder: jx_port_window_gtk.cpp keeps the back
// end itself (top-level windows and the toolkit's loop),
// jx_port_window_gtk_paint.cpp the drawing, jx_port_window_gtk_input.cpp
// the pointer, keys and focus, jx_port_window_gtk_ime.cpp the input method,
// jx_port_window_gtk_dnd.cpp dropped files, jx_port_window_gtk_menu.cpp
// popup menus, jx_port_window_gtk_msgbox.cpp message boxes and
// jx_port_window_gtk_child.cpp child windows.
//
// Everything here runs on the toolkit's thread (the toolkit is
// single-threaded) unless it says otherwise, so the native records need no
// lock; a draw holds the presented picture's lock while it reads it.
#ifndef JX_PORT_WINDOW_GTK_INTERNAL_H
#define JX_PORT_WINDOW_GTK_INTERNAL_H

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "port/jx_port_display.h"
#include "port/jx_port_window_backend.h"

namespace jx_portgtk {

struct DropState;

struct NativeWnd {
  GtkWidget* widget = nullptr;
  bool hasBackground = false;
  uint32_t background = 0;
  // Areas queued for drawing because a picture was presented there, and
  // whether the runtime asked for a paint: a draw that only shows
  // presented pixels runs no WM_PAINT (presenting is not painting).
  cairo_region_t* presentPending = nullptr;
  bool invalidPending = false;
  // The window's input method (its reports become IME messages); whether
  // the window has the keyboard focus, and whether the input method may
  // take it (not while a field that allows none is focused).
  GtkIMContext* im = nullptr;
  bool imFocus = false;
  bool imOn = true;
  // While the input method may not take the keys: the composing of dead
  // keys and Compose sequences alone, which shows no pre-edit and whose
  // results arrive as typed characters (a password is typed as on any
  // other field of the desktop).
  GtkIMContext* composer = nullptr;
  // A child window's widget lies in its top-level's layer of children,
  // made with the first child.
  bool child = false;
  GtkWidget* layer = nullptr;
  // A child window's region: the toolkit draws children through their
  // parent's drawing, which knows nothing of a child's shape.
  cairo_region_t* shape = nullptr;
  // Set while the window takes dropped files.
  DropState* drop = nullptr;
  // What the desktop was told the window is (JX_WNDROLE_*).
  int role = JX_WNDROLE_NORMAL;
  // A top-level's size last asked of the toolkit, and the sizes asked
  // before it since the toolkit last reported that one (toolkit pixels):
  // a report of one of those answers a request already overtaken.
  int askedWidth = -1, askedHeight = -1;
  std::vector<std::pair<int, int>> overtaken;
  // A change of the maximised state that the desktop reported before the
  // size it gives the window with it (the toolkit's report, kept): told
  // together with that size (one WM_SIZE, so one layout and one render),
  // or as it is when no size came within a moment; the toolkit's own
  // handling of it waits too, and runs again from here (replaying). The
  // size the toolkit last reported (toolkit pixels) and when it changed
  // (monotonic microseconds): a state that comes right after a new size is
  // told at once.
  GdkEvent* heldState = nullptr;
  bool replayingState = false;
  guint stateTimer = 0;
  std::pair<int, int> configured{-1, -1};
  gint64 lastSizedUs = 0;
  // Whether the window has per-pixel alpha (its pixels outside a frame
  // stay transparent).
  bool layered = false;
  // The picture through which the window's presented pixels reach the
  // display (see StagingOf in jx_port_window_gtk_paint.cpp); null until
  // the first draw.
  cairo_surface_t* staging = nullptr;
  // The size (device pixels) the window last rested at: a staging picture
  // made for it has no room to grow.
  int settledWidth = -1, settledHeight = -1;
  // The size (device pixels) a draw last waited for a frame of.
  int awaitedWidth = 0, awaitedHeight = 0;
  // The presented picture (its serial) that a draw of the whole window
  // showed last: areas presented up to it need no draw of their own.
  uint64_t drawnSerial = 0;
  // A display frame asked for: the message posted when it comes, and the
  // sources that wait for it (the frame clock's tick, kept while frames
  // are asked for; a timer for a window the display does not draw, or a
  // watch over a clock that fell silent), and when the clock last ticked
  // (monotonic microseconds).
  bool frameWanted = false;
  uint32_t frameMsg = 0;
  uint64_t frameParam = 0;
  guint frameTick = 0;
  guint frameTimer = 0;
  gint64 lastTickUs = 0;
};

// ---- shared lookups (jx_port_window_gtk.cpp)
// The key of a widget's window handle in its object data.
extern const char kHwndKey[];
JX_HWND HwndOf(GtkWidget* w);
// The window a toolkit widget belongs to: the nearest child window around
// it, else its top-level.
JX_HWND HwndAround(GtkWidget* widget);
// The native record of a window (null: none).
NativeWnd* NativeWndOf(JX_HWND hwnd);
// Tells a change of the maximised state that still waits for its size,
// with the size the desktop gave (-1: as it is; a press must act on the
// state the desktop reported). The window may be gone afterwards (script
// ran).
void TellHeldState(NativeWnd* n, int width = -1, int height = -1);
// x and y packed as two 16-bit halves of a message parameter.
int64_t Pack(int x, int y);
// The mouse keys and modifiers of a toolkit state as message flags.
uint64_t MouseFlags(guint state);
// UTF-8 for the toolkit; the caller frees it (g_free).
gchar* Utf8(const std::u16string& text);
// A rectangle of CSS pixels in the toolkit's pixels (each edge rounded
// alike, so that neighbouring rectangles still meet).
Jx_PortWndRect ToToolkit(const Jx_PortWndRect& css);

// ---- painting (jx_port_window_gtk_paint.cpp)
gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data);
void OnRealize(GtkWidget* widget, gpointer data);
// Any thread: the window shows the changed area of its presented picture
// with its next frame.
void ShowPresentedArea(JX_HWND hwnd, const Jx_PortWndRect& rect, bool onToolkitThread);
// The window's staging picture (see NativeWnd::staging) for pictures of
// the size (device pixels), made when it has none that fits.
cairo_surface_t* StagingOf(NativeWnd* n, int width, int height);
// The window's size rests: a staging picture larger than the window goes
// (the next draw makes one of the window's size).
void SettleStaging(NativeWnd* n);
// What the window shows on the display now (0xAARRGGBB).
bool CaptureShown(NativeWnd* n, std::vector<uint32_t>* pixels, int* width, int* height);
// Posts the message at the window's next display frame (see
// Jx_PortWndBackend::RequestFrame); ForgetFrame drops a frame asked for.
void AwaitFrame(NativeWnd* n, uint32_t msg, uint64_t wParam);
void ForgetFrame(NativeWnd* n);

// ---- pointer, keys and focus (jx_port_window_gtk_input.cpp)
// What top-level and child windows alike turn into messages.
void ConnectPaintAndInput(GtkWidget* w, NativeWnd* n);
gboolean OnFocus(GtkWidget* widget, GdkEventFocus* e, gpointer);
void OnSetFocus(GtkWindow* window, GtkWidget* focus, gpointer);
const char* CursorName(uint32_t id);

// ---- input method (jx_port_window_gtk_ime.cpp)
GtkIMContext* ImOf(JX_HWND hwnd);
// What the window's key presses go through: its input method while that
// may take them, else its composer of dead keys; null without either.
GtkIMContext* KeyContextOf(JX_HWND hwnd);
// The window gained (true) or lost the keyboard focus: so does its input
// method, while it may take the keys.
void FocusIme(NativeWnd* n, bool in);
// Gives the top-level window `w` its input method.
void AttachIme(NativeWnd* n, GtkWidget* w);
void DetachIme(NativeWnd* n);

// ---- dropped files (jx_port_window_gtk_dnd.cpp)
bool SetDropTarget(NativeWnd* n, JX_HWND hwnd, Jx_PortDropHandler handler, void* user);
void ForgetDropTarget(NativeWnd* n);

// ---- popup menus (jx_port_window_gtk_menu.cpp)
bool MenuShown();
bool ShowMenu(NativeWnd* owner, const Jx_PortOpenMenu& items);
bool ChooseMenuItem(uint32_t id);
void CloseMenu();

// ---- message boxes (jx_port_window_gtk_msgbox.cpp)
int MessageBox(NativeWnd* owner, const std::u16string& text, const std::u16string& caption, uint32_t type);

// ---- child windows (jx_port_window_gtk_child.cpp)
NativeWnd* CreateChild(JX_HWND hwnd, NativeWnd* parent, const Jx_PortNativeInfo& info);
// The top-level's layer of children, made with the first one.
GtkWidget* ChildLayer(NativeWnd* top);
uint64_t ForeignWindowId(NativeWnd* n);

}  // namespace jx_portgtk

#endif  // JX_PORT_WINDOW_GTK_INTERNAL_H
