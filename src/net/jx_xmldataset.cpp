#include "net/jx_xmldataset.h"

#include <cstring>
#include <string_view>

#include "basic/jx_ascii.h"
#include "basic/jx_utf8.h"
#include "memalloc/jx_memalloc.h"
#include "net/jx_ssvseparator.h"
#include "net/jx_ssvtextwriter.h"
#include "net/jx_ssvvalue.h"

namespace {

// The byte at offset i after '<' at q, or 0 beyond the end.
uint8_t At(const uint8_t* q, const uint8_t* end, size_t i) {
  return static_cast<size_t>(end - q) > i + 1 ? q[i + 1] : 0;
}

const uint8_t* FindByte(const uint8_t* p, const uint8_t* end, uint8_t c) {
  if (p >= end) return nullptr;
  return static_cast<const uint8_t*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

struct Range {
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool found = false;
};

// The value of attribute `name` in a start tag [tag, tagEnd): the text
// between the first '"' after the first `name=` and the next '"'.
Range Attribute(const uint8_t* tag, const uint8_t* tagEnd, const char* name) {
  Range r;
  const size_t n = std::strlen(name);
  for (const uint8_t* q = tag; q + n + 1 <= tagEnd; ++q) {
    if (std::memcmp(q, name, n) != 0 || q[n] != '=') continue;
    const uint8_t* open = FindByte(q + n + 1, tagEnd, '"');
    if (!open) return r;
    const uint8_t* close = FindByte(open + 1, tagEnd, '"');
    if (!close) return r;
    r.p = open + 1;
    r.n = static_cast<size_t>(close - open - 1);
    r.found = true;
    return r;
  }
  return r;
}

// Replaces character references in [src, src + n) and writes the result at
// dst, which may be src itself (the result is never longer). Returns the
// number of units written; stops at a zero unit.
size_t DecodeEntities(const char16_t* src, size_t n, char16_t* dst) {
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = src[i];
    if (c == 0) break;
    if (c != u'&') {
      dst[o++] = c;
      continue;
    }
    const size_t left = n - i;
    auto named = [&](const char* word, char16_t to) {
      const size_t w = std::strlen(word);
      if (left < w || !JxSsvEqualsNoCase(src + i, w, word)) return false;
      dst[o++] = to;
      i += w - 1;
      return true;
    };
    if (named("&lt;", u'<') || named("&gt;", u'>') || named("&amp;", u'&') || named("&quot;", u'"') ||
        named("&apos;", u'\'')) {
      continue;
    }
    if (left >= 3 && src[i + 1] == u'#') {
      const bool hex = src[i + 2] == u'x' || src[i + 2] == u'X';
      size_t k = i + (hex ? 3 : 2);
      uint32_t v = 0;
      size_t digits = 0;
      for (; k < n; ++k, ++digits) {
        const char16_t d = src[k];
        int x = (d >= u'0' && d <= u'9') ? d - u'0' : -1;
        if (hex && x < 0) x = (d >= u'a' && d <= u'f') ? d - u'a' + 10 : (d >= u'A' && d <= u'F') ? d - u'A' + 10 : -1;
        if (x < 0) break;
        v = (v * (hex ? 16 : 10) + static_cast<uint32_t>(x)) & 0xFFFFFFu;
      }
      if (digits > 0 && k < n && src[k] == u';') {
        const char16_t ch = static_cast<char16_t>(v);
        if (ch >= 32 || ch == 9 || ch == 10 || ch == 13) dst[o++] = ch;
        i = k;
        continue;
      }
    }
    dst[o++] = c;  // not a reference: kept as it stands
  }
  return o;
}

class XmlWriter {
 public:
  XmlWriter(Jx_SsvTextWriter& out, unsigned codePage) : m_Out(out), m_CodePage(codePage), m_Sep(GetSSVSeparators()) {}

  bool RS() { return m_Out.Put(m_Sep.record.units, m_Sep.record.unitLength); }
  bool US() { return m_Out.Put(m_Sep.unit.units, m_Sep.unit.unitLength); }
  bool Ascii(const char* s) { return m_Out.PutAscii(s, static_cast<int>(std::strlen(s))); }

  // Bytes of the document as text, references resolved when `entities`.
  bool Text(const uint8_t* s, size_t n, bool entities) {
    if (n == 0) return true;
    if (m_CodePage == JX_CP_UTF8) {
      if (!m_Out.Reserve(static_cast<int64_t>(n))) return false;
      char16_t* at = m_Out.End();
      const ptrdiff_t units = JxUtf8ToUtf16(s, n, at);
      if (units >= 0) {
        m_Out.Advance(static_cast<int>(entities ? DecodeEntities(at, static_cast<size_t>(units), at) : units));
        return true;
      }
    }
    // Other code pages, and UTF-8 that is not valid: the library's decoder.
    Jx_XString text = Jx_XString::FromAStr(reinterpret_cast<const char*>(s), static_cast<int>(n), m_CodePage);
    if (!entities) return m_Out.Put(text.GetData(), text.GetLength());
    if (!m_Out.Reserve(text.GetLength())) return false;
    m_Out.Advance(static_cast<int>(DecodeEntities(text.GetData(), static_cast<size_t>(text.GetLength()), m_Out.End())));
    return true;
  }
  bool Text(const Range& r, bool entities) { return Text(r.p, r.n, entities); }

  // The id text as UTF-16 (for looking columns up).
  Jx_XString Id(const Range& r) {
    return Jx_XString::FromAStr(reinterpret_cast<const char*>(r.p), static_cast<int>(r.n), m_CodePage);
  }

  Jx_SsvTextWriter& Out() { return m_Out; }

 private:
  Jx_SsvTextWriter& m_Out;
  unsigned m_CodePage;
  Jx_SsvSeparators m_Sep;
};

// Start tag from the name's end: skips `nameLength` bytes after '<' and the
// blanks, and finds the '>' that ends the tag.
struct Tag {
  const uint8_t* attrs = nullptr;  // after the name and blanks
  const uint8_t* close = nullptr;  // the '>'
  bool empty = false;              // ends with "/>"
};

bool ReadTag(const uint8_t* lt, const uint8_t* end, size_t nameLength, Tag* tag) {
  if (static_cast<size_t>(end - lt) <= nameLength + 1) return false;
  const uint8_t* a = lt + 1 + nameLength;
  while (a < end && JxIsAsciiBlank(*a)) ++a;
  const uint8_t* gt = FindByte(lt + 1, end, '>');
  if (!gt) return false;
  if (a > gt) a = gt;
  tag->attrs = a;
  tag->close = gt;
  tag->empty = gt[-1] == '/';
  return true;
}

// Past the end tag whose '<' is at lt; null when its '>' has not arrived.
const uint8_t* PastEndTag(const uint8_t* lt, const uint8_t* end) {
  const uint8_t* gt = FindByte(lt, end, '>');
  return gt ? gt + 1 : nullptr;
}

// Column slots of one row, from BMemLib for the step's duration.
struct Slot {
  const uint8_t* text;
  uint32_t length;
  uint8_t state;  // 0 absent, 1 present without text, 2 with text
};

class Slots {
 public:
  explicit Slots(int n) : m_N(n) {
    if (n > 0) m_Slots = static_cast<Slot*>(_JxMemAlloc(sizeof(Slot) * static_cast<uint64_t>(n)));
  }
  ~Slots() { _JxMemFree(m_Slots); }
  bool Ok() const { return m_N == 0 || m_Slots; }
  void Clear() {
    if (m_Slots) std::memset(m_Slots, 0, sizeof(Slot) * static_cast<size_t>(m_N));
  }
  Slot& operator[](int i) { return m_Slots[i]; }

 private:
  Slot* m_Slots = nullptr;
  int m_N;
};

}  // namespace

int DecodeXmlEntities(const char16_t* text, const char16_t* end, Jx_SsvTextWriter& out) {
  if (!text || end <= text) return 0;
  const size_t n = static_cast<size_t>(end - text);
  if (!out.Reserve(static_cast<int64_t>(n))) return 0;
  const size_t written = DecodeEntities(text, n, out.End());
  out.Advance(static_cast<int>(written));
  return static_cast<int>(written);
}

int ReadXmlHeaderStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, unsigned codePage) {
  if (!pos || !*pos || *pos >= end) return 0;
  XmlWriter w(out, codePage);
  w.Ascii("SSV");
  w.RS();
  const uint8_t* p = *pos;
  // Leading elements, up to Parameters or a Dataset.
  for (;;) {
    if (p >= end) {
      *pos = p;
      return 1;
    }
    const uint8_t* lt = FindByte(p, end, '<');
    if (!lt) return -1;
    const uint8_t c = At(lt, end, 0);
    if (c == 0) {
      *pos = end;
      return 1;
    }
    if (c == 'D') {
      *pos = lt;
      return 1;
    }
    if (c == 'P') {
      const uint8_t* gt = FindByte(lt, end, '>');
      if (!gt) {
        *pos = end;
        return 1;
      }
      p = gt + 1;
      if (gt[-1] == '/') continue;  // <Parameters/>: nothing in it
      break;
    }
    p = lt + 1;
  }
  // The Parameter elements.
  for (;;) {
    const uint8_t* lt = FindByte(p, end, '<');
    if (!lt) return 0;
    if (At(lt, end, 0) != 'P') break;
    Tag tag;
    if (!ReadTag(lt, end, 9, &tag)) return 0;
    const Range id = Attribute(tag.attrs, tag.close, "id");
    p = tag.close + 1;
    if (!id.found) continue;  // no entry; its end tag ends the parameters
    w.Text(id, false);
    w.Out().Put(u'=');
    if (!tag.empty) {
      const uint8_t* textEnd = FindByte(p, end, '<');
      if (!textEnd || At(textEnd, end, 0) != '/') return 0;
      w.Text(p, static_cast<size_t>(textEnd - p), true);
      p = PastEndTag(textEnd, end);
      if (!p) return 0;
    }
    w.RS();
  }
  // The end tag of Parameters.
  const uint8_t* lt = FindByte(p, end, '<');
  if (!lt || At(lt, end, 0) != '/') return 0;
  p = PastEndTag(lt, end);
  if (!p) return 0;
  *pos = p;
  return out.HasFailed() ? 0 : 1;
}

int ReadXmlColumnStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, unsigned codePage,
                      Jx_XStrArray& columns) {
  if (!pos || !*pos || *pos >= end) return 0;
  XmlWriter w(out, codePage);
  const uint8_t* lt = FindByte(*pos, end, '<');
  if (!lt) return -1;
  if (end - lt < 8) return 0;
  if (At(lt, end, 0) == '/' && At(lt, end, 1) == 'R' && At(lt, end, 4) == 't') {
    *pos = end;  // the end of the root
    return 1;
  }
  Tag tag;
  if (!ReadTag(lt, end, 7, &tag)) return 0;
  const Range id = Attribute(tag.attrs, tag.close, "id");
  if (!id.found) return 0;
  w.Ascii("Dataset:");
  w.Text(id, false);
  w.RS();
  const uint8_t* p = tag.close + 1;

  lt = FindByte(p, end, '<');
  if (!lt) return 0;
  if (At(lt, end, 0) == 'R' && At(lt, end, 3) == 's') {
    *pos = lt;  // rows without column information
    return 1;
  }
  if (At(lt, end, 0) == '/' && At(lt, end, 1) == 'D') {
    p = PastEndTag(lt, end);
    if (!p) return 0;
    *pos = p;
    return JX_XMLSTEP_DATASET_END;
  }
  if (!(At(lt, end, 0) == 'C' && At(lt, end, 6) == 'I')) return 0;
  p = FindByte(lt, end, '>');
  if (!p) return 0;
  ++p;
  enum { kNone, kConst, kColumn } run = kNone;
  for (;;) {
    lt = FindByte(p, end, '<');
    if (!lt) {
      if (run != kNone) w.RS();
      *pos = end;
      return 1;
    }
    const uint8_t c0 = At(lt, end, 0);
    if (c0 == '/') {
      if (At(lt, end, 1) == 'C' && At(lt, end, 7) == 'I') {
        if (run != kNone) w.RS();
        p = PastEndTag(lt, end);
        if (!p) return 0;
        *pos = p;
        return out.HasFailed() ? 0 : 1;
      }
      if (At(lt, end, 1) == 'C') {  // </Column> of a column written in two tags
        p = PastEndTag(lt, end);
        if (!p) return 0;
        continue;
      }
      return 0;
    }
    const bool isConst = c0 == 'C' && At(lt, end, 5) == 'C';
    const bool isColumn = !isConst && c0 == 'C' && At(lt, end, 3) == 'u';
    if (!isConst && !isColumn) return 0;
    if (!ReadTag(lt, end, isConst ? 11 : 6, &tag)) return 0;
    p = tag.close + 1;
    if (isConst && run != kConst) {
      if (run != kNone) w.RS();
      w.Ascii("_Const_");
      run = kConst;
    } else if (isColumn && run != kColumn) {
      if (run != kNone) w.RS();
      w.Ascii("_RowType_");
      columns.RemoveAll();
      run = kColumn;
    }
    const Range cid = Attribute(tag.attrs, tag.close, "id");
    // A column without an id loses its entry altogether: an empty field in
    // the columns record would be a column that no row value fills, and
    // every value after it would land one column early.
    if (!cid.found && isColumn) continue;
    w.US();
    if (!cid.found) continue;
    w.Text(cid, false);
    w.Out().Put(u':');
    const Range type = Attribute(tag.attrs, tag.close, "type");
    if (type.found) w.Text(type, false);
    const Range size = Attribute(tag.attrs, tag.close, "size");
    if (size.found) {
      w.Out().Put(u'(');
      w.Text(size, false);
      w.Out().Put(u')');
    }
    if (isConst) {
      w.Out().Put(u'=');
      const Range value = Attribute(tag.attrs, tag.close, "value");
      if (value.found) w.Text(value, true);
    } else {
      columns.Add(w.Id(cid));
    }
  }
}

namespace {

// Where a piece of the rows begins: past the start tag of the rows (the
// rows are open unless the tag is empty: then the dataset's closing empty
// record is written), or, inside the rows, at a Row or at the end tag of the
// rows when the previous piece ended with the last row. False when the start
// tag is cut.
bool EnterRows(XmlWriter& w, const uint8_t* lt, const uint8_t* end, const uint8_t** p, bool* inRows) {
  *inRows = false;
  if (At(lt, end, 0) == 'R' && At(lt, end, 3) == 's') {
    const uint8_t* gt = FindByte(lt, end, '>');
    if (!gt) return false;
    *p = gt + 1;
    *inRows = gt[-1] != '/';
    if (!*inRows) w.RS();
  } else if ((At(lt, end, 0) == 'R' && At(lt, end, 2) == 'w') ||
             (At(lt, end, 0) == '/' && At(lt, end, 1) == 'R' && At(lt, end, 4) == 's')) {
    *p = lt;
    *inRows = true;
  }
  return true;
}

// One C element at `lt`: its tag, and its text (none for an empty element).
// *p moves past it. False when it is cut or not a cell.
bool ReadCell(const uint8_t* lt, const uint8_t* end, Tag* tag, const uint8_t** text, size_t* textLength,
              const uint8_t** p) {
  if (At(lt, end, 0) != 'C' || !ReadTag(lt, end, 3, tag)) return false;
  *p = tag->close + 1;
  *text = nullptr;
  *textLength = 0;
  if (tag->empty) return true;
  const uint8_t* textEnd = FindByte(*p, end, '<');
  if (!textEnd || At(textEnd, end, 0) != '/') return false;
  *text = *p;
  *textLength = static_cast<size_t>(textEnd - *p);
  *p = PastEndTag(textEnd, end);
  return *p != nullptr;
}

// The column named by a cell's id, searched from the column of the cell
// before (cells mostly come in column order); -1 when the dataset has none.
int ColumnOf(XmlWriter& w, const Range& id, unsigned codePage, const Jx_XStrArray& columns, int last) {
  // Short UTF-8 ids are decoded on the stack, so that a row costs no
  // allocation per value.
  char16_t small[64];
  Jx_XString decoded;
  std::u16string_view name;
  ptrdiff_t units = -1;
  if (codePage == JX_CP_UTF8 && id.n <= 64) units = JxUtf8ToUtf16(id.p, id.n, small);
  if (units >= 0) {
    name = std::u16string_view(small, static_cast<size_t>(units));
  } else {
    decoded = w.Id(id);
    name = decoded.View();
  }
  const int count = columns.GetSize();
  for (int i = last; i < count; ++i)
    if (columns[i].View() == name) return i;
  for (int i = last - 1; i >= 0; --i)
    if (columns[i].View() == name) return i;
  return -1;
}

// One Row element at `lt` as one record: its type letter, then a field per
// column. *p moves past it. False (and nothing of the row kept) when the row
// is cut or malformed.
bool ReadRow(XmlWriter& w, Jx_SsvTextWriter& out, unsigned codePage, const Jx_XStrArray& columns, Slots& slots,
             const uint8_t* lt, const uint8_t* end, const uint8_t** p) {
  const int count = columns.GetSize();
  const int rowStart = out.GetLength();
  Tag tag;
  if (!ReadTag(lt, end, 3, &tag)) return false;
  char16_t letter = u'n';
  if (lt[4] != '>') {
    const Range type = Attribute(tag.attrs, tag.close, "type");
    const char t = type.found && type.n ? JxToLowerAscii(static_cast<char>(type.p[0])) : '\0';
    if (t == 'i' || t == 'u' || t == 'd' || t == 'o') letter = t;
  }
  out.Put(letter);
  slots.Clear();
  *p = tag.close + 1;
  int last = 0;
  bool rowEnded = tag.empty;
  while (!rowEnded) {
    lt = FindByte(*p, end, '<');
    bool ok = lt != nullptr;
    if (ok && At(lt, end, 0) == '/') {  // the Row's end tag
      *p = PastEndTag(lt, end);
      ok = *p != nullptr;
      rowEnded = true;
    }
    const uint8_t* text = nullptr;
    size_t textLength = 0;
    if (ok && !rowEnded) ok = ReadCell(lt, end, &tag, &text, &textLength, p);
    if (!ok) {
      out.Truncate(rowStart);
      return false;
    }
    if (rowEnded) break;
    const Range id = Attribute(tag.attrs, tag.close, "id");
    if (!id.found || count == 0) continue;
    const int found = ColumnOf(w, id, codePage, columns, last);
    if (found < 0) continue;  // not a column of this dataset
    last = found;
    Slot& s = slots[found];
    s.state = textLength ? 2 : 1;
    s.text = text;
    s.length = static_cast<uint32_t>(textLength);
  }
  for (int i = 0; i < count; ++i) {
    w.US();
    if (slots[i].state == 0) out.Put(JX_SSV_NULL_MARK);
    else if (slots[i].state == 2) w.Text(slots[i].text, slots[i].length, true);
  }
  w.RS();
  return true;
}

}  // namespace

int ReadXmlRowsStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, unsigned codePage,
                    const Jx_XStrArray& columns, const uint8_t** commit, int* commitLength) {
  if (!pos || !*pos || *pos >= end) return 0;
  const int count = columns.GetSize();
  if (!out.Reserve(static_cast<int64_t>(end - *pos) * 2 + int64_t{count} * 2 + 2)) return 0;
  XmlWriter w(out, codePage);
  const uint8_t* p = *pos;
  const uint8_t* lt = FindByte(p, end, '<');
  if (!lt) return -1;
  Slots slots(count);
  if (!slots.Ok()) return 0;

  bool inRows = false;
  if (!EnterRows(w, lt, end, &p, &inRows)) return 0;
  while (inRows) {
    lt = FindByte(p, end, '<');
    if (!lt) return 0;
    const uint8_t c0 = At(lt, end, 0);
    if (c0 == '/') {  // the end of the rows
      p = PastEndTag(lt, end);
      if (!p) return 0;
      w.RS();
      break;
    }
    if (c0 != 'R') break;
    if (!ReadRow(w, out, codePage, columns, slots, lt, end, &p)) return 0;
    if (out.HasFailed()) return 0;
    if (commit) *commit = p;
    if (commitLength) *commitLength = out.GetLength();
  }

  // Past the end of the Dataset.
  if (p >= end) return 0;
  lt = FindByte(p, end, '<');
  if (!lt) return 0;
  if (At(lt, end, 0) == '/') {
    p = PastEndTag(lt, end);
    if (!p) return 0;
  } else {
    p = lt;
  }
  *pos = p;
  if (commit) *commit = p;
  if (commitLength) *commitLength = out.GetLength();
  return out.HasFailed() ? 0 : 1;
}
