// Touch gestures on the window: sliding pans the content (the base scroll
// position), pinching zooms around the fingers' centre, and a fling keeps
// panning with an easing-out speed on the window's two fling timers.
#include <v8.h>

#include <cmath>
#include <vector>

#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "host/jx_eventhandler.h"
#include "sysutil/jx_touchapihandler.h"
#include "window/jx_touchmanager.h"
#include "window/jx_window.h"

// One running fling. dx and dy are the whole distance to pan, and progress is the share of it
// already panned, 0 at the start and 1 when complete. start is read from Jx_TouchManager::Now()
// and duration is measured on the same clock.
struct Jx_FlingState {
  double dx = 0, dy = 0, vx = 0, vy = 0;
  int duration = 0;
  double start = 0;
  double progress = 0;
};

namespace {

// Passes the touch manager's gestures on to the window's methods of the same names. It borrows the
// window and does not own it; the window deletes this object in DisposeTouch.
class WindowGestures final : public Jx_TouchGestureTarget {
 public:
  explicit WindowGestures(Jx_Window* w) : m_pWindow(w) {}
  int OnSlide(Jx_Point from, Jx_Point to) override { return m_pWindow->OnSlide(from, to); }
  int OnPinch(Jx_Point centre, double d1, double d2) override { return m_pWindow->OnPinch(centre, d1, d2); }
  int OnFlingStart(double dx, double dy, double vx, double vy, int duration) override {
    return m_pWindow->OnFlingStart(dx, dy, vx, vy, duration);
  }

 private:
  Jx_Window* m_pWindow;
};

// The farthest slide position along an axis of `size` pixels: the part of
// the zoomed content that does not fit.
double SlideLimit(int size, double viewport, double zoom) {
  // With size 800, viewport 1 and zoom 2 the extent is 800 and 800 / 2 = 400 of it fits, so the
  // limit is 400. When zoom equals viewport everything fits and the limit is 0.
  const double extent = static_cast<int>(size / viewport);
  return extent - extent / (zoom / viewport);
}

double Clamp(double v, double limit) {
  if (v < 0) v = 0;
  if (v > limit) v = limit;
  return v;
}

// Whole pixels of a step, kept inside what an int holds.
int32_t Pixels(double v) {
  // Converting a NaN, an infinity or a value outside the int range is undefined in C++, so these
  // are caught before the cast. The cast drops the fraction towards zero: 3.9 gives 3 and -3.9
  // gives -3.
  if (!std::isfinite(v)) return 0;
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int32_t>(v);
}

}  // namespace

// Both objects are made on first use. The gesture target comes first because the manager is built
// on it.
Jx_TouchManager* Jx_Window::GetTouchManager() {
  if (!m_pTouchManager) {
    m_pGestures = new WindowGestures(this);
    m_pTouchManager = new Jx_TouchManager(m_pGestures);
  }
  return m_pTouchManager;
}

void Jx_Window::DisposeTouch() {
  // The manager goes before the target it was given. All three pointers are cleared, so a second
  // call does nothing and a late OnFling finds no state and returns -1.
  delete m_pTouchManager;
  m_pTouchManager = nullptr;
  delete m_pGestures;
  m_pGestures = nullptr;
  delete m_pFling;
  m_pFling = nullptr;
}

// The offset is stored even when there is no scene root yet. With a root, its scroll offset and
// the dirty rectangle change under one hold of the scene's lock. No repaint is queued here;
// OnFling and ClampSlideToSize do that themselves.
void Jx_Window::SetBaseScrollOffset(int x, int y) {
  m_ptBaseScroll = Jx_Point{x, y};
  Jx_SGNode* root = m_pSceneGraph ? static_cast<Jx_SGNode*>(m_pSceneGraph->GetRootNode()) : nullptr;
  if (!root) return;
  Jx_AutoLock lock(m_pSceneGraph->GetLock());
  root->SetScrollOffset(m_ptBaseScroll);
  Jx_Rect update;
  root->GetUpdateBoundRect(update, 0, 0);
  m_pSceneGraph->ExpendDirtyRect(update);
}

// Content follows the finger, so the position moves against it, and the way is divided by the
// zoom. At zoom 2, a finger going from 100 to 70 adds 15: a position of 10 becomes 25, if the
// limit allows it.
int Jx_Window::OnSlide(Jx_Point from, Jx_Point to) {
  Jx_SGNode* root = m_pSceneGraph ? static_cast<Jx_SGNode*>(m_pSceneGraph->GetRootNode()) : nullptr;
  if (!root) return 0;
  const Jx_Rect& r = root->GetBoundRect();
  const double s = m_dViewportScale, z = m_dZoomPercent / 100;
  const double x = Clamp(m_dSlideX - (static_cast<double>(to.x) - from.x) / z, SlideLimit(r.right - r.left, s, z));
  const double y = Clamp(m_dSlideY - (static_cast<double>(to.y) - from.y) / z, SlideLimit(r.bottom - r.top, s, z));
  // The scene gets whole pixels, while m_dSlideX and m_dSlideY keep the fraction. Otherwise slow
  // slides of less than a pixel would be lost each time.
  SetBaseScrollOffset(static_cast<int>(x), static_cast<int>(y));
  m_dSlideX = x;
  m_dSlideY = y;
  return 0;
}

// Pulls the position back when a new size leaves it past the limit. At viewport 1 and zoom 2, a
// width going from 800 to 600 lowers the limit from 400 to 300, so a position of 350 becomes 300.
// A position within the limits causes no scroll and no repaint.
void Jx_Window::ClampSlideToSize(int width, int height) {
  const double s = m_dViewportScale, z = m_dZoomPercent / 100;
  const double mx = SlideLimit(width, s, z), my = SlideLimit(height, s, z);
  bool changed = false;
  if (m_dSlideX >= mx && m_dSlideX != mx) m_dSlideX = mx, changed = true;
  if (m_dSlideY >= my && m_dSlideY != my) m_dSlideY = my, changed = true;
  if (!changed) return;
  SetBaseScrollOffset(static_cast<int>(m_dSlideX), static_cast<int>(m_dSlideY));
  QueueDirtyRefresh();
}

int Jx_Window::OnPinch(Jx_Point centre, double d1, double d2) {
  // The negated comparisons also refuse NaN, for which every ordered comparison is false.
  // Distances below 1 are refused too, as d1 is the divisor of the zoom ratio.
  if (!(d1 >= 1) || !(d2 >= 1) || !std::isfinite(d1) || !std::isfinite(d2)) return -1;
  Jx_SGNode* root = m_pSceneGraph ? static_cast<Jx_SGNode*>(m_pSceneGraph->GetRootNode()) : nullptr;
  if (!root) return -1;
  // The zoom grows with the finger distance: 100 percent with d1 = 200 and d2 = 300 gives 150. The
  // result is then held between the viewport's smallest and largest scale, which are factors and
  // so are multiplied by 100.
  double zoom = m_dZoomPercent * d2 / d1;
  if (zoom < m_dViewportMin * 100) zoom = m_dViewportMin * 100;
  if (zoom > m_dViewportMax * 100) zoom = m_dViewportMax * 100;
  // Later steps divide by the zoom.
  if (zoom < 1) zoom = 1;
  // o is the old zoom factor, e the new one. m_dZoomPercent must still hold the old value here.
  const double o = m_dZoomPercent / 100, e = zoom / 100, s = m_dViewportScale;
  // The scene takes a whole percent, but m_dZoomPercent keeps the fraction, so that many small
  // pinch steps add up.
  m_nZoomPercent = static_cast<int>(zoom);
  {
    // The lock is held for the zoom change only; SetBaseScrollOffset takes it again for itself
    // further down.
    Jx_AutoLock lock(m_pSceneGraph->GetLock());
    m_pSceneGraph->SetSceneZoom(m_nZoomPercent);
  }
  m_dZoomPercent = zoom;
  const Jx_Rect& r = root->GetBoundRect();
  // The content point under the fingers' centre, in unzoomed units. The new position keeps it
  // there: with centre 200, position 0 and zoom going from 1 to 2, px is 200 and x becomes (400 -
  // 200) / 2 = 100, and 200 / 2 + 100 is 200 again. Only the clamp can move the point away from
  // the fingers.
  const double px = centre.x / o + m_dSlideX, py = centre.y / o + m_dSlideY;
  const double x = Clamp((px * e - px * o) / e + (m_dSlideX / e) * o, SlideLimit(r.right - r.left, s, e));
  const double y = Clamp((py * e - py * o) / e + (m_dSlideY / e) * o, SlideLimit(r.bottom - r.top, s, e));
  SetBaseScrollOffset(static_cast<int>(x), static_cast<int>(y));
  m_dSlideX = x;
  m_dSlideY = y;
  return 0;
}

int Jx_Window::OnFlingStart(double dx, double dy, double vx, double vy, int duration) {
  // Ends a fling still running, so that its state is freed and its timers are killed before new
  // ones start.
  OnFlingEnd();
  m_pFling = new Jx_FlingState{dx, dy, vx, vy, duration, Jx_TouchManager::Now(), 0};
  if (m_hWnd) {
    JxPortSetTimer(m_hWnd, JX_TIMER_FLING, 10, nullptr);
    // A duration of zero or less still gets an end timer, with an interval of 1.
    JxPortSetTimer(m_hWnd, JX_TIMER_FLING_END, static_cast<uint32_t>(duration > 0 ? duration : 1), nullptr);
  }
  return 0;
}

int Jx_Window::OnFling() {
  if (!m_pFling) return -1;
  Jx_FlingState& f = *m_pFling;
  const double t = Jx_TouchManager::Now() - f.start;
  // Eases out: a quarter of the duration gives 1 - 2^-2.5, about 0.82, and half of it gives about
  // 0.97. A duration of zero or less yields 1 at once, which also avoids dividing by zero.
  const double p = t == f.duration || f.duration <= 0 ? 1 : 1 - std::pow(2, -10 * t / f.duration);
  // Only the share gained since the last tick is panned, as a made-up slide from the origin. With
  // dx = 400, a first tick at a quarter of the duration slides 329 pixels and the next one at half
  // slides 58.
  OnSlide(Jx_Point{0, 0}, Jx_Point{Pixels((p - f.progress) * f.dx), Pixels((p - f.progress) * f.dy)});
  QueueDirtyRefresh();
  f.progress = p;
  return 0;
}

// Stops the timers and drops the state without panning the rest, so the content stays where the
// last tick left it. It may be called with no fling running, as OnFlingStart does.
int Jx_Window::OnFlingEnd() {
  if (m_hWnd) {
    JxPortKillTimer(m_hWnd, JX_TIMER_FLING);
    JxPortKillTimer(m_hWnd, JX_TIMER_FLING_END);
  }
  delete m_pFling;
  m_pFling = nullptr;
  return 0;
}

namespace {

v8::Local<v8::Value> Element(Jx_Window* w, int x, int y) {
  Jx_SceneGraph* graph = w->GetSceneGraph();
  if (!graph) return v8::Undefined(v8::Isolate::GetCurrent());
  return graph->HitTest(graph->GetRootNode(), Jx_Point{x, y});
}

bool TouchIsSet(v8::Local<v8::Value> v) { return !v.IsEmpty() && !v->IsNull() && !v->IsUndefined(); }

// Check and ToLocalChecked end the process on failure, so this is meant for the plain objects made
// here and not for objects from script.
void Prop(v8::Isolate* isolate, v8::Local<v8::Object> o, const char* name, v8::Local<v8::Value> v) {
  o->Set(isolate->GetCurrentContext(), v8::String::NewFromUtf8(isolate, name).ToLocalChecked(), v).Check();
}

}  // namespace

// Reads one batch of touch points and serves two consumers in turn: first the gesture manager,
// then the script's touch handlers. The gestures run even when the window has no handlers.
void Jx_Window::OnTouchInput(uint64_t count, int64_t handle) {
  const uint32_t most = JX_PORT_MAX_TOUCH_POINTS;
  const uint32_t n = count > most ? most : static_cast<uint32_t>(count);
  std::vector<Jx_PortTouchInput> inputs(n);
  const uint64_t h = static_cast<uint64_t>(handle);
  const bool read = n && Jx_TouchApiHandler::GetTouchInputInfo(h, n, inputs.data(), sizeof(Jx_PortTouchInput));
  // Closed before any return, whether or not the read succeeded.
  Jx_TouchApiHandler::CloseTouchInputHandle(h);
  if (!read || m_bDestroying) return;
  const int scale = GetInputScalePercent();
  struct Point {
    int sx, sy, cx, cy;
  };
  std::vector<Point> points;
  for (const Jx_PortTouchInput& in : inputs) {
    // Input comes in hundredths of a pixel: 12345 becomes 123. sx and sy stay screen coordinates;
    // cx and cy are turned into client ones, if there is a native window.
    Point p{in.x / 100, in.y / 100, in.x / 100, in.y / 100};
    if (m_hWnd) JxPortScreenToClient(m_hWnd, &p.cx, &p.cy);
    points.push_back(p);
  }
  // A zoomable form pans and zooms under the fingers.
  if (m_bViewportEnabled || !m_bTouchRegistered) {
    Jx_TouchManager* m = GetTouchManager();
    for (size_t i = 0; i < inputs.size(); ++i) {
      const int id = static_cast<int>(inputs[i].id);
      if (inputs[i].flags & JX_TOUCHEVENTF_DOWN)
        m->OnTouchStart(id, 0, points[i].cx, points[i].cy, 0, 0, 0);
      else if (inputs[i].flags & JX_TOUCHEVENTF_MOVE)
        m->OnTouchMove(id, 0, points[i].cx, points[i].cy, 0, 0, 1);
      else if (inputs[i].flags & JX_TOUCHEVENTF_UP)
        m->OnTouchEnd(id);
    }
  }
  if (!HasHandlers()) return;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !isolate->InContext()) return;
  v8::HandleScope scope(isolate);
  struct Kind {
    uint32_t flag;
    const char16_t* name;
  };
  // Points are grouped by kind, and each kind with points and a handler fires one event, in this
  // order: starts, moves, ends.
  static constexpr Kind kKinds[] = {
      {JX_TOUCHEVENTF_DOWN, u"ontouchstart"}, {JX_TOUCHEVENTF_MOVE, u"ontouchmove"}, {JX_TOUCHEVENTF_UP, u"ontouchend"}};
  // The first matching flag decides, so a point flagged both down and move counts as a start only.
  // The gesture branch above tests in the same order.
  auto kindOf = [](uint32_t flags) -> uint32_t {
    if (flags & JX_TOUCHEVENTF_DOWN) return JX_TOUCHEVENTF_DOWN;
    if (flags & JX_TOUCHEVENTF_MOVE) return JX_TOUCHEVENTF_MOVE;
    if (flags & JX_TOUCHEVENTF_UP) return JX_TOUCHEVENTF_UP;
    return 0;
  };
  for (const Kind& k : kKinds) {
    // A handler may destroy the window or drop its handlers.
    if (m_bDestroying || !m_pEventHandler) break;
    // Looked up anew for each kind, since the handler of the kind before may have replaced this
    // one.
    v8::Local<v8::Value> handler = m_pEventHandler->FromHandle(Jx_XString(k.name));
    if (handler.IsEmpty() || handler->IsNull()) continue;
    v8::Local<v8::Array> touches = v8::Array::New(isolate), changed = v8::Array::New(isolate);
    v8::Local<v8::Value> target = v8::Undefined(isolate), stamp = v8::Undefined(isolate);
    bool any = false, found = false;
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (kindOf(inputs[i].flags) != k.flag) continue;
      any = true;
      const Point& p = points[i];
      v8::Local<v8::Value> element = Element(this, p.cx, p.cy);
      v8::Local<v8::Value> time = v8::Number::New(isolate, inputs[i].time);
      v8::Local<v8::Object> t = v8::Object::New(isolate);
      Prop(isolate, t, "id", v8::Integer::NewFromUnsigned(isolate, inputs[i].id));
      Prop(isolate, t, "timeStamp", time);
      Prop(isolate, t, "target", element);
      // Scaled back to unscaled units: 300 at scale 150 gives 200. The product is formed in 64
      // bits so that it cannot overflow. Screen coordinates are not scaled.
      const int cx = scale != 100 && scale > 0 ? static_cast<int>(static_cast<int64_t>(p.cx) * 100 / scale) : p.cx;
      const int cy = scale != 100 && scale > 0 ? static_cast<int>(static_cast<int64_t>(p.cy) * 100 / scale) : p.cy;
      Prop(isolate, t, "clientX", v8::Integer::New(isolate, cx));
      Prop(isolate, t, "clientY", v8::Integer::New(isolate, cy));
      Prop(isolate, t, "screenX", v8::Integer::New(isolate, p.sx));
      Prop(isolate, t, "screenY", v8::Integer::New(isolate, p.sy));
      changed->Set(isolate->GetCurrentContext(), changed->Length(), t).Check();
      // A lifted finger is listed in changed only, so ontouchend gets an empty touches array.
      if (k.flag != JX_TOUCHEVENTF_UP) touches->Set(isolate->GetCurrentContext(), touches->Length(), t).Check();
      // The event's target and time come from the first point that hit an element, or from the
      // last point of this kind if none did.
      if (!found) {
        target = element;
        stamp = time;
        found = TouchIsSet(element);
      }
    }
    if (!any) continue;
    v8::Local<v8::Object> object = GetWindowScriptObject();
    v8::Local<v8::Value> self = object.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : object.As<v8::Value>();
    v8::Local<v8::Value> argv[5] = {self, target, touches, changed, stamp};
    Jx_EventHandler::Fire(m_pEventHandler, k.name, self, 5, argv);
  }
}
