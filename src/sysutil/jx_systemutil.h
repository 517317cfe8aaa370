// The system utilities: one namespace of free functions, declared by
// family in the headers below.
#ifndef JX_SYSTEMUTIL_H
#define JX_SYSTEMUTIL_H

#include "sysutil/jx_platformlink.h"
#include "sysutil/jx_systemutil_clipboard.h"
#include "sysutil/jx_systemutil_filecheck.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_print.h"
#include "sysutil/jx_systemutil_process.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "sysutil/jx_systemutil_unzip.h"
#include "sysutil/jx_systemutil_url.h"
#include "sysutil/jx_systemutil_version.h"

#endif  // JX_SYSTEMUTIL_H
