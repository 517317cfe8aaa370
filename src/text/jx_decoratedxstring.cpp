/*
 * Turns markup into shown text plus ten range lists, one for each decoration kind, and answers
 * queries from those lists. Set with decorate hands the markup to ParseDXStr, which checks it,
 * strips the tags, resets each list to one undecorated range and calls SetDecorate for each
 * closing tag that has an open partner. SetDecorate splits ranges at the new borders, replaces
 * what lies between and uses PackDecorate and m_nPackedKinds to keep lists tidy. Edits and lookups
 * rest on the binary search in FirstAtOrBeyond, so an edit has to leave positions in order and
 * boundaries in start, end pairs.
 */
#include "text/jx_decoratedxstring.h"

#include <new>
#include <utility>

#include "basic/jx_ascii.h"
#include "basic/jx_object.h"
#include "host/jx_xmldoc.h"

namespace {

// The index is the kind number, so the order is fixed. Names must be lower case, because KindOfTag
// lowers only the name it is given. IsOpeningTag spells the same names out again, so a new tag
// needs a change there too, and a free bit in m_nPackedKinds.
const char16_t* const kTagNames[JX_DECORATE_KIND_COUNT] = {u"fs", u"fc", u"ff", u"foc", u"l",
                                                           u"b",  u"i",  u"u",  u"s",   u"ds"};

_JX_DECORATE_DATA Boundary(int pos, int start, int valueIndex, const Jx_XString& value) {
  _JX_DECORATE_DATA d;
  d.nPos = pos;
  d.bStart = start;
  d.nValueIndex = valueIndex;
  d.strValue = value;
  return d;
}

bool SameValue(const _JX_DECORATE_DATA& a, const _JX_DECORATE_DATA& b) {
  return a.nValueIndex == b.nValueIndex && a.strValue == b.strValue;
}

// Inserts a copy of d before index (index may be the count).
void InsertAt(Jx_DecorateDataArray& list, int index, const _JX_DECORATE_DATA& d) {
  // Copied first because d may refer to an element of this very list, and growing the list can
  // move its elements.
  _JX_DECORATE_DATA copy(d);
  const int n = list.GetSize();
  if (!list.SetSize(n + 1)) return;
  // The new last slot holds an empty handle; moving the tail over it needs
  // no clean-up, and the slot at index is then free for the copy.
  JxArrayRelocate(list.GetData() + index + 1, list.GetData() + index, n - index);
  new (list.GetData() + index) _JX_DECORATE_DATA(std::move(copy));
}

void CopyList(const Jx_DecorateDataArray& from, Jx_DecorateDataArray& to) {
  to.RemoveAll();
  for (int i = 0; i < from.GetSize(); ++i) to.Add(from[i]);
}

// Index of the first boundary whose position is query or more, or the
// count. Positions never decrease along a list.
int FirstAtOrBeyond(const Jx_DecorateDataArray& list, int query) {
  // Among equal positions this finds the first, which past the start of the list is the end
  // boundary of the range before. With positions 0, 2, 2, 5 a query of 2 gives index 1 and a query
  // of 3 gives index 3.
  int lo = 0, hi = list.GetSize();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (list[mid].nPos < query)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Splits the range that holds x strictly inside into two ranges that keep
// the value in force there (its end boundary's).
void SplitAt(Jx_DecorateDataArray& list, int x) {
  // With one range 0..5 and x = 2, b is 1 and the list becomes 0..2, 2..5, both with the old
  // value. When x is already a border nothing is inserted.
  const int b = FirstAtOrBeyond(list, x);
  // b is then the end boundary of the range that holds x.
  if (b == 0 || b >= list.GetSize() || list[b].nPos == x || list[b].bStart) return;
  const _JX_DECORATE_DATA& e = list[b];
  // Both boundaries are built before the first insertion, since e refers into the list that
  // InsertAt changes.
  const _JX_DECORATE_DATA end = Boundary(x, 0, e.nValueIndex, e.strValue);
  const _JX_DECORATE_DATA start = Boundary(x, 1, e.nValueIndex, e.strValue);
  InsertAt(list, b, end);
  InsertAt(list, b + 1, start);
}

bool IsOpeningTag(char16_t c1, char16_t c2, char16_t c3, char16_t c4) {
  // The space after the name is part of the test: "<b v='1'>" opens a range, while "<b>" is not
  // taken for a tag here. Only lower case passes.
  if (c1 == u'f' && (c2 == u'c' || c2 == u'f' || c2 == u's') && c3 == u' ') return true;
  if (c1 == u'f' && c2 == u'o' && c3 == u'c' && c4 == u' ') return true;
  if ((c1 == u'b' || c1 == u'i' || c1 == u'l' || c1 == u's' || c1 == u'u') && c2 == u' ') return true;
  return c1 == u'd' && c2 == u's' && c3 == u' ';
}

// Decides for names outside the table. The first letters of the known tags are excluded, so "<p>"
// is dropped from the shown text while "<b>" stays in it as characters.
bool IsOtherTagStart(char16_t c1) {
  if (c1 < u'A' || c1 > u'z') return false;
  switch (c1) {
    case u'b': case u'd': case u'f': case u'i': case u'l': case u's': case u'u': return false;
    default: return true;
  }
}

// What a "<" at i begins.
enum class Span { kNone, kOpen, kClose, kOther };

// A view that owns nothing: the string it was made from must outlive it. At answers 0 outside the
// text, so Classify can look four characters ahead near the end without a length test.
struct Markup {
  const char16_t* p;
  int n;
  char16_t At(int i) const { return i >= 0 && i < n ? p[i] : 0; }
  int Find(char16_t c, int from) const {
    for (int i = from; i < n; ++i)
      if (p[i] == c) return i;
    return -1;
  }
  // close receives the index of the ending ">", or -1. An opening or closing tag without one keeps
  // its kind, which makes ParseDXStr give up on the whole markup, while any other tag without one
  // falls back to plain characters.
  Span Classify(int i, int* close) const {
    const char16_t c1 = At(i + 1);
    Span kind = Span::kNone;
    if (IsOpeningTag(c1, At(i + 2), At(i + 3), At(i + 4)))
      kind = Span::kOpen;
    else if (c1 == u'/')
      kind = Span::kClose;
    else if (IsOtherTagStart(c1))
      kind = Span::kOther;
    *close = kind == Span::kNone ? -1 : Find(u'>', i + 1);
    if (kind == Span::kOther && *close < 0) kind = Span::kNone;
    return kind;
  }
  bool StartsWith(int i, std::u16string_view s) const {
    return i + static_cast<int>(s.size()) <= n && std::u16string_view(p + i, s.size()) == s;
  }
};

// The markup with "&" escaped, inside a root element: loads exactly when the
// markup's tags are well-formed.
bool PassesXmlCheck(const Jx_XString& markup) {
  // Every "&" is escaped, even the one in "&lt;", which becomes "&amp;lt;". A bare "&" therefore
  // cannot make the check fail, and only the tags are judged. The root element lets text with
  // several tags, or none, load as one document.
  Jx_XString doc(u"<root>");
  const char16_t* p = markup.GetData();
  const int n = markup.GetLength();
  int from = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] != u'&') continue;
    doc.Append(p + from, i - from);
    doc.Append(u"&amp;", 5);
    from = i + 1;
  }
  doc.Append(p + from, n - from);
  doc.Append(u"</root>", 7);
  Jx_XmlDoc* check = new Jx_XmlDoc();
  if (!check) return false;
  Jx_ObjectPtrT<Jx_XmlDoc> hold(check);
  return check->LoadXML(doc) != 0;
}

}  // namespace

Jx_DecoratedXString::Jx_DecoratedXString(const Jx_DecoratedXString& source) { Set(source); }

Jx_DecoratedXString& Jx_DecoratedXString::operator=(const Jx_DecoratedXString& source) {
  if (this != &source) Set(source);
  return *this;
}

Jx_DecoratedXString::~Jx_DecoratedXString() {
  Empty();
  m_strText.Empty();
}

int Jx_DecoratedXString::KindOfTag(const char16_t* name, int length) {
  // Both strings must end together: "fo" is not taken for "foc", nor "fsx" for "fs".
  for (int k = 0; k < JX_DECORATE_KIND_COUNT; ++k) {
    const char16_t* t = kTagNames[k];
    int i = 0;
    while (i < length && t[i] && JxToLowerAscii(name[i]) == t[i]) ++i;
    if (i == length && !t[i]) return k;
  }
  return -1;
}

void Jx_DecoratedXString::FreeLists() {
  delete m_pLists;
  m_pLists = nullptr;
  // The tidy bits describe the lists, so they are cleared with them.
  m_nPackedKinds = 0;
}

Jx_DecorateDataArray* Jx_DecoratedXString::ListOf(int kind) const {
  if (!m_pLists || kind < 0 || kind >= m_pLists->GetSize()) return nullptr;
  return &(*m_pLists)[kind].list;
}

int Jx_DecoratedXString::Set(const char16_t* characters, int length, int decorate) {
  // The flag has to be set before parsing, because the SetDecorate calls made by ParseDXStr do
  // nothing while it is 0. Markup that is refused sets it back to 0.
  m_bDecorated = decorate;
  if (decorate) {
    ParseDXStr(Jx_XString(characters ? characters : u""), this, decorate);
    return 1;
  }
  Empty();
  // A null pointer or a negative length leaves the text as Empty made it.
  if (characters && length >= 0) m_strText = Jx_XString(characters, length);
  return 1;
}

int Jx_DecoratedXString::Set(const Jx_DecoratedXString& source) {
  if (&source == this) return 1;
  m_strText = source.m_strText;
  m_bDecorated = source.m_bDecorated;
  if (!source.m_pLists) {
    FreeLists();
    return 1;
  }
  if (!m_pLists) m_pLists = new (std::nothrow) Jx_DecorateListArray;
  if (!m_pLists) return 1;
  m_pLists->RemoveAll();
  // The lists are copied boundary by boundary, so the source's tidy bits hold for the copies as
  // well.
  m_nPackedKinds = source.m_nPackedKinds;
  const int n = source.m_pLists->GetSize();
  if (!m_pLists->SetSize(n)) return 1;
  for (int k = 0; k < n; ++k) {
    (*m_pLists)[k].nKind = (*source.m_pLists)[k].nKind;
    CopyList((*source.m_pLists)[k].list, (*m_pLists)[k].list);
  }
  return 1;
}

void Jx_DecoratedXString::Empty() {
  m_strText.Empty();
  FreeLists();
}

int Jx_DecoratedXString::ParseDXStr(const Jx_XString& markup, Jx_DecoratedXString* target, int decorate) {
  m_strText.Empty();
  auto asPlain = [&]() {
    m_strText = markup;
    m_bDecorated = 0;
    FreeLists();
    return 1;
  };
  // Checked before any tag is read, so the scans below meet only well-formed markup. A refusal
  // shows the markup with its tags.
  if (!PassesXmlCheck(markup)) return asPlain();

  const Markup m{markup.GetData(), markup.GetLength()};
  Jx_XString text(u"");
  // from marks the start of the run of shown characters not yet appended. In "<b v='1'>ab</b>c"
  // the runs are "ab" and "c", which gives "abc".
  int from = 0;
  for (int i = 0; i < m.n; ++i) {
    if (m.p[i] != u'<') continue;
    int close = -1;
    const Span span = m.Classify(i, &close);
    if (span == Span::kNone) continue;
    if (close < 0) return asPlain();
    text.Append(m.p + from, i - from);
    from = close + 1;
    i = close;
  }
  text.Append(m.p + from, m.n - from);
  m_strText = text;
  if (!decorate || !target) return 1;

  // Ranges can be set only in lists that already cover the whole text, and its length is known
  // only after the first pass. Hence the second pass over the same markup.
  target->SetDecorate(0, m_strText.GetLength());
  // One slot for each kind, so different kinds may overlap freely. An opening tag replaces an
  // unclosed one of its own kind: tags of one kind do not stack.
  struct Pending {
    int pos = 0;
    Jx_XString value;
    bool open = false;
  } pending[JX_DECORATE_KIND_COUNT];
  // Counts shown characters; tags add nothing. In "<b v='1'>ab</b>c" the opening tag is kept with
  // pos 0, and at the closing tag p is 2, so kind 5 gets the range 0..2 with the value "1".
  int p = 0;
  for (int i = 0; i < m.n; ++i) {
    const char16_t c = m.p[i];
    int close = -1;
    const Span span = c == u'<' ? m.Classify(i, &close) : Span::kNone;
    if (span == Span::kNone) {
      // Character references count as the one character the text context
      // puts in their place.
      if (c == u'&') {
        if (m.StartsWith(i, u"&lt;") || m.StartsWith(i, u"&gt;"))
          i += 3;
        else if (m.StartsWith(i, u"&amp;;"))
          i += 5;
      }
      ++p;
      continue;
    }
    if (span == Span::kOpen) {
      int end = i + 1;
      while (end < close && m.p[end] != u' ') ++end;
      const int kind = KindOfTag(m.p + i + 1, end - i - 1);
      // The value lies between the first apostrophe after the tag's start
      // (else the first double quote) and the next one of the same kind;
      // with no quote, or no closing one, the value is empty.
      int q = m.Find(u'\'', i + 1);
      if (q < 0) q = m.Find(u'"', i + 1);
      Jx_XString value(u"");
      if (q >= 0) {
        const int qe = m.Find(m.p[q], q + 1);
        if (qe > q) value = Jx_XString(m.p + q + 1, qe - q - 1);
      }
      if (kind >= 0) pending[kind] = Pending{p, value, true};
    } else if (span == Span::kClose) {
      const int kind = KindOfTag(m.p + i + 2, close - i - 2);
      // A closing tag with no open partner changes nothing. A pair with nothing between has length
      // 0, for which SetDecorate places an empty range.
      if (kind >= 0 && pending[kind].open) {
        const Pending& o = pending[kind];
        SetDecorate(kind, o.pos, p - o.pos, Boundary(o.pos, 1, kind, o.value));
        pending[kind].open = false;
      }
    }
    i = close;
  }
  return 1;
}

void Jx_DecoratedXString::SetDecorate(int start, int end) {
  if (!m_pLists) m_pLists = new (std::nothrow) Jx_DecorateListArray;
  if (!m_pLists) return;
  m_pLists->RemoveAll();
  m_nPackedKinds = 0;
  if (!m_pLists->SetSize(JX_DECORATE_KIND_COUNT)) return;
  // One range per kind is tidy unless it is empty.
  if (start < end) m_nPackedKinds = (1u << JX_DECORATE_KIND_COUNT) - 1;
  for (int k = 0; k < JX_DECORATE_KIND_COUNT; ++k) {
    _JX_DECORATE_LIST& l = (*m_pLists)[k];
    l.nKind = k;
    l.list.Add(Boundary(start, 1, -1, Jx_XString(u"")));
    l.list.Add(Boundary(end, 0, -1, Jx_XString(u"")));
  }
}

int Jx_DecoratedXString::SetDecorate(int kind, int start, int length, _JX_DECORATE_DATA value) {
  if (!m_bDecorated) return 1;
  Jx_DecorateDataArray* plist = ListOf(kind);
  if (!plist || plist->GetSize() < 2) return 1;
  Jx_DecorateDataArray& list = *plist;
  // Ranges never reach past the list's end, where the text ends: markup
  // whose tags split a character reference can count beyond it.
  const int last = list[list.GetSize() - 1].nPos;
  if (start < 0 || start > last || length < 0) return 1;
  int e = start + length;
  if (length > 0) {
    if (e > last) e = last;
    if (e <= start) return 1;
    // Borders are made at both ends first, so that the replacement below deals with whole ranges
    // only. Setting 0..2 in a list 0..5 gives 0..2, 2..5, and then the first of these is replaced.
    SplitAt(list, start);
    SplitAt(list, e);
    // start is now a border: the ranges from there up to e are replaced.
    int first = FirstAtOrBeyond(list, start);
    // Ranges begin at even indexes; an odd index is the end boundary of the range before start.
    // With positions 0, 2, 2, 5 and start 2 the search gives 1, and first becomes 2.
    if (first % 2) ++first;
    // The number of boundaries to drop, two for each range that ends at or before e. An empty
    // range lying right at e goes as well.
    int count = 0;
    while (first + count + 1 < list.GetSize() && list[first + count + 1].nPos <= e) count += 2;
    if (count == 0) return 1;
    list.Delete(first, count);
    InsertAt(list, first, Boundary(start, 1, value.nValueIndex, value.strValue));
    InsertAt(list, first + 1, Boundary(e, 0, value.nValueIndex, value.strValue));
    // An untidy list may hold empty ranges elsewhere, so it is tidied as a whole, which also sets
    // its bit again.
    if (!(m_nPackedKinds & (1u << kind))) {
      PackDecorate(kind);
      return 1;
    }
    // The rest of a tidy list is tidy still: only the new range can merge
    // with its neighbours.
    if (first + 2 < list.GetSize() && list[first + 2].strValue == list[first].strValue) list.Delete(first + 1, 2);
    // The right neighbour has to be merged first, since that leaves the index first valid. Here
    // 0..2 'a' and 2..5 'a' lose the two boundaries at 2 and become 0..5 'a'.
    if (first >= 2 && list[first].strValue == list[first - 2].strValue) list.Delete(first - 1, 2);
    return 1;
  }

  // An empty range at start; it stays until a later range is tidied.
  m_nPackedKinds &= ~(1u << kind);
  const _JX_DECORATE_DATA empty0 = Boundary(start, 1, value.nValueIndex, value.strValue);
  const _JX_DECORATE_DATA empty1 = Boundary(start, 0, value.nValueIndex, value.strValue);
  // start is at most last here, so b is a real index. The cases below differ in what b is: an end
  // boundary at start, the list's first boundary, or the end of the range that holds start inside.
  const int b = FirstAtOrBeyond(list, start);
  if (b >= list.GetSize()) return 1;
  if (list[b].nPos == start && !list[b].bStart) {
    // start is the border after the range that ends at b.
    if (SameValue(list[b], value)) return 1;
    const int next = b + 1;
    if (next + 1 < list.GetSize() && list[next].nPos == start && list[next + 1].nPos == start) {
      // The same empty range asked for again is taken out; one with another value is overwritten
      // in place instead of getting a second one beside it.
      if (SameValue(list[next], value) && SameValue(list[next + 1], value)) {
        list.Delete(next, 2);
      } else {
        list[next] = empty0;
        list[next + 1] = empty1;
      }
      return 1;
    }
    InsertAt(list, next, empty0);
    InsertAt(list, next + 1, empty1);
    return 1;
  }
  if (list[b].nPos == start && list[b].bStart) {
    // The beginning of the list.
    if (b + 1 < list.GetSize() && list[b + 1].nPos == start) {
      list[b] = empty0;
      list[b + 1] = empty1;
    } else {
      // The empty range goes in front: 0..5 becomes 0..0, 0..5.
      InsertAt(list, b, empty0);
      InsertAt(list, b + 1, empty1);
    }
    return 1;
  }
  // Inside the range whose end boundary is b.
  if (SameValue(list[b], value)) return 1;
  const _JX_DECORATE_DATA& in = list[b];
  // With start 2 the range 0..5 becomes 0..2, 2..2, 2..5, the outer two with the old value. The
  // pieces are built first because in refers into the list that the insertions change.
  const _JX_DECORATE_DATA firstEnd = Boundary(start, 0, in.nValueIndex, in.strValue);
  const _JX_DECORATE_DATA secondStart = Boundary(start, 1, in.nValueIndex, in.strValue);
  InsertAt(list, b, firstEnd);
  InsertAt(list, b + 1, empty0);
  InsertAt(list, b + 2, empty1);
  InsertAt(list, b + 3, secondStart);
  return 1;
}

int Jx_DecoratedXString::PackDecorate(int kind) {
  Jx_DecorateDataArray* plist = ListOf(kind);
  if (!plist) return 0;
  if (plist->GetSize() <= 2) {
    // A single range has no neighbour to merge with, so it is tidy as soon as it is not empty.
    if (plist->GetSize() == 2 && (*plist)[0].nPos < (*plist)[1].nPos) m_nPackedKinds |= 1u << kind;
    return 0;
  }
  Jx_DecorateDataArray& list = *plist;
  // An empty text keeps its one (empty) range.
  for (int k = (list.GetSize() & ~1) - 2; k >= 0 && list.GetSize() > 2; k -= 2) {
    // Going backwards keeps the indexes of the pairs still to be visited valid after a deletion.
    if (list[k].bStart && !list[k + 1].bStart && list[k].nPos == list[k + 1].nPos) list.Delete(k, 2);
  }
  // Merging comes after the removal, since an empty range can stand between two equal ones: 0..2
  // 'a', 2..2 'b', 2..5 'a' first loses its middle and then becomes 0..5 'a'.
  for (int k = (list.GetSize() & ~1) - 2; k >= 2; k -= 2) {
    if (list[k].strValue == list[k - 2].strValue) list.Delete(k - 1, 2);
  }
  m_nPackedKinds |= 1u << kind;
  return 0;
}

_JX_DECORATE_DATA Jx_DecoratedXString::DecorateGetValue(int kind, int query) const {
  const Jx_DecorateDataArray* plist = ListOf(kind);
  if (!plist || plist->GetSize() == 0) return _JX_DECORATE_DATA();
  const Jx_DecorateDataArray& list = *plist;
  const int n = list.GetSize();
  // Layout asks character after character: the answer is mostly the last
  // one or the one after it, which is checked before searching.
  auto answers = [&](int i) { return i >= 0 && i < n && list[i].nPos >= query && (i == 0 || list[i - 1].nPos < query); };
  // An index left over from a longer list fails the bounds test in answers and leads to a search.
  int i = m_nLookupCursor[kind];
  // Two steps ahead is the next range's end, since a border holds an end and a start at one
  // position. With positions 0, 2, 2, 5 the queries 1 and 2 answer index 1, and query 3 moves
  // straight on to index 3.
  if (!answers(i)) i = answers(i + 1) ? i + 1 : answers(i + 2) ? i + 2 : FirstAtOrBeyond(list, query);
  if (i >= n) i = 0;
  // Written in a const method, so even two readers must not use one string at the same time.
  m_nLookupCursor[kind] = i;
  return list[i];
}

void Jx_DecoratedXString::DecorateGetValue(int query, Jx_DecorateDataArray& out) const {
  if (out.GetSize() == 0) {
    for (int k = 0; k < JX_DECORATE_KIND_COUNT; ++k) out.Add(DecorateGetValue(k, query));
    return;
  }
  for (int k = 0; k < JX_DECORATE_KIND_COUNT && k < out.GetSize(); ++k) out[k] = DecorateGetValue(k, query);
}

void Jx_DecoratedXString::GetDecorate(int kind, int from, int to, _JX_DECORATE_LIST* out) const {
  if (!out) return;
  out->nKind = kind;
  out->list.RemoveAll();
  const Jx_DecorateDataArray* plist = ListOf(kind);
  if (!plist) return;
  const Jx_DecorateDataArray& list = *plist;
  int i = FirstAtOrBeyond(list, from);
  if (i < list.GetSize()) {
    // An end boundary at from closes the range before the cut and is passed over. When from lies
    // inside a range, a start boundary at 0 is made up for it instead.
    if (list[i].nPos == from && !list[i].bStart)
      ++i;
    else if (list[i].nPos > from)
      out->list.Add(Boundary(0, 1, list[i].nValueIndex, list[i].strValue));
  }
  for (; i < list.GetSize(); ++i) {
    const _JX_DECORATE_DATA& d = list[i];
    // An end at to still belongs to the cut, a start there does not, so an empty range lying at to
    // is left out.
    if (!(d.nPos < to || (d.nPos == to && !d.bStart))) break;
    out->list.Add(Boundary(d.nPos - from, d.bStart, d.nValueIndex, d.strValue));
  }
  const int n = out->list.GetSize();
  // A range that runs past to is closed here. Ranges 0..2 'a' and 2..5 'b' cut from 1 to 3 become
  // 0..1 'a' and 1..2 'b'.
  if (n > 0 && out->list[n - 1].bStart) {
    const _JX_DECORATE_DATA last = out->list[n - 1];
    out->list.Add(Boundary(to - from, 0, last.nValueIndex, last.strValue));
  }
}

void Jx_DecoratedXString::GetDecorate(int from, int to, Jx_DecorateListArray** cursor) const {
  if (!m_bDecorated || !cursor) return;
  if (!*cursor) *cursor = new (std::nothrow) Jx_DecorateListArray;
  if (!*cursor) return;
  (*cursor)->RemoveAll();
  if (from < 0) from = 0;
  if (to > m_strText.GetLength()) to = m_strText.GetLength();
  if (!(*cursor)->SetSize(JX_DECORATE_KIND_COUNT)) return;
  for (int k = 0; k < JX_DECORATE_KIND_COUNT; ++k) GetDecorate(k, from, to, &(**cursor)[k]);
}

Jx_DecoratedXString Jx_DecoratedXString::Mid(int start, int count, int decorate) const {
  Jx_DecoratedXString out;
  const int n = m_strText.GetLength();
  if (decorate && m_bDecorated) {
    if (start < 0) start = 0;
    if (count <= 0 || !m_strText.HasBlock() || start >= n) return out;
    if (start == 0 && count >= n) {
      out.Set(*this);
      return out;
    }
    // Compared with n - start, because start + count could overflow for a very large count.
    if (count > n - start) count = n - start;
    // The characters are set as they are: parsing the shown text again
    // would take characters that look like tags for markup.
    out.m_strText = m_strText.GetMid(start, count);
    out.m_bDecorated = 1;
    // The tidy bits of out stay 0, since a cut may contain empty ranges. The first range set in a
    // kind's list then goes through PackDecorate.
    GetDecorate(start, start + count, &out.m_pLists);
    return out;
  }
  if (m_strText.HasBlock()) out.m_strText = m_strText.GetMid(start < 0 ? 0 : start, count < 0 ? 0 : count);
  return out;
}

Jx_DecoratedXString Jx_DecoratedXString::Left(int count, int decorate) const { return Mid(0, count, decorate); }

Jx_XString Jx_DecoratedXString::ConvertReturnString(const Jx_XString& text) {
  if (text.IsEmpty()) return text;
  const char16_t* p = text.GetData();
  const int n = text.GetLength();
  int cr = 0, lf = 0;
  for (int i = 0; i < n; ++i) {
    cr += p[i] == u'\r';
    lf += p[i] == u'\n';
  }
  if (cr == lf) return text;
  Jx_XString out(u"");
  int from = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] == u'\r') {
      if (i + 1 < n && p[i + 1] == u'\n') {
        // A complete pair stays in the run that from marks and is appended with it later.
        // "a\nb\r\nc" has one CR and two LF and becomes "a\r\nb\r\nc".
        ++i;
        continue;
      }
      out.Append(p + from, i - from);
      out.Append(u"\r\n", 2);
      from = i + 1;
    } else if (p[i] == u'\n') {
      out.Append(p + from, i - from);
      out.Append(u"\r\n", 2);
      from = i + 1;
    }
  }
  out.Append(p + from, n - from);
  return out;
}

void Jx_DecoratedXString::ParseDXStrString(const Jx_DecoratedXString* source, int& index, Jx_XString& out) {
  const Jx_XString& t = source ? source->m_strText : Jx_XString::_JxNullString;
  const int n = t.GetLength();
  const char16_t c = index >= 0 && index < n ? t.GetAt(index) : 0;
  switch (c) {
    case u'\r':
      if (index + 1 < n && t.GetAt(index + 1) == u'\n') out.Append(u"\\n", 2);
      return;
    case u'\t': out.Append(u"\\t", 2); return;
    case u'<': out.Append(u"\\<", 2); return;
    case u'>': out.Append(u"\\>", 2); return;
    case u'\\': out.Append(u"\\\\", 2); return;
    default: out.Append(&c, 1); return;
  }
}

int Jx_DecoratedXString::GetFixIndex(int index) const {
  // Steps from the LF of a CR LF pair back to its CR, so that a position does not fall between
  // them. The character before is not examined, and an LF at index 0 gives -1.
  return index >= 0 && index < m_strText.GetLength() && m_strText.GetAt(index) == u'\n' ? index - 1 : index;
}

int Jx_DecoratedXString::GetFixXPos(int index, const Jx_XString& text) const {
  // The rule of GetFixIndex for a text passed in, except that an empty text gives -1 for any
  // index.
  if (text.IsEmpty()) return -1;
  return index >= 0 && index < text.GetLength() && text.GetAt(index) == u'\n' ? index - 1 : index;
}
