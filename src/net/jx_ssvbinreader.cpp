// Binary dataset form -> SSV text: the two converters and the three
// incremental steps share one reader, which checks every length against the
// end of the input before it reads.
#include <cmath>
#include <cstring>

#include "basic/jx_ascii.h"
#include "basic/jx_base64.h"
#include "basic/jx_utf8.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvseparator.h"
#include "net/jx_ssvtextwriter.h"
#include "net/jx_ssvvalue.h"

namespace {

enum Status { kOk, kNoDataset, kNeedMore, kMalformed, kNoMemory };

inline unsigned U16(const uint8_t* p) { return (unsigned{p[0]} << 8) | p[1]; }
inline uint32_t U32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline double D64(const uint8_t* p) {
  const uint64_t v = (uint64_t{U32(p)} << 32) | U32(p + 4);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// A variable length at p, which moves past it; kNeedMore when its bytes
// are not all there.
inline Status ReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t* value) {
  if (p + 2 > end) return kNeedMore;
  if (!(p[0] & 0x80)) {
    *value = U16(p);
    p += 2;
    return kOk;
  }
  if (p + 4 > end) return kNeedMore;
  *value = U32(p) & 0x7FFFFFFFu;
  p += 4;
  return kOk;
}

// Room for the longest number or date text; also what a short text is
// widened by at once beyond its own length.
constexpr int kNumberRoom = 32;

// Bytes of a number or date value of the type code; 0 for other codes.
inline int NumberSize(unsigned code) {
  switch (code) {
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
    case 41:
      return 8;
  }
  return 0;
}

// The text of the number or date at p (NumberSize(code) bytes) at out;
// returns its length.
inline int FormatNumber(unsigned code, const uint8_t* p, char16_t* out) {
  switch (code) {
    case 2:
      return JxSsvFormatInt(U16(p), out);
    case 3:
      return JxSsvFormatInt(static_cast<int32_t>(U32(p)), out);
    case 4:
      return JxSsvFormatDouble(D64(p), out);
  }
  return JxSsvFormatDateTime(D64(p), out);
}

// Type name of a parameter or constant code; null for codes without one.
const char* ParamTypeName(unsigned code) {
  switch (code) {
    case 2:
    case 3:
      return "INT";
    case 4:
      return "FLOAT";
    case 21:
      return "STRING";
    case 26:
      return "BLOB";
    case 40:
      return "BIGDECIMAL";
    case 41:
      return "DATETIME";
  }
  return nullptr;
}

class BinReader {
 public:
  BinReader(const uint8_t* pos, const uint8_t* end, Jx_SsvTextWriter& out)
      : m_P(pos), m_End(end), m_Out(out), m_Sep(GetSSVSeparators()) {}

  const uint8_t* Pos() const { return m_P; }
  size_t Left() const { return static_cast<size_t>(m_End - m_P); }

  Status StreamHeader();
  Status DatasetHeader();
  // kOk: one row written; kNoDataset: the end mark was read.
  Status Row();

  bool PutRS() { return m_Out.Put(m_Sep.record.units, m_Sep.record.unitLength); }
  bool PutUS() { return m_Out.Put(m_Sep.unit.units, m_Sep.unit.unitLength); }

 private:
  Status VarLen(const uint8_t* end, uint32_t* value) { return ReadVarLen(m_P, end, value); }
  // UTF-8 bytes as text; kMalformed for invalid UTF-8.
  Status PutUtf8(const uint8_t* s, size_t n) {
    if (!m_Out.Reserve(static_cast<int64_t>(n) + kNumberRoom)) return kNoMemory;
    ptrdiff_t units = JxUtf8ToUtf16Short(s, n, m_Out.End(), m_End);
    if (units < 0) return kMalformed;
    m_Out.Advance(static_cast<int>(units));
    return kOk;
  }
  Status PutTrimmedName(const uint8_t* end);
  Status PutValue(unsigned code, const uint8_t* end);
  Status Values(const uint8_t* end, char16_t letter);

  const uint8_t* m_P;
  const uint8_t* m_End;
  Jx_SsvTextWriter& m_Out;
  Jx_SsvSeparators m_Sep;
};

// name = uint16 byte length, UTF-8; written without surrounding blanks.
Status BinReader::PutTrimmedName(const uint8_t* end) {
  if (m_P + 2 > end) return kNeedMore;
  const size_t n = U16(m_P);
  if (static_cast<size_t>(end - m_P - 2) < n) return kNeedMore;
  const int start = m_Out.GetLength();
  Status s = PutUtf8(m_P + 2, n);
  if (s != kOk) return s;
  m_P += 2 + n;
  char16_t* text = m_Out.End() - (m_Out.GetLength() - start);
  int length = m_Out.GetLength() - start;
  int lead = 0;
  while (lead < length && JxIsAsciiBlank(text[lead])) ++lead;
  int trail = length;
  while (trail > lead && JxIsAsciiBlank(text[trail - 1])) --trail;
  if (lead > 0) std::memmove(text, text + lead, static_cast<size_t>(trail - lead) * sizeof(char16_t));
  m_Out.Truncate(start + (trail - lead));
  return kOk;
}

// The text of one value whose type code has been read. Null codes write the
// null mark; codes without a form write nothing. Numbers and dates are
// formatted straight into the output.
Status BinReader::PutValue(unsigned code, const uint8_t* end) {
  switch (code) {
    case 0:
    case 1:
      return m_Out.Put(JX_SSV_NULL_MARK) ? kOk : kNoMemory;
    case 2:
    case 3:
    case 4:
    case 41: {
      const int size = NumberSize(code);
      if (m_P + size > end) return kNeedMore;
      if (!m_Out.Reserve(kNumberRoom)) return kNoMemory;
      m_Out.Advance(FormatNumber(code, m_P, m_Out.End()));
      m_P += size;
      return kOk;
    }
    case 21:
    case 40:
    case 26: {
      uint32_t n;
      Status s = VarLen(end, &n);
      if (s != kOk) return s;
      if (static_cast<size_t>(end - m_P) < n) return kNeedMore;
      const uint8_t* data = m_P;
      m_P += n;
      if (code != 26) return PutUtf8(data, n);
      if (n == 0) return kOk;
      Jx_XString text = Jx_XString::Adopt(Jx_Base64::EncodeX(data, static_cast<int>(n)));
      if (!text.HasBlock()) return kNoMemory;
      return m_Out.Put(text.GetData(), text.GetLength()) ? kOk : kNoMemory;
    }
  }
  return kOk;
}

// uint16 V, then V values, each after US, written as a record that starts
// with RS and `letter`. Bounded by the row's end.
//
// The hot loop of the conversion: it keeps the read and write positions in
// locals and writes separators, numbers, dates and texts straight into the
// output, checking the room once a value.
Status BinReader::Values(const uint8_t* end, char16_t letter) {
  const uint8_t* p = m_P;
  const int sepLength = m_Sep.unit.unitLength;
  const char16_t sep0 = m_Sep.unit.units[0];
  char16_t* o = m_Out.End();
  char16_t* limit = m_Out.Limit();
  // Hands the positions back to the members, for the calls that use them.
  auto sync = [&] {
    m_Out.Advance(static_cast<int>(o - m_Out.End()));
    m_P = p;
  };
  auto reload = [&] {
    o = m_Out.End();
    limit = m_Out.Limit();
    p = m_P;
  };
  auto room = [&](int64_t units) {
    if (limit - o >= units) return true;
    sync();
    if (!m_Out.Reserve(units)) return false;
    reload();
    return true;
  };
  const int recordLength = m_Sep.record.unitLength;
  if (!room(recordLength + 1)) return kNoMemory;
  if (recordLength == 1) *o = m_Sep.record.units[0];
  else std::memcpy(o, m_Sep.record.units, static_cast<size_t>(recordLength) * sizeof(char16_t));
  o[recordLength] = letter;
  o += recordLength + 1;
  if (p + 2 > end) return sync(), kMalformed;
  const unsigned count = U16(p);
  p += 2;
  for (unsigned i = 0; i < count; ++i) {
    if (p + 2 > end) return sync(), kMalformed;
    const unsigned code = U16(p);
    p += 2;
    uint32_t n = 0;  // a text's byte length
    if ((code == 21 || code == 40) && (ReadVarLen(p, end, &n) != kOk || static_cast<size_t>(end - p) < n))
      return sync(), kMalformed;
    if (!room(sepLength + static_cast<int64_t>(n) + kNumberRoom)) return kNoMemory;
    if (sepLength == 1) *o = sep0;
    else std::memcpy(o, m_Sep.unit.units, static_cast<size_t>(sepLength) * sizeof(char16_t));
    o += sepLength;
    if (const int size = NumberSize(code)) {
      if (p + size > end) return sync(), kMalformed;  // a value runs past its row
      o += FormatNumber(code, p, o);
      p += size;
      continue;
    }
    if (code == 21 || code == 40) {
      const ptrdiff_t units = JxUtf8ToUtf16Short(p, n, o, m_End);
      if (units < 0) return sync(), kMalformed;
      o += units;
      p += n;
      continue;
    }
    sync();
    Status s = PutValue(code, end);
    if (s == kNeedMore) return kMalformed;
    if (s != kOk) return s;
    reload();
  }
  sync();
  return kOk;
}

Status BinReader::StreamHeader() {
  if (!m_Out.PutAscii("SSV", 3) || !PutRS()) return kNoMemory;
  if (Left() < 2) return kNeedMore;
  if (U16(m_P) != 0xFE10) return kNoDataset;
  // Magic, version, a two-byte length and the count: a header without
  // parameters is complete in 8 bytes.
  if (Left() < 8) return kNeedMore;
  if (U16(m_P + 2) != JX_SSVBIN_VERSION) return kMalformed;
  m_P += 4;
  uint32_t length;
  Status s = VarLen(m_End, &length);
  if (s != kOk) return s;
  if (Left() < size_t{length} + 2) return kNeedMore;
  const unsigned count = U16(m_P);
  m_P += 2;
  for (unsigned i = 0; i < count; ++i) {
    s = PutTrimmedName(m_End);
    if (s != kOk) return s == kNeedMore ? kMalformed : s;
    if (Left() < 2) return kMalformed;
    const unsigned code = U16(m_P);
    m_P += 2;
    if (code <= 1) {
      // A parameter without a value: its name alone reads back as null.
      if (!PutRS()) return kNoMemory;
      continue;
    }
    const char* type = ParamTypeName(code);
    if (!type) return kMalformed;
    if (!m_Out.Put(u':') || !m_Out.PutAscii(type, static_cast<int>(std::strlen(type))) || !m_Out.Put(u'='))
      return kNoMemory;
    s = PutValue(code, m_End);
    if (s != kOk) return s == kNeedMore ? kMalformed : s;
    if (!PutRS()) return kNoMemory;
  }
  return kOk;
}

Status BinReader::DatasetHeader() {
  if (Left() < 2) return kNeedMore;
  if (U16(m_P) != 0xFE01) return kNoDataset;
  if (Left() < 10) return kNeedMore;
  if (U16(m_P + 2) != JX_SSVBIN_VERSION) return kMalformed;
  m_P += 4;
  uint32_t headerLength;
  Status s = VarLen(m_End, &headerLength);
  if (s != kOk) return s;
  if (Left() < headerLength) return kNeedMore;
  // The header is complete from here on: running short inside it is a
  // wrong length, not a short piece.
  auto bad = [](Status st) { return st == kNeedMore ? kMalformed : st; };

  if (!m_Out.PutAscii("Dataset:", 8)) return kNoMemory;
  if ((s = PutTrimmedName(m_End)) != kOk) return bad(s);
  if (!PutRS()) return kNoMemory;

  if (Left() >= 2 && U16(m_P) == 0xFE10) {
    if (Left() < 6 || U16(m_P + 2) != JX_SSVBIN_VERSION) return kMalformed;
    m_P += 4;
    uint32_t constLength;
    if ((s = VarLen(m_End, &constLength)) != kOk) return bad(s);
    if (Left() < constLength || Left() < 2) return kMalformed;
    const unsigned count = U16(m_P);
    m_P += 2;
    if (count && !m_Out.PutAscii("_Const_", 7)) return kNoMemory;
    for (unsigned i = 0; i < count; ++i) {
      if (!PutUS()) return kNoMemory;
      if ((s = PutTrimmedName(m_End)) != kOk) return bad(s);
      if (Left() < 2) return kMalformed;
      const unsigned code = U16(m_P);
      m_P += 2;
      if (code <= 1) continue;  // no value: the name alone
      const char* type = ParamTypeName(code);
      if (!type) return kMalformed;
      if (!m_Out.Put(u':') || !m_Out.PutAscii(type, static_cast<int>(std::strlen(type))) || !m_Out.Put(u'='))
        return kNoMemory;
      const int before = m_Out.GetLength();
      if ((s = PutValue(code, m_End)) != kOk) return bad(s);
      if (m_Out.GetLength() == before) m_Out.Truncate(before - 1);  // no '=' for an empty value
    }
    if (count && !PutRS()) return kNoMemory;
  }

  if (Left() < 2) return kMalformed;
  const unsigned columns = U16(m_P);
  m_P += 2;
  if (!m_Out.PutAscii("_RowType_", 9)) return kNoMemory;
  for (unsigned i = 0; i < columns; ++i) {
    if (!PutUS()) return kNoMemory;
    if ((s = PutTrimmedName(m_End)) != kOk) return bad(s);
    if (Left() < 6) return kMalformed;
    const unsigned type = U16(m_P), size = U16(m_P + 2), property = U16(m_P + 4);
    m_P += 6;
    if (type < 1 || type > 8) return kMalformed;
    const char* name = JxSsvTypeName(static_cast<int>(type));
    if (!m_Out.Put(u':') || !m_Out.PutAscii(name, static_cast<int>(std::strlen(name))) || !m_Out.Put(u'(') ||
        !m_Out.Reserve(8))
      return kNoMemory;
    m_Out.Advance(JxSsvFormatInt(size, m_Out.End()));
    if (!m_Out.Put(u')')) return kNoMemory;
    if (property >= 0x1000 && property <= 0x7000) {
      const char* prop = JxSsvPropertyName(static_cast<int>(property / 0x1000));
      if (!m_Out.Put(u':') || !m_Out.PutAscii(prop, static_cast<int>(std::strlen(prop)))) return kNoMemory;
      if (property == 0x6000 || property == 0x7000) {
        if (Left() < 2) return kMalformed;
        const size_t n = U16(m_P);
        if (Left() - 2 < n) return kMalformed;
        if (n) {
          if (!m_Out.Put(u':')) return kNoMemory;
          if ((s = PutUtf8(m_P + 2, n)) != kOk) return s;
        }
        m_P += 2 + n;
      }
    }
  }
  return kOk;
}

Status BinReader::Row() {
  if (Left() < 4) return kNeedMore;
  uint32_t length;
  Status s = VarLen(m_End, &length);
  if (s != kOk) return s;
  if (length == 0) {
    // The end mark: a zero length and two more zero bytes.
    if (Left() < 2) return kNeedMore;
    m_P += 2;
    return PutRS() ? kNoDataset : kNoMemory;
  }
  if (Left() < length) return kNeedMore;
  const uint8_t* rowEnd = m_P + length;
  if (length < 2) return kMalformed;
  const unsigned type = U16(m_P);
  m_P += 2;
  const char16_t letter = type == 2 ? u'i' : type == 4 ? u'u' : type == 8 ? u'd' : u'n';
  if ((s = Values(rowEnd, letter)) != kOk) return s;
  if (type == 4 && (s = Values(rowEnd, u'o')) != kOk) return s;
  m_P = rowEnd;
  return kOk;
}

// One dataset of a whole buffer: 0 no dataset, 1 converted, -1 failure.
int ConvertOneDataset(BinReader& reader) {
  if (reader.Left() < 2) return 0;
  Status s = reader.DatasetHeader();
  if (s == kNoDataset) return 0;
  if (s != kOk) return -1;
  for (;;) {
    s = reader.Row();
    if (s == kNoDataset) return 1;
    if (s != kOk) return -1;
  }
}

// Text units for `length` bytes of the binary form. Business rows come to
// about one unit per byte (texts one, numbers and dates up to two, nulls
// one); the output grows when a dataset needs more.
int64_t TextEstimate(int length) { return int64_t{length} + length / 4 + 64; }

int StepResult(Status s) {
  switch (s) {
    case kOk:
      return JX_SSVSTEP_COMPLETE;
    case kNeedMore:
      return JX_SSVSTEP_INCOMPLETE;
    default:
      return JX_SSVSTEP_MALFORMED;
  }
}

}  // namespace

int ConvertStreamData_BINtoSSV(const Jx_Buffer& input, Jx_XString& out) {
  const int length = input.GetLength();
  if (length == 0) return 0;
  const uint8_t* data = input.GetData();
  Jx_SsvTextWriter writer(out, TextEstimate(length));
  BinReader reader(data, data + length, writer);
  bool failed = false;
  Status s = reader.StreamHeader();
  if (s == kOk || s == kNoDataset) {
    // After the parameters, fewer than 8 bytes cannot hold a dataset; the
    // writer's closing zero byte ends the datasets.
    if (s == kNoDataset || reader.Left() >= 8) {
      while (reader.Left() > 0) {
        const int r = ConvertOneDataset(reader);
        if (r < 0) failed = true;
        if (r <= 0 || !reader.PutRS()) break;
      }
    }
  } else if (!(s == kNeedMore && length < 2)) {
    failed = true;
  }
  failed = failed || writer.HasFailed();
  const int written = writer.GetLength();
  out = writer.Take();
  return failed ? -1 : written;
}

int ConvertDataset_BINtoSSV(const Jx_Buffer& input, Jx_XString& out) {
  const int length = input.GetLength();
  if (length == 0) return 0;
  const uint8_t* data = input.GetData();
  Jx_SsvTextWriter writer(out, TextEstimate(length));
  BinReader reader(data, data + length, writer);
  const int r = ConvertOneDataset(reader);
  const int written = writer.GetLength();
  out = writer.Take();
  if (r < 0 || writer.HasFailed()) return -1;
  return r == 0 ? 0 : written;
}

int ReadStreamHeaderStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out) {
  if (!pos || !*pos || end < *pos) return JX_SSVSTEP_MALFORMED;
  if (end - *pos < 2) return JX_SSVSTEP_INCOMPLETE;
  const int start = out.GetLength();
  BinReader reader(*pos, end, out);
  Status s = reader.StreamHeader();
  if (s == kNoDataset) return JX_SSVSTEP_COMPLETE;  // no parameters: nothing consumed
  if (s != kOk) out.Truncate(start);
  else *pos = reader.Pos();
  return StepResult(s);
}

int ReadDatasetHeaderStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out) {
  if (!pos || !*pos || end < *pos) return JX_SSVSTEP_MALFORMED;
  const int start = out.GetLength();
  BinReader reader(*pos, end, out);
  Status s = reader.DatasetHeader();
  if (s != kOk) {
    out.Truncate(start);
    return s == kNeedMore ? JX_SSVSTEP_INCOMPLETE : JX_SSVSTEP_MALFORMED;
  }
  *pos = reader.Pos();
  return JX_SSVSTEP_COMPLETE;
}

int ReadRowsStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, const uint8_t** commit,
                 int* commitLength) {
  if (!pos || !*pos || end < *pos) return JX_SSVSTEP_MALFORMED;
  BinReader reader(*pos, end, out);
  for (;;) {
    const int before = out.GetLength();
    Status s = reader.Row();
    if (s == kOk) {
      *pos = reader.Pos();
      if (commit) *commit = *pos;
      if (commitLength) *commitLength = out.GetLength();
      continue;
    }
    if (s == kNoDataset) {
      *pos = reader.Pos();
      return JX_SSVSTEP_COMPLETE;
    }
    out.Truncate(before);  // a part row is never left behind
    return s == kNeedMore ? JX_SSVSTEP_INCOMPLETE : JX_SSVSTEP_MALFORMED;
  }
}
