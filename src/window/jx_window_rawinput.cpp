// Keyboards plugged in: the window's keyboard list, from the port's udev
// view of the seat. A keyboard counts when it has more than 100 keys; one on
// the USB or Bluetooth bus is an external keyboard.
#include "port/jx_port_rawinput.h"
#include "window/jx_window.h"

namespace {

constexpr int kMinKeys = 100;
constexpr int kMaxName = 260;

Jx_XString NameOf(const Jx_PortKeyboard& keyboard) {
  Jx_XString name = Jx_XString::FromUtf8(keyboard.name.c_str());
  return name.GetLength() > kMaxName ? name.GetLeft(kMaxName) : name;
}

}  // namespace

int Jx_Window::RegisterInputDevice() {
  for (const Jx_PortKeyboard& keyboard : JxPortListKeyboards()) {
    if (keyboard.keys <= kMinKeys) continue;
    m_Keyboards.push_back({keyboard.device, NameOf(keyboard), 1, 1, keyboard.external ? 1 : 0});
  }
  return JxPortRegisterKeyboardNotify(m_hWnd) ? 1 : 0;
}

void Jx_Window::UnRegisterInputDevice() { JxPortUnregisterKeyboardNotify(m_hWnd); }

int64_t Jx_Window::OnInputDeviceChange(uint64_t kind, uint64_t device) {
  if (m_bDestroying) return 0;
  if (kind == JX_GIDC_ARRIVAL) {
    // A keyboard that is gone again by now is not read: nothing changes.
    Jx_PortKeyboard keyboard;
    if (!JxPortGetKeyboard(device, &keyboard) || keyboard.keys <= kMinKeys) return 0;
    const Jx_XString name = NameOf(keyboard);
    for (Jx_KeyboardRecord& r : m_Keyboards) {
      if (Jx_XString::Compare(r.name, name) != 0) continue;
      r.device = device;
      r.attached = r.changed = 1;
      r.external = keyboard.external ? 1 : 0;
      return 0;
    }
    m_Keyboards.push_back({device, name, 1, 1, keyboard.external ? 1 : 0});
  } else if (kind == JX_GIDC_REMOVAL) {
    for (Jx_KeyboardRecord& r : m_Keyboards) {
      if (r.device != device) continue;
      r.device = 0;
      r.changed = 1;
      r.attached = 0;
      break;
    }
  }
  return 0;
}

int Jx_Window::CheckInputDeviceInfo() {
  for (const Jx_KeyboardRecord& r : m_Keyboards) {
    if (r.changed && r.attached) return 1;
    if (r.external && r.attached) return 0;
  }
  return -1;
}
