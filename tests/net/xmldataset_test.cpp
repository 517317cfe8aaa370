// XML dataset documents -> SSV text, whole and in pieces.
#include <gtest/gtest.h>

#include <string>

#include "basic/jx_array.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvtextwriter.h"
#include "net/jx_xmldataset.h"
#include "net/ssv_testutil.h"

namespace {

// Drives the three steps as a resource item does: header, then per dataset
// the column step and the rows step. `stop` cuts the bytes there (a piece
// that ends early); the result holds the committed text and where the next
// pass resumes.
struct XmlPass {
  std::u16string text;
  size_t resume = 0;
  int stage = 0;
};

XmlPass Convert(const std::string& doc, size_t stop, XmlPass state, Jx_XStrArray& columns) {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(doc.data());
  const uint8_t* end = begin + stop;
  const uint8_t* p = begin + state.resume;
  const uint8_t* commit = p;
  Jx_SsvTextWriter out;
  int committed = 0;
  if (state.stage == 0) {
    if (ReadXmlHeaderStep(&p, end, out, JX_CP_UTF8) != 1) return state;
    state.stage = 1;
    commit = p;
    committed = out.GetLength();
  }
  while (p < end) {
    if (state.stage == 1) {
      int r = ReadXmlColumnStep(&p, end, out, JX_CP_UTF8, columns);
      if (r != 1 && r != JX_XMLSTEP_DATASET_END) break;
      if (r == 1) state.stage = 2;
      commit = p;
      committed = out.GetLength();
    } else {
      int r = ReadXmlRowsStep(&p, end, out, JX_CP_UTF8, columns, &commit, &committed);
      if (r != 1) break;
      state.stage = 1;
      commit = p;
      committed = out.GetLength();
    }
  }
  state.text.append(out.GetData(), static_cast<size_t>(committed));
  state.resume = static_cast<size_t>(commit - begin);
  return state;
}

TEST(XmlDataset, DocumentBecomesSsv) {
  const std::string doc = Fixture("dataset.xml");
  Jx_XStrArray columns;
  XmlPass pass = Convert(doc, doc.size(), XmlPass{}, columns);
  Jx_XString expected = FixtureText("dataset.xml.ssv");
  EXPECT_EQ(Readable(Jx_XString(pass.text)), Readable(expected));
  // The SSV reader takes what the XML steps write.
  Jx_Buffer bin;
  EXPECT_GT(ConvertStreamData_SSVtoBIN(Jx_XString(pass.text), bin), 0);
}

TEST(XmlDataset, RowsArrivingInPiecesGiveTheSameText) {
  const std::string doc = Fixture("dataset.xml");
  Jx_XStrArray whole;
  const std::u16string expected = Convert(doc, doc.size(), XmlPass{}, whole).text;
  // Pieces are cut after an end tag, as the resource item cuts them.
  for (size_t at = doc.find("</", doc.find("<Rows>")); at < doc.find("</Rows>"); at = doc.find("</", at + 1)) {
    const size_t cut = doc.find('>', at) + 1;
    Jx_XStrArray columns;
    XmlPass first = Convert(doc, cut, XmlPass{}, columns);
    XmlPass second = Convert(doc, doc.size(), first, columns);
    ASSERT_EQ(Readable(Jx_XString(second.text)), Readable(Jx_XString(expected))) << cut;
  }
}

TEST(XmlDataset, StepResults) {
  Jx_XStrArray columns;
  struct Case {
    const char* doc;
    int header;  // result of the header step
    const char* text;
  };
  const Case cases[] = {
      {"<R><Parameters/><Dataset id=\"d\">", 1, "SSV\n"},
      {"no element at all", -1, "SSV\n"},
      {"<R><Parameters><Parameter id=\"a\">x<b>", 0, "SSV\na="},
      {"<R><Parameters><Parameter>x</Parameter><Parameter id=\"b\">y</Parameter></Parameters>", 1, "SSV\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(c.doc);
    Jx_SsvTextWriter out;
    EXPECT_EQ(ReadXmlHeaderStep(&p, p + std::strlen(c.doc), out, JX_CP_UTF8), c.header);
    EXPECT_EQ(Readable(out.Take()), c.text);
  }

  const std::string dataset = "<Dataset id=\"d\"></Dataset><Dataset id=\"e\"><Rows><Row>";
  const uint8_t* p = reinterpret_cast<const uint8_t*>(dataset.data());
  const uint8_t* end = p + dataset.size();
  Jx_SsvTextWriter out;
  EXPECT_EQ(ReadXmlColumnStep(&p, end, out, JX_CP_UTF8, columns), JX_XMLSTEP_DATASET_END);
  EXPECT_EQ(ReadXmlColumnStep(&p, end, out, JX_CP_UTF8, columns), 1);  // rows without columns
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 5), "<Rows");
  EXPECT_EQ(ReadXmlRowsStep(&p, end, out, JX_CP_UTF8, columns, nullptr, nullptr), 0);  // more needed
  EXPECT_EQ(Readable(out.Take()), "Dataset:d\nDataset:e\n");

  const std::string noId = "<Dataset name=\"d\"><Rows>";
  p = reinterpret_cast<const uint8_t*>(noId.data());
  EXPECT_EQ(ReadXmlColumnStep(&p, p + noId.size(), out, JX_CP_UTF8, columns), 0);
}

// One whole Dataset element through the column and rows steps; the text
// in readable form, or a note of the step that did not finish.
std::string OneDataset(const std::string& doc, unsigned codePage) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(doc.data());
  const uint8_t* end = p + doc.size();
  Jx_XStrArray columns;
  Jx_SsvTextWriter out;
  if (ReadXmlColumnStep(&p, end, out, codePage, columns) != 1) return "column step not done";
  if (ReadXmlRowsStep(&p, end, out, codePage, columns, nullptr, nullptr) != 1) return "rows step not done";
  return Readable(out.Take());
}

TEST(XmlDataset, TextsComeFromTheDocumentsCodePage) {
  // "가" in CP949 is B0 A1; ids and texts are both converted.
  const std::string doc =
      "<Dataset id=\"\xB0\xA1\"><ColumnInfo><Column id=\"\xB0\xA1\"/></ColumnInfo>"
      "<Rows><Row><Col id=\"\xB0\xA1\">\xB0\xA1&amp;</Col></Row></Rows></Dataset>";
  EXPECT_EQ(OneDataset(doc, JX_CP_CP949), "Dataset:\xEA\xB0\x80\n_RowType_|\xEA\xB0\x80:\nn|\xEA\xB0\x80&\n\n");
}

TEST(XmlDataset, ColumnWithoutIdKeepsTheRowsInPlace) {
  // The column without an id loses its entry; the values of the columns
  // after it stay under their own names.
  const std::string doc =
      "<Dataset id=\"d\"><ColumnInfo><Column id=\"a\"/><Column type=\"INT\"/><Column id=\"b\"/></ColumnInfo>"
      "<Rows><Row><Col id=\"a\">1</Col><Col id=\"b\">2</Col></Row></Rows></Dataset>";
  EXPECT_EQ(OneDataset(doc, JX_CP_UTF8), "Dataset:d\n_RowType_|a:|b:\nn|1|2\n\n");
}

TEST(XmlDataset, CharacterReferences) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"&lt;&GT;&Amp;&quot;&apos;", u"<>&\"'"},
      {u"&#65;&#x42;&#X43;", u"ABC"},
      {u"a&#7;b&#10;c", u"ab\nc"},
      {u"&#65 &# &#; &nbsp; &", u"&#65 &# &#; &nbsp; &"},
      {u"&#x1F600;", u"\xF600"},  // 16 bits of the number
  };
  for (const Case& c : cases) {
    std::u16string_view in(c.in);
    Jx_SsvTextWriter out;
    int n = DecodeXmlEntities(in.data(), in.data() + in.size(), out);
    Jx_XString text = out.Take();
    EXPECT_EQ(text.View(), std::u16string_view(c.out));
    EXPECT_EQ(n, text.GetLength());
  }
  const char16_t zero[] = {u'a', 0, u'b'};
  Jx_SsvTextWriter out;
  EXPECT_EQ(DecodeXmlEntities(zero, zero + 3, out), 1);  // stops at a zero unit
}

}  // namespace
