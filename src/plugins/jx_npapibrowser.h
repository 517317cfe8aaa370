// The host side of the NPAPI interface: the browser function table that a
// plug-in gets in NP_Initialize, the process-wide identifier table, the
// host's own scriptable objects (the "window" object through which a
// plug-in evaluates script in the form, its "document", and event objects
// holding an event binding's script function), and the lookup of a plug-in
// library by MIME type.
//
// Threads: the UI thread only (plug-ins are called there, and a plug-in
// calling back from a thread of its own may only use
// pluginthreadasynccall, which hands its call to the UI thread).
#ifndef JX_NPAPIBROWSER_H
#define JX_NPAPIBROWSER_H

#include "basic/jx_xstring.h"
#include "port/jx_port_npapi.h"

// Fills the table: size 424, version 24, the functions this host offers.
void JxNpFillBrowserFuncs(NPNetscapeFuncs* funcs);

// The interned identifier of a UTF-8 name (null for a null name).
NPIdentifier JxNpGetStringIdentifier(const NPUTF8* name);
// The identifiers handed out so far (tests).
int JxNpGetIdentifierCount();
// Frees the identifier table and the host objects still alive: identifiers
// and host objects handed out before are invalid afterwards (the browser
// functions refuse them). Run when the last plug-in instance closes.
void JxNpFreeProcessTables();

// The library registered for the MIME type (compared without regard to
// case), as the plug-in declares it in its version texts: the registered
// plug-ins under "Software\MozillaPlugins" of the registry store, each
// with its "Path"; then, for "application/x-shockwave-flash", the
// "PlayerPath" of "Software\Macromedia\FlashPlayerPlugin". 0 with the
// path, -1 when none is found.
int JxNpFindPluginPath(const Jx_XString& mimeType, Jx_XString& path);

#endif  // JX_NPAPIBROWSER_H
