// What a frame would give a window, rebuilt from its scene graph and
// script: the non-client hit test and its sizing cursors, the client
// cursor chosen by the element styles, the system commands that script
// decides on, the context menu and the core library's menu commands.
#include <v8.h>

#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgnode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

// The cast through int16_t keeps the sign, since screen points left of or above the primary
// monitor are negative: a low word of 0xFFF6 reads as -10, not 65526.
int LoX(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
int HiY(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }
// The inverse of LoX and HiY. Going through uint16_t stops the sign bits of a negative x from
// spilling into y's half: x = -1, y = 2 packs to 0x0002FFFF.
int64_t FramePack(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// A node with this value names no cursor, so the search in OnSetClientCursor goes on to its
// parent.
enum : int32_t { kCursorUnset = -9 };

// A node's non-client type and the answer it gives; 0 for a type that
// gives none.
int HitCodeOfType(int32_t type) {
  // The corner types are sums of their sides: 40 is 32 + 8 (top and left), 80 is 64 + 16 (bottom
  // and right).
  switch (type) {
    case 1: return JX_HTCLIENT;
    case 2: return JX_HTCAPTION;
    case 8: return JX_HTLEFT;
    case 16: return JX_HTRIGHT;
    case 32: return JX_HTTOP;
    case 40: return JX_HTTOPLEFT;
    case 48: return JX_HTTOPRIGHT;
    case 64: return JX_HTBOTTOM;
    case 72: return JX_HTBOTTOMLEFT;
    case 80: return JX_HTBOTTOMRIGHT;
    default: return 0;
  }
}

// The element under a client point: undefined when none.
v8::Local<v8::Value> ElementAt(Jx_Window* w, v8::Isolate* isolate, int x, int y) {
  Jx_SceneGraph* graph = w->GetSceneGraph();
  if (!graph) return v8::Undefined(isolate);
  return graph->HitTest(graph->GetRootNode(), Jx_Point{x, y});
}

// Two results that are both no object count as the same; an object never equals a missing one.
bool SameElement(v8::Local<v8::Value> a, v8::Local<v8::Value> b) {
  const bool ao = !a.IsEmpty() && a->IsObject(), bo = !b.IsEmpty() && b->IsObject();
  if (!ao || !bo) return ao == bo;
  return a->StrictEquals(b);
}

// A window without handlers never touches script.
v8::Isolate* EngineOf(const Jx_Window* w) { return w->HasHandlers() ? v8::Isolate::GetCurrent() : nullptr; }

// Makes a local handle, so call it inside a HandleScope and after EngineOf has given an isolate.
bool HasHandler(Jx_Window* w, const char16_t* name) {
  v8::Local<v8::Value> f = w->GetEventHandler()->FromHandle(Jx_XString(name));
  return !f.IsEmpty() && !f->IsNull() && !f->IsUndefined();
}

}  // namespace

int64_t Jx_Window::OnNCHitTest(JX_HWND hwnd, uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  // The default answer stands unless a node with a known non-client type lies under the point.
  int64_t answer = JxPortDefWindowProc(hwnd, JX_WM_NCHITTEST, wParam, lParam);
  int x = LoX(lParam), y = HiY(lParam);
  Jx_SceneGraph* graph = GetSceneGraph();
  if (graph && JxPortScreenToClient(hwnd, &x, &y)) {
    // Held while the node is found and its type is read, so both come from the same state of the
    // graph.
    Jx_AutoLock lock(graph->GetLock());
    if (Jx_SGNode* node = graph->NCHitTest(Jx_Point{x, y}))
      if (const int code = HitCodeOfType(node->m_nNCHitTestType)) answer = code;
  }
  // Codes without a case there, JX_HTCLIENT among them, leave the cursor alone; OnSetClientCursor
  // picks it for the client area.
  SetNcHittestCursor(static_cast<int>(answer));
  return answer;
}

void Jx_Window::SetNcHittestCursor(int code) {
  switch (code) {
    case JX_HTCAPTION: SetCursor(JX_IDC_ARROW); break;
    case JX_HTLEFT:
    case JX_HTRIGHT: SetCursor(JX_IDC_SIZEWE); break;
    case JX_HTTOP:
    case JX_HTBOTTOM: SetCursor(JX_IDC_SIZENS); break;
    case JX_HTTOPLEFT:
    case JX_HTBOTTOMRIGHT: SetCursor(JX_IDC_SIZENWSE); break;
    case JX_HTTOPRIGHT:
    case JX_HTBOTTOMLEFT: SetCursor(JX_IDC_SIZENESW); break;
    default: break;
  }
}

int64_t Jx_Window::OnSetClientCursor() {
  // Before an element is hovered the cursor is left as it is. ProcessMouseMove posts a set-cursor
  // message once there is one.
  if (!HasHoveredElement() || !m_hWnd) return 1;
  uint32_t cursor = JX_IDC_ARROW;
  Jx_PortPoint p{0, 0};
  Jx_SceneGraph* graph = GetSceneGraph();
  if (graph && JxPortGetCursorPos(&p.x, &p.y) && JxPortScreenToClient(m_hWnd, &p.x, &p.y)) {
    Jx_AutoLock lock(graph->GetLock());
    // The nearest enabled control or edit node up from the node hit that
    // names a cursor decides.
    for (Jx_SGNode* n = graph->HitTest2(graph->GetRootNode(), Jx_Point{p.x, p.y}); n; n = n->GetParent()) {
      // A disabled or destroyed node is passed over without ending the walk, so an enabled
      // ancestor can still decide.
      if (!n->m_bEnable || n->IsDestroyed()) continue;
      int32_t c = kCursorUnset;
      if (n->GetNodeType() == JX_NODETYPE_CONTROL)
        c = n->GetInheritCursorType();
      else if (n->GetNodeType() == JX_NODETYPE_INPUT)
        c = static_cast<Jx_SGInputNode*>(n)->m_InputContext.m_nCursor;
      if (c == kCursorUnset) continue;
      cursor = static_cast<uint32_t>(c);
      break;
    }
  }
  // Reached with the arrow when no node named a cursor, and after the graph's lock has been
  // released.
  SetCursor(cursor);
  return 1;
}

void Jx_Window::OnSysCommand(uint64_t command, int64_t lParam) {
  if (m_bDestroying) return;
  const char16_t* name = nullptr;
  switch (command) {
    case JX_SC_MINIMIZE: name = u"minimize"; break;
    case JX_SC_MAXIMIZE:
    case JX_SC_MAXIMIZE_DBL: name = u"maximize"; break;
    case JX_SC_RESTORE:
    case JX_SC_RESTORE_DBL: name = u"restore"; break;
    default: return;
  }
  v8::Isolate* isolate = EngineOf(this);
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  // Tested first, so the hit test and the argument strings are made only when script listens.
  if (!HasHandler(this, u"onsyscommand")) return;
  v8::Local<v8::Value> self = GetScriptReceiver(isolate);
  v8::Local<v8::Value> argv[3] = {self, ElementAt(this, isolate, LoX(lParam), HiY(lParam)),
                                  Jx_XString(name).ToV8String(isolate)};
  Jx_EventHandler::Fire(m_pEventHandler, u"onsyscommand", self, 3, argv);
}

int64_t Jx_Window::OnContextMenu(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying || !m_hWnd) return 0;
  int x = LoX(lParam), y = HiY(lParam);
  JxPortScreenToClient(m_hWnd, &x, &y);
  v8::Isolate* isolate = EngineOf(this);
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  // A pending double click survives only while both points lie on the same element.
  if (!SameElement(ElementAt(this, isolate, m_nLastMouseX, m_nLastMouseY), ElementAt(this, isolate, x, y)))
    m_bDoubleClick = 0;
  // FireMouseEvent expects a client point, so the converted one is packed again in place of
  // lParam, which holds screen coordinates.
  FireMouseEvent(wParam, FramePack(x, y), u"oncontextmenu");
  return 0;
}

void Jx_Window::FireMenuCommandEvent(const char16_t* name) {
  if (m_bDestroying) return;
  v8::Isolate* isolate = EngineOf(this);
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  if (!HasHandler(this, name)) return;
  v8::Local<v8::Value> self = GetScriptReceiver(isolate);
  // A menu command carries no point of its own, so the element under the last recorded mouse point
  // is given.
  v8::Local<v8::Value> argv[2] = {self, ElementAt(this, isolate, m_nLastMouseX, m_nLastMouseY)};
  Jx_EventHandler::Fire(m_pEventHandler, name, self, 2, argv);
}
