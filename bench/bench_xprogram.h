// What the benchmarks that watch programs on the X display share: starting
// and stopping a program, and finding its shown top-level window by title.
#ifndef BENCH_BENCH_XPROGRAM_H
#define BENCH_BENCH_XPROGRAM_H

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Starts the program with its output thrown away; `home`, when given,
// becomes its HOME.
inline pid_t BenchStart(const std::vector<std::string>& args, const std::string& home = "") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Asks the program to end, and kills it when it does not within 5 s.
inline void BenchStop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The shown top-level window with the title; 0 when none.
inline Window BenchFindTitled(Display* d, const char* title) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(d, kids[i], &name) && name) {
        if (std::strcmp(name, title) == 0 && XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
          found = kids[i];
        XFree(name);
      }
    }
    XFree(kids);
  }
  return found;
}

// Waits up to two minutes for the window; 0 when it did not show.
inline Window BenchWaitTitled(Display* d, const char* title) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  Window w = 0;
  while (!(w = BenchFindTitled(d, title)) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return w;
}

#endif  // BENCH_BENCH_XPROGRAM_H
