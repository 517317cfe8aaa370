// The window's side of its editing engines: the list of linked engines,
// the scroll message and the engines' handler tables.
#include <v8.h>

#include <atomic>

#include "scenegraph/jx_sgnode.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"
#include "window/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

Jx_EventHandler* NewHandlerTable() { return new Jx_EventHandler(); }
void DeleteHandlerTable(Jx_EventHandler* table) { delete table; }

// Engines get their named-handler tables from the window layer.
const bool g_hooksInstalled = [] {
  Jx_InputContext::SetHandlerTableHooks(NewHandlerTable, DeleteHandlerTable);
  return true;
}();

// Calls the engine's "onscroll" handler (vertical, horizontal) with its
// node's script object as the receiver; 1.
int FireScrollEvent(Jx_InputContext* engine, int horizontal, int vertical) {
  // An empty table means script registered nothing: no engine to ask.
  if (!engine->m_pHandlers || engine->m_pHandlers->GetCount() == 0) return 1;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 1;
  v8::HandleScope scope(isolate);
  auto* node = dynamic_cast<Jx_SGNode*>(engine->GetHost());
  v8::Local<v8::Value> receiver = v8::Undefined(isolate);
  if (node && node->m_pScriptElement) receiver = v8::Local<v8::Object>::New(isolate, *node->m_pScriptElement);
  v8::Local<v8::Value> argv[2] = {v8::Integer::New(isolate, vertical), v8::Integer::New(isolate, horizontal)};
  Jx_EventHandler::Fire(engine->m_pHandlers, u"onscroll", receiver, 2, argv);
  return 1;
}

}  // namespace

void Jx_Window::SetRefreshPending() { m_bRefreshPending.store(1); }

void Jx_Window::LinkInputContext(void* context, int link) {
  if (!context) return;
  Jx_AutoLock lock(m_InputContextLock);
  const int at = m_InputContexts.Find(context);
  if (link && at < 0) m_InputContexts.Add(context);
  if (!link && at >= 0) m_InputContexts.Delete(at);
}

int Jx_Window::IsInputContextLinked(void* context) {
  Jx_AutoLock lock(m_InputContextLock);
  return m_InputContexts.Find(context) >= 0 ? 1 : 0;
}

void Jx_Window::OnInputContextScrolled(void* context, int x, int y) {
  Jx_AutoLock lock(m_InputContextLock);
  // An engine destroyed before its message arrived has left the list.
  if (m_InputContexts.Find(context) < 0) return;
  FireScrollEvent(static_cast<Jx_InputContext*>(context), x, y);
}
