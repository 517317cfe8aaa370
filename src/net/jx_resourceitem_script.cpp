// The script side of a resource item: the object and function its
// completion calls, kept as persistent handles made and disposed on the UI
// thread, and the load request it keeps so that a cancel can reach it.
#include <v8.h>

#include "net/jx_resourceitem.h"

struct Jx_ItemScriptHandles {
  v8::Global<v8::Value> target;
  v8::Global<v8::Value> callback;
};

Jx_ResourceItem::~Jx_ResourceItem() {
  // A load that was never forgotten (shutdown): the handles go with the
  // item;
  // the engine may be gone, so handles still set are only reset while an
  // isolate is entered; without one they are left to the engine's end.
  if (m_pScript && v8::Isolate::GetCurrent()) {
    m_pScript->target.Reset();
    m_pScript->callback.Reset();
  }
  if (m_pScript && m_pScript->target.IsEmpty() && m_pScript->callback.IsEmpty()) delete m_pScript;
  if (m_pLoadRequest) Jx_Object::Release(m_pLoadRequest);
}

void Jx_ResourceItem::SetScriptCallback(int kind, Jx_LoadMessageSink* sink, v8::Local<v8::Value> target,
                                        v8::Local<v8::Value> callback, int64_t id) {
  SetKind(kind);
  m_pSink = sink;
  m_nRequestId = id;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  if (!m_pScript) m_pScript = new Jx_ItemScriptHandles;
  if (!target.IsEmpty())
    m_pScript->target.Reset(isolate, target);
  else
    m_pScript->target.Reset();
  if (!callback.IsEmpty())
    m_pScript->callback.Reset(isolate, callback);
  else
    m_pScript->callback.Reset();
}

void Jx_ResourceItem::SetRenderCallback(int kind, Jx_LoadMessageSink* sink, int64_t id) {
  SetKind(kind);
  m_pSink = sink;
  m_nRequestId = id;
  if (m_pScript) {
    m_pScript->target.Reset();
    m_pScript->callback.Reset();
  }
}

void Jx_ResourceItem::ReleaseScriptCallback() {
  if (m_pScript) {
    m_pScript->target.Reset();
    m_pScript->callback.Reset();
  }
  SetLoadRequest(nullptr);
}

v8::Local<v8::Value> Jx_ResourceItem::GetScriptTarget() const {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!m_pScript || !isolate || m_pScript->target.IsEmpty()) return {};
  return m_pScript->target.Get(isolate);
}

v8::Local<v8::Value> Jx_ResourceItem::GetScriptCallback() const {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!m_pScript || !isolate || m_pScript->callback.IsEmpty()) return {};
  return m_pScript->callback.Get(isolate);
}

bool Jx_ResourceItem::HasScriptCallback() const { return m_pScript && !m_pScript->callback.IsEmpty(); }

void Jx_ResourceItem::SetLoadRequest(Jx_Object* request) {
  if (request) Jx_Object::AddRef(request);
  Jx_Object* old = m_pLoadRequest;
  m_pLoadRequest = request;
  if (old) Jx_Object::Release(old);
}
