// Digests and signature checks of files, before the runtime trusts them.
//
// A file's signature is the detached signature beside it: the same path
// with ".sig" added. The trusted signers are the certificates of the PEM
// files in "trust/" beside the program and in
// "$XDG_CONFIG_HOME/Kwendorf/TrustedSigners/"; with none there, no file
// passes. Any thread; no state is kept.
#ifndef JX_SYSTEMUTIL_FILECHECK_H
#define JX_SYSTEMUTIL_FILECHECK_H

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

namespace Jx_SystemUtil {

// The MD5 digest of the file's bytes as 32 lower-case hexadecimal digits;
// empty on any failure. For comparing with digests others publish, never
// for trusting a file.
Jx_XString getMD5FromFile(const Jx_XString& path);
// The SHA-256 digest as 64 lower-case hexadecimal digits; empty on any
// failure. The key under which accepted modules are remembered.
Jx_XString getSHA256FromFile(const Jx_XString& path);
// 1 when the file's detached signature was made by a trusted signer over
// its exact bytes with SHA-256; else 0.
int hasCertification(const Jx_XString& path);
// The folders the trusted signers are read from, in order.
void GetTrustedSignerFolders(Jx_XStrArray& out);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_FILECHECK_H
