/*
 * Hosts one COM control inside a form and lets script reach it. The installed factory makes a
 * component and starts it through CreateActiveXComponent, which picks the class id, checks it
 * against the restricted list, creates the control and joins it to a frame, a site and a dispatch
 * object; script calls then go through the dispatch object, geometry and painting through the
 * site. A windowed control lives in its own component window, while a windowless one is drawn into
 * a picture that the form's node shows. That picture is shared with the painting thread under the
 * node's lock. Close takes everything apart and may be called repeatedly.
 */
#include "plugins/jx_activexcomponent.h"

#include <v8.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "basic/jx_base64.h"
#include "basic/jx_buffer.h"
#include "basic/jx_compress.h"
#include "basic/jx_lock.h"
#include "host/jx_platformglobal.h"
#include "plugins/jx_activexdispatch.h"
#include "plugins/jx_activexframe.h"
#include "plugins/jx_activexsite.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "window/jx_window.h"

// The picture of a windowless control: it describes the site's pixels
// without owning them.
class Jx_ActiveXImage : public Jx_RawImage {
 public:
  // Whatever the image held before is let go first, then it describes the new pixels at 4 bytes
  // each with no padding between rows: 100 by 50 gives a stride of 400 and a size of 20000. The
  // pixels stay valid only as long as the site keeps that picture, so the image has to be pointed
  // again after each change.
  void PointAt(uint8_t* pixels, int width, int height) {
    FreeBuffer();
    m_nFormat = 4;
    m_nWidth = width;
    m_nHeight = height;
    m_nStride = 4 * width;
    m_nByteSize = 4 * width * height;
    m_pPixels = pixels;
    m_bOwnsPixels = 0;
    m_bPremultiplied = 1;
    SetState(kStateAllocated);
  }
};

namespace {

// Null until hooks are set. Each user loads the pointer once into a local, so that the null test
// and the call see the same table even if another thread swaps it in between.
std::atomic<const Jx_ActiveXCodeDownloadHooks*> g_download{nullptr};

// Objects that can reach the machine beyond the form: created only when
// the trust rules or the user allow them.
const char16_t* const kUnsafeObjects[] = {
    u"Wscript.shell",
    u"Scripting.FileSystemObject",
    u"Adodb.Stream",
    u"{7988B571-EC89-11cf-9C00-00AA00A14F56}",
    u"{13709620-C279-11CE-A49E-444553540000}",
    u"{64AB4BB7-111E-11D1-8F79-00C04FC2FBE1}",
    u"{F935DC22-1CF0-11D0-ADB9-00C04FD58A0B}",
    u"{093FF999-1EA0-4079-9525-9614C3504B74}",
    u"{c08afd90-f2a1-11d1-8455-00a0c91f3880}",
    u"{49B2791A-B1AE-4C90-9B8E-E860BA07F889}",
    u"{9BA05972-F6A8-11CF-A442-00A0C90A8F39}",
    u"",
};

// The never-activated and self-drawing-exempt class ids name particular
// controls of another system; none of them exists here, so both are empty
// and match nothing.
const char16_t kNeverActivatedClassId[] = u"";

// Text starting with a brace is parsed as a class id, anything else is looked up as a ProgID:
// "Adodb.Stream" takes the second way. The result codes are not passed on, so callers judge by the
// id alone.
CLSID ClassIdToClsid(const char16_t* text) {
  CLSID clsid;
  if (!text || !*text) return clsid;
  if (text[0] == u'{')
    CLSIDFromString(text, &clsid);
  else
    CLSIDFromProgID(text, &clsid);
  return clsid;
}

// VT_BOOL is 11 (0xB) and true is stored as -1, hence the mask and the comparison; a number 1 is
// not true here. VT_BSTR is 8 and would pass the mask too, so it is excluded and compared as text
// instead.
bool IsTrueValue(const VARIANT& v) {
  if ((v.vt & 0xB) && v.vt != VT_BSTR && static_cast<int16_t>(v.iVal) == -1) return true;
  return v.vt == VT_BSTR && v.bstrVal && jx_stricmpX(v.bstrVal, u"true") == 0;
}

// Returns a reference that the caller must release, or null when there is no object or it lacks
// the interface.
template <class T>
T* Query(IUnknown* object, REFIID iid) {
  T* out = nullptr;
  if (object && FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&out)))) out = nullptr;
  return out;
}

// Null when the handle belongs to no window object. CreateActiveXComponent takes that as a refusal
// for a listed object, and the browser counting is simply skipped.
Jx_PlatformGlobal* PlatformOf(JX_HWND hwnd) {
  Jx_Window* window = Jx_Window::GetWindowObject(hwnd);
  return window ? window->GetPlatformGlobal() : nullptr;
}

// The cast in StartComponent holds only for components that this factory's own NewComponent made.
class ActiveXFactory final : public Jx_PluginComponentFactory {
 public:
  Jx_PluginComponent* NewComponent(Jx_WrapperObject*) override { return new Jx_ActiveXComponent(); }
  int StartComponent(Jx_PluginComponent* component) override {
    return static_cast<Jx_ActiveXComponent*>(component)->CreateActiveXComponent();
  }
};

ActiveXFactory g_factory;

}  // namespace

// Only the pointer is kept, so the table must outlive its use. Null switches the hooks off:
// IsInstalled then answers 0 and Install does nothing.
void JxSetActiveXCodeDownloadHooks(const Jx_ActiveXCodeDownloadHooks* hooks) { g_download = hooks; }

// A factory installed before (a test's own backend) is kept.
void JxInstallActiveXHosting() {
  if (!JxGetPluginComponentFactory(JX_PLUGIN_ACTIVEX)) JxSetPluginComponentFactory(JX_PLUGIN_ACTIVEX, &g_factory);
}

// Compares resolved class ids and not text, so an object is recognised whether the form names it
// by ProgID or by braces. An entry that resolves to the empty id, such as a ProgID not registered
// on this machine, is skipped; otherwise it could match other unresolved names.
int JxActiveXIsListedObject(const CLSID& clsid) {
  if (clsid == CLSID{}) return 0;
  for (const char16_t* entry : kUnsafeObjects) {
    if (!*entry) break;
    const CLSID listed = ClassIdToClsid(entry);
    if (listed != CLSID{} && listed == clsid) return 1;
  }
  return 0;
}

// Close(1) leaves out the branch that destroys the component window. The image is deleted last
// because Close still frees its buffer.
Jx_ActiveXComponent::~Jx_ActiveXComponent() {
  Close(1);
  delete m_pImage;
}

// The 64-bit id wins only when the system reports Win64 and the owner has such an id; otherwise
// the ordinary one is used. Without an owner the text is empty, which CreateActiveXComponent turns
// into -1.
Jx_XString Jx_ActiveXComponent::ChooseClassId() const {
  if (!m_pOwner) return Jx_XString();
  Jx_XString system;
  Jx_SystemUtil::GetSystemType(system);
  if (system.CompareNoCase(u"Win64") == 0 && !m_pOwner->GetClassId64().IsEmpty()) return m_pOwner->GetClassId64();
  return m_pOwner->GetClassId();
}

// Returns 0 when the control is set up and -1 when it cannot be or may not be created. The order
// matters: the trust check comes before any object exists, the site is attached before it
// initialises the control, and the attributes are applied before the persisted state is loaded.
int Jx_ActiveXComponent::CreateActiveXComponent() {
  if (!m_pOwner) return -1;
  const Jx_XString classId = ChooseClassId();
  if (classId.IsEmpty()) return -1;
  if (!m_pOwner->GetCodebase().IsEmpty()) {
    const Jx_ActiveXCodeDownloadHooks* hooks = g_download.load();
    if (hooks && hooks->checkCodebaseVersion) hooks->checkCodebaseVersion(this);
  }
  m_Clsid = ClassIdToClsid(classId.GetData());

  m_bRestricted = 0;
  if (JxActiveXIsListedObject(m_Clsid)) {
    m_bRestricted = 1;
    m_strTrustName = classId;
    // The ProgID, when there is one, replaces the class id as the name that the trust rules and
    // the user see.
    BSTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(m_Clsid, &progId)) && progId) m_strTrustName = progId;
    SysFreeString(progId);
    // Nothing that can decide means no: a listed object is never created
    // unchecked.
    Jx_PlatformGlobal* platform = PlatformOf(m_pOwner->GetHostWnd());
    if (!platform) return -1;
    // The user is asked only when the trust rules have not already accepted the name.
    if (!platform->IsTrustObject(m_strTrustName) && !platform->CallUserConfirmObject(m_strTrustName, 0)) return -1;
  }

  IUnknown* control = nullptr;
  HRESULT hr = CoCreateInstance(m_Clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&control));
  // A thread that has not initialised COM gets one more try after joining a single-threaded
  // apartment. Any result but S_OK from the initialisation leaves the first error standing.
  if (hr == CO_E_NOTINITIALIZED && CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK)
    hr = CoCreateInstance(m_Clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&control));
  if (FAILED(hr) || !control) return -1;
  // The former control is released only once its successor exists, so a failed creation up to here
  // leaves it in place.
  if (m_pControl) m_pControl->Release();
  m_pControl = control;
  IDispatch* dispatch = Query<IDispatch>(m_pControl, IID_IDispatch);
  // A control that does not give IDispatch from its first object is created again, asking for that
  // interface directly. m_pControl then holds that pointer, and the query below takes a second
  // reference, which belongs to this function and is released on the ways out.
  if (!dispatch) {
    m_pControl->Release();
    m_pControl = nullptr;
    if (FAILED(CoCreateInstance(m_Clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&m_pControl))) ||
        !m_pControl)
      return m_pControl = nullptr, -1;
    dispatch = Query<IDispatch>(m_pControl, IID_IDispatch);
  }

  Jx_SGWrapperNode* node = m_pOwner->GetNode();
  if (!m_pImage) {
    m_pImage = new Jx_ActiveXImage();
    if (node) node->InitImageBuffer();
  }
  if (m_pOwner->IsWindowed()) {
    m_bWindowed = 1;
    // Both styles carry the visible bit 0x10000000; they differ in the popup bit 0x80000000 and
    // the child bit 0x40000000.
    const uint32_t style = m_pOwner->IsPopupStyle() ? 0x90000000u : 0x50000000u;
    CreateComponentWindow(style, 0, 0, 0, 0, m_pOwner->GetHostWnd());
    if (!m_pComponentWnd || !m_hComponentWnd) {
      if (dispatch) dispatch->Release();
      return -1;
    }
    if (!m_pFrame) m_pFrame = new Jx_ActiveXFrame();
    m_pFrame->m_hWnd = m_hComponentWnd;
  } else {
    if (!m_pFrame) m_pFrame = new Jx_ActiveXFrame();
    // A windowless control has no window of its own, so its frame stands on the form's window.
    m_pFrame->m_hWnd = m_pOwner->GetHostWnd();
  }
  if (!m_pSite) m_pSite = new Jx_ActiveXSite();
  m_pSite->Attach(this, m_pControl, m_pFrame, m_pOwner->GetAdjustAlpha() != 0);

  if (!m_pDispatch) m_pDispatch = new Jx_ActiveXDispatch(this);
  ReadControlTypeLibrary(m_pDispatch, classId.GetData());
  m_pDispatch->Advise(dispatch);

  if (classId.CompareNoCase(kNeverActivatedClassId) == 0 && kNeverActivatedClassId[0]) m_bMayActivate = 0;
  // Only S_OK leads to activation; another success code such as S_FALSE does not. Either way the
  // setup goes on, so the object can still be used from script.
  if (m_pSite->InitObject() == S_OK && m_bMayActivate == 1) {
    m_pSite->InPlaceActivate(1);
    m_pSite->DoVerb(OLEIVERB_SHOW);
  }
  PostEnable(m_pOwner->GetEnable());
  // Must precede LoadPersistData, because the persisted text and the switch that enables it arrive
  // as pending attributes.
  ApplyAttributes();
  m_bLoaded = 1;
  // The count is kept on the platform of the parent window. m_bIsWebBrowser remembers that this
  // component was counted, so that Close(0) takes it off again.
  if (m_Clsid == CLSID_WebBrowser && m_pComponentWnd) {
    m_bIsWebBrowser = 1;
    if (Jx_PlatformGlobal* platform = PlatformOf(JxPortGetParent(m_hComponentWnd))) ++platform->m_nWebBrowserCount;
  }
  LoadPersistData();
  if (dispatch) dispatch->Release();
  return 0;
}

// Walks the list in order, so a later entry for the same property wins. The two names with leading
// underscores are kept in this component and never reach the control; the others are put as
// properties. The list is not emptied here.
void Jx_ActiveXComponent::ApplyAttributes() {
  if (!m_pOwner) return;
  Jx_ArrayT<Jx_PendingAttribute>& list = m_pOwner->GetPendingAttributes();
  for (int i = 0; i < list.GetSize(); ++i) {
    Jx_PendingAttribute& a = list[i];
    if (a.m_strName == u"__persistdata") {
      // The length comes from the BSTR itself, so a zero character inside the text does not cut it
      // short.
      m_strPersist = a.m_Value.vt == VT_BSTR && a.m_Value.bstrVal
                         ? Jx_XString(a.m_Value.bstrVal, static_cast<int>(SysStringLen(a.m_Value.bstrVal)))
                         : Jx_XString();
    } else if (a.m_strName == u"__usepersistdata") {
      m_bUsePersist = IsTrueValue(a.m_Value) ? 1 : 0;
    } else if (m_pDispatch) {
      m_pDispatch->PutPropertyByName(a.m_strName, &a.m_Value);
    }
  }
}

// Saves the control's state to a memory stream, compresses the bytes and returns them as Base64.
// The text is empty when the control lacks IPersistStreamInit, when a step fails, or when the
// state exceeds kMaxPersistBytes. Saving also tells the control to clear its changed flag.
Jx_XString Jx_ActiveXComponent::GetPersistData() {
  IPersistStreamInit* persist = Query<IPersistStreamInit>(m_pControl, IID_IPersistStreamInit);
  if (!persist) return Jx_XString();
  IStream* stream = nullptr;
  Jx_XString text;
  if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, 1, &stream)) && stream) {
    STATSTG stat;
    if (SUCCEEDED(persist->Save(stream, 1)) && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) &&
        stat.cbSize <= static_cast<uint64_t>(kMaxPersistBytes)) {
      const auto size = static_cast<uint32_t>(stat.cbSize);
      std::vector<uint8_t> bytes(size);
      uint32_t read = 0;
      // Saving leaves the position behind the last byte written; without the rewind the read would
      // find nothing.
      stream->Seek(0, STREAM_SEEK_SET, nullptr);
      if (size == 0 || SUCCEEDED(stream->Read(bytes.data(), size, &read))) {
        Jx_Buffer raw(bytes.data(), static_cast<int>(read)), packed;
        if (Jx_Compress::Encode(raw, packed, -1) == 0)
          text.Attach(Jx_Base64::EncodeX(packed.GetData(), packed.GetLength()));
      }
    }
    stream->Release();
  }
  persist->Release();
  return text;
}

// The reverse of GetPersistData: Base64, then decompression, then the control's own load. It
// returns 0 on every path, so the result does not tell whether anything was loaded.
int Jx_ActiveXComponent::LoadPersistData() {
  if (m_bUsePersist != 1 || m_strPersist.IsEmpty()) return 0;
  // A control already in the wanted state is not loaded again.
  if (GetPersistData() == m_strPersist) return 0;
  // A text that is not Base64, does not decompress or would grow beyond
  // the limit leaves the control as it is.
  Jx_Buffer packed = Jx_Buffer::Adopt(Jx_Base64::Decode(m_strPersist.GetData(), m_strPersist.GetLength()));
  if (packed.IsEmpty()) return 0;
  Jx_Buffer bytes;
  if (Jx_Compress::Decode(packed, bytes, kMaxPersistBytes) != 0) return 0;
  if (IPersistStreamInit* persist = Query<IPersistStreamInit>(m_pControl, IID_IPersistStreamInit)) {
    // Movable zeroed memory holding the bytes, freed with the stream.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<uint64_t>(bytes.GetLength()));
    void* into = block ? GlobalLock(block) : nullptr;
    IStream* stream = nullptr;
    if (into) {
      std::memcpy(into, bytes.GetData(), static_cast<size_t>(bytes.GetLength()));
      GlobalUnlock(block);
      // The argument 1 hands the block to the stream, which frees it on its last release. Until
      // that call succeeds the block belongs to this function, so the two failure branches free it
      // themselves.
      if (SUCCEEDED(CreateStreamOnHGlobal(block, 1, &stream)) && stream) {
        persist->Load(stream);
        stream->Release();
      } else {
        GlobalFree(block);
      }
    } else if (block) {
      GlobalFree(block);
    }
    persist->Release();
  } else if (IPersistMemory* memory = Query<IPersistMemory>(m_pControl, IID_IPersistMemory)) {
    // Reached only by controls without IPersistStreamInit. GetPersistData is empty for these, so
    // the comparison above never spares them the load.
    memory->Load(bytes.GetData(), static_cast<uint32_t>(bytes.GetLength()));
    memory->Release();
  }
  return 0;
}

// Takes the component apart, setting each pointer to null so that a repeated call finds nothing
// left to release. With keepWindow nonzero the component window, its handle and the browser flag
// survive, and a later Close(0) can still remove them.
void Jx_ActiveXComponent::Close(int keepWindow) {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  // The image only borrows the site's pixels, so it must let go of them before the site is deleted
  // below. The node's lock keeps the painting thread out meanwhile.
  if (m_pImage) {
    if (node) {
      Jx_AutoLock lock(node->m_Lock);
      m_pImage->FreeBuffer();
    } else {
      m_pImage->FreeBuffer();
    }
  }
  // Records of this control's objects lose their object and component:
  // a handle script kept afterwards finds nothing.
  Jx_PluginObjectHandleManager::GetManager()->ReleaseComponentHandles(this);
  if (m_pDispatch) {
    m_pDispatch->Disconnect();
    delete m_pDispatch;
    m_pDispatch = nullptr;
  }
  if (m_pControl) {
    m_pControl->Release();
    m_pControl = nullptr;
  }
  if (m_pSite) {
    m_pSite->Detach();
    delete m_pSite;
    m_pSite = nullptr;
  }
  if (m_pFrame) {
    m_pFrame->m_hWnd = nullptr;
    delete m_pFrame;
    m_pFrame = nullptr;
  }
  if (keepWindow == 0 && m_pComponentWnd) {
    // Read before the window is destroyed, since the parent can't be asked for afterwards; the
    // browser count and the focus both need it.
    const JX_HWND parent = m_hComponentWnd ? JxPortGetParent(m_hComponentWnd) : nullptr;
    if (m_bIsWebBrowser == 1)
      if (Jx_PlatformGlobal* platform = PlatformOf(parent)) --platform->m_nWebBrowserCount;
    if (m_pComponentWnd->m_hWnd && JxPortIsWindow(m_pComponentWnd->m_hWnd)) m_pComponentWnd->Destroy();
    if (parent && JxPortIsWindow(parent)) JxPortSetFocus(parent);
    Jx_Object::Release(m_pComponentWnd);
    m_pComponentWnd = nullptr;
    m_hComponentWnd = nullptr;
    m_bIsWebBrowser = 0;
  }
  m_bLoaded = 0;
}

// Gives script a handle number wrapped in a Number object, or undefined when there is no control
// or the registration yields 0. The handle is read as unsigned, so a stored -1 would appear as
// 4294967295.
void Jx_ActiveXComponent::GetComponentHandle(v8::Local<v8::Value>& out) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  out = v8::Undefined(isolate);
  if (!m_pControl) return;
  IDispatch* dispatch = Query<IDispatch>(m_pControl, IID_IDispatch);
  const int32_t handle = Jx_PluginObjectHandleManager::GetManager()->Register(dispatch, this,
                                                                              JX_PLUGINOBJ_COM | JX_PLUGINOBJ_TOP);
  if (handle == 0) return;
  out = v8::Integer::NewFromUnsigned(isolate, static_cast<uint32_t>(handle))
            ->ToObject(isolate->GetCurrentContext())
            .ToLocalChecked();
}

// A windowed control moves with its window. A windowless one keeps its size and gets a shifted
// rectangle: 10,10,110,60 moved to 5,5 becomes 5,5,105,55.
void Jx_ActiveXComponent::SetPosition(int x, int y) {
  if (!m_pSite) return;
  if (m_bWindowed) {
    if (m_pComponentWnd) m_pComponentWnd->MoveWindow(x, y);
    return;
  }
  RECT r;
  m_pSite->GetRect(&r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  m_pSite->SetObjectRects(RECT{x, y, x + w, y + h});
}

// Does nothing while the owner is invisible, so a pending show also waits until then.
void Jx_ActiveXComponent::UpdatePosition() {
  if (!m_pSite || !m_pOwner || !m_pOwner->GetVisible()) return;
  Jx_Rect r;
  CalcComponentRect(&r, 0);
  if (!m_bWindowed) {
    m_pSite->SetObjectRects(RECT{r.left, r.top, r.right, r.bottom});
    // The form shows a windowless control through its picture.
    if (m_pSite->RenderPicture()) UpdateImage(&r);
    return;
  }
  // Inside its own window the control starts at the origin: a node rectangle of 20,30,120,80
  // becomes 0,0,100,50, whereas the windowless case above passes it unchanged.
  m_pSite->SetObjectRects(RECT{0, 0, r.right - r.left, r.bottom - r.top});
  // A window waiting to be shown appears only after its control has been given a rectangle, and
  // without taking the focus. While deactivated it stays pending.
  if (m_bShowPending && !m_bDeactivated) {
    if (m_hComponentWnd) JxPortShowWindow(m_hComponentWnd, JX_SW_SHOWNOACTIVATE);
    m_bShowPending = 0;
  }
}

// With a component window the window itself is shown or hidden; without one the control is told by
// a verb and the site remembers the state.
void Jx_ActiveXComponent::Show(int show) {
  if (!m_pSite || !m_bMayActivate) return;
  if (m_pComponentWnd) {
    // While deactivated, requests to show and to hide are both ignored.
    if (m_bDeactivated == 1 && m_pOwner) return;
    m_pComponentWnd->ShowWindow(show ? JX_SW_SHOWNOACTIVATE : 0);
    return;
  }
  m_pSite->m_bShown = show ? 1 : 0;
  m_pSite->DoVerb(show ? OLEIVERB_SHOW : OLEIVERB_HIDE);
}

void Jx_ActiveXComponent::Enable(int enable) {
  if (m_pSite) m_pSite->EnableControlWindow(enable);
  if (m_bWindowed && m_pComponentWnd) m_pComponentWnd->SetEnable(enable);
}

// Acts only on gaining focus and only with a component window. The comparison avoids setting the
// focus again where it already is.
void Jx_ActiveXComponent::SetFocus(int focus) {
  if (focus && m_hComponentWnd && JxPortGetFocus() != m_hComponentWnd) JxPortSetFocus(m_hComponentWnd);
}

// A left press over the control's window would not otherwise reach the form, so it is hit-tested
// in the form's scene graph at the cursor position and, on a matching node, fired there as a mouse
// event. Other messages go to the site.
int Jx_ActiveXComponent::PreTranslateMessage(const Jx_PortMsg& msg) {
  if (!m_pSite) return 0;
  if (msg.message == JX_WM_LBUTTONDOWN && m_hComponentWnd) {
    Jx_Window* host = Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd));
    int x = 0, y = 0;
    if (host && host->m_hWnd && JxPortGetCursorPos(&x, &y) && JxPortScreenToClient(host->m_hWnd, &x, &y)) {
      Jx_SceneGraph* graph = host->GetSceneGraph();
      Jx_SGNode* hit = graph ? graph->HitTest2(nullptr, Jx_Point{x, y}) : nullptr;
      if (hit && (hit->GetNodeType() & 0x40)) {
        v8::Isolate* isolate = v8::Isolate::GetCurrent();
        if (isolate) {
          v8::HandleScope scope(isolate);
          // Packs y above x, 16 bits each: x 10 and y 20 give 1310730. The masks keep a negative
          // coordinate from spilling into the other half.
          const int64_t point = (static_cast<int64_t>(y & 0xFFFF) << 16) | (x & 0xFFFF);
          host->FireMouseEvent(1, point, u"onlbuttondown");
        }
      }
    }
  }
  // This range holds mouse messages, which are not passed to the site here. The test stands after
  // the block above so that a left press can still fire its event.
  if (msg.message >= 0x200 && msg.message <= 0x20D) return 0;
  int64_t result = 0;
  return m_pSite->OnWindowMessage(msg.message, msg.wParam, msg.lParam, &result);
}

int Jx_ActiveXComponent::TranslateAccelerator(const Jx_PortMsg& msg) {
  return m_pSite ? m_pSite->TranslateAccelerator(&msg) : 0;
}

// The cast to Jx_RawImage comes before the pointer loses its type, so a receiver must cast back to
// exactly that class. Null until the control has been created.
void* Jx_ActiveXComponent::GetImageBuffer() { return static_cast<Jx_RawImage*>(m_pImage); }

// Draws nothing itself: the site must have rendered first, as UpdatePosition does. The rectangle
// is only tested for null.
void Jx_ActiveXComponent::UpdateImage(const Jx_Rect* nodeRect) {
  if (!m_pSite || !m_pOwner || !m_pOwner->GetVisible() || !nodeRect || !m_pImage) return;
  PointImageAtPicture();
}

void Jx_ActiveXComponent::PointImageAtPicture() {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!m_pSite || !m_pImage || !node) return;
  // The pre-render thread paints from the image under this lock, and the
  // site replaces the picture under it.
  Jx_AutoLock lock(node->m_Lock);
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  // Nonzero means that there is no picture; the image is then emptied so that it does not go on
  // pointing at old pixels.
  if (m_pSite->GetPictureBits(&pixels, &width, &height) != 0)
    m_pImage->FreeBuffer();
  else
    m_pImage->PointAt(pixels, width, height);
}

int Jx_ActiveXComponent::CreateDeactivateBitmap() {
  if (!m_pSite) return 0;
  m_pSite->RenderPicture();
  return 1;
}

int Jx_ActiveXComponent::IsInstalled() {
  const Jx_ActiveXCodeDownloadHooks* hooks = g_download.load();
  return hooks && hooks->isInstalled ? hooks->isInstalled(this) : 0;
}

void Jx_ActiveXComponent::Install() {
  const Jx_ActiveXCodeDownloadHooks* hooks = g_download.load();
  if (hooks && hooks->install) hooks->install(this);
}

// Without a dispatch object the value is dropped here; attributes given before creation come
// through the owner's pending list instead.
void Jx_ActiveXComponent::SetAttribute(const Jx_XString& name, v8::Local<v8::Value> value) {
  if (!m_pDispatch) return;
  VARIANT v;
  VariantInit(&v);
  ConvertValueToVariant(value, &v);
  m_pDispatch->PutPropertyByName(name, &v);
  VariantClear(&v);
}

namespace {

// A property's value to script: nothing reads as 0, a value without a
// script form leaves undefined.
void PropertyResult(Jx_PluginComponent* c, VARIANT& v, v8::Local<v8::Value>& out) {
  // The variant is changed in place, and the caller still clears it.
  if (v.vt == VT_EMPTY) {
    v.vt = VT_I4;
    v.lVal = 0;
  }
  v8::Local<v8::Value> value = ConvertVariantToValue(c, &v);
  out = value.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(v8::Isolate::GetCurrent())) : value;
}

}  // namespace

// When the property cannot be read, out keeps what the caller put there.
void Jx_ActiveXComponent::GetProperty(const Jx_XString& name, v8::Local<v8::Value>& out) {
  if (!m_pDispatch) return;
  VARIANT v;
  VariantInit(&v);
  if (m_pDispatch->GetPropertyByName(name, 0, nullptr, &v) == 0) PropertyResult(this, v, out);
  VariantClear(&v);
}

void Jx_ActiveXComponent::InvokeMethod(const Jx_XString& name, v8::Local<v8::Value>& out,
                                       const v8::FunctionCallbackInfo<v8::Value>& info, int first) {
  if (!m_pDispatch) return;
  // Arguments before `first` are not the control's; if `first` lies beyond the end, the count is 0
  // and not negative.
  const int n = info.Length() - first > 0 ? info.Length() - first : 0;
  std::vector<VARIANT> args(static_cast<size_t>(n));
  // COM expects the last argument first, so the array is filled backwards: with three script
  // arguments and first 1, info[1] goes to args[1] and info[2] to args[0].
  for (int k = 0; k < n; ++k) {
    VariantInit(&args[static_cast<size_t>(n - 1 - k)]);
    ConvertValueToVariant(info[first + k], &args[static_cast<size_t>(n - 1 - k)]);
  }
  VARIANT v;
  VariantInit(&v);
  if (m_pDispatch->GetPropertyByName(name, n, n ? args.data() : nullptr, &v) == 0) PropertyResult(this, v, out);
  VariantClear(&v);
  for (VARIANT& a : args) VariantClear(&a);
}

int Jx_ActiveXComponent::CallMethodByName(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info,
                                          int first, VARIANT* result) {
  return m_pDispatch ? m_pDispatch->CallTypedMethod(name, info, first, result) : -1;
}

// Passes the half-open range from first to end, in the order it already has: first 1 and end 3
// hand over args[1] and args[2]. An empty range goes as a null array, a reversed one gives -1.
int Jx_ActiveXComponent::CallMethodWithVariants(const Jx_XString& name, VARIANT* args, int first, VARIANT* result,
                                                int end) {
  if (!m_pDispatch || end < first) return -1;
  if (first == end) return m_pDispatch->InvokeMethodByName(name, nullptr, 0, result);
  return m_pDispatch->InvokeMethodByName(name, args + first, end - first, result);
}

int Jx_ActiveXComponent::CallTypedMethod(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info,
                                         int first, VARIANT* result) {
  return CallMethodByName(name, info, first, result);
}

// For callers that need only the status: the method's result is cleared and dropped. The count
// serves as the end of a range starting at 0.
int Jx_ActiveXComponent::CallVariantMethod(const Jx_XString& name, VARIANT* args, int count) {
  VARIANT result;
  VariantInit(&result);
  const int done = CallMethodWithVariants(name, args, 0, &result, count);
  VariantClear(&result);
  return done;
}

int Jx_ActiveXComponent::GetProperty(const Jx_XString& name, VARIANT* args, int count, VARIANT* result) {
  return m_pDispatch ? m_pDispatch->GetPropertyByName(name, count, args, result) : -1;
}
