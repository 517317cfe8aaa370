// SSV text <-> binary dataset form: the converters, the separators and the
// incremental steps over data that arrives in pieces.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basic/jx_xstring.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvseparator.h"
#include "net/jx_ssvtextwriter.h"
#include "net/jx_ssvvalue.h"
#include "net/ssv_testutil.h"

namespace {

std::vector<uint8_t> ToBin(const Jx_XString& text, int* result = nullptr) {
  Jx_Buffer out;
  int r = ConvertStreamData_SSVtoBIN(text, out);
  if (result) *result = r;
  return Bytes(out);
}

Jx_XString ToText(const std::vector<uint8_t>& bytes, int* result = nullptr) {
  Jx_XString out;
  int r = ConvertStreamData_BINtoSSV(Buf(bytes), out);
  if (result) *result = r;
  return out;
}

// Restores the default separators when a test changes them.
struct DefaultSeparators {
  ~DefaultSeparators() {
    SetSSVRecordTokenSeparator(u"\x1E");
    SetSSVUnitTokenSeparator(u"\x1F");
  }
};

TEST(SsvParameters, RecordsBecomeTypedValues) {
  struct Case {
    const char16_t* text;
    const char* hex;  // the parameter record after the stream header
  };
  const Case cases[] = {
      {u"SSV\na=x\n", "0001 61 0015 0001 78"},
      {u"SSV:euc-kr\na=x\n", "0001 61 0015 0001 78"},
      {u"sSv\na:STRING(5)=x\n", "0001 61 0015 0001 78"},
      {u"SSV\na\n", "0001 61 0000"},                      // no value
      {u"SSV\na:INT\n", "0001 61 0000"},                  // typed, no value
      {u"SSV\na=\n", "0001 61 0015 0000"},                // empty string
      {u"SSV\na=b:c=d\n", "0001 61 0015 0005 623a633d64"},  // read whole
      {u"SSV\na:INT=-1\n", "0001 61 0003 ffffffff"},
      {u"SSV\na:int=\n", "0001 61 0000"},
      {u"SSV\na:bool=7\n", "0001 61 0003 00000007"},
      {u"SSV\na:FLOAT=inf\n", "0001 61 0000"},
      {u"SSV\na:FLOAT=0.5\n", "0001 61 0004 3fe0000000000000"},
      {u"SSV\na:DATE=2024-01-05\n", "0001 61 0029 40e61e0000000000"},
      {u"SSV\na:time=10:00\n", "0001 61 0015 0005 31303a3030"},  // a string
      // An eight-letter type is a string for parameters, so a date-time
      // parameter read back from the binary form comes back as a string.
      {u"SSV\na:DATETIME=1\n", "0001 61 0015 0001 31"},
      {u"SSV\na:NULL=5\n", "0001 61 0000"},
      {u"SSV\na:Empty=5\n", "0001 61 0000"},
      {u"SSV\na:BIGDECIMAL=1.10\n", "0001 61 0028 0004 312e3130"},
      {u"SSV\na:BLOB=AAEC\n", "0001 61 001a 0003 000102"},
      {u"SSV\na=x", "0001 61 0015 0000"},  // unclosed value: empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Readable(Ssv(c.text)));
    std::vector<uint8_t> record = Hex(c.hex);
    std::vector<uint8_t> expected = Hex("fe10 1388");
    expected.push_back(static_cast<uint8_t>(record.size() >> 8));
    expected.push_back(static_cast<uint8_t>(record.size()));
    expected.push_back(0);
    expected.push_back(1);
    expected.insert(expected.end(), record.begin(), record.end());
    int r = 0;
    EXPECT_EQ(ToBin(Ssv(c.text), &r), expected);
    EXPECT_EQ(r, static_cast<int>(expected.size()));
  }
}

TEST(SsvParameters, HeaderAndEmptyInput) {
  // Not SSV: 0 and the output untouched.
  Jx_Buffer out(u8"keep", 4);
  EXPECT_EQ(ConvertStreamData_SSVtoBIN(Ssv(u"XYZ\na=1\n"), out), 0);
  EXPECT_EQ(out.GetLength(), 4);
  EXPECT_EQ(ConvertStreamData_SSVtoBIN(Jx_XString(), out), 0);
  EXPECT_EQ(out.GetLength(), 4);
  // "SSV:" without any record separator: emptied.
  EXPECT_EQ(ConvertStreamData_SSVtoBIN(Ssv(u"SSV:utf-8"), out), 0);
  EXPECT_EQ(out.GetLength(), 0);
  // No parameters: no stream header, the datasets alone.
  std::vector<uint8_t> bin = ToBin(Ssv(u"SSV\nDataset:d\n_RowType_|c\n\n"));
  ASSERT_GE(bin.size(), 2u);
  EXPECT_EQ(bin[0], 0xFE);
  EXPECT_EQ(bin[1], 0x01);
  EXPECT_EQ(Readable(ToText(bin)), "SSV\nDataset:d\n_RowType_|c:STRING(0)\n\n");
}

TEST(SsvBinary, HandWrittenStreamBothWays) {
  std::vector<uint8_t> bin = Hex(Fixture("stream.hex"));
  Jx_XString expected = FixtureText("stream.ssv");
  int r = 0;
  Jx_XString text = ToText(bin, &r);
  EXPECT_EQ(Readable(text), Readable(expected));
  EXPECT_EQ(r, expected.GetLength());
  // Back: the same bytes, without the closing zero that lies outside the
  // stream's length (the buffer keeps it after its end).
  std::vector<uint8_t> back = ToBin(expected, &r);
  bin.pop_back();
  EXPECT_EQ(back, bin);
  EXPECT_EQ(r, static_cast<int>(bin.size()));
}

TEST(SsvBinary, HandWrittenDatasetBothWays) {
  const std::vector<uint8_t> bin = Hex(Fixture("types.hex"));
  const Jx_XString expected = FixtureText("types.ssv");
  Jx_XString text;
  EXPECT_EQ(ConvertDataset_BINtoSSV(Buf(bin), text), expected.GetLength());
  EXPECT_EQ(Readable(text), Readable(expected));
  Jx_Buffer back;
  EXPECT_EQ(ConvertDataset_SSVtoBIN(expected, back), static_cast<int>(bin.size()));
  EXPECT_EQ(Bytes(back), bin);
}

TEST(SsvBinary, EveryTypeRoundTrips) {
  int r = 0;
  std::vector<uint8_t> bin = ToBin(FixtureText("orders.ssv"), &r);
  ASSERT_GT(r, 0);
  Jx_XString canonical = FixtureText("orders.canonical.ssv");
  Jx_XString text = ToText(bin, &r);
  EXPECT_EQ(Readable(text), Readable(canonical));
  EXPECT_EQ(r, canonical.GetLength());
  // The canonical text is a fixed point in both directions.
  EXPECT_EQ(ToBin(canonical), bin);
  EXPECT_EQ(Readable(ToText(ToBin(text))), Readable(canonical));
}

TEST(SsvBinary, DatasetConverters) {
  Jx_XString block = Ssv(u"Dataset:d\n_Const_|k:INT=1\n_RowType_|c:INT(4)\nu|1\no|2\nn|3\n\n");
  Jx_Buffer bin;
  int n = ConvertDataset_SSVtoBIN(block, bin);
  ASSERT_GT(n, 0);
  EXPECT_EQ(n, bin.GetLength());
  Jx_XString text;
  int m = ConvertDataset_BINtoSSV(bin, text);
  EXPECT_EQ(Readable(text), "Dataset:d\n_Const_|k:INT=1\n_RowType_|c:INT(4)\nu|1\no|2\nn|3\n");
  EXPECT_EQ(m, text.GetLength());
  // An updated row and its originals share one row record.
  const std::vector<uint8_t> b = Bytes(bin);
  const std::vector<uint8_t> row = Hex("0012 0004 0001 0003 00000001 0001 0003 00000002");
  EXPECT_NE(std::search(b.begin(), b.end(), row.begin(), row.end()), b.end());

  // A stream given to the dataset reader: no dataset.
  Jx_XString out = u"keep";
  EXPECT_EQ(ConvertDataset_BINtoSSV(Buf(Hex("fe10 1388 0000 0000")), out), 0);
  EXPECT_TRUE(out.IsEmpty());
  // Text that does not begin with a dataset header.
  EXPECT_EQ(ConvertDataset_SSVtoBIN(Ssv(u"Dataset:d|x\n_RowType_|c\n"), bin), 0);
  EXPECT_EQ(bin.GetLength(), 0);
  EXPECT_EQ(ConvertDataset_SSVtoBIN(Ssv(u"Dataset:d\nn|1\n"), bin), 0);  // no columns record
  EXPECT_EQ(ConvertDataset_SSVtoBIN(Ssv(u"Dataset:\n_RowType_|c\n"), bin), 0);  // no name
}

TEST(SsvBinary, OutputsReuseOnlyUnsharedBlocks) {
  const Jx_XString text = FixtureText("orders.ssv");
  Jx_Buffer first;
  ASSERT_GT(ConvertStreamData_SSVtoBIN(text, first), 0);
  const std::vector<uint8_t> expected = Bytes(first);
  // A shared output block is left to its other holder.
  Jx_Buffer shared = first;
  ASSERT_GT(ConvertStreamData_SSVtoBIN(Ssv(u"SSV\na=1\n"), first), 0);
  EXPECT_EQ(Bytes(shared), expected);
  // A block held once is written over.
  Jx_XString out;
  ASSERT_GT(ConvertStreamData_BINtoSSV(shared, out), 0);
  const Jx_XString copy = out;
  ASSERT_GT(ConvertStreamData_BINtoSSV(Buf(Hex(Fixture("stream.hex"))), out), 0);
  EXPECT_EQ(Readable(copy), Readable(FixtureText("orders.canonical.ssv")));
  EXPECT_EQ(Readable(out), Readable(FixtureText("stream.ssv")));
  ASSERT_GT(ConvertStreamData_BINtoSSV(shared, out), 0);
  EXPECT_EQ(Readable(out), Readable(copy));
}

// An output held alone is written over whatever it held: a short result
// shows none of the longer one before it, and a result longer than the
// block it was given grows it. Either way the bytes and text are those of
// a fresh output.
TEST(SsvBinary, ReusedOutputsShowNothingOfTheirOldData) {
  std::u16string big = u"SSV\nDataset:d\n_RowType_|a:INT|b:STRING|c:FLOAT\n";
  for (int i = 0; i < 4000; ++i) big += u"n|" + std::u16string(1 + i % 9, u'7') + u"|text|0.5\n";
  big += u"\n";
  const Jx_XString small = Ssv(u"SSV\nDataset:s\n_RowType_|x:INT\nn|1\n\n");
  const Jx_XString large = Ssv(big);
  Jx_Buffer bin;
  Jx_XString text;
  for (const Jx_XString* input : {&large, &small, &large}) {
    Jx_Buffer fresh;
    const int n = ConvertStreamData_SSVtoBIN(*input, fresh);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ConvertStreamData_SSVtoBIN(*input, bin), n);
    EXPECT_EQ(Bytes(bin), Bytes(fresh));
    Jx_XString freshText;
    const int m = ConvertStreamData_BINtoSSV(fresh, freshText);
    ASSERT_GT(m, 0);
    EXPECT_EQ(ConvertStreamData_BINtoSSV(fresh, text), m);
    EXPECT_EQ(text.View(), freshText.View());
    EXPECT_EQ(text.GetData()[text.GetLength()], 0);
  }
}

// Decimals read as the full number reader reads them, including where the
// quick reading of plain decimals gives way to it.
TEST(SsvValues, DecimalsReadAsTheFullReaderReadsThem) {
  const char* const cases[] = {
      "0", "-0", "7", "+7", "  12.5", "-0.001", ".5", "5.", "-.25", "123456.78", "0.1", "0.3",
      "9007199254740991", "9007199254740992", "9007199254740993", "18014398509481985", "1234567890123456789",
      "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001", "1.7976931348623157",
      "1e5", "1.5E-3", "2e400", "-2e-400", "1.2.3", "12abc", "3x", "1e", "--5", "+-5", "-", ".", "", "inf", "nan",
      "0x1A", "4.94065645841246544e-324", "99999999999999999999999.5"};
  for (const char* c : cases) {
    std::u16string text(c, c + std::strlen(c));
    // The reference: the standard reader over the same characters, without
    // the leading blanks and plus sign that it does not take.
    std::string ascii(c);
    ascii.erase(0, ascii.find_first_not_of(' '));
    if (!ascii.empty() && ascii[0] == '+') ascii.erase(0, 1);
    double expected = 0;
    std::from_chars(ascii.data(), ascii.data() + ascii.size(), expected);
    const double got = JxSsvParseDouble(text.data(), text.size());
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << c;
    } else {
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << c << ": " << got << " != " << expected;
    }
  }
}

TEST(SsvBinary, RowRecordsAsReadersTakeThem) {
  struct Case {
    const char16_t* rows;
    const char* expected;
  };
  const Case cases[] = {
      {u"Insert|1\n", "i|1"},          // the first letter, any case
      {u"x|1\n", "n|1"},               // unknown letter: normal
      {u"|1\n", "n|1"},                // empty row type
      {u"n\n", "n|~"},                 // missing field: null
      {u"n|1|2|3\n", "n|1"},           // extra fields dropped
      {u"o|9\nn|1\n", "n|1"},          // originals without an update
      {u"u|1\nn|2\n", "u|1\no\nn|2"},  // an update without originals
      {u"n|1", "n|1"},                 // last record unclosed
  };
  for (const Case& c : cases) {
    std::u16string text = u"SSV\nDataset:d\n_RowType_|c:INT\n";
    text += c.rows;
    SCOPED_TRACE(Readable(Ssv(text)));
    EXPECT_EQ(Readable(ToText(ToBin(Ssv(text)))),
              std::string("SSV\nDataset:d\n_RowType_|c:INT(0)\n") + c.expected + "\n\n");
  }
}

TEST(SsvBinary, ColumnRecords) {
  Jx_XString text = Ssv(
      u"SSV\nDataset:d\n_RowType_|a:varchar(7)|b:Time|c:bool|d(3)|e:STRING(2):TEXT:hello|f:INT:COUNT:ignored"
      u"|g:STRING:MAX|h:FLOAT:avg|i:INT:min|j:INT:KEY|k:INT:unknown\n\n");
  EXPECT_EQ(Readable(ToText(ToBin(text))),
            "SSV\nDataset:d\n_RowType_|a:STRING(7)|b:TIME(0)|c:INT(0)|d:STRING(3)|e:STRING(2):TEXT:hello"
            "|f:INT(0):COUNT|g:STRING(0):MAX|h:FLOAT(0):AVG|i:INT(0):MIN|j:INT(0):KEY|k:INT(0)\n\n");
}

TEST(SsvBinary, NullParametersAndConstantsReadBack) {
  // Written as code 0; reading them back keeps everything after them.
  int r = 0;
  Jx_XString text = ToText(ToBin(Ssv(u"SSV\na\nb=x\nDataset:d\n_Const_|k|j:INT=2\n_RowType_|c\nn|1\n\n")), &r);
  EXPECT_EQ(Readable(text), "SSV\na\nb:STRING=x\nDataset:d\n_Const_|k|j:INT=2\n_RowType_|c:STRING(0)\nn|1\n\n");
  EXPECT_EQ(r, text.GetLength());
  // Code 1 is a null as well.
  text = ToText(Hex("fe10 1388 0005 0001 0001 61 0001"), &r);
  EXPECT_EQ(Readable(text), "SSV\na\n");
}

TEST(SsvBinary, EmptyParameterBlockIsAStream) {
  // A stream header that announces no parameters is complete in 8 bytes.
  for (const char* hex : {"fe10 1388 0000 0000", "fe10 1388 0000 0000 00"}) {
    SCOPED_TRACE(hex);
    int r = 0;
    Jx_XString text = ToText(Hex(hex), &r);
    EXPECT_EQ(Readable(text), "SSV\n");
    EXPECT_EQ(r, text.GetLength());
    const std::vector<uint8_t> bytes = Hex(hex);
    const uint8_t* p = bytes.data();
    Jx_SsvTextWriter out;
    EXPECT_EQ(ReadStreamHeaderStep(&p, bytes.data() + bytes.size(), out), JX_SSVSTEP_COMPLETE);
    EXPECT_EQ(p, bytes.data() + 8);
  }
}

TEST(SsvBinary, LongValuesUseFourByteLengths) {
  std::u16string text = u"SSV\na=";
  text.append(40000, u'x');
  text += u"\n";
  std::vector<uint8_t> bin = ToBin(Ssv(text));
  // P itself needs four bytes; the value's length is 80 00 9C 40.
  ASSERT_GT(bin.size(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 4, bin.begin() + 8), Hex("80009c49"));
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 13, bin.begin() + 19), Hex("0015 80009c40"));
  EXPECT_EQ(ToText(bin).View(), Ssv(u"SSV\na:STRING=" + text.substr(6)).View());
}

TEST(SsvBinary, OutputsGrowPastTheirFirstEstimate) {
  // One-digit integers take three times their text in the binary form, and
  // date-times more than two units per byte on the way back: both outputs
  // outgrow the size first reserved from the input.
  const char16_t* stamps = u"n|2024-01-05 10:20:30.250|1999-12-31 23:59:59|0001-01-01 00:00:01|9999-12-31 12:00:00\n";
  for (const char16_t* row : {u"n|1|2|3|4\n", stamps}) {
    const bool ints = row[2] == u'1';
    std::u16string text = ints ? u"SSV\nDataset:d\n_RowType_|a:INT|b:INT|c:INT|d:INT\n"
                               : u"SSV\nDataset:d\n_RowType_|a:DATETIME|b:DATETIME|c:DATETIME|d:DATETIME\n";
    std::u16string expected = ints ? u"SSV\nDataset:d\n_RowType_|a:INT(0)|b:INT(0)|c:INT(0)|d:INT(0)\n"
                                   : u"SSV\nDataset:d\n_RowType_|a:DATETIME(0)|b:DATETIME(0)|c:DATETIME(0)|d:DATETIME(0)\n";
    for (int i = 0; i < 3000; ++i) {
      text += row;
      expected += row;
    }
    text += u"\n";
    expected += u"\n";
    std::vector<uint8_t> bin = ToBin(Ssv(text));
    Jx_XString back = ToText(bin);
    if (ints) EXPECT_GT(bin.size(), static_cast<size_t>(Ssv(text).GetLength()) * 3 / 2);
    else EXPECT_GT(static_cast<size_t>(back.GetLength()), bin.size() * 3 / 2);
    EXPECT_EQ(back.View(), Ssv(expected).View());
  }
}

TEST(SsvBinary, MalformedInputStopsWithAnError) {
  struct Case {
    const char* name;
    const char* hex;
    const char* kept;  // the text converted before the fault
  };
  const Case cases[] = {
      {"unknown parameter code", "fe10 1388 0005 0001 0001 61 0063", "SSV\na"},
      {"string past the end", "fe10 1388 0008 0001 0001 61 0015 7000 78", "SSV\na:STRING="},
      {"invalid UTF-8", "fe10 1388 0009 0001 0001 61 0015 0002 c328", "SSV\na:STRING="},
      {"overlong UTF-8", "fe10 1388 0009 0001 0001 61 0015 0002 c0af", "SSV\na:STRING="},
      {"wrong stream version", "fe10 1389 0000 0000", "SSV\n"},
      {"short stream header", "fe10 1388 00", "SSV\n"},
      {"wrong dataset version", "fe01 1389 0000 0000 0000", "SSV\n"},
      {"header length past the end", "fe01 1388 0040 0001 64", "SSV\n"},
      {"column type 9", "fe01 1388 000e 0001 64 0001 0001 63 0009 0000 0000", "SSV\nDataset:d\n_RowType_|c"},
      {"row past the end", "fe01 1388 0005 0001 64 0000 0010 0001", "SSV\nDataset:d\n_RowType_"},
      {"value past its row", "fe01 1388 0005 0001 64 0000 0006 0001 0001 0003 00000000",
       "SSV\nDataset:d\n_RowType_\nn|"},
      {"no end mark", "fe01 1388 0005 0001 64 0000", "SSV\nDataset:d\n_RowType_"},
      {"constant without a type name", "fe01 1388 000e 0001 64 fe10 1388 0005 0001 0001 6b 0063 0000",
       "SSV\nDataset:d\n_Const_|k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int r = 0;
    Jx_XString text = ToText(Hex(c.hex), &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(Readable(text), c.kept);
  }
}

TEST(SsvBinary, EveryTruncationFailsCleanlyAndKeepsAPrefix) {
  std::vector<uint8_t> bin = ToBin(FixtureText("orders.ssv"));
  Jx_XString full = ToText(bin);
  for (size_t n = 1; n < bin.size(); ++n) {
    std::vector<uint8_t> part(bin.begin(), bin.begin() + static_cast<ptrdiff_t>(n));
    int r = 0;
    Jx_XString text = ToText(part, &r);
    ASSERT_EQ(full.View().substr(0, static_cast<size_t>(text.GetLength())), text.View()) << n;
    // Cuts right after a complete parameter block or dataset are valid.
    if (r != -1) {
      EXPECT_EQ(r, text.GetLength()) << n;
    }
  }
}

// Drives the three steps the way a resource item does while bytes arrive:
// text after the last commit is dropped and its bytes are read again.
class PieceConverter {
 public:
  void Feed(const uint8_t* data, size_t n) {
    m_Pending.insert(m_Pending.end(), data, data + n);
    const uint8_t* begin = m_Pending.data();
    const uint8_t* end = begin + m_Pending.size();
    const uint8_t* p = begin;
    const uint8_t* commit = begin;
    Jx_SsvTextWriter out;
    int committed = 0;
    bool ended = false;
    if (m_Stage == 0) {
      if (ReadStreamHeaderStep(&p, end, out) != JX_SSVSTEP_COMPLETE) return Stop(begin, end, commit, out, 0);
      m_Stage = 1;
      commit = p;
      committed = out.GetLength();
    }
    while (!m_Done && p < end) {
      if (m_Stage == 1) {
        if (ReadDatasetHeaderStep(&p, end, out) != JX_SSVSTEP_COMPLETE) break;
        m_Stage = 2;
        commit = p;
        committed = out.GetLength();
      } else {
        int r = ReadRowsStep(&p, end, out, &commit, &committed);
        if (r != JX_SSVSTEP_COMPLETE) break;
        m_Stage = 1;
        out.Put(u'\x1E');
        commit = p;
        committed = out.GetLength();
        if (p == end || *p == 0) ended = true;
        if (p < end && *p == 0) m_Done = true;
      }
    }
    (void)ended;
    Stop(begin, end, commit, out, committed);
  }
  std::u16string Text() const { return m_Text; }

 private:
  void Stop(const uint8_t* begin, const uint8_t* end, const uint8_t* commit, Jx_SsvTextWriter& out, int committed) {
    m_Text.append(out.GetData(), static_cast<size_t>(committed));
    std::vector<uint8_t> rest(commit, end);
    (void)begin;
    m_Pending.swap(rest);
  }

  std::vector<uint8_t> m_Pending;
  std::u16string m_Text;
  int m_Stage = 0;
  bool m_Done = false;
};

TEST(SsvSteps, PiecesGiveTheSameTextAsOnePass) {
  for (const char* fixture : {"orders.ssv", "stream.ssv"}) {
    SCOPED_TRACE(fixture);
    std::vector<uint8_t> bin = ToBin(FixtureText(fixture));
    bin.push_back(0);  // the closing zero byte, as received
    const std::u16string whole(ToText(bin).View());
    for (size_t cut = 0; cut <= bin.size(); ++cut) {
      PieceConverter c;
      c.Feed(bin.data(), cut);
      c.Feed(bin.data() + cut, bin.size() - cut);
      ASSERT_EQ(c.Text(), whole) << cut;
    }
    PieceConverter bytewise;
    for (uint8_t b : bin) bytewise.Feed(&b, 1);
    EXPECT_EQ(bytewise.Text(), whole);
  }
}

TEST(SsvSteps, MalformedPiecesAreReported) {
  std::vector<uint8_t> bad = Hex("fe01 1389 0000 0000 0000");
  const uint8_t* p = bad.data();
  Jx_SsvTextWriter out;
  EXPECT_EQ(ReadDatasetHeaderStep(&p, bad.data() + bad.size(), out), JX_SSVSTEP_MALFORMED);
  bad = Hex("ab01 1388");
  p = bad.data();
  EXPECT_EQ(ReadDatasetHeaderStep(&p, bad.data() + bad.size(), out), JX_SSVSTEP_MALFORMED);
  bad = Hex("fe10 1388 0005 0001 0001 61 0063");
  p = bad.data();
  EXPECT_EQ(ReadStreamHeaderStep(&p, bad.data() + bad.size(), out), JX_SSVSTEP_MALFORMED);
  EXPECT_EQ(out.GetLength(), 0);
}

TEST(SsvSeparators, SettersRefuseWhatTheCannotHold) {
  DefaultSeparators restore;
  EXPECT_EQ(SetSSVRecordTokenSeparator(u""), -1);
  EXPECT_EQ(SetSSVRecordTokenSeparator(u"123456789"), -1);                 // 9 units
  EXPECT_EQ(SetSSVRecordTokenSeparator(u"\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00"), -1);  // 21 bytes
  EXPECT_EQ(SetSSVRecordTokenSeparator(u"\xD800"), -1);                    // unpaired surrogate
  EXPECT_EQ(SetSSVUnitTokenSeparator(u"1234567"), -1);                     // 7 units
  EXPECT_EQ(SetSSVUnitTokenSeparator(nullptr), -1);
  char16_t buffer[16] = {};
  char16_t* p = buffer;
  EXPECT_EQ(AppendSSVRecordValue(&p), 1);  // the old ones stay
  EXPECT_EQ(buffer[0], u'\x1E');
  EXPECT_EQ(AppendSSVUnitValue(&p), 1);
  EXPECT_EQ(buffer[1], u'\x1F');
  EXPECT_EQ(p, buffer + 2);
  EXPECT_EQ(SetSSVRecordTokenSeparator(u"12345678"), 8);
  EXPECT_EQ(SetSSVUnitTokenSeparator(u"\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00"), 6);  // 18 bytes
  char16_t* none = nullptr;
  EXPECT_EQ(AppendSSVRecordValue(&none), 8);
  EXPECT_EQ(none, nullptr);
}

TEST(SsvSeparators, FindInBytes) {
  DefaultSeparators restore;
  int n = 0;
  EXPECT_EQ(FindLastSSVRecordSeparator(Jx_Buffer("ab\x1e" "cd\x1e", 6), &n), 5);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(FindLastSSVRecordSeparator(Jx_Buffer(), &n), -1);
  EXPECT_EQ(FindLastSSVRecordSeparator(Jx_Buffer("abc", 3), &n), -1);
  const uint8_t bytes[] = {'a', 0x1E, 'b'};
  EXPECT_EQ(ReverseFindSSVRecordSeparator(bytes, bytes + 2, &n), 1);
  EXPECT_EQ(ReverseFindSSVRecordSeparator(bytes, bytes + 3, &n), -1);
  EXPECT_EQ(ReverseFindSSVRecordSeparator(bytes, bytes, &n), -1);

  ASSERT_EQ(SetSSVRecordTokenSeparator(u"||"), 2);
  EXPECT_EQ(FindLastSSVRecordSeparator(Jx_Buffer("a||b||c|", 8), &n), 4);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ReverseFindSSVRecordSeparator(reinterpret_cast<const uint8_t*>("a||"),
                                          reinterpret_cast<const uint8_t*>("a||") + 3, &n),
            1);
}

TEST(SsvSeparators, ConvertersUseTheCurrentSeparators) {
  DefaultSeparators restore;
  const struct {
    const char16_t* record;
    const char16_t* unit;
    const char* text;
    const char* back;
  } cases[] = {
      {u"||", u";", "SSV||p:INT=3||Dataset:d||_RowType_;a;b:INT||n;x:y=z;5||u;b;6||o;a;7||||",
       "SSV||p:INT=3||Dataset:d||_RowType_;a:STRING(0);b:INT(0)||n;x:y=z;5||u;b;6||o;a;7||||"},
      // A unit separator of several units, one outside ASCII, between texts,
      // numbers and dates.
      {u"\n", u"<\u00a7>", "SSV\nDataset:d\n_RowType_<\u00a7>a<\u00a7>b:INT<\u00a7>c:DATE\nn<\u00a7>x<\u00a7>5<\u00a7>2024-01-05\n\n",
       "SSV\nDataset:d\n_RowType_<\u00a7>a:STRING(0)<\u00a7>b:INT(0)<\u00a7>c:DATE(0)\nn<\u00a7>x<\u00a7>5<\u00a7>2024-01-05 "
       "00:00:00\n\n"},
  };
  for (const auto& c : cases) {
    ASSERT_GT(SetSSVRecordTokenSeparator(c.record), 0);
    ASSERT_GT(SetSSVUnitTokenSeparator(c.unit), 0);
    Jx_XString text = Jx_XString::FromUtf8(c.text);
    Jx_Buffer bin;
    ASSERT_GT(ConvertStreamData_SSVtoBIN(text, bin), 0) << c.text;
    Jx_XString back;
    ConvertStreamData_BINtoSSV(bin, back);
    EXPECT_EQ(back.ToUtf8(), c.back);
  }
}

}  // namespace
