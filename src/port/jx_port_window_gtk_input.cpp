// The GTK back end's input: pointer, wheel and key events become posted
// messages of the window (a left press on the window's own caption or
// border moves or sizes it instead), and the toolkit's focus changes
// move the window focus.
#include <cmath>
#include <iterator>

#include "basic/jx_utf16.h"
#include "port/jx_port_ime.h"
#include "port/jx_port_keyboard.h"
#include "port/jx_port_window_gtk_internal.h"

namespace jx_portgtk {
namespace {

// The last press, for the double-click rule of the toolkit's settings.
struct LastPress {
  JX_HWND hwnd = nullptr;
  guint button = 0;
  guint32 time = 0;
  double x = 0, y = 0;
  bool wasDouble = false;
};
LastPress g_lastPress;

bool IsDoublePress(GtkWidget* widget, JX_HWND hwnd, const GdkEventButton* e) {
  gint time = 400, distance = 5;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &time, "gtk-double-click-distance",
               &distance, nullptr);
  const LastPress& l = g_lastPress;
  return !l.wasDouble && l.hwnd == hwnd && l.button == e->button && e->time - l.time <= static_cast<guint32>(time) &&
         std::abs(e->x - l.x) <= distance && std::abs(e->y - l.y) <= distance;
}

// A toolkit point packed as a message's point, in CSS pixels.
int64_t PackCss(double x, double y) { return Pack(JxPortToolkitPointToCss(x), JxPortToolkitPointToCss(y)); }

// The window procedure's non-client answer for a pointer event at a screen
// point, which then chooses the cursor (WM_SETCURSOR). Top-level windows
// only: a child window lies inside another's client area.
int NcHitTest(JX_HWND hwnd, double xRoot, double yRoot, uint32_t mouseMsg) {
  if (!hwnd || (static_cast<uint64_t>(JxPortGetWindowLongPtr(hwnd, JX_GWL_STYLE)) & JX_WS_CHILD)) return JX_HTCLIENT;
  const int64_t hit = JxPortSendMessage(hwnd, JX_WM_NCHITTEST, 0, PackCss(xRoot, yRoot));
  if (!JxPortIsWindow(hwnd)) return JX_HTNOWHERE;
  JxPortSendMessage(hwnd, JX_WM_SETCURSOR, reinterpret_cast<uint64_t>(hwnd),
                    static_cast<int64_t>((static_cast<uint32_t>(mouseMsg) << 16) | static_cast<uint16_t>(hit)));
  return static_cast<int>(hit);
}

// The edge a border answer sizes; false for any other answer.
bool BorderEdge(int hit, GdkWindowEdge* edge) {
  switch (hit) {
    case JX_HTLEFT: *edge = GDK_WINDOW_EDGE_WEST; return true;
    case JX_HTRIGHT: *edge = GDK_WINDOW_EDGE_EAST; return true;
    case JX_HTTOP: *edge = GDK_WINDOW_EDGE_NORTH; return true;
    case JX_HTBOTTOM: *edge = GDK_WINDOW_EDGE_SOUTH; return true;
    case JX_HTTOPLEFT: *edge = GDK_WINDOW_EDGE_NORTH_WEST; return true;
    case JX_HTTOPRIGHT: *edge = GDK_WINDOW_EDGE_NORTH_EAST; return true;
    case JX_HTBOTTOMLEFT: *edge = GDK_WINDOW_EDGE_SOUTH_WEST; return true;
    case JX_HTBOTTOMRIGHT: *edge = GDK_WINDOW_EDGE_SOUTH_EAST; return true;
    default: return false;
  }
}

// A button's press, release and double-press messages, and the key flags
// as they are after the event.
struct ButtonMessages {
  uint32_t down = 0, up = 0, dbl = 0;
  uint64_t flags = 0;
};

ButtonMessages MessagesOfButton(const GdkEventButton* e, bool xButton) {
  static const uint32_t kDown[] = {JX_WM_LBUTTONDOWN, JX_WM_MBUTTONDOWN, JX_WM_RBUTTONDOWN};
  static const uint32_t kUp[] = {JX_WM_LBUTTONUP, JX_WM_MBUTTONUP, JX_WM_RBUTTONUP};
  static const uint32_t kDbl[] = {JX_WM_LBUTTONDBLCLK, JX_WM_MBUTTONDBLCLK, JX_WM_RBUTTONDBLCLK};
  static const uint64_t kFlag[] = {JX_MK_LBUTTON, JX_MK_MBUTTON, JX_MK_RBUTTON};
  ButtonMessages m;
  m.flags = MouseFlags(e->state);
  if (xButton) {
    m.down = JX_WM_XBUTTONDOWN;
    m.up = JX_WM_XBUTTONUP;
    m.dbl = JX_WM_XBUTTONDBLCLK;
    m.flags |= (e->button == 8 ? JX_XBUTTON1 : JX_XBUTTON2) << 16;
    return m;
  }
  const int i = static_cast<int>(e->button) - 1;
  m.down = kDown[i];
  m.up = kUp[i];
  m.dbl = kDbl[i];
  if (e->type == GDK_BUTTON_PRESS)
    m.flags |= kFlag[i];
  else
    m.flags &= ~kFlag[i];
  return m;
}

// A left press on the caption, held: the window moves once the pointer
// has gone past the toolkit's drag threshold. Starting the move at the
// press would hand the pointer to the window manager, and the second
// press of a double click would never reach the window.
struct CaptionPress {
  GtkWidget* widget = nullptr;  // null: none
  bool pending = false;         // a first press, which may still become a move
  double xRoot = 0, yRoot = 0;
};
CaptionPress g_captionPress;

// Starts the move of a held caption press that went past the threshold;
// true when the event belongs to the caption press.
bool FollowCaptionPress(GtkWidget* widget, const GdkEventMotion* e) {
  CaptionPress& c = g_captionPress;
  if (c.widget != widget || !c.pending) return false;
  if (!(e->state & GDK_BUTTON1_MASK)) {
    c = CaptionPress{};
    return false;
  }
  if (gtk_drag_check_threshold(widget, static_cast<gint>(c.xRoot), static_cast<gint>(c.yRoot),
                               static_cast<gint>(e->x_root), static_cast<gint>(e->y_root))) {
    // From the press's point: the window follows the whole drag. The
    // release then ends the move, not reaching the window.
    const gint x = static_cast<gint>(c.xRoot), y = static_cast<gint>(c.yRoot);
    c = CaptionPress{};
    gtk_window_begin_move_drag(GTK_WINDOW(widget), 1, x, y, e->time);
  }
  return true;
}

// A left press on the window's own caption or border is the frame's: the
// desktop moves or sizes the window (the toolkit does it itself where no
// window manager offers it); a double click on the caption asks for the
// maximise or restore system command. False for any other press.
bool PressOnFrame(GtkWidget* widget, JX_HWND hwnd, const GdkEventButton* e, int hit, bool twice) {
  if (e->button != 1) return false;
  GdkWindowEdge edge;
  if (hit == JX_HTCAPTION) {
    g_captionPress = CaptionPress{widget, !twice, e->x_root, e->y_root};
    if (twice) {
      constexpr uint32_t kWmSysCommand = 0x0112;
      JxPortWndPostInput(hwnd, kWmSysCommand, JxPortIsZoomed(hwnd) ? JX_SC_RESTORE_DBL : JX_SC_MAXIMIZE_DBL,
                         PackCss(e->x, e->y));
    }
    return true;
  }
  if (!BorderEdge(hit, &edge)) return false;
  gtk_window_begin_resize_drag(GTK_WINDOW(widget), edge, 1, static_cast<gint>(e->x_root),
                               static_cast<gint>(e->y_root), e->time);
  return true;
}

// A key-up's repeat count, previous state and transition bits.
constexpr int64_t kKeyUpFlags = 1 | (1LL << 30) | (1LL << 31);

// The modifier keys whose press went out and whose release has not
// (toolkit thread). A release while another program holds the keyboard
// (the window manager's Alt+Tab or Alt+F10) never reaches this process,
// and the key would count as held from then on: the state of the next key
// or button event tells it is up, and its release goes out then.
struct Modifier {
  uint32_t vk;
  guint mask;
};
constexpr Modifier kModifiers[] = {{0x10, GDK_SHIFT_MASK}, {0x11, GDK_CONTROL_MASK}, {0x12, GDK_MOD1_MASK}};
unsigned g_modifiersDown = 0;

void NoteModifier(uint32_t vk, bool down) {
  for (size_t i = 0; i < std::size(kModifiers); ++i)
    if (kModifiers[i].vk == vk) g_modifiersDown = down ? g_modifiersDown | 1u << i : g_modifiersDown & ~(1u << i);
}

void ReleaseLostModifiers(JX_HWND hwnd, guint state) {
  for (size_t i = 0; i < std::size(kModifiers); ++i) {
    if (!(g_modifiersDown & 1u << i) || (state & kModifiers[i].mask)) continue;
    g_modifiersDown &= ~(1u << i);
    JxPortWndPostInput(hwnd, JX_WM_KEYUP, kModifiers[i].vk, kKeyUpFlags);
  }
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* e, gpointer) {
  // The toolkit's own double-press events repeat a press already posted.
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  const bool xButton = e->button == 8 || e->button == 9;
  if ((e->button < 1 || e->button > 3) && !xButton) return FALSE;
  const JX_HWND hwnd = HwndOf(widget);
  // A double click on the caption right after the desktop maximised the
  // window restores it, though the size the state waits for never came.
  if (e->type == GDK_BUTTON_PRESS) {
    TellHeldState(NativeWndOf(hwnd));
    if (HwndOf(widget) != hwnd) return TRUE;
  }
  ReleaseLostModifiers(hwnd, e->state);
  // A press on the form itself takes the keyboard back from a hosted
  // widget, as a click on a window focuses it.
  if (e->type == GDK_BUTTON_PRESS && GTK_IS_WINDOW(widget) && gtk_window_get_focus(GTK_WINDOW(widget)))
    JxPortSetFocus(hwnd);
  // The release of a press on the caption is the frame's too.
  if (e->type == GDK_BUTTON_RELEASE && e->button == 1 && g_captionPress.widget) {
    const bool own = g_captionPress.widget == widget;
    g_captionPress = CaptionPress{};
    if (own) return TRUE;
  }
  const ButtonMessages m = MessagesOfButton(e, xButton);
  uint32_t msg = m.up;
  if (e->type == GDK_BUTTON_PRESS) {
    const bool twice = IsDoublePress(widget, hwnd, e);
    msg = twice ? m.dbl : m.down;
    g_lastPress = LastPress{hwnd, e->button, e->time, e->x, e->y, twice};
    if (e->button == 1) g_captionPress = CaptionPress{};
    const int hit = NcHitTest(hwnd, e->x_root, e->y_root, msg);
    if (!JxPortIsWindow(hwnd) || PressOnFrame(widget, hwnd, e, hit, twice)) return TRUE;
  }
  JxPortWndPostInput(hwnd, msg, m.flags, PackCss(e->x, e->y));
  return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* e, gpointer) {
  if (FollowCaptionPress(widget, e)) return TRUE;
  GdkWindowEdge edge;
  const int hit = NcHitTest(HwndOf(widget), e->x_root, e->y_root, JX_WM_MOUSEMOVE);
  // Over the frame's own parts the pointer is outside the client area.
  if (!HwndOf(widget) || hit == JX_HTCAPTION || BorderEdge(hit, &edge)) return TRUE;
  JxPortWndPostInput(HwndOf(widget), JX_WM_MOUSEMOVE, MouseFlags(e->state), PackCss(e->x, e->y));
  return TRUE;
}

gboolean OnLeave(GtkWidget* widget, GdkEventCrossing*, gpointer) {
  JxPortWndPostInput(HwndOf(widget), JX_WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* e, gpointer) {
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) delta = 120;
  else if (e->direction == GDK_SCROLL_DOWN) delta = -120;
  else if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->delta_y * 120);
  if (!delta) return FALSE;
  // The delta travels in 16 signed bits: a fling of a smooth wheel may not
  // wrap around to the other direction.
  delta = delta > 32767 ? 32767 : delta < -32768 ? -32768 : delta;
  // The wheel gives screen coordinates, the delta in the high word.
  const uint64_t w = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) | MouseFlags(e->state);
  JxPortWndPostInput(HwndOf(widget), JX_WM_MOUSEWHEEL, w, PackCss(e->x_root, e->y_root));
  return TRUE;
}

// A key's release: its message, and the input method hears of it.
void PostKeyUp(JX_HWND hwnd, GtkIMContext* im, GdkEventKey* e, const Jx_PortKey& key) {
  if (key.virtualKey) JxPortWndPostInput(hwnd, JX_WM_KEYUP, key.virtualKey, key.scan | kKeyUpFlags);
  if (!im) return;
  JxPortImeBeginKey(hwnd);
  gtk_im_context_filter_keypress(im, e);
  JxPortImeEndKey(hwnd, false, 0, 0);
}

// The Menu key and Shift+F10 ask for the context menu, at the pointer.
void PostContextMenuKey(GtkWidget* widget, JX_HWND hwnd, const GdkEventKey* e) {
  if (e->keyval != GDK_KEY_Menu && (e->keyval != GDK_KEY_F10 || !(e->state & GDK_SHIFT_MASK))) return;
  int x = 0, y = 0;
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget)))
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  JxPortWndPostInput(hwnd, JX_WM_CONTEXTMENU, reinterpret_cast<uint64_t>(hwnd), PackCss(x, y));
}

// The character follows its key, as a translated key would give it.
void PostCharacter(JX_HWND hwnd, const Jx_PortKey& key) {
  if (!key.character) return;
  char16_t units[2];
  const int count = JxCodePointToUtf16(key.character, units);
  for (int i = 0; i < count; ++i) JxPortWndPostInput(hwnd, JX_WM_CHAR, units[i], key.scan | 1);
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* e, gpointer) {
  // While a hosted widget has the keyboard, the toolkit hands it the key
  // (a child window's own handler then posts what it does not take).
  if (GTK_IS_WINDOW(widget) && gtk_window_get_focus(GTK_WINDOW(widget))) return FALSE;
  const JX_HWND hwnd = HwndOf(widget);
  const Jx_PortKey key = JxPortTranslateKey(e->keyval, e->hardware_keycode, e->group, e->state);
  GtkIMContext* im = KeyContextOf(hwnd);
  ReleaseLostModifiers(hwnd, e->state);
  NoteModifier(key.virtualKey, e->type == GDK_KEY_PRESS);
  if (e->type == GDK_KEY_RELEASE) {
    PostKeyUp(hwnd, im, e, key);
    return TRUE;
  }
  if (im) {
    // The input method (or the composing of dead keys) sees the key
    // first; what it reports follows the key's own message.
    JxPortImeBeginKey(hwnd);
    const bool consumed = gtk_im_context_filter_keypress(im, e) != FALSE;
    if (JxPortImeEndKey(hwnd, consumed, key.virtualKey, key.scan | 1)) return TRUE;
  } else if (key.virtualKey) {
    JxPortWndPostInput(hwnd, JX_WM_KEYDOWN, key.virtualKey, key.scan | 1);
  }
  PostContextMenuKey(widget, hwnd, e);
  PostCharacter(hwnd, key);
  return TRUE;
}

}  // namespace

void ConnectPaintAndInput(GtkWidget* w, NativeWnd* n) {
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), n);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(w, "button-release-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(OnLeave), nullptr);
  g_signal_connect(w, "scroll-event", G_CALLBACK(OnScroll), nullptr);
  g_signal_connect(w, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(w, "key-release-event", G_CALLBACK(OnKey), nullptr);
}

gboolean OnFocus(GtkWidget* widget, GdkEventFocus* e, gpointer) {
  const JX_HWND hwnd = HwndOf(widget);
  // A popup menu grabs the input but, like a system menu, takes no focus
  // from its owner.
  if (!e->in && MenuShown()) return FALSE;
  FocusIme(NativeWndOf(hwnd), e->in != 0);
  // Inside the top-level the focus may rest on a hosted widget.
  GtkWidget* inner = GTK_IS_WINDOW(widget) ? gtk_window_get_focus(GTK_WINDOW(widget)) : nullptr;
  const JX_HWND focus = JxPortGetFocus();
  if (e->in)
    JxPortSetFocus(inner ? HwndAround(inner) : hwnd);
  else if (focus == hwnd || (focus && JxPortGetParent(focus) == hwnd))
    JxPortSetFocus(nullptr);
  return FALSE;
}

// The toolkit moved the keyboard inside a top-level: to a child window's
// widget (or a widget it holds), or back to the form.
void OnSetFocus(GtkWindow* window, GtkWidget* focus, gpointer) {
  const JX_HWND top = HwndOf(GTK_WIDGET(window));
  if (!top) return;
  if (focus) {
    if (JX_HWND inner = HwndAround(focus); inner && inner != top) JxPortSetFocus(inner);
    return;
  }
  const JX_HWND was = JxPortGetFocus();
  if (was && JxPortGetParent(was) == top) JxPortSetFocus(top);
}

const char* CursorName(uint32_t id) {
  switch (id) {
    case JX_IDC_IBEAM: return "text";
    case JX_IDC_WAIT: return "wait";
    case JX_IDC_CROSS: return "crosshair";
    case JX_IDC_SIZENWSE: return "nwse-resize";
    case JX_IDC_SIZENESW: return "nesw-resize";
    case JX_IDC_SIZEWE: return "ew-resize";
    case JX_IDC_SIZENS: return "ns-resize";
    case JX_IDC_SIZEALL: return "move";
    case JX_IDC_NO: return "not-allowed";
    case JX_IDC_HAND: return "pointer";
    case JX_IDC_APPSTARTING: return "progress";
    case JX_IDC_HELP: return "help";
    // The core library's own cursors.
    case 105: return "copy";
    case 106: return "no-drop";
    case 121: return "col-resize";
    case 124: return "row-resize";
    default: return "default";
  }
}

}  // namespace jx_portgtk
