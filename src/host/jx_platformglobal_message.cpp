// The private messages of the platform window and the platform object's
// small services around them: the confirmations asked on behalf of the
// file, database and plug-in services, load completions, deferred script
// calls, the image-object factory and the cache reset.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <vector>

#include "basic/jx_base64.h"
#include "basic/jx_dir.h"
#include "basic/jx_scriptutil.h"
#include "basic/jx_strutil.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_bootstraplink.h"
#include "host/jx_loadlink.h"
#include "host/jx_logmanager.h"
#include "host/jx_debugbridge.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "render/jx_imageobject.h"

Jx_PlatformGlobal::PluginMethodCaller Jx_PlatformGlobal::s_pPluginMethodCaller = nullptr;

namespace {

JxConfirmAnswerSink s_pConfirmAnswerSink = nullptr;

// The plug-in method confirmation (2049): the method's name and the script
// arguments, kept until the user answered.
class Jx_PluginConfirmRecord : public Jx_Object {
 public:
  ~Jx_PluginConfirmRecord() override {
    for (v8::Global<v8::Value>& a : m_Args) a.Reset();
  }
  Jx_XString m_strMethod;
  std::vector<v8::Global<v8::Value>> m_Args;
};

void HandFileOrDbAnswer(Jx_PlatformGlobal& p, unsigned id, Jx_WndMsgParam& p1, Jx_WndMsgParam& p2) {
  auto* request = dynamic_cast<Jx_UserConfirmRequest*>(p2.GetObject());
  if (!request) return;  // not a request any service sent
  int answer = 0;
  int flags = 0, sync = 0;
  if (id == JX_PGMSG_FILE_CONFIRM) {
    flags = request->m_nWord1;
    sync = request->m_nWord2;
    const int bar = request->m_strText.Find(u'|');
    if ((flags & JX_CONFIRM_TWO_PATHS) && bar >= 0) {
      // The second path is asked only when the first was allowed.
      answer = p.CallUserConfirm(request->m_strText.GetLeft(bar), request->m_nKind, 0, Jx_XString());
      if (answer) answer = p.CallUserConfirm(request->m_strText.GetMid(bar + 1), request->m_nKind, 0, Jx_XString());
    } else {
      answer = p.CallUserConfirm(request->m_strText, request->m_nKind, 0, Jx_XString());
    }
  } else {
    sync = request->m_nWord1;
    answer = p.CallUserConfirm(request->m_strText, request->m_nKind, 0, Jx_XString());
  }
  if (s_pConfirmAnswerSink) {
    s_pConfirmAnswerSink(id, p1.GetObject(), answer, flags, request->m_strText, sync);
  } else {
    // Without the device services (a host that runs without them) the
    // answer has nowhere to go and the request is dropped.
    Jx_LogManager::LogMessage(30000, "PlatformGlobal", u"(WindowMessageProc) confirmation %u has no receiver", id);
  }
}

int HandlePluginConfirm(Jx_PlatformGlobal& p, Jx_WndMsgParam& p1, Jx_WndMsgParam& p2) {
  auto* record = dynamic_cast<Jx_PluginConfirmRecord*>(p2.GetObject());
  if (!record) return 0;
  // The guarded call opens a local path: ask with the file prompt, so that
  // an always-allow answer is stored where the guard's next trust check on
  // that path finds it.
  const int allowed = p.CallUserConfirm(record->m_strMethod, 0, 0, Jx_XString());
  void* plugin = p1.m_nKind == JX_WMP_VALUE ? p1.m_pValue : nullptr;
  if (allowed && plugin && Jx_PlatformGlobal::s_pPluginMethodCaller)
    Jx_PlatformGlobal::s_pPluginMethodCaller(plugin, record->m_strMethod, record->m_Args.data(),
                                             static_cast<int>(record->m_Args.size()));
  return 0;
}

bool PlatformglobalMessageStartsWith(const Jx_XString& s, const char16_t* prefix) {
  const int n = static_cast<int>(jx_wcslen(prefix));
  return s.GetLength() >= n && s.GetLeft(n) == prefix;
}

bool IsSizedMode(const Jx_XString& mode) {
  return jx_wcsicmp(mode.GetData(), u"fit") == 0 || jx_wcsicmp(mode.GetData(), u"fixaspectratio") == 0;
}

Jx_XString SizedKey(const Jx_XString& url, int width, int height, const Jx_XString& mode) {
  return Jx_XString::Format(u"%s?size=%dx%d:%s", url.GetData(), width, height,
                            mode.IsEmpty() ? u"none" : mode.GetData());
}

}  // namespace

void JxSetConfirmAnswerSink(JxConfirmAnswerSink sink) { s_pConfirmAnswerSink = sink; }

Jx_DeferredScriptCall::Jx_DeferredScriptCall(v8::Isolate* isolate, v8::Local<v8::Function> function)
    : m_pFunction(new v8::Global<v8::Function>(isolate, function)) {}

Jx_DeferredScriptCall::~Jx_DeferredScriptCall() { delete m_pFunction; }

int Jx_DeferredScriptCall::Run() {
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  if (!isolate || !m_pFunction || m_pFunction->IsEmpty()) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return 0;
  v8::Local<v8::Function> function = m_pFunction->Get(isolate);
  m_pFunction->Reset();
  return Jx_ScriptUtil::CallFunction(function, context->Global(), 0, nullptr);
}

int Jx_PlatformGlobal::WindowMessageProc(unsigned id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) {
  int result = 0;
  switch (id) {
    case JX_PGMSG_FILE_CONFIRM:
    case JX_PGMSG_DB_CONFIRM:
      HandFileOrDbAnswer(*this, id, p1, p2);
      break;
    case JX_PGMSG_PLUGIN_CONFIRM:
      result = HandlePluginConfirm(*this, p1, p2);
      break;
    case JX_PGMSG_PUMP_SCRIPT_TASKS:
      if (m_nDebugMode && m_pDebugBridge) m_pDebugBridge->OnPumpMessage();
      if (m_pScriptPlatform && m_pIsolate) {
        // A task may run script (a settled compile, a finalization
        // callback) or an inspector message: each is an entry of its own.
        for (bool ran = true; ran;) {
          Jx_ScriptUtil::ScriptEntry entry(m_pIsolate);
          ran = v8::platform::PumpMessageLoop(m_pScriptPlatform, m_pIsolate,
                                              v8::platform::MessageLoopBehavior::kDoNotWait);
        }
      }
      break;
    case JX_PGMSG_LOAD_COMPLETE:
    case JX_PGMSG_LOAD_ERROR:
    case JX_PGMSG_LOAD_PARTIAL:
    case JX_PGMSG_LOAD_CANCELED:
    case JX_PGMSG_CERT_DECISION:
    case JX_PGMSG_IMAGE_REQUEST:
      result = m_pLoadLink ? m_pLoadLink->HandleLoadMessage(id, static_cast<intptr_t>(p1.m_nValue), p2.GetObject())
                           : -1;
      break;
    case JX_PGMSG_DEFERRED_CALL:
      if (auto* call = dynamic_cast<Jx_DeferredScriptCall*>(p2.GetObject())) result = call->Run();
      break;
    case JX_PGMSG_CLOSE_WINDOW:
      if (m_pStartupLink && p2.GetObject()) m_pStartupLink->CloseFrameworkWindow(p2.GetObject());
      break;
    default:
      break;
  }
  p1.Clear();
  p2.Clear();
  return result;
}

int Jx_PlatformGlobal::PreTranslateMessage(Jx_PortMsg* msg) {
  return msg && m_pStartupLink ? m_pStartupLink->PreTranslateMessage(msg) : 0;
}

void Jx_PlatformGlobal::SendPluginConfirmMessage(void* pluginObject, Jx_XString methodName, int flag,
                                                 const v8::FunctionCallbackInfo<v8::Value>& args) {
  (void)flag;
  if (!m_pStartupLink) return;
  Jx_ObjectPtrT<Jx_PluginConfirmRecord> record(new Jx_PluginConfirmRecord());
  if (!record) return;
  record->m_strMethod = methodName;
  for (int i = 0; i < args.Length(); ++i) record->m_Args.emplace_back(args.GetIsolate(), args[i]);
  // The record travels as a counted object: a post that fails, or a
  // message nobody handles, still frees it.
  Jx_WndMsgParam p1, p2;
  p1.SetValue(reinterpret_cast<intptr_t>(pluginObject));
  p2.SetObject(record.Get());
  m_pStartupLink->PostPlatformMessage(JX_PGMSG_PLUGIN_CONFIRM, p1, p2, this);
}

Jx_ImageObject* Jx_PlatformGlobal::GetImageObject(const Jx_Buffer& data) {
  auto* image = new Jx_ImageObject();
  if (image) image->LoadImage(data, 0, 0, 0);
  return image;
}

Jx_ImageObject* Jx_PlatformGlobal::GetImageObject(const Jx_Buffer& data, Jx_XString type) {
  if (type != u"svg") return GetImageObject(data);
  auto* image = new Jx_ImageObject();
  if (image)
    image->SetSvgDocument(
        Jx_SvgDocument::Create(reinterpret_cast<const uint8_t*>(data.GetData()), static_cast<size_t>(data.GetLength())));
  return image;
}

Jx_ImageObject* Jx_PlatformGlobal::GetImageObject(const Jx_XString& url, int width, int height, const Jx_XString& mode,
                                                  int sized) {
  static const struct {
    const char16_t* prefix;
    int start;
  } kDataPrefixes[] = {
      {u"data:image;base64", 18},      {u"data:image/bmp;base64", 22},  {u"data:image/png;base64", 22},
      {u"data:image/jpg;base64", 22},  {u"data:image/gif;base64", 22},  {u"data:image/jpeg;base64", 23},
      {u"data:image/tiff;base64", 23},
  };
  for (const auto& d : kDataPrefixes) {
    if (!PlatformglobalMessageStartsWith(url, d.prefix)) continue;
    Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(url.GetData() + d.start, url.GetLength() - d.start));
    Jx_ImageObject* image = GetImageObject(bytes);
    if (image) image->SetName(IsSizedMode(mode) ? SizedKey(url, width, height, mode) : url);
    return image;
  }
  Jx_XString key = url;
  if (m_nRunFlags & 0x40) {
    const Jx_XString local = TransCloseLocalPath(url);
    if (!local.IsEmpty() && Jx_Dir::IsExist(Jx_BootstrapFileLink::LocalPath(local))) key = local;
  }
  if (sized && IsSizedMode(mode)) key = SizedKey(key, width, height, mode);
  return m_pStartupLink ? m_pStartupLink->FindCachedImage(this, key) : nullptr;
}

int Jx_PlatformGlobal::deleteCacheDB() { return m_pStartupLink ? m_pStartupLink->ResetCacheDatabase(this) : -1; }
