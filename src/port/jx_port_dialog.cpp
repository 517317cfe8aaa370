/*
 * Runs template dialogs as windows of one registered class, with the controls kept as plain
 * records in the dialog instead of as windows. DialogProc takes what the controls need from the
 * messages and hands the others to the caller's procedure. Changes to a control set a dirty mark,
 * and Redraw passes the dialog to the back end once it is ready. The record hangs on the window's
 * extra bytes and dies with the window, so code that has called the procedure must look it up
 * again before using it. The modal loop is built on the same creation path and ends through a flag
 * in the dialog's state.
 */
#include "port/jx_port_dialog.h"

#include <cstring>
#include <mutex>

#include "port/jx_port_dialog_backend.h"

namespace {

const char16_t kDialogClass[] = u"JxPortDialogClass";

// A message to a control, carried to the owner thread by a send.
struct ItemMessage {
  int id;
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
};

uint32_t ItemMessageNumber() {
  // Registered once per process, so sender and receiver compare against the same number.
  static const uint32_t number = JxPortRegisterWindowMessage(u"JxPortDialogItemMessage");
  return number;
}

Jx_PortDlgBackend* Backend() {
  // Chosen at the first call and kept for all dialogs. When the GTK factory yields nothing, the
  // headless back end steps in.
  static Jx_PortDlgBackend* backend = [] {
    Jx_PortDlgBackend* b = nullptr;
    if (JxPortWndGetBackend() == JX_PORT_WND_GTK) b = JxPortMakeGtkDlgBackend();
    return b ? b : JxPortMakeHeadlessDlgBackend();
  }();
  return backend;
}

// The dialog whose WM_CREATE runs on this thread (its window word is not
// set before JxPortCreateWindow returns).
thread_local Jx_PortDialog* t_creating = nullptr;

Jx_PortDialog* Of(JX_HWND hwnd) {
  if (!JxPortIsWindow(hwnd)) return nullptr;
  auto* d = reinterpret_cast<Jx_PortDialog*>(JxPortGetWindowLongPtr(hwnd, 0));
  // Lets WM_CREATE find its dialog while the window word is still 0. Once the creator has stored
  // hwnd in the record, this way is closed and only the window word counts.
  if (!d && t_creating && t_creating->hwnd == nullptr) return t_creating;
  return d;
}

Jx_PortDlgControl* Item(Jx_PortDialog* d, int id) {
  if (!d) return nullptr;
  // With duplicate ids the first control wins. The result points into the vector, so it must not
  // be kept across anything that adds controls.
  for (Jx_PortDlgControl& c : d->controls)
    if (c.id == id) return &c;
  return nullptr;
}

bool Inside(const Jx_PortWndRect& r, int x, int y) { return JxPortRectHolds(r, Jx_PortPoint{x, y}); }

bool Clickable(const Jx_PortDlgControl& c) {
  const int k = c.state.kind;
  return c.state.visible && c.state.enabled &&
         (k == JX_DLGITEM_BUTTON || k == JX_DLGITEM_DEFBUTTON || k == JX_DLGITEM_CHECKBOX);
}

void Redraw(Jx_PortDialog* d) {
  // Before ready is set, changes only leave the mark, and a later call draws them.
  if (!d->ready || !d->dirty) return;
  // Cleared before drawing, so a change flagged during Render stays marked for the next call.
  d->dirty = false;
  Backend()->Render(*d);
}

bool Click(Jx_PortDialog* d, int id) {
  Jx_PortDlgControl* c = Item(d, id);
  if (!c || !Clickable(*c)) return false;
  if (c->state.kind == JX_DLGITEM_CHECKBOX) {
    c->state.check = c->state.check == JX_BST_CHECKED ? JX_BST_UNCHECKED : JX_BST_CHECKED;
    d->dirty = true;
    Redraw(d);
  }
  // Posted, not called: the procedure may destroy the dialog in answer to the command, and the
  // callers of Click are still using the record.
  return JxPortPostMessage(d->hwnd, JX_WM_COMMAND, static_cast<uint64_t>(id), 0);
}

// Takes 64 bits so that a sum of two ints can be passed in without overflowing before it is
// limited.
int64_t ClampPosition(Jx_PortDlgItemState& s, int64_t position) {
  if (position < s.rangeLow) position = s.rangeLow;
  if (position > s.rangeHigh) position = s.rangeHigh;
  return position;
}

int64_t RunItemMessage(Jx_PortDialog* d, const ItemMessage& m) {
  Jx_PortDlgControl* c = Item(d, m.id);
  if (!c) return 0;
  Jx_PortDlgItemState& s = c->state;
  int64_t result = 0;
  switch (m.msg) {
    case JX_WM_SETTEXT:
      s.text = m.lParam ? reinterpret_cast<const char16_t*>(m.lParam) : u"";
      result = 1;
      break;
    case JX_BM_GETCHECK:
      return s.check;
    case JX_BM_SETCHECK:
      s.check = m.wParam == JX_BST_CHECKED ? JX_BST_CHECKED : JX_BST_UNCHECKED;
      break;
    case JX_PBM_SETRANGE32:
      // Packs the previous range into one number, low limit in the lower 16 bits: the initial 0 to
      // 100 gives 100 << 16, or 6553600.
      result = (static_cast<int64_t>(s.rangeHigh & 0xFFFF) << 16) | (s.rangeLow & 0xFFFF);
      s.rangeLow = static_cast<int>(static_cast<int32_t>(m.wParam));
      s.rangeHigh = static_cast<int>(static_cast<int32_t>(m.lParam));
      // A reversed range collapses to its low limit, which keeps low <= high for ClampPosition.
      // The position is then pulled into the new range.
      if (s.rangeHigh < s.rangeLow) s.rangeHigh = s.rangeLow;
      s.position = static_cast<int>(ClampPosition(s, s.position));
      break;
    case JX_PBM_SETSTEP:
      result = s.step;
      s.step = static_cast<int>(static_cast<int32_t>(m.wParam));
      // Returns without a redraw, since the step alone does not move the bar.
      return result;
    case JX_PBM_SETPOS:
      result = s.position;
      s.position = static_cast<int>(ClampPosition(s, static_cast<int32_t>(m.wParam)));
      break;
    case JX_PBM_DELTAPOS:
      result = s.position;
      // The cast to 32 bits brings back the sign of a negative delta carried in the unsigned
      // wParam.
      s.position = static_cast<int>(ClampPosition(s, static_cast<int64_t>(s.position) + static_cast<int32_t>(m.wParam)));
      break;
    case JX_PBM_STEPIT:
      result = s.position;
      // Stops at the limit: with range 0 to 100, position 95 and step 10, the sum 105 becomes 100
      // and the result is 95.
      s.position = static_cast<int>(ClampPosition(s, static_cast<int64_t>(s.position) + s.step));
      break;
    case JX_PBM_GETPOS:
      return s.position;
    case JX_PBM_SETSTATE:
      result = s.barState;
      // A state outside the three known ones is ignored, yet the caller still gets the current
      // one.
      if (m.wParam >= JX_PBST_NORMAL && m.wParam <= JX_PBST_PAUSED) s.barState = static_cast<int>(m.wParam);
      break;
    case JX_PBM_GETSTATE:
      return s.barState;
    default:
      return 0;
  }
  d->dirty = true;
  Redraw(d);
  return result;
}

int64_t DialogProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  Jx_PortDialog* d = Of(hwnd);
  if (!d) return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  // wParam is read as a pointer here, so the second test keeps an ordinary message 0 from being
  // taken for an item message if the registered number is 0.
  if (msg == ItemMessageNumber() && ItemMessageNumber() != 0)
    return RunItemMessage(d, *reinterpret_cast<const ItemMessage*>(wParam));
  // Signed 16-bit halves: with the mouse captured, the pointer can be left of or above the client
  // area, and 0xFFFF has to mean -1.
  const auto x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
  switch (msg) {
    case JX_WM_CLOSE:
      d->proc(hwnd, JX_WM_COMMAND, JX_IDCANCEL, 0, d->user);
      // The procedure may have destroyed the window and with it the record, so the lookup comes
      // before d is used. Returning 0 without the default handling leaves it to the procedure
      // whether the dialog closes.
      if (Of(hwnd) == d) Redraw(d);
      return 0;
    case JX_WM_KEYDOWN:
      if (wParam == 0x1B) {
        JxPortPostMessage(hwnd, JX_WM_COMMAND, JX_IDCANCEL, 0);
        return 0;
      }
      if (wParam == 0x0D) {
        for (const Jx_PortDlgControl& c : d->controls)
          if (c.state.kind == JX_DLGITEM_DEFBUTTON && Clickable(c)) Click(d, c.id);
        return 0;
      }
      break;
    case JX_WM_LBUTTONDOWN:
      d->pressed = 0;
      // No break in this loop: where clickable controls overlap, the one added last gets the
      // press. The value 0 means that nothing is pressed.
      for (const Jx_PortDlgControl& c : d->controls)
        if (Clickable(c) && Inside(c.state.rect, x, y)) d->pressed = c.id;
      if (d->pressed) {
        // Capture brings the release here even when the pointer has left the window, so the
        // pressed id does not linger.
        JxPortSetCapture(hwnd);
        return 0;
      }
      break;
    case JX_WM_LBUTTONUP:
      if (d->pressed) {
        const int id = d->pressed;
        d->pressed = 0;
        JxPortReleaseCapture();
        const Jx_PortDlgControl* c = Item(d, id);
        // A release outside the control cancels the click. Click checks the state once more, as
        // the control may have been hidden or disabled since the press.
        if (c && Inside(c->state.rect, x, y)) Click(d, id);
        return 0;
      }
      break;
    case JX_WM_RBUTTONUP:
      if (!d->state.menu.empty()) {
        Backend()->PopupMenu(*d);
        return 0;
      }
      break;
    case JX_WM_PAINT:
      // Forces a drawing after the procedure has seen the message, even if no control has changed.
      d->dirty = true;
      break;
    case JX_WM_NCDESTROY: {
      const int64_t result = d->proc(hwnd, msg, wParam, lParam, d->user);
      // The record goes with its window; one under creation is freed by
      // its creator.
      if (JxPortGetWindowLongPtr(hwnd, 0) != 0) {
        // The word is cleared before the delete, so that Of no longer hands out the freed record.
        JxPortSetWindowLongPtr(hwnd, 0, 0);
        delete d;
      }
      return result;
    }
    default:
      break;
  }
  const int64_t result = d->proc(hwnd, msg, wParam, lParam, d->user);
  // Any message may have led the procedure to destroy the dialog; only a record that is still
  // attached is drawn.
  if (Of(hwnd) == d) Redraw(d);
  return result;
}

bool RegisterDialogClass() {
  static std::once_flag once;
  static bool registered = false;
  // Runs a single time, and a failure is remembered: every later dialog creation then fails too.
  std::call_once(once, [] {
    Jx_PortWndClass cls;
    cls.name = kDialogClass;
    cls.proc = DialogProc;
    // Room for the pointer to the dialog record, stored at index 0.
    cls.extraBytes = 8;
    registered = JxPortRegisterClass(cls);
  });
  return registered;
}

int MulDiv(int value, int numerator, int denominator) {
  const int64_t p = static_cast<int64_t>(value) * numerator;
  // Rounds to nearest, halves away from zero, by adding half the denominator before a division
  // that truncates: 10 / 4 gives 12 / 4 = 3, and -10 / 4 gives -3. The product is 64 bits wide to
  // avoid overflow.
  return static_cast<int>((p >= 0 ? p + denominator / 2 : p - denominator / 2) / denominator);
}

// Converts edges, not widths, so controls that touch in dialog units also touch in pixels.
void ToPixels(const Jx_PortDialog& d, Jx_PortWndRect& r) {
  r.left = MulDiv(r.left, d.state.baseX, 4);
  r.right = MulDiv(r.right, d.state.baseX, 4);
  r.top = MulDiv(r.top, d.state.baseY, 8);
  r.bottom = MulDiv(r.bottom, d.state.baseY, 8);
}

}  // namespace

JX_HWND JxPortCreateDialog(const Jx_PortDlgTemplate& tmpl, JX_HWND parent, Jx_PortDlgProc proc, void* user) {
  if (!proc || !RegisterDialogClass()) return nullptr;
  auto* d = new Jx_PortDialog;
  d->parent = parent;
  d->proc = proc;
  d->user = user;
  d->fontFace = tmpl.fontFace ? tmpl.fontFace : u"";
  d->fontPoints = tmpl.fontPoints;
  d->flags = tmpl.flags;
  d->state.caption = tmpl.caption ? tmpl.caption : u"";
  d->state.topmost = (tmpl.flags & JX_DLG_TOPMOST) != 0;
  Backend()->BaseUnits(d->fontFace, d->fontPoints, &d->state.baseX, &d->state.baseY);
  Jx_PortWndRect client{0, 0, tmpl.cx, tmpl.cy};
  ToPixels(*d, client);
  d->width = client.right;
  d->height = client.bottom;

  // Saved and put back because a procedure may create another dialog from within its own
  // WM_CREATE.
  Jx_PortDialog* outer = t_creating;
  t_creating = d;
  const JX_HWND hwnd = JxPortCreateWindow(0, kDialogClass, d->state.caption.c_str(), 0, 200, 150,
                                          d->width, d->height, nullptr);
  t_creating = outer;
  if (!hwnd) {
    // A refused window has not freed the record, as its window word was still 0 at WM_NCDESTROY;
    // it is freed here.
    delete d;
    return nullptr;
  }
  d->hwnd = hwnd;
  JxPortSetWindowLongPtr(hwnd, 0, reinterpret_cast<int64_t>(d));
  for (int i = 0; i < tmpl.itemCount; ++i) {
    const Jx_PortDlgItem& item = tmpl.items[i];
    Jx_PortDlgControl c;
    c.id = item.id;
    c.state.kind = item.kind;
    c.state.rect = Jx_PortWndRect{item.x, item.y, item.x + item.cx, item.y + item.cy};
    ToPixels(*d, c.state.rect);
    c.state.text = item.text ? item.text : u"";
    c.state.fontFace = d->fontFace;
    d->controls.push_back(std::move(c));
  }
  // From here Redraw may draw. The controls have to be complete first, and the back end is
  // attached before the procedure gets WM_INITDIALOG.
  d->ready = true;
  Backend()->Attach(*d);
  DialogProc(hwnd, JX_WM_INITDIALOG, 0, 0);
  // The procedure may have destroyed the window during WM_INITDIALOG, so only the handle is looked
  // at here, not d.
  return JxPortIsWindow(hwnd) ? hwnd : nullptr;
}

int64_t JxPortDialogBox(const Jx_PortDlgTemplate& tmpl, JX_HWND parent, Jx_PortDlgProc proc, void* user) {
  const JX_HWND hwnd = JxPortCreateDialog(tmpl, parent, proc, user);
  if (!hwnd) return -1;
  Jx_PortDialog* d = Of(hwnd);
  // Remembered so that a parent that was already disabled stays disabled afterwards.
  const bool parentWasEnabled = parent && JxPortIsWindowEnabled(parent);
  if (parentWasEnabled) JxPortEnableWindow(parent, false);
  // A procedure that ended the dialog while it was initialised gets no window shown; the loop is
  // skipped and its result is still returned.
  if (!d->state.ended) {
    JxPortShowWindow(hwnd, JX_SW_SHOW);
    // JxPortMinimizeDialog only records the wish while the window is hidden, so it is carried out
    // now.
    if (d->state.minimized) Backend()->Minimize(*d, true);
  }
  bool quit = false;
  int quitCode = 0;
  Jx_PortMsg m;
  // Looks the record up anew each round, because the message just dispatched may have destroyed
  // the window.
  while (JxPortIsWindow(hwnd) && !Of(hwnd)->state.ended) {
    const int got = JxPortGetMessage(&m, nullptr, 0, 0);
    if (got <= 0) {
      // 0 stands for WM_QUIT, whose code is kept; a negative value is an error and ends the loop
      // without a quit.
      quit = got == 0;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    JxPortTranslateMessage(&m);
    JxPortDispatchMessage(&m);
  }
  int64_t result = -1;
  if (JxPortIsWindow(hwnd)) {
    // Read before the window is destroyed, which frees the record. If the window went away by
    // itself, -1 stays.
    result = Of(hwnd)->state.result;
    JxPortDestroyWindow(hwnd);
  }
  if (parentWasEnabled && JxPortIsWindow(parent)) JxPortEnableWindow(parent, true);
  if (quit) JxPortPostQuitMessage(quitCode);
  return result;
}

bool JxPortEndDialog(JX_HWND dialog, int64_t result) {
  Jx_PortDialog* d = Of(dialog);
  if (!d) return false;
  // Only marks the end; the window is still there when this returns, and JxPortDialogBox destroys
  // it after leaving its loop.
  d->state.ended = true;
  d->state.result = result;
  // Wakes the modal loop.
  JxPortPostMessage(dialog, JX_WM_NULL, 0, 0);
  return true;
}

bool JxPortMapDialogRect(JX_HWND dialog, Jx_PortWndRect* rect) {
  Jx_PortDialog* d = Of(dialog);
  if (!d || !rect) return false;
  ToPixels(*d, *rect);
  return true;
}

bool JxPortGetDlgItemRect(JX_HWND dialog, int id, Jx_PortWndRect* rect) {
  Jx_PortDlgControl* c = Item(Of(dialog), id);
  if (!c || !rect) return false;
  *rect = c->state.rect;
  return true;
}

namespace {
// The common path of the setters: find the control, let f change it, mark and draw. An unknown
// dialog or id gives false and f does not run.
template <typename F>
bool Change(JX_HWND dialog, int id, F f) {
  Jx_PortDialog* d = Of(dialog);
  Jx_PortDlgControl* c = Item(d, id);
  if (!c) return false;
  f(*c);
  d->dirty = true;
  Redraw(d);
  return true;
}
}  // namespace

bool JxPortSetDlgItemText(JX_HWND dialog, int id, const char16_t* text) {
  return Change(dialog, id, [&](Jx_PortDlgControl& c) { c.state.text = text ? text : u""; });
}

bool JxPortShowDlgItem(JX_HWND dialog, int id, bool show) {
  return Change(dialog, id, [&](Jx_PortDlgControl& c) { c.state.visible = show; });
}

bool JxPortEnableDlgItem(JX_HWND dialog, int id, bool enable) {
  return Change(dialog, id, [&](Jx_PortDlgControl& c) { c.state.enabled = enable; });
}

bool JxPortSetDlgItemFont(JX_HWND dialog, int id, const char16_t* face, int height, bool bold) {
  return Change(dialog, id, [&](Jx_PortDlgControl& c) {
    // An empty face leaves the current one, which is the template's until another has been set.
    // Height and weight are replaced in any case.
    if (face && *face) c.state.fontFace = face;
    c.state.fontHeight = height;
    c.state.fontBold = bold;
  });
}

bool JxPortSetDlgItemColors(JX_HWND dialog, int id, uint32_t textColour, bool hasBackground, uint32_t background) {
  return Change(dialog, id, [&](Jx_PortDlgControl& c) {
    // Drops the top byte, so stored colours are plain 0xRRGGBB.
    c.state.textColour = textColour & 0xFFFFFF;
    c.state.hasBackground = hasBackground;
    c.state.background = background & 0xFFFFFF;
  });
}

bool JxPortLargestIconImage(const void* bytes, size_t size, Jx_PortIconImage* image) {
  const auto* d = static_cast<const unsigned char*>(bytes);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(d[at] | d[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The tests run left to right: the pointer and the 6 header bytes are checked before u16 reads
  // them.
  if (!d || size < 6 || u16(0) != 0 || u16(2) != 1 || !image) return false;
  const size_t count = u16(4);
  // The directory has 16 bytes per entry and must fit whole, since the loop reads each entry
  // without further checks.
  if (count == 0 || size < 6 + 16 * count) return false;
  size_t best = count;
  uint64_t bestArea = 0;
  uint32_t bestDepth = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    // A size byte of 0 means 256, as a byte cannot hold that number.
    const uint32_t w = d[e] ? d[e] : 256, h = d[e + 1] ? d[e + 1] : 256, depth = u16(e + 6);
    const uint64_t length = u32(e + 8), offset = u32(e + 12);
    // Subtracting from size, after offset is known not to exceed it, avoids a sum that could wrap.
    // One bad entry refuses the whole file, even if another would have been chosen.
    if (length == 0 || offset > size || length > size - offset) return false;
    const uint64_t area = static_cast<uint64_t>(w) * h;
    // An area is at least 1, so the first entry is always taken and best ends up a valid index. A
    // 256 x 256 image (65536) beats a 48 x 48 one (2304); on a full tie the earlier entry stays.
    if (area > bestArea || (area == bestArea && depth > bestDepth)) {
      best = i;
      bestArea = area;
      bestDepth = depth;
    }
  }
  const size_t e = 6 + 16 * best;
  const char* data = reinterpret_cast<const char*>(d) + u32(e + 12);
  const size_t length = u32(e + 8);
  image->width = d[e] ? d[e] : 256;
  image->height = d[e + 1] ? d[e + 1] : 256;
  image->isPng = length >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  if (image->isPng) {
    image->bytes.assign(data, length);
    return true;
  }
  // One entry pointing just past its own directory.
  image->bytes.assign(reinterpret_cast<const char*>(d), 6);
  // The copied header still holds the old count, so its two bytes are set to 1.
  image->bytes[4] = 1;
  image->bytes[5] = 0;
  image->bytes.append(reinterpret_cast<const char*>(d) + e, 12);
  // The image data starts after the 6-byte header and one 16-byte entry: 6 + 16 = 22. It replaces
  // the last 4 bytes of the entry, of which only the first 12 were copied.
  const char offset[4] = {22, 0, 0, 0};
  image->bytes.append(offset, 4);
  image->bytes.append(data, length);
  return true;
}

bool JxPortSetDlgPicture(JX_HWND dialog, int id, const void* bytes, size_t size) {
  Jx_PortDialog* d = Of(dialog);
  if (!d) return false;
  // A null pointer counts as no bytes whatever size says, which clears the picture or icon.
  const std::string data(static_cast<const char*>(bytes), bytes ? size : 0);
  // Id 0 is taken by the window's icon, so a picture control needs another id.
  if (id == 0) {
    d->icon = data;
    d->state.iconBytes = data.size();
    Backend()->SetIcon(*d);
    return true;
  }
  return Change(dialog, id, [&](Jx_PortDlgControl& c) {
    c.picture = data;
    c.state.pictureBytes = data.size();
  });
}

int64_t JxPortSendDlgItemMessage(JX_HWND dialog, int id, uint32_t msg, uint64_t wParam, int64_t lParam) {
  const ItemMessage m{id, msg, wParam, lParam};
  // On the owner thread the message runs directly. From another thread the address of the local m
  // is sent, which holds only because the send waits until the owner has read it.
  if (JxPortGetWindowThreadId(dialog) == JxPortGetCurrentThreadId()) {
    Jx_PortDialog* d = Of(dialog);
    return d ? RunItemMessage(d, m) : 0;
  }
  return JxPortSendMessage(dialog, ItemMessageNumber(), reinterpret_cast<uint64_t>(&m), 0);
}

bool JxPortSetDlgLines(JX_HWND dialog, const std::vector<Jx_PortDlgLine>& lines) {
  Jx_PortDialog* d = Of(dialog);
  if (!d) return false;
  d->state.lines = lines;
  d->dirty = true;
  Redraw(d);
  return true;
}

bool JxPortMinimizeDialog(JX_HWND dialog, bool minimize) {
  Jx_PortDialog* d = Of(dialog);
  if (!d) return false;
  d->state.minimized = minimize;
  // A hidden dialog only keeps the wish, and JxPortDialogBox applies it once the window is shown.
  if (JxPortIsWindowVisible(dialog)) Backend()->Minimize(*d, minimize);
  return true;
}

bool JxPortBeginDialogMove(JX_HWND dialog, int x, int y) {
  Jx_PortDialog* d = Of(dialog);
  if (!d) return false;
  ++d->state.moves;
  Backend()->BeginMove(*d, x, y);
  return true;
}

bool JxPortAppendDlgMenu(JX_HWND dialog, uint32_t command, const char16_t* text) {
  Jx_PortDialog* d = Of(dialog);
  if (!d || !text) return false;
  // The first entry also switches on the right-click menu; while the list is empty, that click
  // goes to the procedure.
  d->state.menu.emplace_back(command, text);
  return true;
}

bool JxPortClickDlgItem(JX_HWND dialog, int id) {
  Jx_PortDialog* d = Of(dialog);
  return d && Click(d, id);
}

bool JxPortGetDlgItemState(JX_HWND dialog, int id, Jx_PortDlgItemState* state) {
  Jx_PortDlgControl* c = Item(Of(dialog), id);
  if (!c || !state) return false;
  *state = c->state;
  return true;
}

bool JxPortGetDlgState(JX_HWND dialog, Jx_PortDlgState* state) {
  Jx_PortDialog* d = Of(dialog);
  if (!d || !state) return false;
  *state = d->state;
  return true;
}
