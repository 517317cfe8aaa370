// What the element setters share: the node and window an element handle
// names, the queueing of render commands, and the style records they send.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTSETTER_H
#define JX_ELEMENTSETTER_H

#include <cstdint>

#include "bindings/jx_nativeargs.h"
#include "css/jx_cssdata.h"
#include "scenegraph/jx_sgforward.h"

class Jx_SGCommand;
class Jx_PlatformGlobal;
class Jx_ThreadMutex;

// The element a setter works on: argument 0 converted and looked up.
struct Jx_ElementTarget {
  uint32_t handle = 0;
  Jx_SGNode* node = nullptr;
  Jx_SGWindowLink* window = nullptr;
  Jx_PlatformGlobal* platform = nullptr;

  // The handle as the signed 32-bit value that commands carry.
  int32_t SignedHandle() const { return static_cast<int32_t>(handle); }
};

// Reads the handle of argument `index` and its node. False when the
// conversion threw or the handle names no node; with `needWindow` also
// when the node has no window, with `needPlatform` when the window has no
// platform object.
bool JxElementTarget(const Jx_NativeCall& info, Jx_ElementTarget& out, bool needWindow = true,
                     bool needPlatform = false, int index = 0);

// The graph lock of the node's window, or null for a node that no window
// shows yet: the script thread reads and writes node fields under it so
// that the pre-render thread never meets a half-changed node.
Jx_ThreadMutex* JxGraphLock(const Jx_ElementTarget& target);

// Hands a command to the pre-render thread; one it refuses (no receiver
// window) is deleted here. 0 or -1.
int JxPostElementCommand(Jx_SGCommand* command);

// The editing engine of an input node; null for other kinds. Engines run on
// the script thread and take their own lock.
Jx_InputContext* JxInputEngine(Jx_SGNode* node);

// A zeroed style record of the property (its header set, result 1), in the
// layout the scene graph frees; null when memory ran out.
JX_CSS_DECL* JxNewStyleRecord(int32_t property);
// Frees a record the way a dropped command does.
void JxFreeStyleRecord(int32_t property, JX_CSS_DECL* record);
// The value inside a record.
template <class Info>
Info* JxStyleValue(JX_CSS_DECL* record, int32_t property);
// Queues a style value (null resets the node's own value); the command
// owns the record from here.
void JxPostStyle(const Jx_ElementTarget& target, int32_t property, JX_CSS_DECL* record);

// The inline sheet the script's values go into (sheet 0 of the platform
// object), or null.
void* JxInlineSheet(Jx_PlatformGlobal* platform);

// An object's property as text ("value", "_sysurl", ...). False when the
// read or the conversion threw.
bool JxPropertyText(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char16_t* name, Jx_XString& out);
// An object's property through ToInt32. False when it threw.
bool JxPropertyInt32(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char16_t* name, int32_t& out);

// A URL mapped to the local copy of the project when the application runs
// from one and the mapped file exists; the URL itself otherwise.
Jx_XString JxLocalCopyUrl(Jx_PlatformGlobal* platform, const Jx_XString& url);

int JxStyleValueOffset(int32_t property);

template <class Info>
Info* JxStyleValue(JX_CSS_DECL* record, int32_t property) {
  return reinterpret_cast<Info*>(reinterpret_cast<uint8_t*>(record) + JxStyleValueOffset(property));
}

#endif  // JX_ELEMENTSETTER_H
