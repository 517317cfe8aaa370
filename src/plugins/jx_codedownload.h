// Code download: fetching, checking, installing and registering a component
// package named by an address, for a class that is missing or too old.
//
// The package is a ZIP archive whose name ends in ".cab". Beside it, at the
// package's address with ".sig" added, lies its detached signature (a CMS
// signature of the package's bytes, as the platform layer's signature check
// reads it). At the archive's root the package holds the component
// libraries, their type descriptions and the manifest "unit.manifest":
// UTF-8 text, one "key=value" per line, blank lines and lines starting with
// '#' ignored, every other line refused:
//   unit=<name>            once: the distribution unit, 1-64 of the
//                          characters A-Z a-z 0-9 . _ - (not starting '.')
//   version=<a>,<b>,<c>,<d>  once: four numbers 0-65535
//   file=<name>            each further file of the package (a library, a
//                          type description): a plain name, no folder
//   class=<{CLSID}>,<library>[,<ProgID>]
//                          at least once: a class, the listed file that
//                          serves it, and its ProgID (1-128 of the
//                          characters A-Z a-z 0-9 . _ -)
// A package is refused whole, with nothing installed or registered, when
// it is not signed by a trusted signer, when the user does not let it in,
// when an entry is not a plain name listed in the manifest (or the manifest
// itself), when a listed file is missing or cannot be extracted intact,
// when the manifest is malformed, does not list the asked class or gives a
// version below the asked one.
//
// An accepted package goes, per user, to
//   <programs folder>Kwendorf/Drovana N/21/Downloaded Program Files/<unit>/<a.b.c.d>/
// written in a private folder beside it and renamed into place (an earlier
// copy of the same version is replaced whole). Its classes are registered
// in the user's store ("Software\Classes\CLSID\{...}\InprocServer32" with
// the library's path, "ProgID" and the ProgID's "CLSID" key), and each
// class's installed version ("a,b,c,d") under
// "SOFTWARE\Microsoft\Code Store Database\Distribution Units\{...}\InstalledVersion"
// of HKEY_LOCAL_MACHINE. A library already loaded by the process stays in
// use until the process ends; the new one serves later loads.
//
// Threads: the UI thread. The two files are fetched as the application's
// own loads (on their worker threads); the check, the question and the
// installation run on the UI thread when the second load has ended (the
// loads end through the platform window's messages).
#ifndef JX_CODEDOWNLOAD_H
#define JX_CODEDOWNLOAD_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "port/jx_port_ole.h"
#include "port/jx_port_urlmon.h"

class Jx_PlatformLoads;
// What the download asks of its host.
enum : HRESULT { JX_E_ACCESSDENIED = JxHr(0x80070005u) };

class Jx_CodeDownloadHost {
 public:
  virtual ~Jx_CodeDownloadHost() = default;
  // The application's address, against which a relative codebase resolves.
  virtual Jx_XString GetBaseAddress() = 0;
  // Non-zero when the package's address may be loaded (the loads' sandbox
  // rule: the application's own domains, or what the user allows).
  virtual int AllowAddress(const Jx_XString& url) = 0;
  // Non-zero when the unit `name` may be installed: trusted already, or
  // allowed by the user (an always-allow answer is stored).
  virtual int AllowObject(const Jx_XString& name) = 0;
  // The application's loads, which fetch the package and its signature:
  // their sandbox rule, HTTP cache, proxy setting and cookie jar apply.
  // Null: nothing can be fetched.
  virtual Jx_PlatformLoads* GetLoads() = 0;
};
// Installs the host (not owned); null restores the default, the platform
// object of the current script context (its bootstrap address, its loads'
// sandbox, its trusted objects and its object prompt). Without a platform
// object nothing is allowed.
void JxCodeDownloadSetHost(Jx_CodeDownloadHost* host);
// `name` resolved against the host's application address (unchanged when
// there is none).
Jx_XString JxCodeDownloadResolveAddress(const OLECHAR* name);

// Gets the class object of `clsid` as `iid` (through CoGetClassObject, so
// the thread needs its apartment), installing the package at
// `codebase` first when the class is not registered or its installed
// version is below (versionMS, versionLS).
// - S_OK with *out set: the installed class serves already;
// - MK_S_ASYNCHRONOUS: the package is being fetched; the callback that
//   `context` carries hears OnStartBinding, OnProgress
//   (BINDSTATUS_ENDDOWNLOADDATA) once both files arrived, OnObjectAvailable
//   (`iid`, class object) after an installation, and OnStopBinding with
//   the result (S_OK, or the failure: INET_E_* for the fetch,
//   TRUST_E_NOSIGNATURE / TRUST_E_SUBJECT_NOT_TRUSTED for the signature or
//   the user's refusal, E_FAIL for a refused package);
// - E_INVALIDARG without `out`, a context with a callback, or a codebase;
//   INET_E_INVALID_URL when the codebase resolves to no http, https or
//   file address; JX_E_ACCESSDENIED when its address may not be loaded.
HRESULT CoGetClassObjectFromURL(REFCLSID clsid, const OLECHAR* codebase, uint32_t versionMS, uint32_t versionLS,
                                const OLECHAR* contentType, IBindCtx* context, uint32_t clsContext,
                                void* serverInfo, REFIID iid, void** out);

// The registry text of a class ("{" and upper-case digits).
Jx_XString JxClsidText(const CLSID& clsid);
// The Code Store's installed version of the class; false when none can be
// read.
bool JxReadInstalledVersion(const Jx_XString& clsidText, Jx_XString& out);
// Four numbers "a,b,c,d" (or "a.b.c.d"; 1 to 4 parts, each 0-65535) into
// the two 32-bit halves; false for any other text.
bool JxParseVersionText(const Jx_XString& text, uint32_t& ms, uint32_t& ls);
// True when `text` is a manifest a package may carry (the rules above).
bool JxCheckPackageManifest(const Jx_XString& text);
// The folder that downloaded units go to (ending with '/'); empty when the
// programs folder is unknown.
Jx_XString JxDownloadedProgramsFolder();

#endif  // JX_CODEDOWNLOAD_H
