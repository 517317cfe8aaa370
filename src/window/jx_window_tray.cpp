// The tray and popup-menu event of a window: tray icon callbacks and the
// commands of its popup menus become "ontray".
#include <v8.h>

#include "port/jx_port_display.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

enum : int { kTrayVkShift = 0x10, kTrayVkControl = 0x11, kTrayVkMenu = 0x12, kTrayVkLWin = 0x5B };

// One row maps a code to the kind named to script. detail becomes the event's last argument and
// tells apart codes that share a kind, such as 1027 and 1028.
struct TrayKind {
  int64_t code;
  const char16_t* kind;
  int detail;
};
// Menu commands come as code 0; balloon codes are read from the low word.
constexpr TrayKind kKinds[] = {
    {0, u"menuclick", 0},         {513, u"lbuttonup", 0},         {515, u"dblclick", 0},
    {516, u"rbuttonup", 0},       {1026, u"balloontipshow", 0},   {1027, u"balloontiphide", 1},
    {1028, u"balloontiphide", 2}, {1029, u"balloontipclick", 0},
};

// The whole value is tried first, then the low word, but only for codes from 1026 up. So 0x10402
// is read as 1026, while 0x10201 matches nothing even though its low word is 513. The pointer
// returned is into the constant table and stays valid.
const TrayKind* KindOf(int64_t lParam) {
  for (const TrayKind& k : kKinds)
    if (k.code == lParam) return &k;
  const int64_t low = lParam & 0xFFFF;
  for (const TrayKind& k : kKinds)
    if (k.code >= 1026 && k.code == low) return &k;
  return nullptr;
}

}  // namespace

int64_t Jx_Window::OnTray(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying || !m_pEventHandler) return 0;
  const TrayKind* kind = KindOf(lParam);
  if (!kind) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> handler = m_pEventHandler->FromHandle(Jx_XString(u"ontray"));
  if (handler.IsEmpty() || handler->IsNull()) return 0;
  int x = -1, y = -1;
  // A pointer position that cannot be read reaches script as -1, -1.
  if (!JxPortGetCursorPos(&x, &y)) x = y = -1;
  v8::Local<v8::Object> object = GetWindowScriptObject();
  v8::Local<v8::Value> self = object.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : object.As<v8::Value>();
  // Key states are read while the event is handled, not taken from the message.
  auto boolean = [&](int vk) { return v8::Boolean::New(isolate, GetAsyncKeyState(vk) != 0).As<v8::Value>(); };
  // Script sees these by position, so the order must stay: window, kind, wParam cut to 32 bits,
  // mouse button, Alt, Ctrl, Shift, x, y, Win key, detail.
  v8::Local<v8::Value> argv[11] = {self,
                                   Jx_XString(kind->kind).ToV8String(isolate),
                                   v8::Integer::NewFromUnsigned(isolate, static_cast<uint32_t>(wParam)),
                                   GetMouseButtonState().ToV8String(isolate),
                                   boolean(kTrayVkMenu),
                                   boolean(kTrayVkControl),
                                   boolean(kTrayVkShift),
                                   v8::Integer::New(isolate, x),
                                   v8::Integer::New(isolate, y),
                                   boolean(kTrayVkLWin),
                                   v8::Integer::New(isolate, kind->detail)};
  Jx_EventHandler::Fire(m_pEventHandler, u"ontray", self, 11, argv);
  return 0;
}
