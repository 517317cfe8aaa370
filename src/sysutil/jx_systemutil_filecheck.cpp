// Digests and signature checks of files.
#include "sysutil/jx_systemutil_filecheck.h"

#include "basic/jx_path.h"
#include "port/jx_port_digest.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_signature.h"

namespace Jx_SystemUtil {

namespace {

// Both digests go through here, so a path with no system form gives the same empty text whichever
// digest is asked for.
Jx_XString FileDigest(const Jx_XString& path, Jx_PortDigest kind) {
  const std::string system = Jx_Path::ToSystemPath(path);
  if (system.empty()) return {};
  return Jx_XString::FromUtf8(JxPortFileDigestHex(system, kind));
}

}  // namespace

Jx_XString getMD5FromFile(const Jx_XString& path) { return FileDigest(path, Jx_PortDigest::kMd5); }

Jx_XString getSHA256FromFile(const Jx_XString& path) { return FileDigest(path, Jx_PortDigest::kSha256); }

// Clears `out` first. A folder the system cannot name is left out, so the result holds from zero
// to two entries, the program's own folder first.
void GetTrustedSignerFolders(Jx_XStrArray& out) {
  out.RemoveAll();
  Jx_XString folder;
  if (JxPortGetExecutableFolder(folder) == 0) out.Add(Jx_Path::Join(folder, u"trust/"));
  if (JxPortGetKnownFolder(Jx_PortFolder::kConfig, folder) == 0)
    out.Add(Jx_Path::Join(folder, u"Kwendorf/TrustedSigners/"));
}

// The ".sig" goes onto the converted path, so "a/b.so" is checked against "a/b.so.sig". The signer
// folders are looked up afresh on each call.
int hasCertification(const Jx_XString& path) {
  const std::string file = Jx_Path::ToSystemPath(path);
  if (file.empty()) return 0;
  Jx_XStrArray folders;
  GetTrustedSignerFolders(folders);
  std::vector<std::string> systemFolders;
  for (int i = 0; i < folders.GetSize(); ++i) systemFolders.push_back(Jx_Path::ToSystemPath(folders[i]));
  return JxPortVerifyDetachedSignature(file, file + ".sig", JxPortReadSignerCertificates(systemFolders));
}

}  // namespace Jx_SystemUtil
