// A script context that native code enters and leaves around script calls.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the thread that runs script; enters and exits are balanced by
// the caller.
#ifndef JX_SCRIPTCONTEXT_H
#define JX_SCRIPTCONTEXT_H

#include <v8.h>

class Jx_ScriptContext {
 public:
  Jx_ScriptContext() = default;
  Jx_ScriptContext(const Jx_ScriptContext&) = delete;
  Jx_ScriptContext& operator=(const Jx_ScriptContext&) = delete;
  // Leaves a context still entered and drops it: the isolate must live.
  ~Jx_ScriptContext();

  // Makes a new context in `isolate` with the named engine extensions and
  // the global template (either may be empty). 0, or -1 when a context
  // exists already or the engine refused.
  int CreateContext(v8::Isolate* isolate, const char** extensions, int extensionCount,
                    v8::Local<v8::ObjectTemplate> globalTemplate);
  // Takes a context of `isolate` made elsewhere as its own. 0, or -1 when
  // a context exists already or none is given.
  int AdoptContext(v8::Isolate* isolate, v8::Local<v8::Context> context);
  bool IsReady() const { return !m_Context.IsEmpty(); }

  // Enter makes the context the isolate's current one until the matching
  // Exit. 0, or -1 when there is no context (Exit: nothing entered).
  int EnterContext();
  int ExitContext();
  int GetEnterCount() const { return m_nEntered; }
  // Exits every enter and drops the context.
  void DestroyContext();

  v8::Isolate* GetIsolate() const { return m_pIsolate; }
  v8::Global<v8::Context>& GetContext() { return m_Context; }
  // Local handle in the caller's handle scope; empty when not ready.
  v8::Local<v8::Context> GetLocalContext() const;

 private:
  v8::Isolate* m_pIsolate = nullptr;
  v8::Global<v8::Context> m_Context;
  int m_nEntered = 0;
};

#endif  // JX_SCRIPTCONTEXT_H
