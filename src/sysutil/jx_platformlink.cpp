/*
 * Holds the installed function table; until SetPlatformLink runs, each entry is null.
 */
#include "sysutil/jx_platformlink.h"

namespace {
Jx_SysUtilPlatformLink g_link;
}

namespace Jx_SystemUtil {

void SetPlatformLink(const Jx_SysUtilPlatformLink& link) { g_link = link; }

const Jx_SysUtilPlatformLink& GetPlatformLink() { return g_link; }

}  // namespace Jx_SystemUtil
