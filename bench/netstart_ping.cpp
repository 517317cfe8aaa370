// The window manager's pings for the network start benchmark: waits until a
// process shows a top-level window, then pings each of its shown top-level
// windows (_NET_WM_PING, as a desktop does to tell a hung program from a
// busy one) every INTERVAL milliseconds, COUNT times, and counts the pings
// answered within BOUND milliseconds.
//
//   netstart_ping --pid PID [--count N] [--interval MS] [--bound MS]
//
// Prints one line: "pings=<sent> answered=<within the bound> max_ms=<slowest answer, -1: none>"
// and exits 0, or exits 2 when the process showed no window within 60 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "common/test_wmping.h"

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

long PidOf(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

std::vector<Window> ShownWindowsOf(Display* d, long pid) {
  std::vector<Window> out;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && PidOf(d, kids[i]) == pid)
      out.push_back(kids[i]);
  }
  if (kids) XFree(kids);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  long pid = -1;
  int count = 50, interval = 100, bound = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--pid")) pid = atol(argv[i + 1]);
    else if (!strcmp(argv[i], "--count")) count = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--interval")) interval = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--bound")) bound = atoi(argv[i + 1]);
  }
  Display* d = XOpenDisplay(nullptr);
  if (pid <= 0 || !d) {
    fprintf(stderr, "usage: netstart_ping --pid PID [--count N] [--interval MS] [--bound MS] (with a display)\n");
    return 64;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  const double waitEnd = NowMs() + 60000;
  while (ShownWindowsOf(d, pid).empty()) {
    if (NowMs() > waitEnd) return 2;
    poll(nullptr, 0, 10);
  }
  // serial -> {time sent, answers still missing}
  std::map<long, std::pair<double, int>> open;
  int sent = 0, answered = 0;
  double slowest = -1;
  auto take = [&](double until) {
    for (;;) {
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != ClientMessage || e.xclient.message_type != protocols ||
            static_cast<Atom>(e.xclient.data.l[0]) != ping)
          continue;
        auto it = open.find(e.xclient.data.l[1]);
        if (it == open.end()) continue;
        const double took = NowMs() - it->second.first;
        if (took > slowest) slowest = took;
        if (--it->second.second == 0) {
          if (took <= bound) ++answered;
          open.erase(it);
        }
      }
      const double left = until - NowMs();
      if (left <= 0) return;
      pollfd fd = {ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left) + 1);
    }
  };
  double next = NowMs();
  for (long serial = 1; serial <= count; ++serial) {
    const std::vector<Window> windows = ShownWindowsOf(d, pid);
    if (windows.empty()) break;
    for (Window w : windows) JxTestSendPing(d, w, serial, protocols, ping);
    XFlush(d);
    open[serial] = {NowMs(), static_cast<int>(windows.size())};
    ++sent;
    next += interval;
    take(next);
  }
  take(NowMs() + bound);
  printf("pings=%d answered=%d max_ms=%.0f\n", sent, answered, slowest);
  XCloseDisplay(d);
  return 0;
}
