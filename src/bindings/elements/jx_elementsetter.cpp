/*
 * Holds the steps that element functions share: resolving a handle, building and queueing style
 * records, and reading properties of script objects. A style change starts in JxNewStyleRecord,
 * gets its value at the offset JxStyleValueOffset gives, and goes through JxPostStyle into a
 * command for the pre-render thread. The caller owns the record until JxPostStyle and frees it
 * with JxFreeStyleRecord if it is never posted.
 */
#include "bindings/elements/jx_elementsetter.h"

#include <cstring>

#include "basic/jx_dir.h"
#include "host/jx_bootstraplink.h"
#include "host/jx_platformglobal.h"
#include "memalloc/jx_memalloc.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"
#include "scenegraph/jx_sgwindowlink.h"

// The target is filled step by step, so after false some fields may already be set. When neither
// window nor platform is required, both can be null after true.
bool JxElementTarget(const Jx_NativeCall& info, Jx_ElementTarget& out, bool needWindow, bool needPlatform, int index) {
  if (!JxArgUint32(info, index, out.handle)) return false;
  out.node = Jx_ElementHandleManager::FromHandle(out.handle);
  if (!out.node) return false;
  out.window = out.node->GetWindow();
  out.platform = out.window ? out.window->GetPlatformGlobal() : nullptr;
  if ((needWindow || needPlatform) && !out.window) return false;
  return !needPlatform || out.platform;
}

Jx_ThreadMutex* JxGraphLock(const Jx_ElementTarget& target) {
  Jx_SceneGraph* graph = target.window ? target.window->GetSceneGraph() : nullptr;
  return graph ? &graph->GetLock() : nullptr;
}

int JxPostElementCommand(Jx_SGCommand* command) { return Jx_SGCommand::Post(command); }

Jx_InputContext* JxInputEngine(Jx_SGNode* node) {
  if (!node || node->GetNodeType() != JX_NODETYPE_INPUT) return nullptr;
  // Points into the node itself, so it is valid only as long as the node is.
  return &static_cast<Jx_SGInputNode*>(node)->m_InputContext;
}

int JxStyleValueOffset(int32_t property) { return JxSGDeclValueOffset(property); }

JX_CSS_DECL* JxNewStyleRecord(int32_t property) {
  const int size = JxSGDeclSize(property);
  // A property without a record size gives null, just as a failed allocation does.
  if (size <= 0) return nullptr;
  auto* record = static_cast<JX_CSS_DECL*>(_JxMemAlloc(static_cast<uint64_t>(size)));
  if (!record) return nullptr;
  // Zero bytes are the empty form of every record, strings included.
  memset(record, 0, static_cast<size_t>(size));
  // The header has to be written after the clearing, which would wipe it.
  record->size = size;
  record->property = property;
  record->result = 1;
  return record;
}

void JxFreeStyleRecord(int32_t property, JX_CSS_DECL* record) { Jx_SceneGraph::FreeStyleRecord(property, record); }

void JxPostStyle(const Jx_ElementTarget& target, int32_t property, JX_CSS_DECL* record) {
  auto* command = new Jx_SGCMD_SetStyle(target.window, static_cast<int32_t>(target.handle), property, record);
  if (!command) {
    JxFreeStyleRecord(property, record);
    return;
  }
  JxPostElementCommand(command);
}

void* JxInlineSheet(Jx_PlatformGlobal* platform) { return platform ? platform->GetInlineCssData(0) : nullptr; }

bool JxPropertyText(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char16_t* name, Jx_XString& out) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> value;
  if (!object->Get(isolate->GetCurrentContext(), Jx_XString(name).ToV8String(isolate)).ToLocal(&value)) return false;
  return out.Set(value) != 0;
}

bool JxPropertyInt32(const Jx_NativeCall& info, v8::Local<v8::Object> object, const char16_t* name, int32_t& out) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> value;
  if (!object->Get(context, Jx_XString(name).ToV8String(isolate)).ToLocal(&value)) return false;
  v8::Maybe<int32_t> number = value->Int32Value(context);
  // On failure `out` becomes 0 and does not keep its earlier value, so callers must check the
  // result. The text "12.9" gives 12.
  out = number.FromMaybe(0);
  return number.IsJust();
}

Jx_XString JxLocalCopyUrl(Jx_PlatformGlobal* platform, const Jx_XString& url) {
  // Only bit 0x40 counts: flags 0x41 allow the mapping, 0x3F do not.
  if (!platform || !(platform->GetPluginFlag() & 0x40)) return url;
  Jx_XString local = platform->TransCloseLocalPath(url);
  // The existence test uses the file path, but the mapped URL is what is returned.
  if (!local.IsEmpty() && Jx_Dir::IsExist(Jx_BootstrapFileLink::LocalPath(local))) return local;
  return url;
}
