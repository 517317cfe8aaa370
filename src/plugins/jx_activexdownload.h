// The ActiveX component's code download: reading the codebase, telling
// whether the control is registered and which version is installed, and
// the download with its nested wait and its bind-status callback.
//
// The component answers its slots IsInstalled and Install, and the
// creation's codebase check, through a Jx_ActiveXDownload made for the call
// (JxInstallActiveXCodeDownload connects them).
// Everything runs on the UI thread.
#ifndef JX_ACTIVEXDOWNLOAD_H
#define JX_ACTIVEXDOWNLOAD_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "port/jx_port_urlmon.h"

// The message the download callback posts to the host window when the
// binding stops (wParam the component, lParam the result); the nested wait
// takes it.
enum : uint32_t { JX_WM_AX_DOWNLOAD_STOP = 3335 };

// The codebase "location.cab#version=a,b,c,d": the location up to and
// including the first ".cab" (found in any case, kept as written) and the
// version text after it (after its first '=' when it has one). false when
// the text is empty or holds no ".cab".
bool ParseCodebase(const Jx_XString& codebase, Jx_XString& location, Jx_XString& version);
// The version text read as "%d,%d,%d,%d" (missing numbers 0) into the file
// version's halves: (first << 16) | (second & 0xFFFF) and likewise.
void JxCodebaseVersionNumbers(const Jx_XString& version, uint32_t& ms, uint32_t& ls);
// A class id ("{...}" or a ProgID registered in the store) to its CLSID;
// a ProgID that is not registered gives the zero CLSID and false.
bool JxClassIdToClsid(const Jx_XString& classId, CLSID& out);

// The download's callback: posts WM_NULL to the host window at the end of
// the data, marks itself done and posts JX_WM_AX_DOWNLOAD_STOP at the
// stop. It counts no references: its owner deletes it.
class Jx_BindStatusCallback : public IBindStatusCallback, public IWindowForBindingUI {
 public:
  Jx_BindStatusCallback(JX_HWND hostWnd, void* component);
  virtual ~Jx_BindStatusCallback() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  HRESULT OnStartBinding(uint32_t reserved, IBinding* binding) override;
  HRESULT GetPriority(int32_t* priority) override;
  HRESULT OnLowResource(uint32_t reserved) override;
  HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode, const OLECHAR* text) override;
  HRESULT OnStopBinding(HRESULT result, const OLECHAR* error) override;
  HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) override;
  HRESULT OnDataAvailable(uint32_t bscf, uint32_t size, FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT OnObjectAvailable(REFIID iid, IUnknown* object) override;
  HRESULT GetWindow(REFIID reason, JX_HWND* window) override;

  bool IsDone() const { return m_bDone != 0; }

 private:
  JX_HWND m_hHostWnd;
  void* m_pComponent;
  uint8_t m_bDone = 0;
};

class Jx_ActiveXDownload {
 public:
  Jx_ActiveXDownload() = default;
  ~Jx_ActiveXDownload();
  Jx_ActiveXDownload(const Jx_ActiveXDownload&) = delete;
  Jx_ActiveXDownload& operator=(const Jx_ActiveXDownload&) = delete;

  // 1 when the class's registration key opens (HKEY_CLASSES_ROOT, then the
  // user's classes), else 0; 0 for an empty class id.
  int IsInstalled(const Jx_XString& classId);
  // Fetches and installs the control when it is missing or older than the
  // codebase asks, waiting with the thread's messages flowing. A quit
  // request taken during the wait is posted again after it.
  void Install(const Jx_XString& classId, const Jx_XString& codebase, JX_HWND hostWnd, void* component);
  // At creation: Install when the codebase's version is newer than the
  // installed one, or when none can be read.
  void CheckCodebaseVersion(const Jx_XString& classId, const Jx_XString& codebase, JX_HWND hostWnd,
                            void* component);

  // The bind context of the last download, and the callback registered on
  // it while a download runs (null afterwards: the callback is gone).
  IBindCtx* GetBindContext() const { return m_pBindCtx; }
  IBindStatusCallback* GetBindStatusCallback() const { return m_pBindStatusCallback; }

 private:
  IBindCtx* m_pBindCtx = nullptr;
  IBindStatusCallback* m_pBindStatusCallback = nullptr;
  Jx_BindStatusCallback* m_pDownloadCallback = nullptr;
};

// Lets the ActiveX components answer IsInstalled and Install and check
// their codebase at creation through this code (start-up).
void JxInstallActiveXCodeDownload();

#endif  // JX_ACTIVEXDOWNLOAD_H
