/*
 * Reads raw resources, resource strings and file version numbers out of modules through the port
 * layer. Both version lookups end in one shared reader: the lookup by name first builds a path
 * that exists, the lookup by handle asks for the module's own file name. Output parameters are
 * written only on success, so the caller's earlier value survives a failure.
 */
#include "sysutil/jx_systemutil_resource.h"

#include "basic/jx_ascii.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "port/jx_port_error.h"

namespace Jx_SystemUtil {

namespace {

int VersionFromFile(const Jx_XString& path, Jx_XString& out) {
  bool found = false;
  uint32_t ms = 0, ls = 0;
  uint32_t e = JxPortReadFileVersion(path.GetData(), &found, &ms, &ls);
  // A file that is not a binary carries no version, like a binary without one.
  if (e == JX_ERROR_BAD_FORMAT) return 0;
  if (e) return JxPortHResultFromError(e);
  if (!found) return 0;
  // An all-zero version counts as invalid data and is reported as an error, not as "0,0,0,0".
  if (ms == 0 && ls == 0) return JxPortHResultFromError(JX_ERROR_INVALID_DATA);
  // Each 32-bit half packs two 16-bit parts, the high one first: ms 0x00020005 with ls 0x00010003
  // gives "2,5,1,3".
  out = Jx_XString::Format(u"%d,%d,%d,%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                           static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
  return 0;
}

Jx_XString JoinFolder(const Jx_XString& folder, const Jx_XString& name) {
  if (folder.IsEmpty()) return name;
  Jx_XString path = folder;
  char16_t last = folder.GetAt(folder.GetLength() - 1);
  if (last != u'/' && last != u'\\') path.Append(u"/", 1);
  path.Append(name);
  if (path.GetLength() >= 7 && jx_wcsnicmp(path.GetData(), u"FILE://", 7) == 0) path.Delete(0, 7);
  path.Replace(u"\\", u"/");
  return path;
}

}  // namespace

int LoadResourceData(JX_HMODULE module, int number, int type, Jx_Buffer& out) {
  const void* data = nullptr;
  uint32_t size = 0;
  if (number < 0 || number > 0xFFFF ||
      !JxPortFindResource(module, static_cast<uint32_t>(type), static_cast<uint32_t>(number), &data, &size) ||
      size > 0x7FFFFFFFu)
    return -1;
  // Filled and checked by length first, so a copy that came out short never replaces the caller's
  // buffer.
  Jx_Buffer copy;
  copy.SetData(data, static_cast<int>(size));
  if (size && copy.GetLength() != static_cast<int>(size)) return -1;
  out = copy;
  return 0;
}

int LoadResourceString(JX_HMODULE module, int number, Jx_XString& out) {
  char16_t buffer[255];
  int n = number < 0 ? 0 : JxPortLoadString(module, static_cast<uint32_t>(number), buffer, 255);
  if (n <= 0) return -1;
  out = Jx_XString(buffer, n);
  return 0;
}

int LoadResourceVersion(const Jx_XString& moduleName, const Jx_XString& folder, Jx_XString& out) {
  if (moduleName.IsEmpty()) return -1;
  // Names keep their case: file names differ by case here.
  Jx_XString name = moduleName;
  bool isDll = JxEndsWithNoCaseAscii(name.View(), u".dll");
  // "app" and "app.dll" both try "libapp.so", then "app.so"; a name with another extension is
  // looked up as it stands.
  if (isDll || name.Find(u'.') < 0) {
    Jx_XString base = isDll ? name.GetLeft(name.GetLength() - 4) : name;
    Jx_XString first = JoinFolder(folder, Jx_XString::Format(u"lib%s.so", base.GetData()));
    Jx_XString second = JoinFolder(folder, Jx_XString::Format(u"%s.so", base.GetData()));
    if (Jx_Dir::IsExist(first)) return VersionFromFile(first, out);
    if (Jx_Dir::IsExist(second)) return VersionFromFile(second, out);
    return -1;
  }
  Jx_XString path = JoinFolder(folder, name);
  if (!Jx_Dir::IsExist(path)) return -1;
  return VersionFromFile(path, out);
}

int LoadResourceVersion(JX_HMODULE module, Jx_XString& out) {
  Jx_XString path;
  uint32_t e = JxPortGetModuleFileName(module, path);
  if (e) {
    JxDebugMsg("GetModuleFileName failed (%d)\n", static_cast<int>(e));
    return JxPortHResultFromError(e);
  }
  return VersionFromFile(path, out);
}

}  // namespace Jx_SystemUtil
