// Keyboards plugged into the machine, as the raw input of a window sees
// them: input devices that udev tags as keyboards, each with its number of
// keys (from its key capability bits) and whether it sits on the USB or
// Bluetooth bus (an external keyboard); arrival and removal come from a
// udev monitor on the UI thread's main loop, as one message to every
// registered window.
//
// Threads: the UI thread (the thread whose loop runs the windows).
#ifndef JX_PORT_RAWINPUT_H
#define JX_PORT_RAWINPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "port/jx_port_window.h"

// The device change message: wParam 1 arrival, 2 removal; lParam the
// device number.
enum : uint32_t { JX_WM_INPUT_DEVICE_CHANGE = 0x00FE };
enum : uint64_t { JX_GIDC_ARRIVAL = 1, JX_GIDC_REMOVAL = 2 };

struct Jx_PortKeyboard {
  uint64_t device = 0;  // a number that names the device while it is known (never 0)
  std::string name;     // the device's path in the system's device tree
  int keys = 0;         // the keys its capability bits name
  bool external = false;
};

// The keyboards present now.
std::vector<Jx_PortKeyboard> JxPortListKeyboards();
// A device by number: false when it is gone or no keyboard (a keyboard that
// vanished between its arrival and this call).
bool JxPortGetKeyboard(uint64_t device, Jx_PortKeyboard* out);
// The window hears arrivals and removals of keyboards (the monitor starts
// with the first window); false without udev or for no window.
bool JxPortRegisterKeyboardNotify(JX_HWND hwnd);
// Stops it; a null window stops every window's notices.
void JxPortUnregisterKeyboardNotify(JX_HWND hwnd);

#endif  // JX_PORT_RAWINPUT_H
