// What the private message table of a window hands to subsystems that are
// built above the window: edit engines, device queues,
// push and WebSocket clients, plug-in components, touch input, images
// and the splash window. Each installs its entry once at start-up
// (before any thread posts its ids); an entry left null makes its message
// do nothing but release what the window owns of it, with a log line.
//
// Also the heap records that travel in value parameters and that the
// window frees after the handler ran.
#ifndef JX_WINDOWMESSAGELINKS_H
#define JX_WINDOWMESSAGELINKS_H

#include <cstdint>

#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "text/jx_inputhost.h"

class Jx_PlatformGlobal;
class Jx_Window;

// 1794: the result of a device command; deleted by the window after the
// callback of its kind ran (1 SQL connection, 2 SQL statement, 3 file
// dialog, 4 virtual file, 5 TCP client socket). The record holds a
// reference to its service object, so the object outlives the dispatch
// even when script let go of it meanwhile.
class Jx_DeveiceAPIEventInfo {
 public:
  virtual ~Jx_DeveiceAPIEventInfo() = default;
  Jx_ObjectPtrT<Jx_Object> m_pTarget;
  // What the sender keeps alive until the record is gone (the service
  // object's script side, while its result is on the way).
  Jx_ObjectPtrT<Jx_Object> m_pHold;
  int m_nKind = 0;
  int m_nStatus = 0;  // 1 success, 2 failure (kind 5: the event type)
};

// 1555: the scroll position an edit engine reports: Jx_ScrollPosRecord
// (text/jx_inputhost.h); the window itself delivers it.

// 1795: Jx_NotifyEventRecord (scenegraph/jx_sgwindowlink.h).

// 1808: a device event (made with new): object id, event name, three more,
// JSON, two more.
struct Jx_DeviceEventRecord {
  Jx_XString m_strItems[8];
};

struct Jx_WindowMessageLinks {
  // 1792: the mouse-move processing at a screen point, without the
  // unchanged-position shortcut.
  void (*mouseMoveAt)(Jx_Window* window, int screenX, int screenY) = nullptr;
  // 1794: the device callback of the record's kind; its result.
  int (*deviceResult)(void* device, Jx_DeveiceAPIEventInfo* info) = nullptr;
  // 1802: a connectivity command's result: handed on and freed (the
  // record is the receiver's to free).
  void (*connectivityResult)(void* device, void* record) = nullptr;
  // 1795: the accessibility notification of the node that the element
  // handle (carried in the pointer) names in the window.
  void (*accessibilityNotify)(Jx_Window* window, void* node, int event, int child) = nullptr;
  // 1797: the host shows that the application failed to start.
  void (*showStartFailure)(Jx_PlatformGlobal* host) = nullptr;
  // 1800: the region of `target` from the border-round record.
  void (*recalcWindowRegion)(Jx_Window* target, Jx_Object* borderRecord) = nullptr;
  // 1801: the hit-test callback holder gets the text found.
  void (*decoratedTextHit)(Jx_Object* holder, const Jx_XString& text) = nullptr;
  // 1803 (kind 0), 1804 (kind 1): an extended-API adapter event; its result.
  int (*extendedApiEvent)(void* adapter, int kind, void* values) = nullptr;
  // 1808: a device event to script; the window then comes to the front.
  void (*deviceEvent)(const Jx_XString& objectId, const Jx_XString& name, const Jx_XString& json) = nullptr;
  // 3075: an image the waiting render command needs.
  void (*imageForCommand)(Jx_Window* window, const Jx_XString& url, void* command) = nullptr;
  // 3331: the host's splash window goes.
  void (*closeSplash)(Jx_PlatformGlobal* host) = nullptr;
  // 3333-3348 except 3345: plug-in components and the web-view control;
  // owns the heap records of its ids. Its result.
  int (*pluginMessage)(Jx_Window* window, uint32_t id, int64_t p1, int64_t p2) = nullptr;
  // 3360: push frames of a push object; its result.
  int (*pushFrames)(void* pushObject, void* frames) = nullptr;
  // 3360 whose first parameter holds an object: a delivery a push object
  // posted; its result.
  int (*pushDelivery)(Jx_Object* delivery) = nullptr;
  // 3392: a touch input (wParam, lParam of the touch message).
  void (*touchInput)(Jx_Window* window, uint64_t wParam, int64_t lParam) = nullptr;
  // 3408 open, 3409 message (text), 3410 close, 3411 error: a WebSocket
  // client's events; the client (a counted Jx_Object) is the first parameter.
  void (*webSocketEvent)(Jx_Window* window, uint32_t id, void* client, const Jx_XString& text) = nullptr;
};

namespace Jx_WindowLinks {

// Installs the table (copied). Call before other threads post.
void SetMessageLinks(const Jx_WindowMessageLinks& links);
const Jx_WindowMessageLinks& GetMessageLinks();

}  // namespace Jx_WindowLinks

#endif  // JX_WINDOWMESSAGELINKS_H
