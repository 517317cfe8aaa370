// Settles a script promise from native code.
//
// A resolver is bound to one promise of one context. Resolve and Reject
// settle it at once; EnqueueResolve and EnqueueReject queue the settling as
// a microtask, which runs at the next microtask checkpoint (the resolver is
// kept alive until then). Subclasses say what value a resolve hands to
// script by overriding GetResolveValue.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the thread that runs script.
#ifndef JX_PROMISERESOLVER_H
#define JX_PROMISERESOLVER_H

#include <v8.h>

#include "basic/jx_object.h"

class Jx_PromiseResolver : public Jx_Object {
 public:
  Jx_PromiseResolver() = default;
  Jx_PromiseResolver(const Jx_PromiseResolver&) = delete;
  Jx_PromiseResolver& operator=(const Jx_PromiseResolver&) = delete;
  // Drops the handles: the isolate must still live.
  ~Jx_PromiseResolver() override;

  // Makes a new promise in the isolate's current context and binds to it.
  // The promise, or empty when there is no context or a promise is bound.
  v8::Local<v8::Promise> Create(v8::Isolate* isolate);
  v8::Local<v8::Promise> GetPromise() const;
  // 1 while the bound promise is neither fulfilled nor rejected.
  int IsPending() const;

  // 1 when the promise was settled by this call, else 0.
  int Resolve(v8::Local<v8::Value> value);
  int Reject(v8::Local<v8::Value> reason);
  // Queue a resolve with GetResolveValue, or a reject with an Error of the
  // text. 1 when queued, 0 when no promise is bound.
  int EnqueueResolve();
  int EnqueueReject(const Jx_XString& text);

 protected:
  // The value a queued resolve hands to script; undefined here.
  virtual v8::Local<v8::Value> GetResolveValue(v8::Isolate* isolate);

 private:
  static void RunResolve(void* data);
  static void RunReject(void* data);
  int Enqueue(v8::MicrotaskCallback callback);
  int Settle(v8::Local<v8::Value> value, bool reject);

  v8::Isolate* m_pIsolate = nullptr;
  v8::Global<v8::Context> m_Context;
  v8::Global<v8::Promise::Resolver> m_Resolver;
  Jx_XString m_RejectText;
};

#endif  // JX_PROMISERESOLVER_H
