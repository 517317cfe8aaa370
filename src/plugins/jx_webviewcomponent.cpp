/*
 * Hosts a native web-view control inside a wrapper node. AttachWebViewControl hooks the control's
 * callbacks and starts the browser; UpdatePosition then keeps it on the element's place. Events
 * enter through OnControlEvent, which fires them into script at once or posts them to the host
 * window. Captured pixels go from StorePicture into m_Capture and, in UpdateImage, on into
 * m_pPicture; two serial numbers tell whether that copy is current. StorePicture hides the
 * component window while the picture stands in, and UpdatePosition drops the capture and shows the
 * window again.
 */
#include "plugins/jx_webviewcomponent.h"

#include <v8.h>

#include <cstring>

#include "basic/jx_buffer.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_pluginmessages.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_wrapperscript.h"
#include "port/jx_port_stream.h"
#include "render/jx_imageloader.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"
#include "window/jx_window.h"

namespace {

constexpr uint32_t kWmKeyDown = 256, kWmKeyUp = 257, kWmSetFocus = 7, kWmKillFocus = 8, kWmCancelMode = 31,
                   kWmSetCursor = 32, kWmCaptureChanged = 533, kWmLButtonDown = 513, kWmMouseWheel = 522;

// A null name matches nothing, and letter case is ignored, so "initialize" counts as "Initialize".
bool SameName(const Jx_XString* name, const char16_t* text) { return name && name->CompareNoCase(text) == 0; }

// The wrapper's "_on_plugin_event", or empty.
v8::Local<v8::Value> EventHandlerOf(Jx_WrapperObject* owner) {
  // Passing false only looks the record up, so asking for a handler never creates script state for
  // the wrapper.
  Jx_WrapperScript* script = owner ? Jx_WrapperScript::Of(owner, false) : nullptr;
  return script ? script->m_Handler.FromHandle(u"_on_plugin_event") : v8::Local<v8::Value>();
}

// Counts handlers of any name, so a true answer does not prove that "_on_plugin_event" is among
// them; OnControlEvent looks that one up itself before it fires directly.
bool HasEventHandler(Jx_WrapperObject* owner) {
  Jx_WrapperScript* script = owner ? Jx_WrapperScript::Of(owner, false) : nullptr;
  return script && script->m_Handler.GetCount() > 0;
}

}  // namespace

Jx_WebViewComponent::Jx_WebViewComponent() : m_pPicture(new Jx_RawImage()) { m_pPicture->SetDefaultStretchProc(); }

Jx_WebViewComponent::~Jx_WebViewComponent() {
  m_pControl = nullptr;
  // Close leaves this pointer null, so after a Close the delete does nothing.
  delete m_pPicture;
}

Jx_Rect Jx_WebViewComponent::GetComponentRect() const {
  // The copy is made under the node's lock, so its four edges belong to one update. Without a node
  // there is no lock to take and the plain value is returned.
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!node) return m_rcComponent;
  Jx_AutoLock lock(node->m_Lock);
  return m_rcComponent;
}

int Jx_WebViewComponent::AttachWebViewControl(Jx_WinRTControl* control) {
  if (m_pControl || !m_pOwner) return -1;
  JX_HWND parent = m_pOwner->GetHostWnd();
  // A windowed wrapper gets a window of its own as the browser's parent. Otherwise the browser is
  // created in the host window itself and UpdatePosition places it there by its bounds.
  if (m_pOwner->IsWindowed()) {
    m_bWindowed = 1;
    const uint32_t style = (m_pOwner->IsPopupStyle() ? JX_WS_POPUP : JX_WS_CHILD) | JX_WS_VISIBLE;
    // Created at 0,0 without a size; CalcComponentRect moves it to the element's place later.
    CreateComponentWindow(style, 0, 0, 0, 0, m_pOwner->GetHostWnd());
    if (!m_hComponentWnd) return -1;
    parent = m_hComponentWnd;
  }
  if (!control) return -1;
  {
    // The pre-render thread reads both when it paints the picture.
    Jx_SGWrapperNode* node = m_pOwner->GetNode();
    Jx_AutoLock lock(node ? &node->m_Lock : nullptr);
    // Close deletes the picture, so a component that is attached again needs a new one.
    if (!m_pPicture) {
      m_pPicture = new Jx_RawImage();
      m_pPicture->SetDefaultStretchProc();
    }
    m_pControl = control;
  }
  // Owner and callbacks come before Create, because OnControlEvent and OnControlImage find the
  // component through GetOwner and drop whatever arrives without one.
  control->SetOwner(this);
  control->SetEventCallback(OnControlEvent);
  control->SetImageCallback(OnControlImage);
  const int created = control->Create(parent);
  PostEnable(m_pOwner->GetEnable());
  // A failed Create keeps the control attached but does not set the flag here, so OnControlEvent
  // can still pass "Error" on while it holds ordinary events back.
  if (created == 0) m_bLoaded = 1;
  return created;
}

void Jx_WebViewComponent::OnControlEvent(Jx_WinRTControl* control, Jx_XString* name, int32_t count, uint8_t delivery,
                                         VARIANT* args) {
  // A delivery-1 array is ours to free whatever becomes of the event.
  struct Owned {
    VARIANT* args;
    // Freeing in the destructor covers each return below. For delivery 0 the pointer is null and
    // delete[] does nothing.
    ~Owned() { delete[] args; }
  } owned{delivery == 1 ? args : nullptr};
  if (!control || !name) return;
  const Jx_XString held(*name);
  auto* self = control->GetOwner();
  if (!self) return;
  Jx_WrapperObject* owner = self->m_pOwner;
  const bool initialize = SameName(&held, u"Initialize");
  // "Initialize" may arrive before Create has returned and set m_bLoaded. With a handler present
  // it opens the gate itself, so the m_bLoaded test below does not stop it.
  if (!self->m_bLoaded && initialize && HasEventHandler(owner)) self->m_bLoaded = 1;
  Jx_SGWrapperNode* node = owner ? owner->GetNode() : nullptr;
  Jx_Window* window = self->HostWindow();
  if (initialize && !HasEventHandler(owner)) {
    // The view says "Initialize" while script is still completing its
    // element, before script could observe it: the event waits in the
    // window's queue for the handler script registers next, instead of
    // being lost (it is still delivered once).
    if (node && window) JxSendPluginEvent(window, self, held, count, args, 1);
    return;
  }
  // Until the component is loaded, only "Error" gets past this point, so script can learn of a
  // failed start. Other events are dropped here, not queued.
  if (!self->m_bLoaded && !SameName(&held, u"Error")) return;
  if (!node || !HasEventHandler(owner)) return;
  if (!window) return;
  // Script runs on the window's own thread, so an event from another thread goes through the
  // window's queue. Delivery 1 is posted even from the right thread; firing directly is left for
  // delivery 0 on that thread.
  const bool onThread = window->m_hWnd && JxPortGetWindowThreadId(window->m_hWnd) == JxPortGetCurrentThreadId();
  if (!onThread || delivery == 1) {
    // The posted record carries copies; the array above goes with `owned`.
    JxSendPluginEvent(window, self, held, count, args, delivery == 1 ? 1 : 0);
    return;
  }
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  // HasEventHandler only counted handlers; this makes sure the named one exists.
  if (EventHandlerOf(owner).IsEmpty()) return;
  // A count without an array becomes 0, so nobody reads arguments through a null pointer.
  self->FirePluginEvent(held, args ? count : 0, args);
}

void Jx_WebViewComponent::OnControlImage(Jx_WinRTControl* control, Jx_Buffer* pixels) {
  auto* self = control ? control->GetOwner() : nullptr;
  if (!self || !self->m_pOwner) return;
  // A missing buffer is passed on as null and 0, which StorePicture takes as no new picture: the
  // capture it holds stays unless the size has changed.
  self->StorePicture(pixels ? pixels->GetData() : nullptr, pixels ? pixels->GetLength() : 0);
  if (Jx_Window* host = self->HostWindow()) {
    const Jx_Rect r = self->GetComponentRect();
    host->InvalidateRect(r);
  }
}

void Jx_WebViewComponent::FitCapture() {
  // Reads m_rcComponent directly, since the callers already hold the lock that GetComponentRect
  // would take.
  const int width = m_rcComponent.right - m_rcComponent.left, height = m_rcComponent.bottom - m_rcComponent.top;
  // A capture is kept only while its size fits, because its rows are packed at the width it was
  // taken with. After a change from 800 to 400 wide, UpdateImage would look for row 1 at pixel
  // 400, in the middle of the old first row.
  if (width == m_nCaptureWidth && height == m_nCaptureHeight) return;
  // An inverted rectangle counts as empty: a width of -5 is stored as 0, so the pixel count in
  // StorePicture cannot come from a negative number.
  m_nCaptureWidth = width > 0 ? width : 0;
  m_nCaptureHeight = height > 0 ? height : 0;
  m_Capture.clear();
  // The serial moves with each change of m_Capture; UpdateImage compares it with m_nShownSerial to
  // see whether the picture is out of date.
  ++m_nCaptureSerial;
}

void Jx_WebViewComponent::StorePicture(const uint8_t* bytes, int length) {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!node) return;
  {
    Jx_AutoLock lock(node->m_Lock);
    // Must run before the size is computed, so that the new pixels are measured against the
    // current rectangle.
    FitCapture();
    if (length > 0 && bytes) {
      m_bPictureCaptured = 1;
      const size_t size = static_cast<size_t>(m_nCaptureWidth) * static_cast<size_t>(m_nCaptureHeight);
      // Zero-filling first and copying the smaller of the two sizes handles a buffer of the wrong
      // length. A 100 x 50 rectangle needs 5000 pixels, or 20000 bytes: a 12000-byte buffer fills
      // the first 30 rows and leaves 20 at zero, and a longer one is cut off at 20000.
      m_Capture.assign(size, 0);
      std::memcpy(m_Capture.data(), bytes, std::min(size * 4, static_cast<size_t>(length)));
      ++m_nCaptureSerial;
      if (Jx_Window* host = HostWindow()) {
        Jx_PortWndRect client{};
        host->GetClientRect(&client);
        host->InvalidateRect(client);
      }
    }
  }
  // The live page stayed visible until its picture could stand in.
  if (m_hComponentWnd) JxPortShowWindow(m_hComponentWnd, JX_SW_HIDE);
}

// The picture stays owned by this component. Close takes it out of the node's image list before
// deleting it.
void* Jx_WebViewComponent::GetImageBuffer() { return m_pPicture; }

void Jx_WebViewComponent::UpdateImage(const Jx_Rect* nodeRect) {
  if (!m_pControl || !m_pOwner || !m_pOwner->GetVisible() || !nodeRect || !m_pPicture) return;
  Jx_SGWrapperNode* node = m_pOwner->GetNode();
  if (!node) return;
  Jx_AutoLock lock(node->m_Lock);
  // If the rectangle has changed since the capture, the capture is dropped here, before it could
  // be shown at the wrong size.
  FitCapture();
  // The picture stands in while a capture is held: the flag only keeps the
  // window in place meanwhile, and the update that clears it comes before
  // the live window is back.
  if (m_Capture.empty()) {
    m_pPicture->FreeBuffer();
    m_nShownSerial = 0;
    return;
  }
  // With equal serials the picture is already current and repeated updates copy nothing. The pixel
  // test catches a picture whose buffer is gone although the serials agree.
  if (m_nShownSerial == m_nCaptureSerial && m_pPicture->GetPixels()) return;
  // The picture takes a copy: the capture may be replaced while the
  // pre-render thread paints the picture under this lock.
  if ((m_pPicture->GetWidth() != m_nCaptureWidth || m_pPicture->GetHeight() != m_nCaptureHeight ||
       !m_pPicture->GetPixels()) &&
      !m_pPicture->Create(m_nCaptureWidth, m_nCaptureHeight, 4, 256))
    return;
  if (!m_pPicture->GetPixels()) return;
  // Copied row by row, because the picture's stride need not equal a packed capture row: at width
  // 101 a capture row is 101 pixels, 404 bytes, whatever GetStride returns. The target offset
  // counts bytes, the source offset pixels.
  for (int y = 0; y < m_nCaptureHeight; ++y)
    std::memcpy(m_pPicture->GetPixels() + static_cast<size_t>(y) * m_pPicture->GetStride(),
                m_Capture.data() + static_cast<size_t>(y) * m_nCaptureWidth, static_cast<size_t>(m_nCaptureWidth) * 4);
  m_pPicture->SetPremultiplied(true);
  // Recorded last, so that when Create fails above the serial stays old and the next update tries
  // again.
  m_nShownSerial = m_nCaptureSerial;
}

int Jx_WebViewComponent::CaptureImageAsync() {
  // The pixels come back later through OnControlImage. The answer is 0 even when no capture was
  // started, so callers cannot read success from it.
  if (m_pOwner && m_pOwner->GetNode() && m_pControl) m_pControl->CaptureImageAsync();
  return 0;
}

int Jx_WebViewComponent::CaptureImage() {
  if (!m_pOwner || !m_pOwner->GetNode() || !m_pControl) return -1;
  auto take = [this](Jx_Buffer* out) {
    IStorage* storage = nullptr;
    IStream* stream = nullptr;
    // On failure the buffer stays empty, and the length test below then leads to the second
    // attempt.
    if (FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage))) return;
    if (SUCCEEDED(storage->CreateStream(u"StreamImage", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &stream))) {
      m_pControl->CaptureImageToStream(stream);
      // Writing the picture moved the stream's position, so it is rewound before the loader reads.
      stream->Seek(0, STREAM_SEEK_SET, nullptr);
      Jx_ImageLoader::ConvertIStreamImageToBitmapBuffer(out, stream, 0, 0, 0, 0, 50);
      stream->Release();
    }
    storage->Release();
  };
  Jx_Buffer pixels;
  take(&pixels);
  const Jx_Rect r = GetComponentRect();
  // Four bytes a pixel: 800 x 600 wants 1920000. The first factor is widened so that the whole
  // product is computed in 64 bits.
  const int64_t want = int64_t(r.right - r.left) * (r.bottom - r.top) * 4;
  // A page that changed size meanwhile is taken once more.
  if (pixels.GetLength() != want) {
    pixels.Empty();
    take(&pixels);
  }
  // Whatever the second attempt brought is stored; StorePicture cuts or zero-fills a length that
  // still does not fit.
  StorePicture(pixels.GetData(), pixels.GetLength());
  m_bPictureCaptured = 1;
  return 0;
}

void Jx_WebViewComponent::MarkWindowDirty() {
  Jx_Window* host = HostWindow();
  Jx_SceneGraph* scene = host ? host->GetSceneGraph() : nullptr;
  // The root's whole bounds are marked, not just the element's, which covers the place the window
  // left as well as its new one.
  if (scene && scene->GetRootNode()) scene->ExpendDirtyRectNotClippingWindow(scene->GetRootNode()->GetBoundRect());
}

Jx_Rect* Jx_WebViewComponent::CalcComponentRect(Jx_Rect* out, int) {
  std::vector<Jx_PortWndRect> shape;
  bool needRegion = false;
  // Without a place the window is left untouched, and the caller gets the rectangle as
  // PlaceComponent left it.
  if (!PlaceComponent(out, &shape, &needRegion)) return out;
  const Jx_Rect r = *out;
  // A held picture suppresses the move even when the rectangle differs; the branch at the end
  // makes up for it.
  const bool moved = (r.left != m_rcLast.left || r.top != m_rcLast.top || r.right != m_rcLast.right ||
                      r.bottom != m_rcLast.bottom) &&
                     !m_bPictureCaptured;
  // On the window's thread: the region and the move apply at once.
  JxPortSetWindowRgn(m_hComponentWnd, needRegion ? shape.data() : nullptr, needRegion ? static_cast<int>(shape.size()) : 0);
  if (moved) {
    JxPortSetWindowPos(m_hComponentWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       JX_SWP_NOACTIVATE | JX_SWP_NOZORDER);
    MarkWindowDirty();
    // Records only a move that was really made. PreTranslateMessage also relies on it to turn
    // window positions into the parent's.
    m_rcLast = r;
  } else if (m_bPictureCaptured) {
    // The flag holds the window back for one update. m_rcLast still has the old place, so the next
    // call sees the difference and makes the move.
    m_bPictureCaptured = 0;
    MarkWindowDirty();
  }
  return out;
}

void Jx_WebViewComponent::UpdatePosition() {
  if (!m_pControl || !m_pOwner || !m_pOwner->GetVisible()) return;
  Jx_Rect r;
  CalcComponentRect(&r, 0);
  if (!m_bWindowed) {
    // Held in the host window itself: the view takes the element's place
    // there, never the host's whole client area.
    if (r.right > r.left && r.bottom > r.top) m_pControl->SetBounds(r.left, r.top, r.right, r.bottom);
    return;
  }
  // The browser fills its own window, so its rectangle starts at zero: an element from 100,50 to
  // 500,350 gives 0,0,400,300.
  const Jx_Rect inside{0, 0, r.right - r.left, r.bottom - r.top};
  if (Jx_SGWrapperNode* node = m_pOwner->GetNode()) {
    Jx_AutoLock lock(node->m_Lock);
    m_rcComponent = inside;
  }
  m_pControl->SetBounds(0, 0, inside.right, inside.bottom);
  // Brings back a window that StorePicture hid, but not while m_bDeactivated is set.
  if (m_pComponentWnd && !m_pComponentWnd->IsVisible() && !m_bDeactivated) {
    // The live page replaces its picture.
    if (Jx_SGWrapperNode* node = m_pOwner->GetNode()) {
      Jx_AutoLock lock(node->m_Lock);
      m_Capture.clear();
      ++m_nCaptureSerial;
    }
    m_pComponentWnd->ShowWindow(JX_SW_SHOWNOACTIVATE);
    m_pControl->Show(1);
  }
}

void Jx_WebViewComponent::RequestUpdatePosition() {
  // Nothing moves in this call; the message carries this component's address to the host window.
  if (m_pOwner && HostWindow()) PostToHost(3336, reinterpret_cast<intptr_t>(this), 0);
}

void Jx_WebViewComponent::SetPosition(int x, int y) {
  if (!m_pControl) return;
  if (m_bWindowed && m_pComponentWnd) m_pComponentWnd->MoveWindow(x, y);
  Jx_Rect r = GetComponentRect();
  const int width = r.right - r.left, height = r.bottom - r.top;
  // Only the origin changes: a 300 x 200 rectangle put at 40,60 becomes 40,60,340,260.
  r = Jx_Rect{x, y, x + width, y + height};
  if (Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr) {
    Jx_AutoLock lock(node->m_Lock);
    m_rcComponent = r;
  }
  // The browser lies at the window's origin whatever its own place.
  m_pControl->SetBounds(0, 0, width, height);
}

void Jx_WebViewComponent::Show(int show) {
  if (!m_pControl) return;
  // The window and the browser are switched separately, and showing does not activate the window,
  // so the form stays active.
  if (m_pComponentWnd) m_pComponentWnd->ShowWindow(show ? JX_SW_SHOWNOACTIVATE : JX_SW_HIDE);
  m_pControl->Show(show ? 1 : 0);
}

void Jx_WebViewComponent::Enable(int enable) {
  if (m_pControl) m_pControl->Enable(enable);
  // Without a window of its own only the control is switched, since the host window serves the
  // whole form.
  if (m_bWindowed && m_pComponentWnd) m_pComponentWnd->SetEnable(enable);
}

void Jx_WebViewComponent::SetFocus(int focus) {
  // Zero is ignored rather than taken as a request to give the focus up, and a window that already
  // has the focus is left alone.
  if (!focus || !m_hComponentWnd || JxPortGetFocus() == m_hComponentWnd) return;
  JxPortSetFocus(m_hComponentWnd);
  if (m_pControl) m_pControl->SetFocus(focus);
}

void Jx_WebViewComponent::BeginDeactivate() {
  if (!m_hComponentWnd || m_bDeactivated || !m_pOwner) return;
  Jx_Window* parent = Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd));
  if (!parent) return;
  Jx_WndMsgParam node, none;
  node.SetValue(reinterpret_cast<intptr_t>(m_pOwner->GetNode()));
  parent->PostWindowMessage(3333, node, none, nullptr);
  // Turns further calls away and keeps UpdatePosition from showing the window. It is set only once
  // a parent was found, so a call that found none can be repeated.
  m_bDeactivated = 1;
  JxPortSetTimer(m_hComponentWnd, JX_TIMER_DEACTIVATE_END, 75, nullptr);
  m_bShowPending = 1;
}

int Jx_WebViewComponent::PreTranslateMessage(const Jx_PortMsg& msg) {
  if (!m_pControl) return 0;
  if (msg.message == kWmLButtonDown && m_hComponentWnd && msg.hwnd == m_hComponentWnd) {
    // A press on the page is a press on its element of the form.
    Jx_Window* parent = Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd));
    Jx_SceneGraph* scene = parent ? parent->GetSceneGraph() : nullptr;
    // The position comes as two signed 16-bit halves relative to the component window; the cast
    // keeps 0xFFFB as -5 instead of 65531. Adding m_rcLast gives the parent's coordinates: 10,20
    // in a window placed at 100,50 becomes 110,70.
    const int x = static_cast<int16_t>(msg.lParam & 0xFFFF) + m_rcLast.left;
    const int y = static_cast<int16_t>((msg.lParam >> 16) & 0xFFFF) + m_rcLast.top;
    Jx_SGNode* hit = scene ? scene->HitTest2(scene->GetRootNode(), Jx_Point{x, y}) : nullptr;
    if (hit && (hit->GetNodeType() & JX_NODETYPE_WRAPPER))
      parent->FireMouseEvent(1, (int64_t(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x), u"onlbuttondown");
  }
  // Tab, Up and Down hand the focus to the browser when the node has m_bAccessibleEnable set.
  if (msg.message == kWmKeyDown && (msg.wParam == 9 || msg.wParam == 38 || msg.wParam == 40)) {
    Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
    if (node && node->m_bAccessibleEnable) m_pControl->SetFocus(1);
  }
  // The steps above do not affect the answer: a left press returns 0 even after it was passed on
  // to the form, while a key press returns 1.
  switch (msg.message) {
    case kWmSetFocus:
    case kWmKillFocus:
    case kWmCancelMode:
    case kWmSetCursor:
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmCaptureChanged:
      return 1;
    default:
      return 0;
  }
}

void Jx_WebViewComponent::OnMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (!m_pOwner || !m_pControl) return;
  Jx_SGWrapperNode* node = m_pOwner->GetNode();
  const bool live = !m_pOwner->IsDestroyed() && m_hComponentWnd && node;
  if (msg == kWmMouseWheel) {
    Jx_Window* window = Jx_Window::GetWindowObject(hwnd);
    if (!live || !window) return;
    // The wheel's own key state says best whether Ctrl was held: the key
    // may have gone to the page, not to the form.
    if (Jx_Window::m_bPressedCtrl || Jx_Window::GetAsyncKeyState(0x11) || (wParam & JX_MK_CONTROL)) {
      // The page keeps the form's zoom: Ctrl+wheel does not zoom it alone.
      Jx_AutoLock lock(node->m_Lock);
      VARIANT zoom, result;
      VariantInit(&zoom);
      VariantInit(&result);
      zoom.vt = VT_R4;
      // The window counts zoom in percent and the control takes a factor: 150 becomes 1.5.
      zoom.fltVal = static_cast<float>(window->GetZoomPercent() / 100.0);
      m_pControl->InvokeByName(u"SetZoom", &zoom, &result);
      VariantClear(&result);
    }
    // Wheel messages end here with or without Ctrl; without it nothing is passed to the control.
    return;
  }
  if (!live) return;
  if (msg == 3347) {
    // The lock is held across the call into the control, so that work must not wait for a thread
    // that needs this lock.
    Jx_AutoLock lock(node->m_Lock);
    m_pControl->OnWindowMessage(m_hComponentWnd, 3347, wParam, lParam);
  } else if (msg == 3348) {
    Jx_AutoLock lock(node->m_Lock);
    VARIANT* arg = new VARIANT[1];
    VariantInit(arg);
    arg->vt = VT_I4;
    arg->lVal = static_cast<int32_t>(wParam);
    VARIANT result;
    VariantInit(&result);
    // The control finds the method by this name, so its spelling is part of the interface and
    // cannot be changed on this side alone.
    m_pControl->CallMethod(u"InstallComplate", 1, arg, &result);
    VariantClear(&result);
    VariantClear(arg);
    delete[] arg;
  }
}

void Jx_WebViewComponent::GetComponentHandle(v8::Local<v8::Value>& out) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  out = v8::Undefined(isolate);
  if (!m_pControl) return;
  // Close later recognises the control's record by these two flags together with the object
  // pointer.
  const int32_t handle = Jx_PluginObjectHandleManager::GetManager()->Register(m_pControl, this,
                                                                            JX_PLUGINOBJ_TOP | JX_PLUGINOBJ_WEBVIEW);
  // Going through uint32_t keeps a handle with its top bit set positive in script: -1 arrives as
  // 4294967295. A handle of 0 leaves the value undefined.
  if (handle) out = v8::NumberObject::New(isolate, static_cast<double>(static_cast<uint32_t>(handle)));
}

void Jx_WebViewComponent::GetHandleValue(v8::Local<v8::Value>& out) { out = v8::Undefined(v8::Isolate::GetCurrent()); }

void Jx_WebViewComponent::Close(int keepWindow) {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (m_pPicture) {
    // The node must not paint a picture that is gone.
    Jx_AutoLock lock(node ? &node->m_Lock : nullptr);
    // Walks backwards, because deleting an entry moves the later ones down and a forward walk
    // would skip one.
    for (int i = node ? node->m_ImageList.GetSize() - 1 : -1; i >= 0; --i)
      if (node->m_ImageList[i] == m_pPicture) node->m_ImageList.Delete(i);
    delete m_pPicture;
    m_pPicture = nullptr;
  }
  Jx_PluginObjectHandleManager* handles = Jx_PluginObjectHandleManager::GetManager();
  for (int i = m_HandleList.GetSize() - 1; i >= 0 && m_pControl; --i) {
    PLUGINOBJECT* record = handles->FromHandle(m_HandleList[i]);
    const int32_t top = JX_PLUGINOBJ_TOP | JX_PLUGINOBJ_WEBVIEW;
    // Only a record that has both flags and points to this control leads to its release. Clearing
    // m_pControl then ends the loop, so several handles to one control still release it once.
    if (record && (record->m_nFlags & top) == top && record->m_pObject == m_pControl) {
      // An installer thread may still hold the control: it goes with the
      // last reference.
      Jx_WinRTControl* control = m_pControl;
      // Cleared before the control closes, so a call that comes back into this component meanwhile
      // finds no control.
      m_pControl = nullptr;
      control->Close();
      control->Release();
    }
  }
  // No record may keep the control or this component.
  handles->ReleaseComponentHandles(this);
  if (keepWindow == 0 && m_pComponentWnd) {
    // The parent is read before Destroy, while the window can still be asked for it; the focus
    // then goes back there.
    JX_HWND parent = m_hComponentWnd ? JxPortGetParent(m_hComponentWnd) : nullptr;
    if (m_pComponentWnd->m_hWnd) m_pComponentWnd->Destroy();
    if (parent) JxPortSetFocus(parent);
    Jx_Object::Release(m_pComponentWnd);
    m_pComponentWnd = nullptr;
    m_hComponentWnd = nullptr;
  }
  // From now on OnControlEvent drops late ordinary events.
  m_bLoaded = 0;
}

VARIANT* Jx_WebViewComponent::ConvertArguments(const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                                               int* count) {
  const int n = info.Length() > first ? info.Length() - first : 0;
  *count = n;
  if (!n) return nullptr;
  auto* args = new VARIANT[n];
  for (int i = 0; i < n; ++i) {
    // Fills the array from the end, since the control takes arguments last first. With first = 1
    // and script arguments "name", 7, 8, n is 2: 7 goes to args[1] and 8 to args[0]. The caller
    // must clear each element and delete the array; with no arguments it gets null.
    VariantInit(&args[n - 1 - i]);
    ConvertValueToVariant(info[first + i], &args[n - 1 - i]);
  }
  return args;
}

int Jx_WebViewComponent::CallByName(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info,
                                    int first, VARIANT* result) {
  if (!m_pControl) return -1;
  int count = 0;
  VARIANT* args = ConvertArguments(info, first, &count);
  const int answer = m_pControl->CallMethod(name.GetData(), count, args, result);
  // The arguments belong to this call whatever the control answered. With none, the loop does not
  // run and delete[] gets null.
  for (int i = 0; i < count; ++i) VariantClear(&args[i]);
  delete[] args;
  return answer;
}

void Jx_WebViewComponent::CallByNamePromise(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info,
                                            int first, Jx_PromiseResolver* resolver) {
  if (!m_pControl) return;
  int count = 0;
  VARIANT* args = ConvertArguments(info, first, &count);
  m_pControl->CallMethodResolve(name.GetData(), count, args, info.GetIsolate(), resolver);
  // The arguments are freed as soon as the call returns, although the promise settles later, so
  // the control must take what it needs during the call.
  for (int i = 0; i < count; ++i) VariantClear(&args[i]);
  delete[] args;
}

int Jx_WebViewComponent::CallByNameVariant(const Jx_XString& name, VARIANT* args, int count) {
  if (!m_pControl || count < 0) return -1;
  VARIANT result;
  VariantInit(&result);
  // The method's result is discarded and only the status goes back. The arguments stay the
  // caller's to clear.
  const int answer = m_pControl->CallMethod(name.GetData(), count, count ? args : nullptr, &result);
  VariantClear(&result);
  return answer;
}
