// How the host calls the XML library: one place that sets it up safely and
// parses, shared by the document wrapper and the script DOM.
//
// Documents never reach outside themselves: the external entity loader
// refuses every request (no file read, no network), entities are not
// substituted, no external DTD is loaded, and the library's default limits
// on depth and sizes stay on. Parse errors are recorded for
// xmlGetLastError() and not printed.
#ifndef JX_XMLLIB_H
#define JX_XMLLIB_H

#include "basic/jx_xstring.h"
#include "host/jx_xmlforward.h"

// Initialises the library and installs the refusing entity loader, once per
// process; every parse calls it first, so calling it early is optional.
void JxXmlLibInit();

// Parses `length` bytes with the in-memory reader; `url` becomes the
// document's URL. The encoding is the one the bytes declare (UTF-8 when
// none). Null for malformed input, a null pointer or a negative length.
xmlDoc* JxXmlReadMemory(const char* bytes, int length, const char* url);

// The library copies a subtree, and moves one into another document,
// recursively. Subtrees deeper than this are neither copied nor moved
// between documents, so that a tree built deep by a program cannot exhaust
// the stack. It is the depth the library allows its largest parsed
// documents.
constexpr int kJxXmlMaxCopyDepth = 2048;
// True when some node lies more than `levels` levels below `top`.
bool JxXmlDeeperThan(const xmlNode* top, int levels);

// UTF-16 text as the UTF-8 the library takes. A null text gives an empty
// string; callers that tell null from empty check before.
Jx_AString JxXmlUtf8(const char16_t* text);
Jx_AString JxXmlUtf8(const char16_t* text, int length);

#endif  // JX_XMLLIB_H
