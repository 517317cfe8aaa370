// One NPAPI plug-in instance hosted by an NPAPI component: the loaded
// library with its function tables, the instance record the plug-in
// knows, its parameters, its window record, the drawing surface of a
// windowless plug-in, the "src" stream and its temporary file, and the
// plug-in's scriptable object.
//
// The plug-in calls and the live-instance count change once per
// successful Load: Close may run again (the component closes it and its
// destructor does once more) and then frees only what is left. When the
// last loaded instance closes, the identifier table and the host objects
// go (JxNpFreeProcessTables). The library is never unloaded: a plug-in may
// keep threads or callbacks that outlive its instances.
//
// A windowless plug-in draws with Cairo on the context its paint event
// hands it, so the surface and that context are Cairo's own, made here
// rather than through the render classes (which keep their contexts to
// themselves); the surface follows the plug-in's area at any size, an
// empty one included, which render surfaces do not take.
//
// Threads: the UI thread. Plug-ins run in the runtime's process; a plug-in
// that crashes takes the process with it.
#ifndef JX_NPAPIINSTANCE_H
#define JX_NPAPIINSTANCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_buffer.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_module.h"
#include "port/jx_port_npapi.h"
#include "port/jx_port_window.h"
#include "render/jx_rect.h"

class Jx_NpapiComponent;
struct Jx_PendingAttribute;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

enum : int32_t { JX_NP_PARAM_TEXT = 5, JX_NP_PARAM_EVENT = 6 };

class Jx_NpapiInstance {
 public:
  explicit Jx_NpapiInstance(Jx_NpapiComponent* owner);
  ~Jx_NpapiInstance();
  Jx_NpapiInstance(const Jx_NpapiInstance&) = delete;
  Jx_NpapiInstance& operator=(const Jx_NpapiInstance&) = delete;

  // 0 success, -1 failure (0 without an owner).
  int Load(const Jx_XString& mimeType, Jx_ArrayT<Jx_PendingAttribute>& attributes, JX_HWND nativeWindow);
  void Close();
  // A null rectangle or the current one changes nothing.
  void SetWindowRect(const Jx_Rect* rect);
  // Paints a windowless plug-in into the surface: 0 with its pixels
  // (ARGB32 premultiplied, 4 x width bytes a row), -1 without a surface.
  int PaintWindowless(uint8_t** pixels, int* width, int* height);
  // The message goes to NPP_HandleEvent; always 0.
  int HandleEvent(NPEvent& event);

  // The scriptable object's class functions; false when the class lacks one.
  bool HasMethod(NPIdentifier name);
  bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result);
  bool HasProperty(NPIdentifier name);
  bool GetProperty(NPIdentifier name, NPVariant* result);
  bool SetProperty(NPIdentifier name, const NPVariant* value);

  // Delivers bytes as the "src" stream (the load's result; `address` names
  // the data and gives the temporary file its extension).
  void DeliverSourceStream(const Jx_XString& address, const Jx_Buffer& data);

  // The instance behind an NPP the browser functions get; null for a null
  // or unknown one.
  static Jx_NpapiInstance* FromNPP(NPP npp);
  static int GetLiveCount();

  Jx_NpapiComponent* GetOwner() const { return m_pOwner; }
  JX_HWND GetNativeWindow() const { return m_hNativeWindow; }
  NPObject* GetScriptableObject() const { return m_pScriptable; }
  const Jx_Rect& GetPaintRect() const { return m_rcPaint; }
  const Jx_XString& GetStreamFile() const { return m_strStreamFile; }
  int IsWindowed() const;
  // Parameter i: its UTF-8 name, value and kind.
  int GetParamCount() const { return static_cast<int>(m_ParamNames.size()); }
  const std::string& GetParamName(int i) const { return m_ParamNames[static_cast<size_t>(i)]; }
  const std::string& GetParamValue(int i) const { return m_ParamValues[static_cast<size_t>(i)]; }
  int32_t GetParamKind(int i) const { return m_ParamKinds[static_cast<size_t>(i)]; }
  const NPPluginFuncs& GetPluginFuncs() const { return m_PluginFuncs; }

 private:
  void BuildParameters(Jx_ArrayT<Jx_PendingAttribute>& attributes);
  void OpenSourceStream();
  // Writes the data to a new file in the temporary folder; 0 with its path.
  int WriteStreamFile(const Jx_XString& address, const Jx_Buffer& data, Jx_XString& path);
  void FreeSurface();
  void FillWindowRecord();

  Jx_NpapiComponent* m_pOwner;
  JX_HMODULE m_hLibrary = nullptr;
  NPP_t m_Instance{};
  NPWindow m_Window{};
  NPSetWindowCallbackStruct m_WindowInfo{};
  JX_HWND m_hNativeWindow = nullptr;
  NPNetscapeFuncs m_BrowserFuncs{};
  NPPluginFuncs m_PluginFuncs{};
  NP_ShutdownFunc m_pShutdown = nullptr;
  NPObject* m_pScriptable = nullptr;
  std::string m_strMIMEType;
  NPStream m_Stream{};
  Jx_XString m_strStreamFile;
  std::vector<std::string> m_ParamNames, m_ParamValues;
  std::vector<int32_t> m_ParamKinds;
  cairo_surface_t* m_pSurface = nullptr;
  cairo_t* m_pDC = nullptr;
  Jx_Rect m_rcPaint;
  bool m_bHasPaintRect = false;
  // Set by a successful Load, cleared by the Close that follows it.
  bool m_bLoaded = false;
};

#endif  // JX_NPAPIINSTANCE_H
