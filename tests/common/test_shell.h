// What a shell command writes to its standard output, for tests that drive
// programs from the outside.
#ifndef JX_TEST_SHELL_H
#define JX_TEST_SHELL_H

#include <cstdio>
#include <string>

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

#endif  // JX_TEST_SHELL_H
