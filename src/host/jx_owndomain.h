// The own-domain rule of the trust rules against an address the caller
// names. Jx_PlatformGlobal::CheckValidDomain applies it with the platform
// object's application address, which is known only once the bootstrap has
// been read; the update checks name the address the run started from, the
// bootstrap's, which their own addresses are resolved against.
#ifndef JX_OWNDOMAIN_H
#define JX_OWNDOMAIN_H

#include "basic/jx_xstring.h"

class Jx_PlatformGlobal;

// 1 when `url` belongs to the domain of `own`, the application's address:
// its host, a subdomain or a sibling host (see CheckValidDomain); every
// address when `own` is a local file or path; 0 otherwise.
int JxCheckValidDomainOf(Jx_PlatformGlobal& platform, const Jx_XString& url, const Jx_XString& own);

#endif  // JX_OWNDOMAIN_H
