// Escaping of text for use inside XML markup, and its reverse.
#ifndef JX_XMLESCAPE_H
#define JX_XMLESCAPE_H

#include "basic/jx_xstring.h"

// "&", "<", ">", '"' and "'" become "&amp;", "&lt;", "&gt;", "&quot;" and
// "&apos;"; every other unit is copied.
Jx_XString JxEncodeXml(const Jx_XString& text);

// The five references above and character references ("&#65;",
// "&#x41;", an "x" of either case) become their characters, in one pass:
// "&amp;lt;" gives "&lt;". A reference that names no character allowed in
// XML, or an ampersand that starts no reference, is copied as it stands.
Jx_XString JxDecodeXml(const Jx_XString& text);

#endif  // JX_XMLESCAPE_H
