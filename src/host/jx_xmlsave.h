// Serialising documents and nodes into the system's buffers and strings,
// shared by the document wrapper, the node cursor and the script DOM.
#ifndef JX_XMLSAVE_H
#define JX_XMLSAVE_H

#include <string_view>

#include "basic/jx_xstring.h"
#include "host/jx_xmlforward.h"

// Without the XML declaration; `node` null saves the whole `doc`. Exactly
// the serialised bytes; 1, or 0 (out unchanged) for an unknown encoding or
// a failed save.
int JxXmlSaveNoDecl(xmlDoc* doc, xmlNode* node, const char* encoding, int format, Jx_Buffer& out);

// With the declaration, formatted as asked, and everything before the first
// "<" dropped; 1 when bytes came out, else 0.
int JxXmlSaveWithDecl(xmlDoc* doc, const char* encoding, int format, Jx_Buffer& out);
// The serialisation JxXmlSaveWithDecl copies out, in the library's own
// block (free it with xmlFree), and the bytes of it that are kept; null
// when the library wrote nothing.
xmlChar* JxXmlDumpWithDecl(xmlDoc* doc, const char* encoding, int format, std::string_view& kept);

// Bytes read as UTF-8 into a string.
Jx_XString JxXmlBufferToString(const Jx_Buffer& bytes);

#endif  // JX_XMLSAVE_H
