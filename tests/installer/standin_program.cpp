// A stand-in for the runtime's programs in the installer's tests: it carries
// a file version, with the argument "wait" it runs until it is ended, and
// when JX_STANDIN_RECORD names a file it appends its arguments there, one a
// line, ended by a line "--".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/jx_port_resource.h"

JX_PORT_DECLARE_FILE_VERSION(g_standInVersion, JX_STANDIN_MAJOR, 0, 0, 0);

int main(int argc, char** argv) {
  if (const char* record = std::getenv("JX_STANDIN_RECORD")) {
    if (FILE* f = std::fopen(record, "a")) {
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fprintf(f, "--\n");
      std::fclose(f);
    }
  }
  if (argc > 1 && std::strcmp(argv[1], "wait") == 0)
    for (;;) pause();
  return 0;
}
