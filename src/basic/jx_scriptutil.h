// Script calls from native code: compile and run, call a function, print an
// exception, collect garbage, and the guards that keep a runaway script
// from hanging or killing the process.
//
// Microtasks: the engine runs with the explicit microtask policy. When the
// outermost CompileAndRun, CallFunction or ScriptEntry of a thread ends, the
// pending microtasks (promise reactions) run, so script sees them settle as
// soon as native code hands control back.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the thread that runs script; SetTimeLimit from any thread.
#ifndef JX_SCRIPTUTIL_H
#define JX_SCRIPTUTIL_H

#include <v8.h>

#include "basic/jx_xstring.h"

// Results of CompileAndRun and CallFunction.
enum : int {
  JX_SCRIPT_OK = 0,
  JX_SCRIPT_EARGS = -1,        // no isolate or context, or not a function
  JX_SCRIPT_ESOURCE = -2,      // no text given and none could be read at the address
  JX_SCRIPT_ECOMPILE = -3,     // the text does not compile
  JX_SCRIPT_ETHROW = -4,       // the script threw
  JX_SCRIPT_ETIMEOUT = -5,     // stopped after running longer than the time limit
  JX_SCRIPT_EMEMORY = -6,      // stopped when the heap reached its limit
};

namespace Jx_ScriptUtil {

// Marks native code that makes script run other than through CompileAndRun
// or CallFunction: its own call of a script function, an engine task, a
// debugger's message. Entries nest with those runs and calls; when the
// outermost one of the thread ends, the pending microtasks run. An entry
// inside a running script (a debugger's message while the script is
// paused) runs none. A null isolate makes an entry that does nothing.
class ScriptEntry {
 public:
  explicit ScriptEntry(v8::Isolate* isolate);
  ~ScriptEntry();
  ScriptEntry(const ScriptEntry&) = delete;
  ScriptEntry& operator=(const ScriptEntry&) = delete;

 private:
  v8::Isolate* m_Isolate;
  bool m_Outer;
};

// Compiles `text` under the origin name `url` in the current context and
// runs it; `result` receives its value. An empty text is read from the
// file that url names (a "file://" address or a plain path, UTF-8).
// Exceptions are not caught here: a TryCatch of the caller sees them, or
// else the isolate's message listeners get them as uncaught.
int CompileAndRun(const Jx_XString& url, const Jx_XString& text, v8::Local<v8::Value>& result);
// The same with a code cache: a non-empty `cache` is used to skip
// compiling (a cache the engine rejects is replaced); an empty one
// receives the code cache of the compile.
int CompileAndRun(const Jx_XString& url, const Jx_XString& text, Jx_Buffer& cache, v8::Local<v8::Value>& result);

// Calls `function` with `receiver` (undefined when empty) and the
// arguments. An exception is caught here and reported to the isolate's
// message listeners; the result is then JX_SCRIPT_ETHROW. `result`, when
// given, receives the value returned.
int CallFunction(v8::Local<v8::Value> function, v8::Local<v8::Value> receiver, int argc, v8::Local<v8::Value> argv[],
                 v8::Local<v8::Value>* result = nullptr);

// One-line description of an exception ("Uncaught Error: x [url:line:col]"),
// followed by the stack frames the message carries, one per line.
Jx_XString PrintUncaughtException(v8::Local<v8::Message> message, v8::Local<v8::Value> data);
Jx_XString PrintCatchException(const v8::TryCatch* tryCatch);

// A full collection now, then the engine's low-memory clean-up.
void CallGarbageCollector(v8::Isolate* isolate);

// The longest an outermost script run or call may take, in milliseconds;
// 0 (the default) sets no limit. A run stopped by it gives JX_SCRIPT_ETIMEOUT.
void SetTimeLimit(int milliseconds);
int GetTimeLimit();

// Makes a script that drives the heap to its limit stop with
// JX_SCRIPT_EMEMORY instead of ending the process. Once per isolate.
void InstallHeapGuard(v8::Isolate* isolate);

// The isolate entered on this thread, or null, also before the engine was
// started in this process: until then the engine's thread-local slot does
// not exist, and asking the engine itself reads another library's. Whoever
// starts the engine calls MarkEngineStarted once it has.
v8::Isolate* CurrentIsolate();
bool EngineStarted();
void MarkEngineStarted();

}  // namespace Jx_ScriptUtil

#endif  // JX_SCRIPTUTIL_H
