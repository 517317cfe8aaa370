// "__alert" and "__confirm": a modal box over the script's window, or
// without an owner when the window is gone or minimised.
#include "bindings/services/jx_desktopfunctions.h"
#include "bindings/services/jx_systemfunctions.h"
#include "port/jx_port_window.h"
#include "window/jx_window.h"

namespace {

struct BoxRequest {
  Jx_Window* window = nullptr;
  Jx_XString text;
  Jx_XString caption;
  uint32_t kind = 0;
};

BoxRequest ReadBox(const Jx_NativeCall& info) {
  BoxRequest box;
  uint32_t handle = 0;
  JxArgUint32(info, 0, handle);
  box.window = Jx_Window::WindowHandleMap().FromHandle(handle);
  JxArgText(info, 1, box.text);
  if (info.Length() > 2 && !info[2]->IsUndefined())
    JxArgText(info, 2, box.caption);
  else
    box.caption = Jx_XString(u"Drovana");
  if (info.Length() >= 4) {
    Jx_XString kind;
    JxArgText(info, 3, kind);
    const int32_t value = LookupKeyword(g_MessageBoxKinds, kind);
    box.kind = value < 0 ? 0 : static_cast<uint32_t>(value);
  }
  return box;
}

// True when the window in front is not of the script window's class (a
// window of another program, or none of the runtime's own).
bool ForegroundIsOtherClass(Jx_Window* window) {
  char16_t front[512];
  char16_t own[512];
  JxPortGetClassName(JxPortGetForegroundWindow(), front, 512);
  JxPortGetClassName(window->m_hWnd, own, 512);
  return jx_wcsicmp(front, own) != 0;
}

}  // namespace

void JxAlert(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  BoxRequest box = ReadBox(info);
  if (box.window)
    box.window->MessageBoxW(box.text, box.caption, box.kind);
  else
    JxPortMessageBox(nullptr, box.text.GetData(), box.caption.GetData(), box.kind);
}

void JxConfirm(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  BoxRequest box = ReadBox(info);
  const uint32_t style = JX_MB_OKCANCEL | box.kind;
  int answer;
  if (!box.window || box.window->IsIconic()) {
    answer = JxPortMessageBox(nullptr, box.text.GetData(), box.caption.GetData(), style);
  } else {
    if (ForegroundIsOtherClass(box.window)) box.window->SetForground();
    answer = box.window->MessageBoxW(box.text, box.caption, style);
  }
  info.GetReturnValue().Set(answer == JX_IDOK);
}
