// The installed version of an update file, read from the file itself.
#include "basic/jx_xstring.h"
#include "sysutil/jx_systemutil_resource.h"

int JxInstalledFileVersion(const Jx_XString& fileName, const Jx_XString& folder, Jx_XString& out) {
  out.Empty();
  return Jx_SystemUtil::LoadResourceVersion(fileName, folder, out);
}
