#include "plugins/jx_pluginmessages.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "basic/jx_lock.h"
#include "scenegraph/jx_plugincomponent.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

// Guards the records of components whose close is pending (below). Touched
// on UI threads; a mutex because each window has its own thread.
Jx_Mutex g_closingLock;

// The close of a released component, carried by its close message (3334)
// as a counted object beside the component's pointer. The message's
// record holds the only reference: when the host window goes before the
// message ran, its purge lets go of the record and the close runs then.
// A close that ran, or a component deleted otherwise, leaves it empty.
// A wrapper destroyed off the UI thread sends its script handlers along
// (their reference): let go of after the component, on the window's thread.
class PendingClose : public Jx_Object {
 public:
  PendingClose(Jx_PluginComponent* component, Jx_Object* side) : m_pComponent(component), m_pSide(side) {}
  ~PendingClose() override;
  Jx_PluginComponent* m_pComponent JX_GUARDED_BY(g_closingLock);
  Jx_Object* m_pSide;
};

// Components released by their wrappers whose close message has not run,
// each with its pending close.
std::unordered_map<Jx_PluginComponent*, PendingClose*> g_closing JX_GUARDED_BY(g_closingLock);
// Components whose close came while their event handler ran: closed when
// the event is done. Same lock.
std::unordered_set<Jx_PluginComponent*> g_closeAfterEvent JX_GUARDED_BY(g_closingLock);

PendingClose::~PendingClose() {
  Jx_PluginComponent* component = nullptr;
  {
    Jx_MutexLock lock(g_closingLock);
    std::swap(component, m_pComponent);
    if (component) g_closing.erase(component);
  }
  // The purge runs on the window's thread, the component's own; one inside
  // its event handler (which closed the window) goes when the event is done.
  if (component && component->m_bFiring) {
    JxPluginCloseAfterEvent(component);
  } else if (component) {
    component->Close(0);
    delete component;
  }
  if (m_pSide) Jx_Object::Release(m_pSide);
}

struct EventRecord {
  VARIANT* m_pArgs = nullptr;
  int m_nCount = 0;
  Jx_XString* m_pName = nullptr;
};

// What the rectangle (3340), region (3341) and posted event (3346)
// messages carry travels as a counted object: whoever ends the message's
// record (its handler, or the purge when the window went first) frees it.
class RectRecord : public Jx_Object {
 public:
  explicit RectRecord(const Jx_Rect& rect) : m_Rect(rect) {}
  Jx_Rect m_Rect;
};

class Region : public Jx_Object {
 public:
  explicit Region(const std::vector<Jx_PortWndRect>& rects) : m_Rects(rects) {}
  std::vector<Jx_PortWndRect> m_Rects;
};

bool NodeInList(Jx_Window* window, Jx_SGWrapperNode* node) {
  bool found = false;
  if (node) window->ForEachWrapperNode([&](Jx_SGWrapperNode* n, int) { found = found || n == node; });
  return found;
}

void FreeRecord(EventRecord* record, bool ownsValues) {
  if (!record) return;
  if (ownsValues) {
    for (int i = 0; i < record->m_nCount; ++i) VariantClear(&record->m_pArgs[i]);
    delete[] record->m_pArgs;
  }
  delete record->m_pName;
  delete record;
}

// A posted event: its record with copies of the values.
class PostedEvent : public Jx_Object {
 public:
  explicit PostedEvent(EventRecord* record) : m_pRecord(record) {}
  ~PostedEvent() override { FreeRecord(m_pRecord, true); }
  EventRecord* m_pRecord;
};

// A counted object a message parameter carried, as its handler sees it.
template <class T>
T* Carried(int64_t value) {
  return static_cast<T*>(reinterpret_cast<Jx_Object*>(static_cast<intptr_t>(value)));
}

}  // namespace

int JxPostPluginClose(Jx_SGWindowLink* window, Jx_PluginComponent* component, Jx_Object* side) {
  if (!window || (!component && !side)) {
    Jx_Object::Release(side);
    return -1;
  }
  auto* pending = new PendingClose(component, side);
  Jx_WndMsgParam a, b;
  a.SetValue(reinterpret_cast<intptr_t>(component));
  b.SetObject(pending);  // b's reference, the only one so far
  if (component) {
    Jx_MutexLock lock(g_closingLock);
    g_closing[component] = pending;
  }
  // The message takes b's reference: a poster off the window's thread must
  // not hold the last one when the window's thread ends the message (or
  // purges it) first, or the close and the script side would go here.
  const int posted = window->HandOverWindowMessage(3334, std::move(a), std::move(b)) == 0 ? 0 : -1;
  if (posted != 0) {
    // Never queued: the caller decides what becomes of the component. The
    // script side stays held: a caller off the window's thread must not
    // let go of script handlers, as it leaves the component unreleased.
    Jx_MutexLock lock(g_closingLock);
    pending->m_pSide = nullptr;
    pending->m_pComponent = nullptr;
    auto it = component ? g_closing.find(component) : g_closing.end();
    if (it != g_closing.end() && it->second == pending) g_closing.erase(it);
  }
  return posted;  // a refused close lets go of b here
}

void JxPluginCloseAfterEvent(Jx_PluginComponent* component) {
  Jx_MutexLock lock(g_closingLock);
  g_closeAfterEvent.insert(component);
}

bool JxPluginEventDone(Jx_PluginComponent* component) {
  Jx_MutexLock lock(g_closingLock);
  return g_closeAfterEvent.erase(component) != 0;
}

void JxPluginComponentGone(Jx_PluginComponent* component) {
  Jx_MutexLock lock(g_closingLock);
  g_closeAfterEvent.erase(component);
  auto it = g_closing.find(component);
  if (it == g_closing.end()) return;
  it->second->m_pComponent = nullptr;
  g_closing.erase(it);
}

bool JxPluginComponentAlive(Jx_Window* window, Jx_PluginComponent* component) {
  if (!component) return false;
  {
    Jx_MutexLock lock(g_closingLock);
    if (g_closing.count(component)) return true;
  }
  bool found = false;
  if (window)
    window->ForEachWrapperNode(
        [&](Jx_SGWrapperNode* n, int) { found = found || (n && n->m_WrapperObject.GetComponent() == component); });
  return found;
}

void JxPostPluginRect(Jx_Window* window, Jx_PluginComponent* component, const Jx_Rect& rect) {
  Jx_WndMsgParam a, b;
  a.SetValue(reinterpret_cast<intptr_t>(component));
  b.SetObject(new RectRecord(rect));
  window->PostWindowMessage(3340, a, b, nullptr);
}

void JxPostPluginRegion(Jx_Window* window, JX_HWND componentWnd, const std::vector<Jx_PortWndRect>* region) {
  Jx_WndMsgParam a, b;
  a.SetValue(reinterpret_cast<intptr_t>(componentWnd));
  if (region) b.SetObject(new Region(*region));
  window->PostWindowMessage(3341, a, b, nullptr);
}

int JxSendPluginEvent(Jx_Window* window, Jx_PluginComponent* component, const Jx_XString& name, int count,
                      VARIANT* args, int post) {
  auto* record = new EventRecord();
  record->m_nCount = count;
  record->m_pName = new Jx_XString(name);
  if (post) {
    record->m_pArgs = new VARIANT[count > 0 ? count : 1];
    for (int i = 0; i < count; ++i) {
      VariantInit(&record->m_pArgs[i]);
      // A value that cannot be copied arrives as nothing (undefined).
      if (args) VariantCopy(&record->m_pArgs[i], &args[i]);
    }
  } else {
    record->m_pArgs = args;
  }
  Jx_WndMsgParam a, b;
  b.SetValue(reinterpret_cast<intptr_t>(component));
  if (post) {
    a.SetObject(new PostedEvent(record));
    // The values are let go of on the window's thread, also when it ends
    // the message before the poster returns.
    window->HandOverWindowMessage(3346, std::move(a), std::move(b));
    return 0;
  }
  a.SetValue(reinterpret_cast<intptr_t>(record));
  const int sent = window->SendWindowMessage(3342, a, b);
  // A send that never ran leaves the record with the sender.
  if (sent != 0) FreeRecord(record, false);
  return sent == 0 ? 1 : 0;
}

int JxPluginMessage(Jx_Window* window, uint32_t id, int64_t p1, int64_t p2) {
  auto* component = reinterpret_cast<Jx_PluginComponent*>(p1);
  if (id == 3347) component = reinterpret_cast<Jx_PluginComponent*>(p2);
  const bool alive = id != 3333 && id != 3341 && id != 3342 && id != 3343 && id != 3346 && id != 3348 &&
                     JxPluginComponentAlive(window, component);
  switch (id) {
    case 3333: {
      auto* node = reinterpret_cast<Jx_SGWrapperNode*>(p1);
      if (NodeInList(window, node)) node->m_WrapperObject.CreateDeactivateBitmap();
      return 0;
    }
    case 3334:
      if (!alive) return 0;
      component->Close(0);
      delete component;
      return 0;
    case 3336:
      if (alive && component->m_pOwner && !component->m_pOwner->IsDestroyed()) component->UpdatePosition();
      return 0;
    case 3337:
      if (alive) component->Enable(static_cast<int>(p2));
      return 0;
    case 3338:
      if (alive) component->Show(static_cast<int>(p2));
      return 0;
    case 3340: {
      const RectRecord* record = Carried<RectRecord>(p2);
      if (alive && record && component->m_hComponentWnd) {
        const Jx_Rect& r = record->m_Rect;
        JxPortSetWindowPos(component->m_hComponentWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           JX_SWP_NOACTIVATE | JX_SWP_NOZORDER);
      }
      return 0;
    }
    case 3341: {
      auto hwnd = reinterpret_cast<JX_HWND>(p1);
      const Region* region = Carried<Region>(p2);
      if (hwnd && JxPortIsWindow(hwnd)) {
        if (region)
          JxPortSetWindowRgn(hwnd, region->m_Rects.data(), static_cast<int>(region->m_Rects.size()));
        else
          JxPortSetWindowRgn(hwnd, nullptr, 0);
      }
      return 0;
    }
    case 3342:
    case 3346: {
      // A sent record is the sender's (this frees its shell, not the
      // values); a posted one goes with its message.
      EventRecord* record =
          id == 3346 ? (p1 ? Carried<PostedEvent>(p1)->m_pRecord : nullptr) : reinterpret_cast<EventRecord*>(p1);
      auto* target = reinterpret_cast<Jx_PluginComponent*>(p2);
      int result = 0;
      if (record && JxPluginComponentAlive(window, target))
        result = target->FirePluginEvent(record->m_pName ? *record->m_pName : Jx_XString(), record->m_nCount,
                                         record->m_pArgs);
      if (id == 3342) FreeRecord(record, false);
      return result;
    }
    case 3343: {
      auto* node = reinterpret_cast<Jx_SGWrapperNode*>(p2);
      Jx_SGWrapperNode* found = nullptr;
      // The index names the node first; a list that changed meanwhile is
      // searched, so only a node still listed is reached.
      window->ForEachWrapperNode([&](Jx_SGWrapperNode* n, int) {
        if (n && n == node) found = n;
      });
      (void)p1;
      if (found) found->m_WrapperObject.BeginDeactivate();
      return 0;
    }
    case 3347:
      if (alive) component->OnMessage(component->m_hComponentWnd, 3347, static_cast<uint64_t>(p1), 0);
      return 0;
    case 3348:
      window->ForEachWrapperNode([&](Jx_SGWrapperNode* n, int) {
        if (n && n->m_WrapperObject.IsWindowed())
          n->m_WrapperObject.OnMessage(nullptr, 3348, static_cast<uint64_t>(p1), p2);
      });
      return 0;
    default:
      return 0;
  }
}

void JxInstallPluginMessages() {
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.pluginMessage = JxPluginMessage;
  Jx_WindowLinks::SetMessageLinks(links);
  // A wrapper destroyed off the UI thread closes its component this way.
  JxSetWrapperCloseRoute(JxPostPluginClose);
}
