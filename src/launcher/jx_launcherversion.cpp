// The launcher's file version, read from the file by the setup: it installs
// a launcher only over an older one, and one without a version never.
#include "port/jx_port_resource.h"

JX_PORT_DECLARE_FILE_VERSION(g_jxLauncherFileVersion, DROVANA_FILE_VERSION_MAJOR, DROVANA_FILE_VERSION_MINOR, 0, 0);
