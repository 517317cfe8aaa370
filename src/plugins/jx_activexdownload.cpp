#include "plugins/jx_activexdownload.h"

#include <cstdio>
#include <string>

#include "plugins/jx_activexcomponent.h"
#include "plugins/jx_codedownload.h"
#include "scenegraph/jx_wrapperobject.h"
#include "sysutil/jx_registrykey.h"
#include "sysutil/jx_systemutil_version.h"

namespace {

// The registration key opens under HKEY_CLASSES_ROOT, or under the user's
// classes.
bool RegistrationOpens(const Jx_XString& clsidText) {
  Jx_XString path = u"CLSID\\";
  path.Append(clsidText);
  path.Append(u"\\InprocServer32");
  RegistryKey key;
  if (key.Open(0, path.GetData(), JX_KEY_READ)) return true;
  Jx_XString user = u"SoftWare\\Classes\\";
  user.Append(path);
  return key.Open(1, user.GetData(), JX_KEY_READ) != 0;
}

// The CLSID text of a class id: the text itself when it begins with "{".
Jx_XString ClsidTextOf(const Jx_XString& classId) {
  if (classId.GetLength() > 0 && classId.GetAt(0) == u'{') return classId;
  CLSID clsid;
  JxClassIdToClsid(classId, clsid);
  return JxClsidText(clsid);
}

// The component's slots through the hooks its side offers. The codebase
// belongs to the wrapper's own class id, not to the class id 64. Each call
// keeps its bind context only while it runs.
int CheckCodebaseVersionHook(Jx_ActiveXComponent* component) {
  Jx_WrapperObject* owner = component ? component->m_pOwner : nullptr;
  if (!owner) return 0;
  Jx_ActiveXDownload download;
  download.CheckCodebaseVersion(owner->GetClassId(), owner->GetCodebase(), owner->GetHostWnd(), component);
  return 0;
}

int IsInstalledHook(Jx_ActiveXComponent* component) {
  Jx_WrapperObject* owner = component ? component->m_pOwner : nullptr;
  if (!owner) return 0;
  Jx_ActiveXDownload download;
  return download.IsInstalled(owner->GetClassId());
}

void InstallHook(Jx_ActiveXComponent* component) {
  Jx_WrapperObject* owner = component ? component->m_pOwner : nullptr;
  if (!owner) return;
  Jx_ActiveXDownload download;
  download.Install(owner->GetClassId(), owner->GetCodebase(), owner->GetHostWnd(), component);
}

const Jx_ActiveXCodeDownloadHooks kHooks = {CheckCodebaseVersionHook, IsInstalledHook, InstallHook};

}  // namespace

void JxInstallActiveXCodeDownload() { JxSetActiveXCodeDownloadHooks(&kHooks); }

bool ParseCodebase(const Jx_XString& codebase, Jx_XString& location, Jx_XString& version) {
  location.Empty();
  version.Empty();
  if (codebase.IsEmpty()) return false;
  const int at = codebase.Findi(u".cab");
  if (at < 0) return false;
  location = codebase.GetLeft(at + 4);
  version = codebase.GetMid(at + 4);
  const int eq = version.Find(u'=');
  if (eq >= 0) version = version.GetMid(eq + 1);
  return true;
}

void JxCodebaseVersionNumbers(const Jx_XString& version, uint32_t& ms, uint32_t& ls) {
  int n[4] = {0, 0, 0, 0};
  std::sscanf(version.ToUtf8().c_str(), "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]);
  ms = (static_cast<uint32_t>(n[0]) << 16) | (static_cast<uint32_t>(n[1]) & 0xFFFF);
  ls = (static_cast<uint32_t>(n[2]) << 16) | (static_cast<uint32_t>(n[3]) & 0xFFFF);
}

bool JxClassIdToClsid(const Jx_XString& classId, CLSID& out) {
  out = CLSID();
  if (classId.IsEmpty()) return false;
  if (classId.GetAt(0) == u'{') return SUCCEEDED(CLSIDFromString(classId.GetData(), &out));
  // A ProgID names one key: a separator would reach another.
  if (classId.FindOneOf(u"\\/") >= 0) return false;
  return SUCCEEDED(CLSIDFromProgID(classId.GetData(), &out));
}

// ---- Jx_BindStatusCallback ----------------------------------------------------

Jx_BindStatusCallback::Jx_BindStatusCallback(JX_HWND hostWnd, void* component)
    : m_hHostWnd(hostWnd), m_pComponent(component) {}

HRESULT Jx_BindStatusCallback::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (iid == IID_IBindStatusCallback) {
    *out = static_cast<IBindStatusCallback*>(this);
  } else if (iid == IID_IWindowForBindingUI) {
    *out = static_cast<IWindowForBindingUI*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT Jx_BindStatusCallback::OnStartBinding(uint32_t, IBinding*) {
  m_bDone = 0;
  return S_OK;
}

HRESULT Jx_BindStatusCallback::GetPriority(int32_t* priority) {
  // The UI thread keeps its scheduling: a download does not change it, and
  // the caller hears the normal priority.
  if (priority) *priority = 0;
  return S_OK;
}

HRESULT Jx_BindStatusCallback::OnLowResource(uint32_t) { return E_NOTIMPL; }

// The download's reports must reach the modal wait however full the host
// window's queue is: from another thread they wait for room (the wait keeps
// emptying the queue), on the window's own thread they go in beyond the
// queue's limit.
HRESULT Jx_BindStatusCallback::OnProgress(uint32_t, uint32_t, uint32_t statusCode, const OLECHAR*) {
  if (statusCode == BINDSTATUS_ENDDOWNLOADDATA) JxPortPostMessageWaiting(m_hHostWnd, JX_WM_NULL, 0, 0, nullptr);
  return S_OK;
}

HRESULT Jx_BindStatusCallback::OnStopBinding(HRESULT result, const OLECHAR*) {
  m_bDone = 1;
  JxPortPostMessageWaiting(m_hHostWnd, JX_WM_AX_DOWNLOAD_STOP, reinterpret_cast<uint64_t>(m_pComponent),
                           static_cast<int64_t>(result), nullptr);
  return S_OK;
}

HRESULT Jx_BindStatusCallback::GetBindInfo(uint32_t*, BINDINFO*) { return S_OK; }

HRESULT Jx_BindStatusCallback::OnDataAvailable(uint32_t, uint32_t, FORMATETC*, STGMEDIUM*) { return S_OK; }

HRESULT Jx_BindStatusCallback::OnObjectAvailable(REFIID iid, IUnknown* object) {
  return iid == IID_IClassFactory && object ? S_OK : E_INVALIDARG;
}

HRESULT Jx_BindStatusCallback::GetWindow(REFIID, JX_HWND* window) {
  if (window) *window = JxPortGetActiveWindow();
  return S_OK;
}

// ---- Jx_ActiveXDownload ---------------------------------------------------------

Jx_ActiveXDownload::~Jx_ActiveXDownload() {
  delete m_pDownloadCallback;
  if (m_pBindCtx) m_pBindCtx->Release();
}

int Jx_ActiveXDownload::IsInstalled(const Jx_XString& classId) {
  if (classId.IsEmpty()) return 0;
  return RegistrationOpens(ClsidTextOf(classId)) ? 1 : 0;
}

void Jx_ActiveXDownload::CheckCodebaseVersion(const Jx_XString& classId, const Jx_XString& codebase, JX_HWND hostWnd,
                                              void* component) {
  if (classId.IsEmpty() || codebase.IsEmpty()) return;
  Jx_XString location, version;
  if (!ParseCodebase(codebase, location, version)) return;
  Jx_XString installed;
  if (!JxReadInstalledVersion(ClsidTextOf(classId), installed) ||
      Jx_SystemUtil::VersionCompare(version, installed) > 0)
    Install(classId, codebase, hostWnd, component);
}

void Jx_ActiveXDownload::Install(const Jx_XString& classId, const Jx_XString& codebase, JX_HWND hostWnd,
                                 void* component) {
  if (codebase.IsEmpty() || classId.IsEmpty()) return;
  const int installed = IsInstalled(classId);
  Jx_XString location, version;
  if (!ParseCodebase(codebase, location, version)) return;
  uint32_t ms = 0, ls = 0;
  JxCodebaseVersionNumbers(version, ms, ls);
  CLSID clsid;
  JxClassIdToClsid(classId, clsid);
  if (installed == 1) {
    Jx_XString have;
    if (JxReadInstalledVersion(JxClsidText(clsid), have) && Jx_SystemUtil::VersionCompare(version, have) <= 0) return;
  }

  IBindCtx* context = nullptr;
  if (FAILED(CreateBindCtx(0, &context)) || !context) return;
  if (m_pBindCtx) m_pBindCtx->Release();
  m_pBindCtx = context;
  BIND_OPTS options;
  if (SUCCEEDED(context->GetBindOptions(&options))) {
    options.grfFlags |= BIND_MAYBOTHERUSER;
    context->SetBindOptions(&options);
  }
  if (!m_pDownloadCallback) m_pDownloadCallback = new Jx_BindStatusCallback(hostWnd, component);
  m_pBindStatusCallback = m_pDownloadCallback;
  RegisterBindStatusCallback(context, m_pBindStatusCallback, nullptr, 0);

  void* classObject = nullptr;
  const HRESULT hr = CoGetClassObjectFromURL(clsid, location.GetData(), ms, ls, nullptr, context,
                                             CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, nullptr,
                                             IID_IClassFactory, &classObject);
  // A class object given at once is not used here: creation makes its own.
  if (classObject) static_cast<IUnknown*>(classObject)->Release();
  if (hr == MK_S_ASYNCHRONOUS) {
    // The nested wait: every message runs until the stop arrives. A quit
    // request is not dispatched; it is kept and posted again afterwards,
    // so the application's own loop still ends.
    bool quit = false;
    int quitCode = 0;
    while (!m_pDownloadCallback->IsDone()) {
      Jx_PortMsg msg;
      const int got = JxPortGetMessage(&msg, nullptr, 0, 0);
      if (got < 0) break;
      if (got == 0) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        continue;
      }
      JxPortTranslateMessage(&msg);
      JxPortDispatchMessage(&msg);
      if (msg.message == JX_WM_AX_DOWNLOAD_STOP && msg.hwnd == hostWnd &&
          msg.wParam == reinterpret_cast<uint64_t>(component))
        break;
    }
    if (quit) JxPortPostQuitMessage(quitCode);
  }
  // The context counts its callback's references and would call it after
  // it is gone: it is taken off before it is deleted.
  RevokeBindStatusCallback(context, m_pBindStatusCallback);
  m_pBindStatusCallback = nullptr;
  // A download that never stopped would still report to it: then it is
  // left alive rather than freed under the download. A call that did not
  // go on asynchronously started none.
  if (hr != MK_S_ASYNCHRONOUS || m_pDownloadCallback->IsDone()) delete m_pDownloadCallback;
  m_pDownloadCallback = nullptr;
}
