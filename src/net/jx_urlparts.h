#ifndef JX_URLPARTS_H
#define JX_URLPARTS_H

// Plain text cuts of an address into scheme, host, port and path: no
// parsing, no escaping, no validation. Cookie keys and trust checks compare
// what these give, so their answers for odd addresses stay as they are.

#include "basic/jx_xstring.h"

Jx_XString GetUrlScheme(const Jx_XString& url);
Jx_XString GetUrlHost(const Jx_XString& url);
Jx_XString GetUrlPort(const Jx_XString& url);
Jx_XString GetUrlPath(const Jx_XString& url);

#endif  // JX_URLPARTS_H
