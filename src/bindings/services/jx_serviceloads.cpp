// __startLoad and __cancelLoad: the script's entry to the platform
// object's loads; __setSystemTimer and __clearSystemTimer: repeating
// script timers on a window. The functions only read their arguments and pick the
// load by its kind; the loads register the request, run it on their
// queues and call the script back on the UI thread.
#include <memory>

#include "basic/jx_dir.h"
#include "bindings/services/jx_servicefunctions.h"
#include "bindings/services/jx_systemfunctions.h"
#include "host/jx_bootstraplink.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "window/jx_startupwindows.h"
#include "window/jx_window.h"

namespace {

// The window a timer function names: null is the platform window, any
// other value a window handle; null when it names no window.
Jx_Window* TimerWindowOf(const Jx_NativeCall& info) {
  if (info.Length() > 0 && info[0]->IsNull()) {
    Jx_StartupWindows* windows = Jx_StartupWindows::Of(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
    return windows ? windows->GetPlatformWindow() : nullptr;
  }
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return nullptr;
  return Jx_Window::WindowHandleMap().FromHandle(handle);
}

}  // namespace

Jx_PlatformLoads* JxServiceLoads(Jx_PlatformGlobal* platform) {
  return platform ? dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()) : nullptr;
}

Jx_XString JxServiceLocalAddress(Jx_PlatformGlobal* platform, const Jx_XString& url) {
  if (!platform || !platform->m_nLocalCopyMode) return url;
  const Jx_XString local = platform->TransCloseLocalPath(url);
  if (!local.IsEmpty() && Jx_Dir::IsExist(Jx_BootstrapFileLink::LocalPath(local))) return local;
  return url;
}

void JxServiceThrowInvalidArgument(v8::Isolate* isolate) {
  isolate->ThrowException(v8::Exception::Error(Jx_XString(u"Invalid argument").ToV8String(isolate)));
}

void JxStartLoad(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  const int argc = info.Length();
  Jx_XString url, kind, cacheWord;
  JxArgText(info, 0, url);
  v8::Local<v8::Value> callback = info[1];
  JxArgText(info, 2, kind);
  JxArgText(info, 3, cacheWord);
  const int async = JxArgBool(info, 4) ? 1 : 0;
  const bool dataKind = kind == u"data";

  Jx_XString referer, text6, text7, version, headers;
  Jx_Buffer postBytes;
  int32_t number7 = 0;
  int compress = 0, resultForm = 0;
  if (argc > 5) JxArgText(info, 5, referer);
  if (argc > 6) {
    if (dataKind && !info[6]->IsString()) {
      // Bytes to post. Anything that is not an ArrayBuffer posts nothing.
      if (info[6]->IsArrayBuffer()) {
        std::shared_ptr<v8::BackingStore> store = info[6].As<v8::ArrayBuffer>()->GetBackingStore();
        if (store->ByteLength() != 0)
          postBytes.SetData(static_cast<const uint8_t*>(store->Data()), static_cast<int>(store->ByteLength()));
      }
    } else {
      JxArgText(info, 6, text6);
    }
  }
  if (argc > 7) {
    if (info[7]->IsString())
      JxArgText(info, 7, text7);
    else
      JxArgInt32(info, 7, number7);
  }
  if (argc > 8) compress = JxArgBool(info, 8) ? 1 : 0;
  if (argc > 9) JxArgText(info, 9, version);
  if (argc > 11) JxArgText(info, 11, headers);
  if (argc > 12) {
    Jx_XString form;
    JxArgText(info, 12, form);
    resultForm = form.CompareNoCase(u"arraybuffer") == 0 ? 2 : 0;
  }

  if (url.IsEmpty()) {
    JxServiceThrowInvalidArgument(isolate);
    return;
  }
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  Jx_PlatformLoads* loads = JxServiceLoads(platform);
  if (!loads) {
    info.GetReturnValue().Set(0u);
    return;
  }
  const int cacheKind = JxCacheKindOf(cacheWord);
  url = JxServiceLocalAddress(platform, url);
  v8::Local<v8::Value> receiver = isolate->GetCurrentContext()->Global();

  intptr_t id;
  if (dataKind) {
    id = loads->LoadDataset(url, cacheKind, async, referer, text6, number7, compress, version, receiver, callback,
                            headers, postBytes, resultForm);
  } else if (kind == u"update") {
    id = loads->LoadUpdateData(url, text6, version, cacheKind, async, referer, text7, receiver, callback, headers);
  } else if (kind == u"css") {
    // A style sheet always loads at once, with the loads' own cache level
    // and referer.
    id = loads->LoadCssData(url, number7, version, receiver, callback, headers);
  } else {
    id = loads->LoadStringData(url, cacheKind, async, referer, version, receiver, callback, -1, headers);
  }
  info.GetReturnValue().Set(static_cast<uint32_t>(id));
}

void JxCancelLoad(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  uint32_t id = 0;
  if (!JxArgUint32(info, 0, id)) return;
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  // The canceled load ends in its callback with -9; the answer is 0
  // whether or not the id named a pending load.
  platform->CancelLoad(id);
  info.GetReturnValue().Set(0u);
}

void JxSetSystemTimer(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_Window* window = TimerWindowOf(info);
  if (!window) return;
  uint32_t interval = 0;
  JxArgUint32(info, 2, interval);
  const uint32_t id = window->SetTimer(interval, info[1]);
  info.GetReturnValue().Set(id);
}

void JxClearSystemTimer(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_Window* window = TimerWindowOf(info);
  uint32_t id = 0;
  if (!window || !JxArgUint32(info, 1, id)) {
    info.GetReturnValue().Set(false);
    return;
  }
  info.GetReturnValue().Set(window->KillTimer(id) != 0);
}
