// The backend that hosts a component of the object model (an ActiveX
// control) in a form: created from its class id or ProgID through the
// user's registry, checked against the list of dangerous objects, embedded
// through a frame and a site (in its own window, or drawn into the form),
// typed from its description, connected to script for its events, given
// the attributes script set before, and restored from the state the
// application saved.
//
// Threads: the UI thread only (one apartment).
#ifndef JX_ACTIVEXCOMPONENT_H
#define JX_ACTIVEXCOMPONENT_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "plugins/jx_pluginobjectwrapper.h"
#include "port/jx_port_ole.h"
#include "scenegraph/jx_plugincomponent.h"

class Jx_ActiveXDispatch;
class Jx_ActiveXFrame;
class Jx_ActiveXSite;
class Jx_ActiveXImage;

class Jx_ActiveXComponent : public Jx_PluginComponent, public Jx_ComTopObjectCalls {
 public:
  Jx_ActiveXComponent() = default;
  ~Jx_ActiveXComponent() override;

  // 0 when the control runs, -1 otherwise.
  int CreateActiveXComponent();

  void Close(int keepWindow) override;
  void GetComponentHandle(v8::Local<v8::Value>& out) override;
  void SetPosition(int x, int y) override;
  void SetAttribute(const Jx_XString& name, v8::Local<v8::Value> value) override;
  int PreTranslateMessage(const Jx_PortMsg& msg) override;
  int TranslateAccelerator(const Jx_PortMsg& msg) override;
  void* GetImageBuffer() override;
  void UpdateImage(const Jx_Rect* nodeRect) override;
  // Points the image at the site's shown picture (or at nothing), under the
  // wrapper node's lock.
  void PointImageAtPicture();
  void UpdatePosition() override;
  void Show(int show) override;
  void Enable(int enable) override;
  void SetFocus(int focus) override;
  int IsInstalled() override;
  void Install() override;
  int CreateDeactivateBitmap() override;
  // A property read, and a property read with script arguments (from
  // `first`), into the script result; left as it was on failure.
  void GetProperty(const Jx_XString& name, v8::Local<v8::Value>& out);
  void InvokeMethod(const Jx_XString& name, v8::Local<v8::Value>& out, const v8::FunctionCallbackInfo<v8::Value>& info,
                    int first);

  int CallMethodByName(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                       VARIANT* result);
  // VARIANTs from `first` up to (not including) `end`, in array order.
  int CallMethodWithVariants(const Jx_XString& name, VARIANT* args, int first, VARIANT* result, int end);

  // The top object's calls.
  int CallTypedMethod(const Jx_XString& name, const v8::FunctionCallbackInfo<v8::Value>& info, int first,
                      VARIANT* result) override;
  int CallVariantMethod(const Jx_XString& name, VARIANT* args, int count) override;
  int GetProperty(const Jx_XString& name, VARIANT* args, int count, VARIANT* result) override;
  Jx_XString GetPersistData() override;
  int GetUsePersistData() override { return m_bUsePersist; }
  void SetPersistData(const Jx_XString& text) override { m_strPersist = text; }
  void SetUsePersistData(int use) override { m_bUsePersist = use; }

  // Loads the persist text into the control when persistence is on and the
  // text differs from the control's state; always 0.
  int LoadPersistData();
  void ApplyAttributes();
  // The class id the creation uses (class id 64 on a 64-bit system).
  Jx_XString ChooseClassId() const;

  Jx_XString m_strPersist;
  int32_t m_bUsePersist = 0;
  int32_t m_bIsWebBrowser = 0;
  IUnknown* m_pControl = nullptr;
  Jx_ActiveXFrame* m_pFrame = nullptr;
  Jx_ActiveXSite* m_pSite = nullptr;
  Jx_ActiveXDispatch* m_pDispatch = nullptr;
  int32_t m_bWindowed = 0;
  Jx_ActiveXImage* m_pImage = nullptr;
  int32_t m_bMayActivate = 1;
  CLSID m_Clsid;
};

// A persist text ends up larger than this only through a hostile text: it
// is not decoded.
enum : int64_t { kMaxPersistBytes = 64ll << 20 };

// The dangerous objects: 1 when the class id matches an entry of the list
// (entries are converted as class ids: "{...}" directly, others as
// ProgIDs; one that converts to nothing matches nothing).
int JxActiveXIsListedObject(const CLSID& clsid);

// What code download adds (fetching a missing or outdated control from its
// codebase); until it is installed a codebase is not consulted, and
// IsInstalled answers 0.
struct Jx_ActiveXCodeDownloadHooks {
  int (*checkCodebaseVersion)(Jx_ActiveXComponent* component);
  int (*isInstalled)(Jx_ActiveXComponent* component);
  void (*install)(Jx_ActiveXComponent* component);
};
void JxSetActiveXCodeDownloadHooks(const Jx_ActiveXCodeDownloadHooks* hooks);

// Registers the ActiveX factory with the wrapper objects (start-up).
void JxInstallActiveXHosting();

#endif  // JX_ACTIVEXCOMPONENT_H
