// What a shell command writes to its standard output, for tests that drive
// programs from the outside.
#ifndef JX_TEST_SHELL_H
#define JX_TEST_SHELL_H

#include <poll.h>

#include <cstdio>
#include <string>

#include "common/test_hang_limit.h"

inline std::string JxTestShellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The same without its trailing line ends.
inline std::string JxTestCommandOutput(const std::string& command) {
  std::string out = JxTestShellOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The X id of the first window titled exactly `title` once one is on the
// display (only a mapped one when `visible`), as xdotool writes it; empty
// when none came within the hang limit. xdotool gives up for good, --sync
// or not, when another window closes while it reads the window list (the
// X error ends it), so the search is asked again until it answers.
inline std::string JxTestAwaitWindow(const std::string& title, bool visible = false) {
  const std::string command = std::string("xdotool search ") + (visible ? "--onlyvisible " : "") + "--name '^" +
                              title + "$' 2>/dev/null | head -n 1";
  for (const JxTestHangLimit limit; !limit.Passed(); poll(nullptr, 0, 50)) {
    const std::string id = JxTestCommandOutput(command);
    if (!id.empty()) return id;
  }
  return "";
}

#endif  // JX_TEST_SHELL_H
