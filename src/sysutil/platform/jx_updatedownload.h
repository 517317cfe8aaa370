// What both updates share: their own folders below the runtime's per-user
// cache folder, the synchronous download of one address through the
// platform object's loads, the trace blocks, and the domain check of an
// update address.
//
// Downloads never go to the temporary folder all users share: each update
// has a folder of its own ("<cache>/EngineUpdate/", "<cache>/ModuleUpdate/"),
// so what it keeps there (the state file among it) outlives a run, and every
// file is written beside its final name and renamed into place.
//
// Threads: the UI thread (the loads wait on it).
#ifndef JX_UPDATEDOWNLOAD_H
#define JX_UPDATEDOWNLOAD_H

#include "basic/jx_buffer.h"
#include "basic/jx_xstring.h"

class Jx_PlatformGlobal;

namespace Jx_UpdateDownload {

// The update's folder "<cache folder><name>/", made when missing (owner
// only). 0, or -1 when it cannot be made (out is then empty).
int GetUpdateFolder(const char16_t* name, Jx_XString& out);

// Loads the address synchronously through the platform object's loads
// (`typeCode` the cache level, the start address as the base). 0 with the
// bytes, -1 when nothing arrived: no loads, a failed or refused load, an
// error status or an empty body.
int Load(Jx_PlatformGlobal* platform, const Jx_XString& url, int typeCode, Jx_Buffer& out);

// Loads the address and writes it to `path` (beside, then renamed). 0 or -1.
int LoadToFile(Jx_PlatformGlobal* platform, const Jx_XString& url, int typeCode, const Jx_XString& path);

// Loads the address and its detached signature (the address + ".sig") into
// `path` and `path`.sig, and keeps them only when a trusted signer signed
// exactly those bytes. 0; -1 when the file could not be loaded or written,
// -2 when its signature is missing, not by a trusted signer or does not
// hold; both files are gone on failure.
int LoadSignedFile(Jx_PlatformGlobal* platform, const Jx_XString& url, int typeCode, const Jx_XString& path);

// Writes the framed trace block of the platform object's bootstrap (source
// "Jx_UpdateEngine"). Nothing without a bootstrap.
void Trace(Jx_PlatformGlobal* platform, const char16_t* function, const Jx_XString& message);

// Tells why the update of `what` (a file or module name) was refused as a
// whole: a trace block (which also reaches the start-up's error log) and a
// log line. Called once per refusal, not per attempt of a download.
void Refused(Jx_PlatformGlobal* platform, const char16_t* function, const Jx_XString& what, const Jx_XString& reason);

// Resolves `address` against the bootstrap address and checks its domain:
// it passes when the start address's host is "localhost", when it lies in
// the domain of the start address (the application's own), or, where the application may reach other
// domains, when the login user trusts it or allows it now. A refused
// address is shown in the "Try to Access Unsafe Domain" box. 0 with
// `resolved` set, -1 when refused or without a platform object.
int CheckDomain(Jx_PlatformGlobal* platform, const Jx_XString& address, Jx_XString& resolved);

// Whether `name` is one plain file name (no folder part, not "." or "..",
// no control character). Names from a server are checked with it.
bool IsPlainFileName(const Jx_XString& name);

}  // namespace Jx_UpdateDownload

#endif  // JX_UPDATEDOWNLOAD_H
