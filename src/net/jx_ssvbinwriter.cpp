// SSV text -> binary dataset form: the binary writer. Fields are cut from
// the SSV text in place and encoded straight into the output; nothing is
// allocated per record or per field.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "basic/jx_ascii.h"
#include "basic/jx_base64.h"
#include "basic/jx_utf8.h"
#include "memalloc/jx_memalloc.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvseparator.h"
#include "net/jx_ssvtextwriter.h"
#include "net/jx_ssvvalue.h"

namespace {

constexpr int kDelimNone = 0;
constexpr int kDelimRS = -1;
constexpr int kDelimUS = -2;

struct Token {
  const char16_t* text;
  size_t length;
  int delim;  // kDelim*, or the character '(' ')' ':' '='
};

// Cuts records into tokens. The name scanner stops at '(' ')' ':' '=' and
// at either separator; the value scanner only at the separators, the record
// separator being tried first, so values may hold the other characters.
class Scanner {
 public:
  Scanner(const char16_t* p, const char16_t* end, const Jx_SsvSeparators& sep)
      : m_P(p),
        m_End(end),
        m_Sep(sep),
        m_Rs(m_Sep.record.units),
        m_rsLen(m_Sep.record.unitLength),
        m_Us(m_Sep.unit.units),
        m_usLen(m_Sep.unit.unitLength),
        m_Single(m_rsLen == 1 && m_usLen == 1),
        m_Chunk(end) {}
  Scanner(const Scanner&) = delete;

  const char16_t* Pos() const { return m_P; }
  const char16_t* End() const { return m_End; }
  void SetPos(const char16_t* p) { m_P = p; }
  bool AtEnd() const { return m_P >= m_End; }
  bool AtRS() const { return m_P < m_End && IsRS(m_P); }
  void SkipRS() { m_P += m_rsLen; }

  Token Name() {
    for (const char16_t* q = m_P; q < m_End; ++q) {
      const char16_t c = *q;
      int delim = kDelimNone, skip = 1;
      if (c == u'(' || c == u')' || c == u':' || c == u'=') {
        delim = c;
      } else if (IsRS(q)) {
        delim = kDelimRS, skip = m_rsLen;
      } else if (IsUS(q)) {
        delim = kDelimUS, skip = m_usLen;
      } else {
        continue;
      }
      Token t{m_P, static_cast<size_t>(q - m_P), delim};
      m_P = q + skip;
      return t;
    }
    m_P = m_End;
    return Token{m_End, 0, kDelimNone};  // no delimiter: an empty token
  }

  // `takeUnclosed`: a value that runs to the end of the text is kept (row
  // values) instead of read as empty (parameters).
  __attribute__((always_inline)) Token Value(bool takeUnclosed) {
    const char16_t* q = m_P;
    if (m_Single) {
      const char16_t rs = m_Rs[0], us = m_Us[0];
#if defined(__SSE2__)
      // Separator positions are found sixteen units at a time and kept as a
      // bit mask, so that the short fields of a record mostly cost a shift
      // and a bit scan each.
      for (;;) {
        if (q >= m_Chunk && q - m_Chunk < 16) {
          const uint32_t bits = m_Bits >> (q - m_Chunk);
          if (bits) {
            q += __builtin_ctz(bits);
            break;
          }
          q = m_Chunk + 16;
        }
        if (m_End - q < 16) {
          while (q < m_End && *q != rs && *q != us) ++q;
          break;
        }
        const __m128i vrs = _mm_set1_epi16(static_cast<short>(rs)), vus = _mm_set1_epi16(static_cast<short>(us));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8));
        const __m128i ma = _mm_or_si128(_mm_cmpeq_epi16(a, vrs), _mm_cmpeq_epi16(a, vus));
        const __m128i mb = _mm_or_si128(_mm_cmpeq_epi16(b, vrs), _mm_cmpeq_epi16(b, vus));
        m_Chunk = q;
        m_Bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(ma, mb)));
      }
#else
      while (q < m_End && *q != rs && *q != us) ++q;
#endif
      if (q < m_End) {
        Token t{m_P, static_cast<size_t>(q - m_P), *q == rs ? kDelimRS : kDelimUS};
        m_P = q + 1;
        return t;
      }
    } else {
      for (; q < m_End; ++q) {
        if (IsRS(q)) {
          Token t{m_P, static_cast<size_t>(q - m_P), kDelimRS};
          m_P = q + m_rsLen;
          return t;
        }
        if (IsUS(q)) {
          Token t{m_P, static_cast<size_t>(q - m_P), kDelimUS};
          m_P = q + m_usLen;
          return t;
        }
      }
    }
    Token t{m_P, takeUnclosed ? static_cast<size_t>(m_End - m_P) : 0, kDelimNone};
    m_P = m_End;
    return t;
  }

  // Moves past the rest of the current field; returns its delimiter.
  int SkipField() { return Value(false).delim; }
  // Moves past the rest of the record; kDelimNone when no RS ended it.
  int SkipRecord() {
    int d;
    do {
      d = SkipField();
    } while (d == kDelimUS);
    return d;
  }

 private:
  bool IsRS(const char16_t* q) const {
    return *q == m_Rs[0] && (m_rsLen == 1 || (m_End - q >= m_rsLen && std::memcmp(q, m_Rs, m_rsLen * 2) == 0));
  }
  bool IsUS(const char16_t* q) const {
    return *q == m_Us[0] && (m_usLen == 1 || (m_End - q >= m_usLen && std::memcmp(q, m_Us, m_usLen * 2) == 0));
  }

  const char16_t* m_P;
  const char16_t* m_End;
  const Jx_SsvSeparators m_Sep;
  const char16_t* m_Rs;
  int m_rsLen;
  const char16_t* m_Us;
  int m_usLen;
  bool m_Single;
  // Separator bits of the sixteen units at m_Chunk (single-unit separators;
  // m_Chunk starts at the end, where no position lies).
  const char16_t* m_Chunk;
  uint32_t m_Bits = 0;
};

bool IsSeparatorDelim(int d) { return d == kDelimRS || d == kDelimUS || d == kDelimNone; }

bool Is(const Token& t, const char* keyword) { return JxSsvEqualsNoCase(t.text, t.length, keyword); }

// A parameter or constant: name[:type][(size)][=value].
struct Entry {
  Token name;
  int type;
  bool hasValue;
  Token value;
  int delim;  // what ended the entry: RS, US or none
};

// Column types of the dataset being written, from BMemLib.
class TypeList {
 public:
  ~TypeList() { _JxMemFree(m_Types); }
  bool Add(int type) {
    if (m_Count == m_Capacity) {
      const int capacity = m_Capacity ? m_Capacity * 2 : 16;
      void* grown = m_Types ? _JxMemRealloc(m_Types, static_cast<uint64_t>(capacity))
                            : _JxMemAlloc(static_cast<uint64_t>(capacity));
      if (!grown) return false;
      m_Types = static_cast<uint8_t*>(grown);
      m_Capacity = capacity;
    }
    m_Types[m_Count++] = static_cast<uint8_t>(type);
    return true;
  }
  int Count() const { return m_Count; }
  int operator[](int i) const { return m_Types[i]; }

 private:
  uint8_t* m_Types = nullptr;
  int m_Count = 0;
  int m_Capacity = 0;
};

class SsvToBin {
 public:
  SsvToBin(const char16_t* p, const char16_t* end, Jx_SsvByteWriter& out)
      : m_Sc(p, end, GetSSVSeparators()), m_Out(out) {}

  Scanner& Scan() { return m_Sc; }
  bool Failed() const { return m_Failed || m_Out.HasFailed(); }

  // Parameters as a stream header; false on a failure.
  bool Parameters();
  // 0: no dataset at the position (nothing written); >0: bytes written;
  // -1: a failure (what this call wrote is taken back).
  int Dataset();

 private:
  Entry ReadEntry(const Token& name);
  void PutName(const char16_t* s, size_t n);
  void PutUtf8WithLength(const char16_t* s, size_t n);
  void PutNull() { m_Out.PutU16(0); }
  void PutDouble(unsigned code, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    m_Out.PutU16(code);
    m_Out.PutU32(static_cast<uint32_t>(v >> 32));
    m_Out.PutU32(static_cast<uint32_t>(v));
  }
  void PutValue(int type, const Token& v, bool row);
  void PutEntryValue(const Entry& e);
  void Fields(int delim, const TypeList& types);
  // Writes the count of a header whose length field is at lengthAt.
  void PutCount(int lengthAt, int countAt, unsigned count);

  // The parts of a dataset, each false (or Column: the failure flag) on a
  // failure. The constants record ("_Const_"), when there is one, as the
  // dataset's parameter header; `next` receives the token after it.
  bool Constants(Token& next);
  // The column header: one column per field of the row-type record.
  bool Columns(int delim, TypeList& types);
  // One column, name[:type][(size)][:property[:text]]; what ended it.
  int Column(TypeList& types);
  // Rows, until an empty record or the end of the text. An updated row and
  // the original values that follow it share one row record.
  bool Rows(const TypeList& types);

  Scanner m_Sc;
  Jx_SsvByteWriter& m_Out;
  bool m_Failed = false;
};

void SsvToBin::PutName(const char16_t* s, size_t n) {
  if (!m_Out.Reserve(static_cast<int64_t>(n) * 3 + 2)) return;
  const size_t bytes = JxUtf16ToUtf8(s, n, m_Out.End() + 2);
  if (bytes > 0xFFFF) {
    m_Failed = true;  // a name the form cannot hold
    return;
  }
  m_Out.PutU16(static_cast<unsigned>(bytes));
  m_Out.Advance(static_cast<int>(bytes));
}

// varlen, then UTF-8. The length field is placed before encoding from the
// largest size the text can reach, and narrowed afterwards when it fits.
void SsvToBin::PutUtf8WithLength(const char16_t* s, size_t n) {
  const size_t most = n * 3;
  if (most > 0x7FFFFFF0u) {
    m_Failed = true;
    return;
  }
  // Near the end of the output, reserve what the text needs rather than
  // its worst case, so that a long ASCII field does not grow the output.
  const size_t need = static_cast<int64_t>(most) + 4 <= m_Out.GetRoom() ? most : JxUtf8Length(s, n);
  // Room for a short text to be written sixteen bytes at once.
  if (!m_Out.Reserve(static_cast<int64_t>(need < 16 ? 16 : need) + 4)) {
    m_Failed = true;
    return;
  }
  uint8_t* at = m_Out.End();
  if (need <= 0x7FFF) {
    const size_t bytes = JxUtf16ToUtf8Short(s, n, at + 2, m_Sc.End());
    at[0] = static_cast<uint8_t>(bytes >> 8);
    at[1] = static_cast<uint8_t>(bytes);
    m_Out.Advance(static_cast<int>(bytes) + 2);
    return;
  }
  const size_t bytes = JxUtf16ToUtf8(s, n, at + 4);
  if (bytes <= 0x7FFF) {  // reserved for the worst case, needed less
    std::memmove(at + 2, at + 4, bytes);
    at[0] = static_cast<uint8_t>(bytes >> 8);
    at[1] = static_cast<uint8_t>(bytes);
    m_Out.Advance(static_cast<int>(bytes) + 2);
  } else {
    const uint32_t v = static_cast<uint32_t>(bytes) | 0x80000000u;
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
    m_Out.Advance(static_cast<int>(bytes) + 4);
  }
}

void SsvToBin::PutValue(int type, const Token& v, bool row) {
  if ((row && v.length > 0 && v.text[0] == JX_SSV_NULL_MARK) || (v.length == 0 && type != JX_SSV_TYPE_STRING)) {
    PutNull();
    return;
  }
  switch (type) {
    case JX_SSV_TYPE_INT:
      m_Out.PutU16(3);
      m_Out.PutU32(static_cast<uint32_t>(JxSsvParseInt(v.text, v.length)));
      return;
    case JX_SSV_TYPE_FLOAT: {
      const double d = JxSsvParseDouble(v.text, v.length);
      if (std::isfinite(d)) PutDouble(4, d);
      else PutNull();
      return;
    }
    case JX_SSV_TYPE_DATE:
    case JX_SSV_TYPE_TIME:
    case JX_SSV_TYPE_DATETIME: {
      const double d = type == JX_SSV_TYPE_DATE   ? JxSsvParseDate(v.text, v.length)
                       : type == JX_SSV_TYPE_TIME ? JxSsvParseTime(v.text, v.length)
                                                  : JxSsvParseDateTime(v.text, v.length);
      if (std::isfinite(d)) PutDouble(41, d);
      else PutNull();
      return;
    }
    case JX_SSV_TYPE_BIGDECIMAL:
      // Readers take this length as a varlen; for texts up to 0x7FFF bytes
      // it is the same two bytes as a plain uint16.
      m_Out.PutU16(40);
      PutUtf8WithLength(v.text, v.length);
      return;
    case JX_SSV_TYPE_BLOB: {
      Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(v.text, static_cast<int>(v.length)));
      if (!bytes.GetHeap()) {
        PutNull();  // not Base64: no value
        return;
      }
      m_Out.PutU16(26);
      const int lengthAt = m_Out.BeginVarLen();
      m_Out.Put(bytes.GetData(), bytes.GetLength());
      if (!m_Out.EndVarLen(lengthAt)) m_Failed = true;
      return;
    }
    default:
      m_Out.PutU16(21);
      PutUtf8WithLength(v.text, v.length);
      return;
  }
}

// Parameters and constants share one syntax and one type table.
Entry SsvToBin::ReadEntry(const Token& name) {
  Entry e{name, JX_SSV_TYPE_STRING, false, Token{nullptr, 0, kDelimNone}, name.delim};
  int d = name.delim;
  if (d == u':') {
    Token t = m_Sc.Name();
    e.type = JxSsvParamTypeFromName(t.text, t.length);
    d = t.delim;
  }
  if (d == u'(') {
    d = m_Sc.Name().delim;  // the size: read and not used
    if (d == u')') d = m_Sc.Name().delim;
  }
  if (d == u'=') {
    e.value = m_Sc.Value(false);
    e.hasValue = true;
    d = e.value.delim;
  }
  if (!IsSeparatorDelim(d)) d = m_Sc.SkipField();
  e.delim = d;
  return e;
}

void SsvToBin::PutEntryValue(const Entry& e) {
  PutName(e.name.text, e.name.length);
  if (!e.hasValue || e.type == JX_SSV_TYPE_NULL) PutNull();
  else PutValue(e.type, e.value, false);
}

bool SsvToBin::Parameters() {
  m_Out.PutU16(0xFE10);
  m_Out.PutU16(JX_SSVBIN_VERSION);
  const int lengthAt = m_Out.BeginVarLen();
  const int countAt = m_Out.GetLength();
  m_Out.PutU16(0);
  unsigned count = 0;
  for (;;) {
    const char16_t* save = m_Sc.Pos();
    Token name = m_Sc.Name();
    if (name.length == 0 || Is(name, "Dataset")) {
      m_Sc.SetPos(save);
      break;
    }
    Entry e = ReadEntry(name);
    if (e.delim == kDelimUS) m_Sc.SkipRecord();
    PutEntryValue(e);
    if (++count > 0xFFFF) m_Failed = true;
    if (Failed()) return false;
  }
  if (count == 0) {
    m_Out.Truncate(0);
    return true;
  }
  if (!m_Out.EndVarLen(lengthAt, 2)) return false;
  PutCount(lengthAt, countAt, count);
  return !Failed();
}

void SsvToBin::Fields(int delim, const TypeList& types) {
  for (int i = 0; i < types.Count(); ++i) {
    if (delim == kDelimUS) {
      Token v = m_Sc.Value(true);
      PutValue(types[i], v, true);
      delim = v.delim;
    } else {
      PutNull();  // a short record: the missing fields have no value
    }
  }
  if (delim == kDelimUS) m_Sc.SkipRecord();  // fields beyond the columns
}

int SsvToBin::Dataset() {
  const int start = m_Out.GetLength();
  const char16_t* begin = m_Sc.Pos();
  auto notADataset = [&]() {
    m_Out.Truncate(start);
    m_Sc.SetPos(begin);
    return 0;
  };
  auto failure = [&]() {
    m_Out.Truncate(start);
    m_Failed = true;
    return -1;
  };

  Token t = m_Sc.Name();
  if (!(Is(t, "Dataset") && t.delim == u':')) return notADataset();
  Token name = m_Sc.Name();
  if (name.delim != kDelimRS || name.length == 0) return notADataset();

  m_Out.PutU16(0xFE01);
  m_Out.PutU16(JX_SSVBIN_VERSION);
  const int headerAt = m_Out.BeginVarLen();
  PutName(name.text, name.length);
  if (!Constants(t)) return failure();
  if (!(Is(t, "_RowType_") && (t.delim == kDelimUS || t.delim == kDelimRS))) return notADataset();
  TypeList types;
  if (!Columns(t.delim, types)) return failure();
  if (!m_Out.EndVarLen(headerAt, 0)) return failure();
  if (!Rows(types)) return failure();
  m_Out.PutU32(0);
  while (m_Sc.AtRS()) m_Sc.SkipRS();
  if (Failed()) return failure();
  return m_Out.GetLength() - start;
}

void SsvToBin::PutCount(int lengthAt, int countAt, unsigned count) {
  // The count sits after the length field, which may have widened.
  const int at = countAt + (m_Out.At(lengthAt)[0] & 0x80 ? 2 : 0);
  m_Out.At(at)[0] = static_cast<uint8_t>(count >> 8);
  m_Out.At(at)[1] = static_cast<uint8_t>(count);
}

bool SsvToBin::Constants(Token& next) {
  m_Out.PutU16(0xFE10);
  m_Out.PutU16(JX_SSVBIN_VERSION);
  const Token t = m_Sc.Name();
  next = t;
  if (!(Is(t, "_Const_") && (t.delim == kDelimUS || t.delim == kDelimRS))) {
    m_Out.PutU16(2);
    m_Out.PutU16(0);
    return true;
  }
  const int lengthAt = m_Out.BeginVarLen();
  const int countAt = m_Out.GetLength();
  m_Out.PutU16(0);
  unsigned count = 0;
  int d = t.delim;
  while (d == kDelimUS) {
    Token n = m_Sc.Name();
    if (n.length == 0 && IsSeparatorDelim(n.delim)) {  // an empty field
      d = n.delim;
      continue;
    }
    Entry e = ReadEntry(n);
    d = e.delim;
    PutEntryValue(e);
    if (++count > 0xFFFF) m_Failed = true;
    if (Failed()) return false;
  }
  if (!m_Out.EndVarLen(lengthAt, 2)) return false;
  PutCount(lengthAt, countAt, count);
  next = m_Sc.Name();
  return true;
}

bool SsvToBin::Columns(int delim, TypeList& types) {
  const int columnCountAt = m_Out.GetLength();
  m_Out.PutU16(0);
  int d = delim;
  while (d == kDelimUS) {
    d = Column(types);
    if (Failed()) return false;
  }
  if (Failed()) return false;
  m_Out.At(columnCountAt)[0] = static_cast<uint8_t>(types.Count() >> 8);
  m_Out.At(columnCountAt)[1] = static_cast<uint8_t>(types.Count());
  return true;
}

int SsvToBin::Column(TypeList& types) {
  Token n = m_Sc.Name();
  int d = n.delim;
  int type = JX_SSV_TYPE_STRING, property = JX_SSV_PROP_NONE;
  int32_t size = 0;
  Token text{nullptr, 0, kDelimNone};
  if (d == u':') {
    Token tt = m_Sc.Name();
    type = JxSsvColumnTypeFromName(tt.text, tt.length);
    d = tt.delim;
  }
  if (d == u'(') {
    Token sz = m_Sc.Name();
    size = JxSsvParseInt(sz.text, sz.length);
    d = sz.delim;
    if (d == u')') d = m_Sc.Name().delim;
  }
  if (d == u':') {
    Token pp = m_Sc.Name();
    property = JxSsvPropertyFromName(pp.text, pp.length);
    d = pp.delim;
    if (d == u':') {
      text = m_Sc.Name();
      d = text.delim;
    }
  }
  if (!IsSeparatorDelim(d)) d = m_Sc.SkipField();
  PutName(n.text, n.length);
  m_Out.PutU16(static_cast<unsigned>(type));
  m_Out.PutU16(static_cast<unsigned>(size < 0 ? 0 : size > 0xFFFF ? 0xFFFF : size));
  m_Out.PutU16(static_cast<unsigned>(property) * 0x1000);
  if (property == JX_SSV_PROP_TEXT || property == JX_SSV_PROP_KEY) PutName(text.text, text.length);
  if (types.Count() >= 0xFFFF || !types.Add(type)) m_Failed = true;
  return d;
}

bool SsvToBin::Rows(const TypeList& types) {
  const unsigned columns = static_cast<unsigned>(types.Count());
  int openUpdate = -1;
  while (!m_Sc.AtEnd() && !m_Sc.AtRS()) {
    Token first = m_Sc.Value(true);
    const char16_t letter = JxToLowerAscii(first.length ? first.text[0] : u'n');
    if (letter == u'o') {
      if (openUpdate >= 0) {
        m_Out.PutU16(columns);
        Fields(first.delim, types);
        if (!m_Out.EndVarLen(openUpdate, 0)) return false;
        openUpdate = -1;
      } else if (first.delim == kDelimUS) {
        m_Sc.SkipRecord();  // original values stand only after an update
      }
      if (Failed()) return false;
      continue;
    }
    if (openUpdate >= 0) {
      m_Out.PutU16(0);  // an update without its originals: none
      if (!m_Out.EndVarLen(openUpdate, 0)) return false;
      openUpdate = -1;
    }
    const unsigned type = letter == u'i' ? 2 : letter == u'u' ? 4 : letter == u'd' ? 8 : 1;
    const int rowAt = m_Out.BeginVarLen();
    m_Out.PutU16(type);
    m_Out.PutU16(columns);
    Fields(first.delim, types);
    if (type == 4) openUpdate = rowAt;
    else if (!m_Out.EndVarLen(rowAt, 0)) return false;
    if (Failed()) return false;
  }
  if (openUpdate >= 0) {
    m_Out.PutU16(0);
    if (!m_Out.EndVarLen(openUpdate, 0)) return false;
  }
  return true;
}

// Bytes for `length` units of text: business rows come to about 1.3 bytes
// a unit (texts one, type codes and lengths two a field, numbers up to
// eight); room left over costs nothing until it is written.
int64_t BinaryEstimate(int length) { return int64_t{length} + length / 2 + 64; }

}  // namespace

int ConvertStreamData_SSVtoBIN(const Jx_XString& input, Jx_Buffer& out) {
  const int length = input.GetLength();
  if (length == 0) return 0;
  const char16_t* p = input.GetData();
  const char16_t* end = p + length;
  if (length < 3 || !JxSsvEqualsNoCase(p, 3, "SSV")) return 0;
  Jx_SsvByteWriter writer(out, BinaryEstimate(length));
  SsvToBin conv(p + 3, end, writer);
  Scanner& sc = conv.Scan();
  if (p + 3 < end && p[3] == u':') {
    // "SSV:<anything>" RS: a character-set name, not used.
    sc.SetPos(p + 4);
    if (sc.SkipRecord() == kDelimNone) {
      out = Jx_Buffer();
      return 0;
    }
  } else if (sc.AtRS()) {
    sc.SkipRS();
  }
  bool failed = !conv.Parameters();
  int good = failed ? 0 : writer.GetLength();
  while (!failed && !sc.AtEnd()) {
    while (sc.AtRS()) sc.SkipRS();
    if (sc.AtEnd()) break;
    const int r = conv.Dataset();
    if (r < 0) failed = true;
    if (r <= 0) break;
    good = writer.GetLength();
  }
  writer.Truncate(good);
  out = writer.Take();
  if (failed || writer.HasFailed()) return -1;
  return good;
}

int ConvertDataset_SSVtoBIN(const Jx_XString& input, Jx_Buffer& out) {
  const int length = input.GetLength();
  if (length == 0) return 0;
  const char16_t* p = input.GetData();
  Jx_SsvByteWriter writer(out, BinaryEstimate(length));
  SsvToBin conv(p, p + length, writer);
  const int r = conv.Dataset();
  out = writer.Take();
  return r;
}
