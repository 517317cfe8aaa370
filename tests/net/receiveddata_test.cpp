// Received bodies: kinds told by their first bytes, compression undone,
// datasets delivered by whole units with the unfinished rest kept.
#include "net/jx_receiveddata.h"

#include <gtest/gtest.h>

#include <string>

#include "basic/jx_findcodepage.h"
#include "net/jx_ssvconvert.h"
#include "ssv_testutil.h"

namespace {

Jx_Buffer B(const std::string& s) {
  Jx_Buffer b;
  b.SetData(s.data(), static_cast<int>(s.size()));
  return b;
}
std::string S(const Jx_Buffer& b) { return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength()); }
std::string Take(Jx_ReceivedData& d) {
  Jx_XString out;
  d.GetResultText(out, 1);
  return out.ToUtf8();
}

TEST(ReceivedDataTest, TellsTheKindFromTheFirstBytes) {
  struct Case {
    std::string bytes;
    int type;
    unsigned codePage;
    std::string rest;
  } const cases[] = {
      {" \r\n\tSSV\x1e" "a", JX_DATATYPE_SSV, JX_CP_UTF8, "SSV\x1e" "a"},
      {"ssv", JX_DATATYPE_SSV, JX_CP_UTF8, "ssv"},
      {"Csv,1", JX_DATATYPE_CSV, JX_CP_UTF8, "Csv,1"},
      {"\xEF\xBB\xBF<?xml", JX_DATATYPE_XML, JX_CP_UTF8, "<?xml"},
      {"\xFF\xFE \nSSV", JX_DATATYPE_SSV, JX_CP_UTF16LE, "SSV"},
      {"\xFE\xFF", JX_DATATYPE_SIMPLEBIN, JX_CP_UTF16LE, "\xFE\xFF"},  // a mark alone stays
      {std::string("\xFE\x01\x13\x88", 4), JX_DATATYPE_BIN, JX_CP_UTF8, std::string("\xFE\x01\x13\x88", 4)},
      {"\xFE\x10", JX_DATATYPE_BIN, JX_CP_UTF8, "\xFE\x10"},
      {"\xFE!x", JX_DATATYPE_FE21, JX_CP_UTF8, "\xFE!x"},
      {"SS", JX_DATATYPE_SIMPLEBIN, JX_CP_UTF8, "SS"},
      {"  \n", JX_DATATYPE_SIMPLEBIN, JX_CP_UTF8, ""},
      {"{\"a\":1}", JX_DATATYPE_SIMPLEBIN, JX_CP_UTF8, "{\"a\":1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Jx_ReceivedData d(JX_RESKIND_DATASET);
    Jx_Buffer b = B(c.bytes);
    EXPECT_EQ(d.SniffDataType(b), c.type);
    EXPECT_EQ(d.GetCodePage(), c.codePage);
    EXPECT_EQ(S(b), c.rest);
  }
}

TEST(ReceivedDataTest, DatasetPassesDeliverWholeUnitsAndTheLastUnfinishedOne) {
  struct Case {
    std::string chunk1, chunk2, tail;
    std::string first, second, last;
  } const cases[] = {
      // SSV: records end at the record separator; the last record without one
      // still arrives at the end.
      {"SSV\x1e" "a\x1f" "1\x1e" "b", "\x1f" "2\x1e" "c\x1f" "3", "", "SSV\x1e" "a\x1f" "1\x1e",
       "b\x1f" "2\x1e", "c\x1f" "3"},
      // CSV: whole lines; a last line without a line feed is kept.
      {"CSV,x\nrow1\nro", "w2\nrow", "3", "CSV,x\nrow1\n", "row2\n", "row3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Jx_ReceivedData d(JX_RESKIND_DATASET);
    EXPECT_EQ(d.OnPartial(B(c.chunk1)), JX_RECV_DELIVERED);
    EXPECT_EQ(Take(d), c.first);
    EXPECT_EQ(d.OnPartial(B(c.chunk2)), JX_RECV_DELIVERED);
    EXPECT_EQ(Take(d), c.second);
    EXPECT_EQ(d.OnComplete(B(c.tail), false), JX_RECV_DELIVERED);
    EXPECT_EQ(Take(d), c.last);
  }
}

TEST(ReceivedDataTest, AShortOrUncutPassWaitsForMoreBytes) {
  Jx_ReceivedData d(JX_RESKIND_DATASET);
  EXPECT_EQ(d.OnPartial(B("SSV\x1e")), JX_RECV_NOTHING);  // under 8 bytes: not yet told
  EXPECT_EQ(d.GetDataType(), JX_DATATYPE_UNKNOWN);
  EXPECT_EQ(d.OnPartial(B("CSV,a,b,c")), JX_RECV_NOTHING);  // no line feed: the caller keeps its bytes
  EXPECT_EQ(d.GetDataType(), JX_DATATYPE_CSV);
  EXPECT_EQ(d.OnPartial(B("CSV,a,b,c\n1")), JX_RECV_DELIVERED);
  EXPECT_EQ(Take(d), "CSV,a,b,c\n");
  EXPECT_EQ(S(d.GetPendingTail()), "1");
}

TEST(ReceivedDataTest, CompressedBodiesAreUndoneAndCorruptOnesFail) {
  const std::string text = "CSV,a\n" + std::string(3000, 'x') + "\nlast";
  Jx_Buffer packed, lzss;
  ASSERT_GE(Jx_Compress::Encode(B(text), packed), 0);
  ASSERT_GE(Jx_Compress::EncodeLzss(B("plain words"), lzss), 0);
  {  // the library's own form, in two pieces, as a dataset
    Jx_ReceivedData d(JX_RESKIND_DATASET);
    const int half = packed.GetLength() / 2;
    Jx_Buffer a, b;
    a.SetData(packed.GetData(), half);
    b.SetData(packed.GetData() + half, packed.GetLength() - half);
    d.OnPartial(a);
    d.OnPartial(b);
    EXPECT_EQ(d.OnComplete(Jx_Buffer(), false), JX_RECV_DELIVERED);
    EXPECT_EQ(Take(d), text);
  }
  {  // an LZSS block as a string body
    Jx_ReceivedData d(JX_RESKIND_STRING);
    EXPECT_EQ(d.OnComplete(lzss, false), JX_RECV_DELIVERED);
    EXPECT_EQ(Take(d), "plain words");
  }
  {  // corrupt: the load fails and nothing is delivered
    Jx_Buffer bad = packed;
    bad.GetBuffer(bad.GetLength())[20] ^= 0x55;
    Jx_ReceivedData d(JX_RESKIND_DATASET);
    EXPECT_EQ(d.OnComplete(bad, false), JX_RECV_FAILED);
    EXPECT_EQ(Take(d), "");
    Jx_ReceivedData s(JX_RESKIND_STRING);
    EXPECT_EQ(s.OnComplete(B("\xFF\xAC\x10\x00\x00\x00\x01"), false), JX_RECV_FAILED);
  }
  {  // expanding past the limit fails too
    Jx_ReceivedData d(JX_RESKIND_DATASET);
    d.SetOutputLimit(100);
    EXPECT_EQ(d.OnComplete(packed, false), JX_RECV_FAILED);
  }
}

TEST(ReceivedDataTest, UploadPartsJoinWithCommas) {
  Jx_ReceivedData d(JX_RESKIND_UPLOAD);
  for (const char* part : {"10", "20", "30"}) EXPECT_EQ(d.OnPartial(B(part)), JX_RECV_DELIVERED);
  d.OnComplete(B("done"), false);  // the completion's text is not an upload part
  EXPECT_EQ(Take(d), "10,20,30");
}

TEST(ReceivedDataTest, XmlEndTagsCutTheBody) {
  struct Case {
    std::string bytes, kept, tail;
  } const cases[] = {
      {"<a><Row>1</Row><Ro", "<a><Row>1</Row>", "<Ro"},
      {"x<Parameters/>yz", "x<Parameters/>", "yz"},
      {"</Row>", "", ""},  // a tag at the first byte does not count
      {"<a>b</c>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Jx_ReceivedData d(JX_RESKIND_DATASET);
    Jx_Buffer b = B(c.bytes);
    const int cut = d.CutAtLastXmlEndTag(b);
    EXPECT_EQ(cut, c.kept.empty() ? 0 : 1);
    if (cut) {
      EXPECT_EQ(S(b), c.kept);
      EXPECT_EQ(S(d.GetPendingTail()), c.tail);
    }
  }
}

// Feeds a body in pieces as the load request does: the bytes since the last
// time the item took them in, then the rest at completion.
std::string FeedInPieces(const std::string& body, size_t piece) {
  Jx_ReceivedData d(JX_RESKIND_DATASET);
  std::string held, text;
  for (size_t at = 0; at < body.size(); at += piece) {
    held += body.substr(at, piece);
    const int r = d.OnPartial(B(held));
    EXPECT_NE(r, JX_RECV_FAILED);
    if (r == JX_RECV_DELIVERED || r == JX_RECV_TAKEN) held.clear();
    text += Take(d);
  }
  EXPECT_EQ(d.OnComplete(B(held), false), JX_RECV_DELIVERED);
  return text + Take(d);
}

TEST(ReceivedDataTest, BinaryAndXmlDatasetsArriveAsSsvTextWhateverThePieces) {
  const Jx_XString ssv = Jx_XString::FromUtf8(
      "SSV\x1e" "a=1\x1e" "Dataset:d\x1e" "_RowType_\x1f" "c:STRING(10)\x1e" "N\x1f" "first\x1e" "N\x1f"
      "second\x1e\x1e");
  Jx_Buffer bin;
  ASSERT_GT(ConvertStreamData_SSVtoBIN(ssv, bin), 0);
  Jx_XString whole;
  ASSERT_GT(ConvertStreamData_BINtoSSV(bin, whole), 0);
  const std::string xml = Fixture("dataset.xml");
  for (size_t piece : {1u, 7u, 64u, 100000u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(FeedInPieces(S(bin), piece), whole.ToUtf8());
    EXPECT_EQ(Readable(Jx_XString::FromUtf8(FeedInPieces(xml, piece))), Readable(FixtureText("dataset.xml.ssv")));
  }
}

TEST(ReceivedDataTest, FindsCodePagesByName) {
  EXPECT_EQ(jx_findcodepage(u"UTF-8"), JX_CP_UTF8);
  EXPECT_EQ(jx_findcodepage(u"euc-kr"), JX_CP_CP949);
  EXPECT_EQ(jx_findcodepage(u"Shift_JIS"), JX_CP_SHIFT_JIS);
  EXPECT_EQ(jx_findcodepage(u"no-such-set"), 0u);
}

}  // namespace
