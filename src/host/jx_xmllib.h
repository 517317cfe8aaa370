// How the host calls the XML library: one place that sets it up safely and
// parses, shared by the document wrapper and the script DOM.
//
// Documents never reach outside themselves: the external entity loader
// refuses every request (no file read, no network), entities are not
// substituted, no external DTD is loaded, and the library's default limits
// on depth and sizes stay on. Every document passes the limits of
// jx_xmllimits.h first. Parse errors and refusals are recorded for
// JxXmlLastError(); the library prints nothing.
#ifndef JX_XMLLIB_H
#define JX_XMLLIB_H

#include "basic/jx_xstring.h"
#include "host/jx_xmlforward.h"

// Initialises the library and installs the refusing entity loader, once per
// process; every parse calls it first, so calling it early is optional.
void JxXmlLibInit();

// What the bytes handed to JxXmlReadMemory are.
enum class JxXmlInput {
  // Bytes as a file or a load gave them: read in the encoding they declare
  // (UTF-8 when none).
  kDeclaredBytes,
  // Text the program holds as characters, written out as UTF-8: read as
  // UTF-8 whatever encoding its declaration names.
  kUtf8Text,
};

// Parses `length` bytes with the in-memory reader; `url` becomes the
// document's URL. Null for malformed input, a document past a limit, a
// null pointer or a negative length.
xmlDoc* JxXmlReadMemory(const char* bytes, int length, const char* url, JxXmlInput input);

// The last error of this thread: the library's, or a refusal of a limit
// when that came later. Null for none.
const xmlError* JxXmlLastError();
// Clears the library's last error and the last refusal.
void JxXmlResetLastError();

// The value of an attribute, or the default its declaration gives, as the
// library reads it: entity references replaced by their entities' text.
// The text that entity references bring in is bounded
// (kJxXmlMaxExpansion): past it, the result is empty and the refusal
// becomes the last error. A null node gives an empty string.
Jx_XString JxXmlAttrValue(const xmlNode* attr);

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

// UTF-8 text as the library's character type.
inline const xmlChar* JxXmlChars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const xmlChar* JxXmlChars(const Jx_AString& text) { return JxXmlChars(text.GetData()); }

#endif  // JX_XMLLIB_H
