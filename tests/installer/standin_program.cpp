// A stand-in for the runtime's programs in the installer's tests: it carries
// a file version, and with the argument "wait" it runs until it is ended.
#include <unistd.h>

#include <cstring>

#include "port/jx_port_resource.h"

JX_PORT_DECLARE_FILE_VERSION(g_standInVersion, JX_STANDIN_MAJOR, 0, 0, 0);

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "wait") == 0)
    for (;;) pause();
  return 0;
}
