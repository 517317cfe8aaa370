// The window manager's ping (_NET_WM_PING), as a desktop sends it to tell a
// hung program from a busy one. Include it after the engine's headers,
// which the X11 headers' macros would break.
#ifndef TESTS_COMMON_TEST_WMPING_H
#define TESTS_COMMON_TEST_WMPING_H

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

// Sends `window` a ping carrying `serial` (not flushed); `protocols` and
// `ping` are the connection's WM_PROTOCOLS and _NET_WM_PING atoms.
inline void JxTestSendPing(Display* display, Window window, long serial, Atom protocols, Atom ping) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = serial;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
}

// Sends a ping carrying `serial` to `window` on a connection of its own and
// waits (bounded) for the window's answer to it, which comes to the root
// window.
inline bool JxTestPingAnswered(unsigned long window, long serial, int boundSeconds) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  JxTestSendPing(display, window, serial, protocols, ping);
  XFlush(display);
  XEvent event{};
  bool answered = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  while (!answered && std::chrono::steady_clock::now() < end) {
    while (!answered && XPending(display) > 0) {
      XNextEvent(display, &event);
      answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                 static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == serial &&
                 static_cast<unsigned long>(event.xclient.data.l[2]) == window;
    }
    if (!answered) {
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 100);
    }
  }
  XCloseDisplay(display);
  return answered;
}

#endif  // TESTS_COMMON_TEST_WMPING_H
