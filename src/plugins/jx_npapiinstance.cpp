/*
 * Runs one plug-in: Load finds and starts the library, creates the instance, gives it a window
 * record, streams the "src" data to it and fetches its scriptable object, through which the script
 * calls go. Close undoes this in an order that lets the plug-in use its resources until
 * NPP_Destroy returns. A windowless plug-in draws into a cairo surface that SetWindowRect creates
 * and PaintWindowless has it fill. All instances share a set that checks handles coming back from
 * plug-ins, and a count whose fall to zero frees the browser's tables; neither is locked, so this
 * is for the UI thread only.
 */
#include "plugins/jx_npapiinstance.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <unordered_set>

#include "basic/jx_file.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "net/jx_typedresource.h"
#include "plugins/jx_npapibrowser.h"
#include "plugins/jx_npapicomponent.h"
#include "plugins/jx_wrapperscript.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_xembed.h"
#include "scenegraph/jx_wrapperobject.h"

namespace {

// Instances between construction and destruction, and those loaded.
std::unordered_set<const Jx_NpapiInstance*> g_instances;
// Raised once NPP_New has succeeded and lowered in Close; m_bLoaded keeps the two paired.
int g_nLive = 0;

// Windowless plug-ins are told of moves and paints by Win32 message numbers, though the drawing
// itself goes through cairo.
constexpr uint16_t kWmWindowPosChanged = 0x47, kWmPaint = 0x0F;

// ".ext" of an address when its last dot starts 2 to 4 letters or digits
// at the end; else none. Nothing else may reach the file name.
Jx_XString Extension(const Jx_XString& address) {
  int dot = -1;
  for (int i = address.GetLength() - 1; i >= 0; --i)
    if (address.GetAt(i) == u'.') {
      dot = i;
      break;
    }
  if (dot < 0) return {};
  // Counts the dot, hence the limits 3 and 5. "movie.swf" gives 4 and keeps ".swf";
  // "movie.swf?x=1" gives 8 and yields nothing.
  const int length = address.GetLength() - dot;
  if (length < 3 || length > 5) return {};
  for (int i = dot + 1; i < address.GetLength(); ++i) {
    const char16_t c = address.GetAt(i);
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return {};
  }
  return address.GetMid(dot);
}

}  // namespace

Jx_NpapiInstance::Jx_NpapiInstance(Jx_NpapiComponent* owner) : m_pOwner(owner) {
  m_Instance.ndata = this;
  g_instances.insert(this);
}

// Close runs while the instance is still in the set, so a plug-in calling the browser from within
// NPP_Destroy is still recognised by FromNPP.
Jx_NpapiInstance::~Jx_NpapiInstance() {
  Close();
  g_instances.erase(this);
}

// The pointer in ndata is only compared until the set confirms it, so one left from a destroyed
// instance is not followed. The address test then refuses a copy of the NPP record.
Jx_NpapiInstance* Jx_NpapiInstance::FromNPP(NPP npp) {
  if (!npp || !npp->ndata) return nullptr;
  auto* instance = static_cast<Jx_NpapiInstance*>(npp->ndata);
  return g_instances.count(instance) && &instance->m_Instance == npp ? instance : nullptr;
}

int Jx_NpapiInstance::GetLiveCount() { return g_nLive; }

int Jx_NpapiInstance::IsWindowed() const { return m_pOwner && m_pOwner->m_pOwner && m_pOwner->m_pOwner->IsWindowed(); }

// Fills three parallel lists, one index per parameter: the code text first, then the text
// attributes, then the event bindings. Without a wrapper they stay empty.
void Jx_NpapiInstance::BuildParameters(Jx_ArrayT<Jx_PendingAttribute>& attributes) {
  m_ParamNames.clear();
  m_ParamValues.clear();
  m_ParamKinds.clear();
  Jx_WrapperObject* wrapper = m_pOwner ? m_pOwner->m_pOwner : nullptr;
  if (!wrapper) return;
  auto add = [this](std::string name, std::string value, int32_t kind) {
    m_ParamNames.push_back(std::move(name));
    m_ParamValues.push_back(std::move(value));
    m_ParamKinds.push_back(kind);
  };
  if (!wrapper->GetCode().IsEmpty()) add("code", wrapper->GetCode().ToUtf8(), JX_NP_PARAM_TEXT);
  for (int i = 0; i < attributes.GetSize(); ++i) {
    const Jx_PendingAttribute& a = attributes[i];
    // Attributes that are not strings are left out and not converted.
    if (a.m_Value.vt != VT_BSTR) continue;
    const char16_t* text = a.m_Value.bstrVal ? a.m_Value.bstrVal : u"";
    // The length comes from the BSTR itself, not from a search for a terminator. SysStringLen
    // gives 0 for a null BSTR, which fits the empty text chosen above.
    add(a.m_strName.ToUtf8(), Jx_XString(text, static_cast<int>(SysStringLen(a.m_Value.bstrVal))).ToUtf8(),
        JX_NP_PARAM_TEXT);
  }
  if (Jx_WrapperScript* script = Jx_WrapperScript::Of(wrapper, false)) {
    for (int i = 0; i < script->m_Bindings.GetSize(); ++i) {
      const Jx_WrapperEventBinding& b = script->m_Bindings[i];
      // The parameter's value is script that fires the binding: frame 0, component "movie1" and
      // event "onready" give
      // _pApplication.mainframe.frames[0].form.components.get_item("movie1")._events.get_item("onready").call();
      const Jx_XString call = Jx_XString::Format(
          u"_pApplication.mainframe.frames[%d].form.components.get_item(\"%s\")._events.get_item(\"%s\").call();",
          b.m_nFrame, b.m_strComponent.GetData(), b.m_strEvent.GetData());
      add(b.m_strEvent.ToUtf8(), call.ToUtf8(), JX_NP_PARAM_EVENT);
    }
  }
}

// Returns 0 without loading anything when there is no owner. A failure before m_bLoaded is set
// returns -1 with no NPP_Destroy owed; later failures go through Close, which pays it.
int Jx_NpapiInstance::Load(const Jx_XString& mimeType, Jx_ArrayT<Jx_PendingAttribute>& attributes,
                           JX_HWND nativeWindow) {
  if (!m_pOwner) return 0;
  if (mimeType.IsEmpty()) return -1;
  // A loaded instance is closed first: its plug-in calls and the count
  // must pair with this Load's.
  Close();
  m_hNativeWindow = nativeWindow;
  // Must follow Close, because NPP_Destroy is code inside this library.
  if (m_hLibrary) {
    JxPortFreeModule(m_hLibrary);
    m_hLibrary = nullptr;
  }
  // The old object's functions belonged to the library just released, and the early returns below
  // must not leave it reachable.
  m_pScriptable = nullptr;
  Jx_XString path;
  if (JxNpFindPluginPath(mimeType, path) != 0) return -1;
  m_hLibrary = JxPortLoadModule(path);
  if (!m_hLibrary) return -1;
  auto initialize = reinterpret_cast<NP_InitializeFunc>(JxPortGetProcAddress(m_hLibrary, "NP_Initialize"));
  auto entries = reinterpret_cast<NP_GetEntryPointsFunc>(JxPortGetProcAddress(m_hLibrary, "NP_GetEntryPoints"));
  m_pShutdown = reinterpret_cast<NP_ShutdownFunc>(JxPortGetProcAddress(m_hLibrary, "NP_Shutdown"));
  // NP_Shutdown may be missing; the other two entry points may not.
  if (!initialize || !entries) return -1;
  memset(&m_PluginFuncs, 0, sizeof(m_PluginFuncs));
  // The plug-in reads the size to learn how much of the table it may fill, so it is set after the
  // memset and before the call.
  m_PluginFuncs.size = JX_NP_PLUGIN_FUNCS_SIZE;
  if (entries(&m_PluginFuncs) != NPERR_NO_ERROR) return -1;
  JxNpFillBrowserFuncs(&m_BrowserFuncs);
  if (initialize(&m_BrowserFuncs) != NPERR_NO_ERROR) return -1;
  BuildParameters(attributes);
  m_strMIMEType = mimeType.ToUtf8();
  if (!m_PluginFuncs.newp) return -1;
  // These point into the member strings, so they are collected only when the lists are complete:
  // adding a parameter later could move the strings.
  std::vector<char*> names, values;
  for (size_t i = 0; i < m_ParamNames.size(); ++i) {
    names.push_back(m_ParamNames[i].data());
    values.push_back(m_ParamValues[i].data());
  }
  m_Instance.pdata = nullptr;
  if (m_PluginFuncs.newp(m_strMIMEType.data(), &m_Instance, NP_EMBED, static_cast<int16_t>(names.size()),
                         names.empty() ? nullptr : names.data(), values.empty() ? nullptr : values.data(),
                         nullptr) != NPERR_NO_ERROR)
    return -1;
  // From here a Close owes the plug-in NPP_Destroy, and the count its fall.
  m_bLoaded = true;
  ++g_nLive;
  // The first record has zero position and size. The real ones come with SetWindowRect, which the
  // cleared flag below keeps from returning early.
  memset(&m_Window, 0, sizeof(m_Window));
  m_bHasPaintRect = false;
  m_rcPaint = Jx_Rect{};
  FillWindowRecord();
  // A plug-in without NPP_SetWindow is refused. Since NPP_New has already succeeded, Close is
  // needed here and not a plain return.
  if (!m_PluginFuncs.setwindow || m_PluginFuncs.setwindow(&m_Instance, &m_Window) != NPERR_NO_ERROR) {
    Close();
    return -1;
  }
  // The stream comes before the request for the scriptable object, so the plug-in has been offered
  // its data by the time it is asked.
  if (m_PluginFuncs.newstream) OpenSourceStream();
  if (!m_pScriptable) {
    NPObject* object = nullptr;
    // Script reaches the plug-in only through this object, so a plug-in that offers none counts as
    // not loaded.
    if (!m_PluginFuncs.getvalue ||
        m_PluginFuncs.getvalue(&m_Instance, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR || !object) {
      Close();
      return -1;
    }
    m_pScriptable = object;
  }
  return 0;
}

// Called again whenever the surface changes, because the windowless record holds the drawing
// context itself. That context is null until SetWindowRect has run since the last Close.
void Jx_NpapiInstance::FillWindowRecord() {
  if (IsWindowed()) {
    m_Window.type = NPWindowTypeWindow;
    m_Window.window = reinterpret_cast<void*>(static_cast<uintptr_t>(JxPortXEmbedSocket(m_hNativeWindow)));
    Jx_PortXDisplayInfo info;
    // Reset first, so that without display information the plug-in sees zeros and not values from
    // an earlier call.
    m_WindowInfo = NPSetWindowCallbackStruct{};
    if (JxPortGetXDisplayInfo(&info)) {
      m_WindowInfo.display = info.display;
      m_WindowInfo.visual = info.visual;
      m_WindowInfo.colormap = info.colormap;
      m_WindowInfo.depth = info.depth;
    }
    // Points at a member and not a local, since the plug-in may read it after this function has
    // returned.
    m_Window.ws_info = &m_WindowInfo;
  } else {
    m_Window.type = NPWindowTypeDrawable;
    m_Window.window = m_pDC;
    m_Window.ws_info = nullptr;
  }
}

void Jx_NpapiInstance::Close() {
  if (m_bLoaded) {
    // Cleared before the plug-in is called, so a Close or an event reached from within those calls
    // does not enter it a second time.
    m_bLoaded = false;
    if (m_PluginFuncs.setwindow) {
      // A copy with a null window tells the plug-in that its drawing target is going, ahead of
      // NPP_Destroy.
      NPWindow none = m_Window;
      none.window = nullptr;
      m_PluginFuncs.setwindow(&m_Instance, &none);
    }
    if (m_PluginFuncs.destroy) m_PluginFuncs.destroy(&m_Instance, nullptr);
    m_Instance.pdata = nullptr;
    m_pScriptable = nullptr;
    // Only after NPP_Destroy: the plug-in may still use its identifiers and host objects while it
    // shuts down.
    if (--g_nLive == 0) JxNpFreeProcessTables();
  }
  m_ParamNames.clear();
  m_ParamValues.clear();
  m_ParamKinds.clear();
  // The file is kept until the plug-in is destroyed, as it may read from it for as long as it
  // runs.
  if (!m_strStreamFile.IsEmpty()) {
    Jx_File::Delete(m_strStreamFile);
    m_strStreamFile.Empty();
  }
  FreeSurface();
}

void Jx_NpapiInstance::FreeSurface() {
  if (m_pDC) cairo_destroy(m_pDC);
  if (m_pSurface) cairo_surface_destroy(m_pSurface);
  m_pDC = nullptr;
  m_pSurface = nullptr;
  // Otherwise a SetWindowRect with the same rectangle would return early and leave no surface to
  // paint on.
  m_bHasPaintRect = false;
}

// An unchanged rectangle costs nothing and keeps the surface. Any other one replaces surface and
// context, which makes pixel pointers from PaintWindowless invalid.
void Jx_NpapiInstance::SetWindowRect(const Jx_Rect* rect) {
  if (!rect || (m_bHasPaintRect && rect->left == m_rcPaint.left && rect->top == m_rcPaint.top &&
                rect->right == m_rcPaint.right && rect->bottom == m_rcPaint.bottom))
    return;
  FreeSurface();
  m_rcPaint = *rect;
  m_bHasPaintRect = true;
  // An inverted rectangle becomes an empty one: left 80 and right 50 give a width of 0, not -30.
  // PaintPicture then drops its picture.
  const int width = std::max(0, rect->right - rect->left), height = std::max(0, rect->bottom - rect->top);
  m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // With left 100 and top 50, the shift below puts the host's point (100, 50) on pixel (0, 0) of
  // the surface.
  m_pDC = cairo_create(m_pSurface);
  // The plug-in draws in the host window's coordinates.
  cairo_translate(m_pDC, -rect->left, -rect->top);
  // Before a Load only the surface is made, as there is no instance to tell.
  if (!m_bLoaded) return;
  m_Window.x = rect->left;
  m_Window.y = rect->top;
  m_Window.width = static_cast<uint32_t>(width);
  m_Window.height = static_cast<uint32_t>(height);
  // NPRect runs top, left, bottom, right, so the height comes first: a 200 by 150 area gives {0,
  // 0, 150, 200}.
  m_Window.clipRect = NPRect{0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
  FillWindowRecord();
  if (m_PluginFuncs.setwindow) m_PluginFuncs.setwindow(&m_Instance, &m_Window);
}

// On success the pixels still belong to the surface, so the caller must copy them before the next
// SetWindowRect or Close. On -1 the outputs are left untouched.
int Jx_NpapiInstance::PaintWindowless(uint8_t** pixels, int* width, int* height) {
  if (!m_pSurface || !m_pDC || cairo_surface_status(m_pSurface) != CAIRO_STATUS_SUCCESS) return -1;
  cairo_surface_flush(m_pSurface);
  const int w = cairo_image_surface_get_width(m_pSurface), h = cairo_image_surface_get_height(m_pSurface);
  uint8_t* data = cairo_image_surface_get_data(m_pSurface);
  // Clears every row to transparent, or the last picture would show through wherever the plug-in
  // draws nothing. Cairo requires the flush before such direct writing and the dirty mark after
  // it.
  if (data) memset(data, 0, static_cast<size_t>(cairo_image_surface_get_stride(m_pSurface)) * static_cast<size_t>(h));
  cairo_surface_mark_dirty(m_pSurface);
  if (m_bLoaded) {
    // Lives on the stack, so the plug-in may use it only during the event. It is sent ahead of
    // each paint to give the current place and size.
    JX_NP_WINDOWPOS pos{nullptr, nullptr, m_rcPaint.left, m_rcPaint.top, w, h, 0};
    NPEvent moved{kWmWindowPosChanged, 0, reinterpret_cast<intptr_t>(&pos)};
    HandleEvent(moved);
    // The plug-in's drawing state does not carry over to the next paint.
    cairo_save(m_pDC);
    // The cairo context travels in the first parameter as the paint's drawing target.
    NPEvent paint{kWmPaint, reinterpret_cast<uintptr_t>(m_pDC), 0};
    HandleEvent(paint);
    cairo_restore(m_pDC);
  }
  cairo_surface_flush(m_pSurface);
  *pixels = data;
  *width = w;
  *height = h;
  return 0;
}

// Does nothing unless loaded. The plug-in's own answer is dropped, and callers get 0 in either
// case.
int Jx_NpapiInstance::HandleEvent(NPEvent& event) {
  if (m_bLoaded && m_PluginFuncs.event) m_PluginFuncs.event(&m_Instance, &event);
  return 0;
}

// This and the four calls after it give false when the object, its class or the function is
// missing. Close clears m_pScriptable, so script arriving later ends here too.
bool Jx_NpapiInstance::HasMethod(NPIdentifier name) {
  NPObject* o = m_pScriptable;
  return o && o->_class && o->_class->hasMethod && o->_class->hasMethod(o, name);
}

bool Jx_NpapiInstance::Invoke(NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
  NPObject* o = m_pScriptable;
  return o && o->_class && o->_class->invoke && o->_class->invoke(o, name, args, count, result);
}

bool Jx_NpapiInstance::HasProperty(NPIdentifier name) {
  NPObject* o = m_pScriptable;
  return o && o->_class && o->_class->hasProperty && o->_class->hasProperty(o, name);
}

bool Jx_NpapiInstance::GetProperty(NPIdentifier name, NPVariant* result) {
  NPObject* o = m_pScriptable;
  return o && o->_class && o->_class->getProperty && o->_class->getProperty(o, name, result);
}

bool Jx_NpapiInstance::SetProperty(NPIdentifier name, const NPVariant* value) {
  NPObject* o = m_pScriptable;
  return o && o->_class && o->_class->setProperty && o->_class->setProperty(o, name, value);
}

// ---------------------------------------------------------------- the stream

void Jx_NpapiInstance::OpenSourceStream() {
  // The first text parameter named "src", in any letter case, is taken. The kind is checked so
  // that an event binding of that name is not mistaken for an address.
  int src = -1;
  for (int i = 0; i < GetParamCount() && src < 0; ++i)
    if (m_ParamKinds[static_cast<size_t>(i)] == JX_NP_PARAM_TEXT && strcasecmp(m_ParamNames[static_cast<size_t>(i)].c_str(), "src") == 0)
      src = i;
  if (src < 0) return;
  const Jx_XString address = Jx_XString::FromUtf8(m_ParamValues[static_cast<size_t>(src)]);
  Jx_Buffer data;
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  auto* loads = platform ? dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()) : nullptr;
  if (loads && !address.IsEmpty()) {
    Jx_ObjectPtrT<Jx_BufferObject> body;
    loads->LoadBufferData(address, 4, 0, Jx_XString(), Jx_XString(), v8::Local<v8::Value>(), v8::Local<v8::Value>(),
                          &body, -1, Jx_XString());
    if (body) data = body->m_Buffer;
  }
  // Runs even when nothing could be loaded: the plug-in is then offered a stream of length 0 and
  // gets no writes.
  DeliverSourceStream(address, data);
}

void Jx_NpapiInstance::DeliverSourceStream(const Jx_XString& address, const Jx_Buffer& data) {
  if (!m_bLoaded || !m_PluginFuncs.newstream) return;
  const int length = data.GetLength();
  memset(&m_Stream, 0, sizeof(m_Stream));
  m_Stream.ndata = &m_Instance;
  m_Stream.url = "";
  m_Stream.headers = "";
  m_Stream.end = static_cast<uint32_t>(length);
  // The plug-in may change this in NPP_NewStream: NP_NORMAL gets writes only, NP_ASFILE writes and
  // then a file, NP_ASFILEONLY just the file.
  uint16_t type = NP_NORMAL;
  if (m_PluginFuncs.newstream(&m_Instance, m_strMIMEType.data(), &m_Stream, 0, &type) != NPERR_NO_ERROR) return;
  const uint8_t* bytes = data.GetData();
  if (length > 0 && type != NP_ASFILEONLY && m_PluginFuncs.writeready && m_PluginFuncs.write) {
    int32_t offset = 0;
    while (offset < length) {
      const int32_t ready = m_PluginFuncs.writeready(&m_Instance, &m_Stream);
      // A plug-in that is not ready is not asked again; the loop ends, and a requested file is
      // still made.
      if (ready < 1) break;
      // With 10000 bytes, offset 8192 and 4096 ready, the last piece offered is 1808 bytes.
      const int32_t offered = std::min(ready, length - offset);
      const int32_t written = m_PluginFuncs.write(&m_Instance, &m_Stream, offset, offered,
                                                  const_cast<uint8_t*>(bytes + offset));
      // A negative count is the plug-in's refusal of the stream, so no file follows either.
      if (written < 0) return;
      // A plug-in that takes nothing would be offered the same bytes for ever.
      if (written == 0) break;
      // A plug-in may claim more than it was offered; the smaller number keeps the offset from
      // passing the end of the data.
      offset += std::min(written, offered);
    }
  }
  if ((type == NP_ASFILE || type == NP_ASFILEONLY) && length > 0) {
    Jx_XString path;
    if (WriteStreamFile(address, data, path) != 0) return;
    if (!m_strStreamFile.IsEmpty()) Jx_File::Delete(m_strStreamFile);
    // Noted before the plug-in hears of the file, so Close deletes it whatever NPP_StreamAsFile
    // does.
    m_strStreamFile = path;
    if (m_PluginFuncs.asfile) m_PluginFuncs.asfile(&m_Instance, &m_Stream, path.ToUtf8().c_str());
  }
}

// `path` is set only on success. The name is a fixed prefix, eight drawn characters and the
// checked extension, as in "bqpi_tp_a1b2c3d4.swf".
int Jx_NpapiInstance::WriteStreamFile(const Jx_XString& address, const Jx_Buffer& data, Jx_XString& path) {
  Jx_XString folder;
  if (JxPortGetKnownFolder(Jx_PortFolder::kTemp, folder) != 0 || folder.IsEmpty()) return -1;
  if (folder.GetAt(folder.GetLength() - 1) != u'/') folder.Append(u"/");
  const Jx_XString extension = Extension(address);
  static const char16_t kChars[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device seed;
  std::mt19937 draw(seed());
  // Both ends are included: 0 to 35 covers the ten digits and 26 letters and leaves out the
  // terminating null.
  std::uniform_int_distribution<int> pick(0, 35);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char16_t name[9];
    for (int i = 0; i < 8; ++i) name[i] = kChars[pick(draw)];
    name[8] = 0;
    Jx_XString candidate = folder;
    candidate.Append(u"bqpi_tp_");
    candidate.Append(name);
    candidate.Append(extension);
    // Made here, never through a link, readable by the user alone; a name
    // that exists (file, folder or link) is drawn again.
    const int fd = open(candidate.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a name already taken is worth another draw. Any other error, such as a folder that
      // cannot be written, would come back each time.
      if (errno == EEXIST) continue;
      return -1;
    }
    const int written = Jx_File::WriteToDescriptor(fd, data.GetData(), static_cast<size_t>(data.GetLength()));
    close(fd);
    if (written != 0) {
      // A file written only in part is removed, since its path is not handed back and Close could
      // not delete it.
      unlink(candidate.ToUtf8().c_str());
      return -1;
    }
    path = candidate;
    return 0;
  }
  // Reached when all hundred names drawn were taken.
  return -1;
}
