// Script timers (process-wide table) and animation frames (per window).
#include <v8.h>

#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_perfcounter.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_sgcommand.h"
#include "window/jx_timermanager.h"
#include "window/jx_window.h"

// One script timer; the table holds one reference.
class Jx_CallbackTimer : public Jx_Object {
 public:
  ~Jx_CallbackTimer() override {
    m_Function.Reset();
    if (m_bArmed) JxPortKillTimer(m_hWnd, m_nId);
  }
  JX_HWND m_hWnd = nullptr;
  uint32_t m_nId = 0;
  int32_t m_nInterval = 0;
  int32_t m_bArmed = 0;
  v8::Global<v8::Value> m_Function;
};

int32_t Jx_TimerManager::s_TimerHandleLock = 0;

namespace {

using TimerMap = Jx_ObjectHashMapT<uint32_t, Jx_CallbackTimer>;

TimerMap& Timers() {
  static TimerMap* map = new TimerMap;  // process lifetime: timers may fire until exit
  return *map;
}

uint32_t g_nNextTimerId = 1;

// A host's script calls run only in its application context; without a
// host (tools, tests) any context may call.
bool InApplicationContext(v8::Isolate* isolate) {
  Jx_PlatformGlobal* host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!host) return true;
  v8::Global<v8::Context>& global = host->GetGlobalScriptContext();
  return !global.IsEmpty() && global.Get(isolate) == isolate->GetEnteredOrMicrotaskContext();
}

void TimerProc(JX_HWND hwnd, uint32_t, uint64_t id, uint32_t) {
  Jx_Window* window = Jx_Window::GetWindowObject(hwnd);
  if (!window) return;
  // A reference of our own: the callback may kill its own timer.
  Jx_CallbackTimer* timer;
  {
    Jx_SpinLock lock(&Jx_TimerManager::s_TimerHandleLock);
    timer = Timers().Lookup(static_cast<uint32_t>(id));
    Jx_Object::AddRef(timer);
  }
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (timer && !timer->m_Function.IsEmpty() && isolate && isolate->InContext()) {
    v8::HandleScope scope(isolate);
    if (InApplicationContext(isolate)) {
      v8::Local<v8::Value> function = timer->m_Function.Get(isolate);
      if (!function->IsNull())
        Jx_ScriptUtil::CallFunction(function, isolate->GetCurrentContext()->Global(), 0, nullptr);
    }
  }
  Jx_Object::Release(timer);
  if (Jx_Window::GetWindowObject(hwnd) == window && !window->m_bDestroying) window->QueueDirtyRefresh();
}

}  // namespace

void Jx_Window::QueueDirtyRefresh(bool pluginPass) {
  auto* refresh = new Jx_SGCMD_RefreshDirtyRect2(this, pluginPass ? 1 : 0, 0);
  if (refresh && Jx_SGCommand::RequestToPreRander(refresh) != 0) delete refresh;
  m_bRefreshPending = 1;
}

uint32_t Jx_TimerManager::NextTimerId(uint32_t& counter) {
  uint32_t id = counter++;
  while (id == 0 || (id >= JX_TIMER_HOVER && id <= JX_TIMER_IMAGE_REQUESTS)) id = counter++;
  return id;
}

void Jx_TimerManager::SetNextId(uint32_t id) {
  Jx_SpinLock lock(&s_TimerHandleLock);
  g_nNextTimerId = id;
}

int Jx_TimerManager::GetCount() {
  Jx_SpinLock lock(&s_TimerHandleLock);
  return Timers().GetCount();
}

uint32_t Jx_TimerManager::SetTimer(JX_HWND hwnd, uint32_t interval, v8::Local<v8::Value> function) {
  uint32_t id;
  {
    Jx_SpinLock lock(&s_TimerHandleLock);
    id = NextTimerId(g_nNextTimerId);
    if (Timers().Contains(id)) return 0;
  }
  auto* timer = new Jx_CallbackTimer;
  if (!timer) return 0;
  timer->m_hWnd = hwnd;
  timer->m_nId = id;
  timer->m_nInterval = static_cast<int32_t>(interval);
  if (!function.IsEmpty()) timer->m_Function.Reset(v8::Isolate::GetCurrent(), function);
  Jx_Object::AddRef(timer);
  Jx_SpinLock lock(&s_TimerHandleLock);
  if (Timers().Contains(id) || !Timers().SetAt(id, timer)) {
    Jx_Object::Release(timer);
    return 0;
  }
  Jx_Object::Release(timer);  // the table's reference remains
  if (timer->m_bArmed) JxPortKillTimer(hwnd, id);
  timer->m_bArmed = 1;
  return JxPortSetTimer(hwnd, id, interval, &TimerProc) ? id : 0;
}

int Jx_TimerManager::KillTimer(uint32_t id) {
  Jx_CallbackTimer* timer = nullptr;
  {
    Jx_SpinLock lock(&s_TimerHandleLock);
    timer = Timers().Lookup(id);
    // Taken out under the lock, released outside it: the destructor kills
    // the native timer and disposes the script function.
    Jx_Object::AddRef(timer);
    Timers().RemoveKey(id);
  }
  Jx_Object::Release(timer);
  return 1;
}

void Jx_TimerManager::KillAllTimers(JX_HWND hwnd) {
  std::vector<Jx_CallbackTimer*> gone;
  {
    Jx_SpinLock lock(&s_TimerHandleLock);
    Timers().ForEach([&](uint32_t, Jx_CallbackTimer* t) {
      if (t->m_hWnd == hwnd) gone.push_back(t);
    });
    for (Jx_CallbackTimer* t : gone) {
      Jx_Object::AddRef(t);
      Timers().RemoveKey(t->m_nId);
    }
  }
  for (Jx_CallbackTimer* t : gone) Jx_Object::Release(t);
}

uint32_t Jx_Window::SetTimer(uint32_t interval, v8::Local<v8::Value> function) {
  // Without a native window the timer would tick for no window at all.
  if (!m_hWnd || m_bDestroying) return 0;
  return Jx_TimerManager::SetTimer(m_hWnd, interval, function);
}

int Jx_Window::KillTimer(uint32_t id) { return Jx_TimerManager::KillTimer(id); }

void Jx_Window::KillAllTimers(JX_HWND hwnd) { Jx_TimerManager::KillAllTimers(hwnd); }

uint32_t Jx_Window::RequestAnimationFrame(v8::Local<v8::Value> function) {
  const uint32_t id = m_AnimationFrames.AddRequestAnimationFrame(function);
  if (id) WakeRepaintTick();
  return id;
}

void Jx_Window::OnRenderPassDone() {
  if (m_bDestroying || m_AnimationFrames.GetCount() == 0 || m_bFrameAwaited) return;
  // The display follows a minimised window no more: its animation stands
  // still (and costs nothing) until the window is shown again.
  if (m_hWnd && JxPortIsIconic(m_hWnd)) {
    m_bFrameAwaited = kFrameHeld;
    return;
  }
  if (m_hWnd && JxPortWndRequestFrame(m_hWnd, JX_WM_DISPLAY_FRAME, 0)) {
    m_bFrameAwaited = kFrameAwaited;
    return;
  }
  RunDueAnimationFrames();
}

void Jx_Window::ResumeHeldFrames() {
  if (m_bFrameAwaited != kFrameHeld || (m_hWnd && JxPortIsIconic(m_hWnd))) return;
  m_bFrameAwaited = 0;
  OnRenderPassDone();
}

void Jx_Window::RunDueAnimationFrames() {
  m_bFrameAwaited = 0;
  // Frames that ran changed the scene: their repaint follows.
  if (!m_bDestroying && m_AnimationFrames.RunAnimationFrames()) QueueDirtyRefresh();
}

Jx_RequestAnimationFrameManager::~Jx_RequestAnimationFrameManager() { m_Table.RemoveAll(); }

uint32_t Jx_RequestAnimationFrameManager::AddRequestAnimationFrame(v8::Local<v8::Value> function) {
  const uint32_t id = ++m_nNextId;
  if (m_Table.Lookup(id)) return 0;
  auto* record = new Jx_AnimationFrameRecord;
  if (!record) return 0;
  record->m_nId = id;
  if (!function.IsEmpty()) record->m_Function.Reset(v8::Isolate::GetCurrent(), function);
  Jx_Object::AddRef(record);
  const int added = !m_Table.Contains(id) && m_Table.SetAt(id, record);
  Jx_Object::Release(record);
  return added ? id : 0;
}

int Jx_RequestAnimationFrameManager::RemoveRequestAnimationFrame(uint32_t id) {
  if (Jx_AnimationFrameRecord* record = m_Table.Lookup(id)) {
    record->m_Function.Reset();
    m_Table.RemoveKey(id);
  }
  return 1;
}

bool Jx_RequestAnimationFrameManager::RunAnimationFrames() {
  std::vector<uint32_t> ids;
  m_Table.ForEach([&ids](uint32_t id, Jx_AnimationFrameRecord*) { ids.push_back(id); });
  if (ids.empty()) return false;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !isolate->InContext()) return false;
  v8::HandleScope scope(isolate);
  for (uint32_t id : ids) {
    // A callback may cancel frames listed after it: those are passed over.
    Jx_AnimationFrameRecord* record = m_Table.Lookup(id);
    if (!record) continue;
    if (!InApplicationContext(isolate)) return false;
    v8::Local<v8::Value> function;
    if (!record->m_Function.IsEmpty()) function = record->m_Function.Get(isolate);
    record->m_Function.Reset();
    // Out of the table before the call, so that a callback that cancels
    // its own id or requests more finds a consistent table.
    m_Table.RemoveKey(id);
    if (!function.IsEmpty() && function->IsFunction()) {
      const uint32_t stamp = Jx_PerformanceCounter::GetGlobalCounter().GetHighResTick();
      v8::Local<v8::Value> arg = v8::Integer::NewFromUnsigned(isolate, stamp);
      Jx_ScriptUtil::CallFunction(function, isolate->GetCurrentContext()->Global(), 1, &arg);
    }
  }
  return true;
}
