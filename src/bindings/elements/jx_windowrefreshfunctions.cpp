// The window functions that repaint a window, wait for its render thread,
// register animation frames, set its rendering type and write its picture
// for diagnosis.
#include <v8.h>

#include "basic/jx_file.h"
#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementsetter.h"
#include "bindings/elements/jx_windowrefreshfunctions.h"
#include "bindings/jx_installers.h"
#include "bindings/jx_nativeargs.h"
#include "render/jx_windowcontext.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "window/jx_window.h"
#include "window/jx_windowsurface.h"

#include <climits>
#include <ctime>
#include <string>

namespace {

// Sets the window's update-pending flag and queues a dirty-rectangle repaint.
void QueueRefresh(Jx_Window* window) {
  window->m_bRefreshPending = 1;
  JxPostElementCommand(new Jx_SGCMD_RefreshDirtyRect(window, 0, 0));
}

// The argument count picks the form: the handle alone queues a repaint, while a second argument
// that converts to true resizes the window's draw buffer at once and posts no command. An explicit
// undefined still counts as an argument, so a call with (handle, undefined) has length 2, reads
// false and does nothing.
void RefreshDirtyRect(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  if (!window) return;
  if (info.Length() == 1) {
    QueueRefresh(window);
    return;
  }
  if (!JxArgBool(info, 1) || !window->GetPlatformGlobal() || !window->GetSurface()) return;
  // Only the size is taken from the rectangle: edges 100 and 900 give a width of 800, wherever the
  // window stands.
  const Jx_PortWndRect& r = window->m_rcWindow;
  window->GetSurface()->ResizeWindowDrawBuffer(window, r.right - r.left, r.bottom - r.top);
}

void RefreshDirtyRectWithCallBack(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  if (!window) return;
  // The flush comes before the flag and the new command, so it covers only work posted earlier,
  // not this refresh.
  FlushRenderCommands(window);
  window->m_bRefreshPending = 1;
  JxPostElementCommand(new Jx_SGCMD_RefreshDirtyRectWithCallBack(window));
}

void Refresh(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  if (!window) return;
  Jx_PortWndRect r;
  // The client rectangle is copied into the command now, so a resize before the command runs does
  // not change the area it carries. Unlike its neighbours, this function leaves the update-pending
  // flag alone.
  window->GetClientRect(&r);
  JxPostElementCommand(new Jx_SGCMD_Refresh(window, Jx_Rect{r.left, r.top, r.right, r.bottom}));
}

void RefreshCssAll(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  if (!window) return;
  window->m_bRefreshPending = 1;
  JxPostElementCommand(new Jx_SGCMD_RefreshCssAll(window));
}

// The element is looked up again when the command runs.
void RefreshWindowRegion(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  uint32_t element = 0;
  // A handle that names no element posts nothing. The command carries the number, not a pointer,
  // since the element may be gone by the time it runs.
  if (!window || !JxArgUint32(info, 1, element) || !Jx_ElementHandleManager::FromHandle(element)) return;
  JxPostElementCommand(new Jx_SGCMD_RefreshWindowRegion(window, static_cast<int32_t>(element)));
}

void FlushCommand(const Jx_NativeCall& info) {
  if (Jx_Window* window = JxArgWindow(info, 0)) FlushRenderCommands(window);
}

void RequestAnimationFrame(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  if (!window) return;
  // The id goes to script as a signed number and CancelAnimationFrame casts it back, so the 32
  // bits survive the round trip: 4294967295 reads as -1 in script and cancels as 4294967295.
  const uint32_t id = window->RequestAnimationFrame(info[1]);
  info.GetReturnValue().Set(static_cast<int32_t>(id));
}

void CancelAnimationFrame(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  int32_t id = 0;
  // The id is converted before the window is tested, so an id that throws does so even for a stale
  // window handle. The removal is made directly on the window, not through a posted command.
  if (!JxArgInt32(info, 1, id) || !window) return;
  window->m_AnimationFrames.RemoveRequestAnimationFrame(static_cast<uint32_t>(id));
}

void SetRenderingType(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  uint32_t type = 0;
  // A missing type reads as undefined and converts to 0, so the command is still posted, with type
  // 0.
  if (!JxArgUint32(info, 1, type) || !window) return;
  JxPostElementCommand(new Jx_SGCMD_SetRenderingType(window, type));
}

// A diagnostic file's name: "<name><suffix>" for a bare file name given by
// script, "scenegraph-<local time><suffix>" without one; relative, so in
// the current directory. A name with a folder separator or "..", or an
// empty one, is refused (false): script must not choose where the file
// goes.
bool DiagnosticFileName(const Jx_NativeCall& info, const char16_t* suffix, Jx_XString& out) {
  // The time-based name serves only calls without a second argument; a refused name ends the call
  // instead of falling back to it.
  if (info.Length() >= 2) {
    Jx_XString name;
    if (!JxArgText(info, 1, name)) return false;
    const std::u16string_view text = name.View();
    // The test for ".." matches anywhere, so "a..b" is refused too. An embedded null is refused
    // because a null-terminated path would end there and lose the suffix.
    if (text.empty() || text.find(u'/') != text.npos || text.find(u'\\') != text.npos || text.find(u"..") != text.npos ||
        text.find(u'\0') != text.npos)
      return false;
    out = name;
    out.Append(Jx_XString(suffix));
    return true;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // The stamp has one-second resolution, so two calls within the same second get the same name.
  // Its 15 characters and terminator fit the buffer.
  std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%S", &local);
  out = Jx_XString(u"scenegraph-");
  out.Append(Jx_XString::FromUtf8(stamp));
  out.Append(Jx_XString(suffix));
  return true;
}

// The scene graph of the window that argument 0 names, or null.
Jx_SceneGraph* GraphOf(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return nullptr;
  Jx_SGWindowLink* link = JxWindowLinkFromHandle(handle);
  return link ? link->GetSceneGraph() : nullptr;
}

void DumpSceneGraph(const Jx_NativeCall& info) {
  Jx_SceneGraph* graph = GraphOf(info);
  if (!graph) return;
  const Jx_XString text = graph->ToJSONString(nullptr);
  const std::u16string_view view = text.View();
  v8::Local<v8::String> value;
  // The length is passed explicitly, so nulls inside the text are kept. If the engine cannot make
  // the string, for instance because it is too long, the return value stays undefined.
  if (v8::String::NewFromTwoByte(info.GetIsolate(), reinterpret_cast<const uint16_t*>(view.data()),
                                 v8::NewStringType::kNormal, static_cast<int>(view.size()))
          .ToLocal(&value))
    info.GetReturnValue().Set(value);
}

void DumpSceneGraphToFile(const Jx_NativeCall& info) {
  Jx_SceneGraph* graph = GraphOf(info);
  if (!graph) return;
  Jx_XString path;
  // The name is settled before the graph is serialized, so a refused name costs no dump.
  if (!DiagnosticFileName(info, u".json", path)) return;
  // A failed write is not reported to script.
  Jx_File::WriteFile(path, graph->ToJSONString(nullptr), JX_CP_UTF8);
}

void ExportSceneGraphBitmapToFile(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  if (!window) return;
  Jx_XString path;
  if (!DiagnosticFileName(info, u".data", path)) return;
  // The flush must precede the copy, or the picture could lack commands already posted for this
  // window.
  FlushRenderCommands(window);
  window->Copy2DesignWindowImageBitmap();
  Jx_WindowSurface* surface = window->GetSurface();
  if (!surface) return;
  const Jx_PixelSurface pixels = surface->GetDesignImage().GetPixelSurface();
  if (!pixels.IsValid()) return;
  // Rows top down, 4 bytes a pixel, no header; a failed write is not
  // reported to script.
  const int64_t length = int64_t{pixels.width} * pixels.height * 4;
  // Rows without padding go out in one write: width 100 with stride 400 does, while stride 416
  // takes the copy below, which drops 16 bytes from each row. The length is computed in 64 bits
  // because 30000 x 20000 pixels already need 2400000000 bytes, more than an int holds.
  if (pixels.stride == pixels.width * 4 && length <= INT32_MAX) {
    Jx_File::WriteFile(path, pixels.pixels, static_cast<int>(length));
    return;
  }
  std::basic_string<uint8_t> rows;
  rows.reserve(static_cast<size_t>(length));
  for (int y = 0; y < pixels.height; ++y)
    rows.append(pixels.pixels + static_cast<size_t>(y) * pixels.stride, static_cast<size_t>(pixels.width) * 4);
  // The write takes an int length, so a larger picture produces no file.
  if (rows.size() <= INT32_MAX) Jx_File::WriteFile(path, rows.data(), static_cast<int>(rows.size()));
}

// Jx_NativeFunctionList keeps pointers to these rows, so the table must have static storage. Row
// order is the order in which script enumerates the names.
const Jx_NativeFunctionRow kWindowRefreshFunctions[] = {
    {u"__refreshDirtyRect", RefreshDirtyRect},
    {u"__refreshDirtyRectWithCallBack", RefreshDirtyRectWithCallBack},
    {u"__refresh", Refresh},
    {u"__refreshCssAll", RefreshCssAll},
    {u"__refreshWindowRegion", RefreshWindowRegion},
    {u"__flushCommand", FlushCommand},
    {u"__requestAnimationFrame", RequestAnimationFrame},
    {u"__cancelAnimationFrame", CancelAnimationFrame},
    {u"__setRenderingType", SetRenderingType},
    {u"__dumpSceneGraph", DumpSceneGraph},
    {u"__dumpSceneGraphToFile", DumpSceneGraphToFile},
    {u"__exportSceneGraphBitmapToFile", ExportSceneGraphBitmapToFile},
};

}  // namespace

const Jx_NativeFunctionRow* JxWindowRefreshFunctionRows(int& count) {
  count = sizeof(kWindowRefreshFunctions) / sizeof(kWindowRefreshFunctions[0]);
  return kWindowRefreshFunctions;
}
