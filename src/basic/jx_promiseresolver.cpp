// Settles a script promise from native code.
#include "basic/jx_promiseresolver.h"

Jx_PromiseResolver::~Jx_PromiseResolver() = default;

v8::Local<v8::Promise> Jx_PromiseResolver::Create(v8::Isolate* isolate) {
  // A filled m_Resolver marks the object as bound; it is never rebound, even after its promise has
  // settled.
  if (!isolate || !m_Resolver.IsEmpty()) return {};
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return {};
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) return {};
  // The members are set only once the resolver exists, so a failed creation leaves the object
  // unbound and Create may be tried again.
  m_pIsolate = isolate;
  m_Context.Reset(isolate, context);
  m_Resolver.Reset(isolate, resolver);
  // Only the promise outlives this handle scope; the context and resolver are kept through the
  // global handles.
  return scope.Escape(resolver->GetPromise());
}

// Opens no handle scope of its own: the caller needs one for the returned handle.
v8::Local<v8::Promise> Jx_PromiseResolver::GetPromise() const {
  if (m_Resolver.IsEmpty()) return {};
  return m_Resolver.Get(m_pIsolate)->GetPromise();
}

int Jx_PromiseResolver::IsPending() const {
  if (m_Resolver.IsEmpty()) return 0;
  v8::HandleScope scope(m_pIsolate);
  return m_Resolver.Get(m_pIsolate)->GetPromise()->State() == v8::Promise::kPending ? 1 : 0;
}

int Jx_PromiseResolver::Resolve(v8::Local<v8::Value> value) { return Settle(value, false); }

int Jx_PromiseResolver::Reject(v8::Local<v8::Value> reason) { return Settle(reason, true); }

int Jx_PromiseResolver::Settle(v8::Local<v8::Value> value, bool reject) {
  // Covers both the unbound and the already settled case, so the handles below are known to be
  // filled.
  if (!IsPending()) return 0;
  v8::HandleScope scope(m_pIsolate);
  v8::Local<v8::Context> context = m_Context.Get(m_pIsolate);
  // Enters the context stored by Create, so the caller may be in another one or in none.
  v8::Context::Scope contextScope(context);
  if (value.IsEmpty()) value = v8::Undefined(m_pIsolate);
  v8::Local<v8::Promise::Resolver> resolver = m_Resolver.Get(m_pIsolate);
  v8::Maybe<bool> done = reject ? resolver->Reject(context, value) : resolver->Resolve(context, value);
  return done.FromMaybe(false) ? 1 : 0;
}

v8::Local<v8::Value> Jx_PromiseResolver::GetResolveValue(v8::Isolate* isolate) { return v8::Undefined(isolate); }

int Jx_PromiseResolver::EnqueueResolve() { return Enqueue(RunResolve); }

int Jx_PromiseResolver::EnqueueReject(const Jx_XString& text) {
  if (m_Resolver.IsEmpty()) return 0;
  // Kept in a member because the microtask receives only the object pointer; the Error is built
  // when it runs.
  m_RejectText = text;
  return Enqueue(RunReject);
}

int Jx_PromiseResolver::Enqueue(v8::MicrotaskCallback callback) {
  if (m_Resolver.IsEmpty()) return 0;
  // The reference is taken before queuing, so the object outlives the wait even if each other
  // holder lets go.
  AddRef(this);  // dropped by the microtask
  m_pIsolate->EnqueueMicrotask(callback, this);
  return 1;
}

void Jx_PromiseResolver::RunResolve(void* data) {
  auto* self = static_cast<Jx_PromiseResolver*>(data);
  {
    v8::HandleScope scope(self->m_pIsolate);
    v8::Context::Scope contextScope(self->m_Context.Get(self->m_pIsolate));
    self->Resolve(self->GetResolveValue(self->m_pIsolate));
  }
  // Must stay the last use of self: this may drop the final reference and delete the object.
  Release(self);
}

void Jx_PromiseResolver::RunReject(void* data) {
  auto* self = static_cast<Jx_PromiseResolver*>(data);
  {
    v8::HandleScope scope(self->m_pIsolate);
    v8::Context::Scope contextScope(self->m_Context.Get(self->m_pIsolate));
    // The Error is created inside the entered context, so it belongs to the same context as the
    // promise.
    self->Reject(v8::Exception::Error(self->m_RejectText.ToV8String(self->m_pIsolate)));
  }
  Release(self);
}
