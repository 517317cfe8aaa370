// XML dataset documents -> SSV text, step by step while the bytes arrive.
//
// The steps are byte scanners, not an XML parser: they recognise elements
// by a few letters at fixed places of the name, attributes by their name
// followed by '=' and a double-quoted value, and they resolve character
// references only. They never load anything, so a document cannot make
// them read files or the network. Texts are converted from the document's
// code page (JX_CP_UTF8 and the basic library's others).
//
// Document shape read:
//   <Root><Parameters><Parameter id="p">text</Parameter>...</Parameters>
//   <Dataset id="d"><ColumnInfo><ConstColumn id= type= size= value=/>...
//   <Column id= type= size=/>...</ColumnInfo>
//   <Rows><Row type="u"><Col id="c">text</Col>...</Row>...</Rows></Dataset>
//   ...</Root>
#ifndef JX_XMLDATASET_H
#define JX_XMLDATASET_H

#include <cstdint>

#include "basic/jx_array.h"

class Jx_SsvTextWriter;

// Result of ReadXmlColumnStep when the Dataset element ended without rows.
constexpr int JX_XMLSTEP_DATASET_END = 10;

// From the start of the document to the first Dataset element: writes
// "SSV", RS and one untyped parameter record (id '=' text) per Parameter.
// 1 done (also when the bytes end first; *pos is then at the Dataset's
// '<' or after the parameters), 0 malformed or cut short, -1 no '<'.
int ReadXmlHeaderStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, unsigned codePage);

// One Dataset start tag and its column information: the name record, the
// constants and columns records. `columns` receives the column ids for the
// rows step. 1 columns done (or the end of the root reached),
// JX_XMLSTEP_DATASET_END the Dataset ended without rows, 0 more bytes needed
// or malformed, -1 no '<'.
int ReadXmlColumnStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, unsigned codePage,
                      Jx_XStrArray& columns);

// The rows of the current dataset, each placed by its Col ids into the
// column order. After every complete row *commit moves past it and
// *commitLength to the length of `out`. 1 dataset done, 0 more bytes
// needed or malformed, -1 no '<'.
int ReadXmlRowsStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, unsigned codePage,
                    const Jx_XStrArray& columns, const uint8_t** commit, int* commitLength);

// Copies text up to `end` (or a zero unit) to `out`, replacing &lt; &gt;
// &amp; &quot; &apos; (any case) and &#n; / &#xh; (16 bits; numbers below
// 32 other than tab, line feed and carriage return are dropped). Any other
// '&' stays as it is. Returns the number of units written.
int DecodeXmlEntities(const char16_t* text, const char16_t* end, Jx_SsvTextWriter& out);

#endif  // JX_XMLDATASET_H
