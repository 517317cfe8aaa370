// Limits on the documents the host hands to the XML library, set far beyond
// what an application writes, so that a hostile document is refused before
// the library spends minutes or gigabytes on it: the library handles the
// attributes of one element in time that grows with the square of their
// count, and expands entity references without bound.
#ifndef JX_XMLLIMITS_H
#define JX_XMLLIMITS_H

#include <cstddef>

// Bytes of one document.
constexpr size_t kJxXmlMaxBytes = 64u << 20;
// Attributes of one element.
constexpr int kJxXmlMaxAttributes = 1024;
// Levels of nested elements: the library's own limit.
constexpr int kJxXmlMaxDepth = 256;
// Bytes that the entity references of one value may expand to (the
// library's limit on one text).
constexpr size_t kJxXmlMaxExpansion = 10u << 20;

// The refusals, as the error messages say them.
extern const char kJxXmlTooLarge[];
extern const char kJxXmlTooManyAttributes[];
extern const char kJxXmlTooDeep[];
extern const char kJxXmlExpansionTooLarge[];

// Reads the markup of a document's bytes before it is parsed: null when it
// keeps within the limits above, else the refusal. The bytes are read as
// the library reads them: UTF-16 or UCS-4 when they start with a byte-order
// mark or "<?" in that form, else as bytes in which markup is ASCII. Where
// markup is not ASCII (EBCDIC), only the size is checked here and the
// attribute count is checked as each element is parsed.
const char* JxXmlScanLimits(const char* bytes, size_t length);

#endif  // JX_XMLLIMITS_H
