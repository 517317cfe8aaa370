/*
 * Finds the keyboards udev knows and posts a message to registered windows when one arrives or
 * goes. Listing, lookup and hot-plug events all go through ReadKeyboard, which gives each device
 * path a lasting number. While windows are registered, one udev monitor feeds OnDeviceEvent from
 * the GLib main loop. A removal is posted only for a path numbered earlier, by a listing or by an
 * arrival seen while the monitor ran.
 */
#include "port/jx_port_rawinput.h"

#include <glib-unix.h>
#include <glib.h>
#include <libudev.h>

#include <algorithm>
#include <bit>
#include <map>

namespace {

// The context outlives the monitor: StopMonitor clears only the other two fields, and a source of
// 0 means none is attached.
struct Monitor {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  guint source = 0;
};

// UI thread only.
Monitor g_monitor;
std::vector<JX_HWND> g_windows;
// Entries are never erased, so a keyboard that returns at the same path gets its old number back.
std::map<std::string, uint64_t> g_numbers;  // device path -> number
// Starts at 1 because OnDeviceEvent takes 0 to mean that there is nothing to report.
uint64_t g_nextNumber = 1;

uint64_t NumberOf(const std::string& path) {
  auto it = g_numbers.find(path);
  if (it != g_numbers.end()) return it->second;
  g_numbers[path] = g_nextNumber;
  return g_nextNumber++;
}

// The keys of a device: the set bits of its key capability words (hex
// words, most significant first), read from the input device that holds
// the event node.
int KeyCount(udev_device* device) {
  // The first device on the way up that has the attribute decides; the event node itself normally
  // lacks it.
  for (udev_device* d = device; d; d = udev_device_get_parent(d)) {
    const char* bits = udev_device_get_sysattr_value(d, "capabilities/key");
    if (!bits) continue;
    int count = 0;
    for (const char* p = bits; *p;) {
      char* end = nullptr;
      const unsigned long long word = g_ascii_strtoull(p, &end, 16);
      if (end == p) break;
      // "3 ff" gives 2 + 8 = 10 keys; the order of the words does not matter for the sum.
      count += std::popcount(word);
      p = end;
      while (*p == ' ') ++p;
    }
    return count;
  }
  return 0;
}

bool External(udev_device* device) {
  const char* bus = udev_device_get_property_value(device, "ID_BUS");
  if (bus && (g_strcmp0(bus, "usb") == 0 || g_strcmp0(bus, "bluetooth") == 0)) return true;
  // The bus type of the input device itself: 3 USB, 5 Bluetooth.
  for (udev_device* d = device; d; d = udev_device_get_parent(d)) {
    const char* product = udev_device_get_sysattr_value(d, "id/bustype");
    if (!product) continue;
    // The text is hexadecimal: "0003" gives 3 and counts as external, "0011" gives 17 and does
    // not.
    const unsigned long type = strtoul(product, nullptr, 16);
    return type == 3 || type == 5;
  }
  return false;
}

// A keyboard: an input device udev tags as one.
bool ReadKeyboard(udev_device* device, Jx_PortKeyboard* out) {
  if (!device || g_strcmp0(udev_device_get_subsystem(device), "input") != 0) return false;
  if (g_strcmp0(udev_device_get_property_value(device, "ID_INPUT_KEYBOARD"), "1") != 0) return false;
  const char* path = udev_device_get_syspath(device);
  if (!path) return false;
  out->name = path;
  // Numbered only after the checks above, so a device that is no keyboard never enters g_numbers.
  out->device = NumberOf(out->name);
  out->keys = KeyCount(device);
  out->external = External(device);
  return true;
}

udev* Context() {
  if (!g_monitor.context) g_monitor.context = udev_new();
  return g_monitor.context;
}

gboolean OnDeviceEvent(gint, GIOCondition, gpointer) {
  udev_device* device = udev_monitor_receive_device(g_monitor.monitor);
  if (!device) return G_SOURCE_CONTINUE;
  const char* action = udev_device_get_action(device);
  const char* path = udev_device_get_syspath(device);
  uint64_t kind = 0;
  if (g_strcmp0(action, "add") == 0) kind = JX_GIDC_ARRIVAL;
  else if (g_strcmp0(action, "remove") == 0) kind = JX_GIDC_REMOVAL;
  // A removed device no longer says what it was: its number tells whether
  // it was known; an arrival must be a keyboard.
  Jx_PortKeyboard keyboard;
  uint64_t number = 0;
  if (kind == JX_GIDC_ARRIVAL && ReadKeyboard(device, &keyboard)) number = keyboard.device;
  // The count comes first because operator[] would add an unknown path with number 0.
  if (kind == JX_GIDC_REMOVAL && path && g_numbers.count(path)) number = g_numbers[path];
  // The action and path strings belong to the device, so they must not be used after this.
  udev_device_unref(device);
  if (!number) return G_SOURCE_CONTINUE;
  // Walks a copy, so a change to g_windows during the loop cannot invalidate it.
  for (JX_HWND hwnd : std::vector<JX_HWND>(g_windows))
    if (JxPortIsWindow(hwnd)) JxPortPostMessage(hwnd, JX_WM_INPUT_DEVICE_CHANGE, kind, static_cast<int64_t>(number));
  return G_SOURCE_CONTINUE;
}

bool StartMonitor() {
  if (g_monitor.monitor) return true;
  udev* context = Context();
  if (!context) return false;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (!monitor) return false;
  // The filter has to be added before receiving is enabled, which is when it is installed.
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "input", nullptr);
  if (udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    return false;
  }
  // Stored only once receiving works, so a failed start leaves no half-made monitor and can be
  // tried again.
  g_monitor.monitor = monitor;
  g_monitor.source = g_unix_fd_add(udev_monitor_get_fd(monitor), G_IO_IN, OnDeviceEvent, nullptr);
  return true;
}

void StopMonitor() {
  // The source goes first, since dropping the monitor closes the descriptor that GLib polls.
  if (g_monitor.source) g_source_remove(g_monitor.source);
  if (g_monitor.monitor) udev_monitor_unref(g_monitor.monitor);
  g_monitor.source = 0;
  g_monitor.monitor = nullptr;
}

}  // namespace

std::vector<Jx_PortKeyboard> JxPortListKeyboards() {
  std::vector<Jx_PortKeyboard> out;
  udev* context = Context();
  if (!context) return out;
  udev_enumerate* list = udev_enumerate_new(context);
  udev_enumerate_add_match_subsystem(list, "input");
  udev_enumerate_add_match_property(list, "ID_INPUT_KEYBOARD", "1");
  udev_enumerate_scan_devices(list);
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
    udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
    Jx_PortKeyboard keyboard;
    // The device may have vanished since the scan; ReadKeyboard turns down the null that results.
    if (ReadKeyboard(device, &keyboard)) out.push_back(keyboard);
    if (device) udev_device_unref(device);
  }
  udev_enumerate_unref(list);
  return out;
}

// Searches the numbers already given out and reads the device afresh, so an unknown number or an
// unplugged keyboard gives false and leaves `out` as it was.
bool JxPortGetKeyboard(uint64_t number, Jx_PortKeyboard* out) {
  if (!out) return false;
  udev* context = Context();
  if (!context) return false;
  for (const auto& [path, n] : g_numbers) {
    if (n != number) continue;
    udev_device* device = udev_device_new_from_syspath(context, path.c_str());
    const bool ok = ReadKeyboard(device, out);
    if (device) udev_device_unref(device);
    return ok;
  }
  return false;
}

bool JxPortRegisterKeyboardNotify(JX_HWND hwnd) {
  // The monitor is tried last, so an invalid window never starts it.
  if (!hwnd || !JxPortIsWindow(hwnd) || !StartMonitor()) return false;
  if (std::find(g_windows.begin(), g_windows.end(), hwnd) == g_windows.end()) g_windows.push_back(hwnd);
  return true;
}

void JxPortUnregisterKeyboardNotify(JX_HWND hwnd) {
  // A null window drops all registrations at once.
  if (hwnd) g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), hwnd), g_windows.end());
  else g_windows.clear();
  if (g_windows.empty()) StopMonitor();
}
