// Comparing version strings.
#ifndef JX_SYSTEMUTIL_VERSION_H
#define JX_SYSTEMUTIL_VERSION_H

#include "basic/jx_xstring.h"

namespace Jx_SystemUtil {

// -1, 0 or 1: versions of '.'- or ','-separated parts with an optional sign.
int VersionCompare(Jx_XString first, Jx_XString second);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_VERSION_H
