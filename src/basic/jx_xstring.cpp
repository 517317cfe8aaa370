// UTF-16 string blocks and their handle.
#include "basic/jx_xstring.h"

#include <cstring>

#include "basic/jx_heapblock.h"
#include "basic/jx_strutil.h"

namespace {

using StringBlock = Jx_HeapBlockT<Jx_XStrHeap, char16_t>;

// LengthOf and DataOf let the readers and searches below take a null block: it counts as length 0
// with the data of a static empty literal, so adding a start of 0 to that pointer is still valid.
int32_t LengthOf(const Jx_XStrHeap* h) { return h ? h->m_nLength : 0; }
const char16_t* DataOf(const Jx_XStrHeap* h) { return h ? h->GetData() : u""; }

// Clips start and count (-1: to the end) to the text; returns the count.
int32_t ClipRange(int32_t length, int* start, int count) {
  // Start is clipped first, so rest lies in 0..length. Comparing count with rest, instead of
  // adding start and count, cannot overflow. With length 10, start 7 and count 5, rest is 3 and 3
  // is returned. A negative start moves to 0 without shortening count.
  if (*start < 0) *start = 0;
  if (*start > length) *start = length;
  const int32_t rest = length - *start;
  return (count < 0 || count > rest) ? rest : count;
}

}  // namespace

// ------------------------------------------------------------ counting

int32_t Jx_XStrHeap::GetRefCount() const { return StringBlock::RefCount(this); }
void Jx_XStrHeap::AddRef(Jx_XStrHeap* self) { StringBlock::AddRef(self); }
void Jx_XStrHeap::Release(Jx_XStrHeap* self) { StringBlock::Release(self); }

// ------------------------------------------------------------ creators

Jx_XStrHeap* Jx_XStrHeap::CreateXStrHeap(const char16_t* text, int length) {
  // A null text drops the caller's length, so (nullptr, 5) gives an empty block rather than a read
  // through null.
  return StringBlock::Create(text ? text : u"", text ? length : 0);
}

Jx_XStrHeap* Jx_XStrHeap::CreateXStrHeap(char16_t ch, int count) {
  // A negative count gives an empty block here; it has no "up to the terminator" meaning as a text
  // length of -1 has.
  if (count < 0) count = 0;
  Jx_XStrHeap* h = StringBlock::Alloc(count);
  if (!h) return nullptr;
  for (int i = 0; i < count; ++i) h->GetData()[i] = ch;
  StringBlock::SetLength(h, count);
  return h;
}

// ------------------------------------------------------------- editing

Jx_XStrHeap* Jx_XStrHeap::GetSafeXStr(Jx_XStrHeap* self, int length, int capacity) {
  return StringBlock::GetSafe(self, length, capacity);
}
Jx_XStrHeap* Jx_XStrHeap::SetXStrData(Jx_XStrHeap* self, const char16_t* text, int length) {
  // A null text goes on with length 0 whatever the caller passed, so a length of -1 cannot start a
  // search for a terminator in it. Append and Insert do the same.
  return StringBlock::Set(self, text, text ? length : 0);
}
Jx_XStrHeap* Jx_XStrHeap::AppendXStrData(Jx_XStrHeap* self, const char16_t* text, int length) {
  return StringBlock::Append(self, text, text ? length : 0);
}
Jx_XStrHeap* Jx_XStrHeap::InsertXStrData(Jx_XStrHeap* self, int index, const char16_t* text, int length) {
  return StringBlock::Insert(self, index, text, text ? length : 0);
}
Jx_XStrHeap* Jx_XStrHeap::DeleteXStrData(Jx_XStrHeap* self, int index, int count) {
  return StringBlock::Delete(self, index, count);
}

Jx_XStrHeap* Jx_XStrHeap::ReplaceXStrData(Jx_XStrHeap* self, const char16_t* from, const char16_t* to, int* count) {
  if (count) *count = 0;
  const int32_t fromLength = StringBlock::Length(from);
  const int32_t toLength = StringBlock::Length(to);
  // An empty pattern must stop here: it would match at every position, and at + fromLength would
  // not advance, so the counting loop would not end.
  if (!self || fromLength <= 0 || toLength < 0) return self;
  const std::u16string_view text(self->GetData(), self->m_nLength);
  const std::u16string_view pattern(from, fromLength);
  // The first pass only counts, so that one block of the exact size can be had before anything is
  // copied. Matches do not overlap, since the search resumes behind each one: "aa" is found once
  // in "aaa".
  int64_t found = 0;
  for (size_t at = text.find(pattern); at != text.npos; at = text.find(pattern, at + fromLength)) ++found;
  if (found == 0) return self;
  // Ten units with three matches of length 2 replaced by 5 units give 10 + 3 * 3 = 19; replaced by
  // nothing they give 10 - 6 = 4. The product is taken in 64 bits because many matches times a
  // long replacement can pass int32.
  const int64_t newLength = text.size() + found * (static_cast<int64_t>(toLength) - fromLength);
  Jx_XStrHeap* h = StringBlock::Alloc(newLength);
  // Without memory the text stays and *count stays 0, so a count above 0 means the replacement
  // took place.
  if (!h) return self;
  char16_t* out = h->GetData();
  size_t from0 = 0;
  for (size_t at = text.find(pattern); at != text.npos; at = text.find(pattern, at + fromLength)) {
    // Copies the stretch between the previous match and this one; from0 marks where the unread
    // source begins.
    std::memcpy(out, text.data() + from0, (at - from0) * sizeof(char16_t));
    out += at - from0;
    if (toLength) std::memcpy(out, to, toLength * sizeof(char16_t));
    out += toLength;
    from0 = at + fromLength;
  }
  std::memcpy(out, text.data() + from0, (text.size() - from0) * sizeof(char16_t));
  StringBlock::SetLength(h, static_cast<int32_t>(newLength));
  // Released only after the last copy: the view reads from self, and from or to may point into it
  // as well.
  StringBlock::Release(self);
  if (count) *count = static_cast<int>(found);
  return h;
}

Jx_XStrHeap* Jx_XStrHeap::Mid(Jx_XStrHeap* self, int start, int count) {
  if (!self) return nullptr;
  count = ClipRange(self->m_nLength, &start, count);
  // The whole text is wanted: the block goes back as it is, even when shared.
  if (start == 0 && count == self->m_nLength) return self;
  if (!StringBlock::IsShared(self)) {
    // The only holder may shift the text within its own block. Source and target overlap, hence
    // memmove.
    std::memmove(self->GetData(), self->GetData() + start, count * sizeof(char16_t));
    StringBlock::SetLength(self, count);
    return self;
  }
  Jx_XStrHeap* h = StringBlock::Create(self->GetData() + start, count);
  // If the copy cannot be made, the caller keeps the untrimmed text, not null.
  if (!h) return self;
  StringBlock::Release(self);
  return h;
}

// The right end goes first, so TrimLeft has fewer units to move. A text of spaces alone is already
// empty when TrimLeft sees it.
Jx_XStrHeap* Jx_XStrHeap::Trim(Jx_XStrHeap* self) { return TrimLeft(TrimRight(self)); }

Jx_XStrHeap* Jx_XStrHeap::TrimLeft(Jx_XStrHeap* self) {
  const int32_t n = LengthOf(self);
  int32_t i = 0;
  while (i < n && JxIsSpace(self->GetData()[i])) ++i;
  // Zero also covers a null self, whose length of 0 keeps the loop from touching its data.
  return i ? Mid(self, i, -1) : self;
}

Jx_XStrHeap* Jx_XStrHeap::TrimRight(Jx_XStrHeap* self) {
  int32_t n = LengthOf(self);
  while (n > 0 && JxIsSpace(self->GetData()[n - 1])) --n;
  return n != LengthOf(self) ? Mid(self, 0, n) : self;
}

namespace {
template <char16_t From, char16_t To, int Delta>
Jx_XStrHeap* MapCase(Jx_XStrHeap* self) {
  if (!self) return nullptr;
  // The scan only reads, so it may run on a shared block; the block is copied only once a unit
  // that must change is found.
  const char16_t* d = self->GetData();
  int32_t first = 0;
  while (first < self->m_nLength && !(d[first] >= From && d[first] <= To)) ++first;
  if (first == self->m_nLength) return self;  // nothing to change: no copy
  if (StringBlock::IsShared(self)) {
    // A copy of its own first; without memory the text stays as it was.
    Jx_XStrHeap* copy = StringBlock::Create(self->GetData(), self->m_nLength);
    if (!copy) return self;
    // Gives up this handle's share of the old block after its text has been copied; other holders
    // keep it unchanged.
    StringBlock::Release(self);
    self = copy;
  }
  // The data pointer is fetched again because self may now be the copy. Units before first are
  // known to lie outside the range, so the loop starts there.
  char16_t* w = self->GetData();
  for (int32_t i = first; i < self->m_nLength; ++i)
    if (w[i] >= From && w[i] <= To) w[i] = static_cast<char16_t>(w[i] + Delta);
  return self;
}
}  // namespace

// Adding 32 turns 'A' (65) into 'a' (97). Letters outside ASCII stay as they are.
Jx_XStrHeap* Jx_XStrHeap::MakeLower(Jx_XStrHeap* self) { return MapCase<u'A', u'Z', 32>(self); }
Jx_XStrHeap* Jx_XStrHeap::MakeUpper(Jx_XStrHeap* self) { return MapCase<u'a', u'z', -32>(self); }

namespace {
bool IsQuotedRun(const char16_t* d, int32_t n) {
  // At least two units are needed, or a lone quote would serve as both its opening and its closing
  // mark.
  return n >= 2 && (d[0] == u'"' || d[0] == u'\'') && d[n - 1] == d[0];
}
}  // namespace

Jx_XStrHeap* Jx_XStrHeap::UnQuoteStr(Jx_XStrHeap* self) {
  return self && IsQuotedRun(self->GetData(), self->m_nLength) ? Mid(self, 1, self->m_nLength - 2) : self;
}

Jx_XStrHeap* Jx_XStrHeap::CreateUnQuoteStr(const char16_t* text, int length) {
  // Turns a length of -1 into the real one, since the test for the closing quote needs the last
  // unit's position.
  const int32_t n = StringBlock::Resolve(text, text ? length : 0);
  if (n < 0) return nullptr;
  if (n >= 2 && IsQuotedRun(text, n)) return StringBlock::Create(text + 1, n - 2);
  return CreateXStrHeap(text, n);
}

// ------------------------------------------------------------- readers

Jx_XStrHeap* Jx_XStrHeap::GetMid(const Jx_XStrHeap* self, int start, int count) {
  count = ClipRange(LengthOf(self), &start, count);
  return StringBlock::Create(DataOf(self) + start, count);
}
// A negative count is made 0 because GetMid would read it as "to the end".
Jx_XStrHeap* Jx_XStrHeap::GetLeft(const Jx_XStrHeap* self, int count) { return GetMid(self, 0, count < 0 ? 0 : count); }
Jx_XStrHeap* Jx_XStrHeap::GetRight(const Jx_XStrHeap* self, int count) {
  const int32_t n = LengthOf(self);
  if (count < 0) count = 0;
  // Clipping before the subtraction keeps the start at 0 or above: of 5 units, the right 2 start
  // at 3 and the right 9 start at 0.
  if (count > n) count = n;
  return GetMid(self, n - count, count);
}

// ------------------------------------------------------------ searches

int Jx_XStrHeap::Find(const Jx_XStrHeap* self, const char16_t* text, int start) {
  const int32_t n = LengthOf(self);
  // An empty text counts as absent; the view's own find would report it at start.
  if (!text || !*text || start > n) return -1;
  if (start < 0) start = 0;
  size_t at = std::u16string_view(DataOf(self), n).find(text, start);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int Jx_XStrHeap::Find(const Jx_XStrHeap* self, char16_t ch, int start) {
  const int32_t n = LengthOf(self);
  if (start < 0) start = 0;
  const char16_t* d = DataOf(self);
  for (int32_t i = start; i < n; ++i)
    if (d[i] == ch) return i;
  return -1;
}

int Jx_XStrHeap::Findi(const Jx_XStrHeap* self, const char16_t* text, int start) {
  const int32_t n = LengthOf(self);
  const int32_t m = StringBlock::Length(text);
  if (m <= 0 || start > n) return -1;
  if (start < 0) start = 0;
  const char16_t* d = DataOf(self);
  // i is 64 bits wide so that i + m cannot overflow, and the bound keeps all m compared units
  // inside the text: with n = 5 and m = 3 the last try is at 2.
  for (int64_t i = start; i + m <= n; ++i)
    if (jx_wcsnicmp(d + i, text, m) == 0) return static_cast<int>(i);
  return -1;
}

int Jx_XStrHeap::ReverseFind(const Jx_XStrHeap* self, char16_t ch) {
  const char16_t* d = DataOf(self);
  for (int32_t i = LengthOf(self) - 1; i >= 0; --i)
    if (d[i] == ch) return i;
  return -1;
}

int Jx_XStrHeap::FindOneOf(const Jx_XStrHeap* self, const char16_t* set, int start) {
  const int32_t n = LengthOf(self);
  if (!set || !*set) return -1;
  if (start < 0) start = 0;
  const char16_t* d = DataOf(self);
  // The outer loop runs over the text, so the result is the earliest position of a unit from the
  // set, whatever the order within the set.
  for (int32_t i = start; i < n; ++i)
    for (const char16_t* s = set; *s; ++s)
      if (d[i] == *s) return i;
  return -1;
}

// -------------------------------------------------------------- handle

const Jx_XString Jx_XString::_JxNullString(u"", 0);

// A null text asks for an empty block here, while the one-argument constructor leaves the handle
// without one. HasBlock tells the two apart.
Jx_XString::Jx_XString(const char16_t* text, int length) : m_pHeap(StringBlock::Create(text ? text : u"", text ? length : 0)) {}
// The size is tested before the cast to int, which could turn a huge size into a small, wrong
// length. A default view has null data, hence the literal.
Jx_XString::Jx_XString(std::u16string_view text)
    : m_pHeap(text.size() > static_cast<size_t>(StringBlock::kMaxCapacity)
                  ? nullptr
                  : StringBlock::Create(text.data() ? text.data() : u"", static_cast<int>(text.size()))) {}
Jx_XString::Jx_XString(const Jx_XString& other) : m_pHeap(other.m_pHeap) { StringBlock::AddRef(m_pHeap); }
Jx_XString::~Jx_XString() { StringBlock::Clear(m_pHeap); }

Jx_XString& Jx_XString::operator=(const Jx_XString& other) {
  StringBlock::Assign(m_pHeap, other.m_pHeap);  // safe when assigning to itself
  return *this;
}

Jx_XString& Jx_XString::operator=(Jx_XString&& other) noexcept {
  StringBlock::MoveInto(m_pHeap, other.m_pHeap);
  return *this;
}

// Takes over the caller's reference without counting it again.
void Jx_XString::Attach(Jx_XStrHeap* heap) {
  if (heap == m_pHeap) return;
  StringBlock::Release(m_pHeap);
  m_pHeap = heap;
}

void Jx_XString::Empty() { StringBlock::Clear(m_pHeap); }

void Jx_XString::AssignChars(const char16_t* text) { m_pHeap = Jx_XStrHeap::SetXStrData(m_pHeap, text, -1); }

void Jx_XString::MakeLower() {
  if (m_pHeap) m_pHeap = Jx_XStrHeap::MakeLower(m_pHeap);
}

// a without a block: 0 when b has none either, else minus b's length.
// b without a block: a's length. Otherwise -1, 0 or +1 by code units.
int Jx_XString::Compare(const Jx_XString& a, const Jx_XString& b) {
  // These results are lengths, not only signs: no block against "abc" gives -3, the reverse 3, and
  // no block against an empty block 0.
  if (!a.m_pHeap) return b.m_pHeap ? -b.m_pHeap->m_nLength : 0;
  if (!b.m_pHeap) return a.m_pHeap->m_nLength;
  return jx_strcmpX(a.GetData(), b.GetData());
}

// Without a block: 0 for a null text, else minus the text's first unit.
// With a block and a null text: +1. Otherwise jx_wcsicmp.
int Jx_XString::CompareNoCase(const char16_t* text) const {
  // Against "A" this gives -65; against an empty text it gives 0, so the two count as equal.
  if (!m_pHeap) return text ? -static_cast<int>(text[0]) : 0;
  if (!text) return 1;
  return jx_wcsicmp(GetData(), text);
}
