#include "devices/jx_sqlparameters.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "basic/jx_base64.h"
#include "basic/jx_buffer.h"
#include "basic/jx_utf8.h"
#include "basic/jx_xstring.h"

namespace {

constexpr size_t kNamesWithoutIndex = 8;
// Texts up to this length are copied and checked for ASCII in one loop.
constexpr size_t kShortText = 64;

// A NUL-terminated copy of a value for the basic library's number
// parsers, which read up to the terminator (a value's own NUL ends the
// number there too).
class Terminated {
 public:
  // `text` in UTF-16 units or Latin-1 bytes.
  template <class CharT>
  Terminated(const CharT* text, size_t length) {
    char16_t* out = m_Local;
    if (length >= sizeof m_Local / sizeof m_Local[0]) {
      m_Heap.resize(length);
      out = m_Heap.data();
    }
    std::copy_n(reinterpret_cast<const std::make_unsigned_t<CharT>*>(text), length, out);
    out[length] = 0;
    m_pText = out;
  }
  const char16_t* Get() const { return m_pText; }

 private:
  char16_t m_Local[64];
  std::u16string m_Heap;
  const char16_t* m_pText;
};

// The basic library's double parser reads what strtod reads in the "C"
// locale. A plain decimal (optional minus, digits, optional fraction) is
// read here instead, in one pass: with at most 15 digits its digits are an
// exact integer and the power of ten is exact too, so one division rounds
// the value correctly, as strtod does. Longer ones go to from_chars, which
// rounds the same; other forms to the basic library's parser.
template <class CharT>
double ParseReal(const CharT* text, size_t length) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const size_t sign = length > 0 && text[0] == '-' ? 1 : 0;
  uint64_t mantissa = 0;
  size_t digits = 0, point = 0;
  bool plain = length > sign && length < 64, fraction = false;
  for (size_t i = sign; plain && i < length; ++i) {
    const CharT c = text[i];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      ++digits;
    } else if (c == '.' && !fraction && digits && i + 1 < length) {
      // "1." is left to the full parser.
      fraction = true;
      point = digits;
    } else {
      plain = false;
    }
  }
  if (plain && digits <= 15) {
    const double value = static_cast<double>(mantissa) / kPowers[fraction ? digits - point : 0];
    return sign ? -value : value;
  }
  if (plain) {
    char copy[64];
    for (size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(text[i]);
    double value = 0;
    const auto result = std::from_chars(copy, copy + length, value);
    if (result.ec == std::errc() && result.ptr == copy + length) return value;
  }
  return Jx_XStrHeap::StrToDouble(Terminated(text, length).Get());
}

// The basic library's integer parser, base 0: blanks, a sign, "0x" hex,
// digits up to the first other character. A plain decimal of up to 18
// digits (optional minus) cannot overflow and is read here directly.
template <class CharT>
int64_t ParseInteger(const CharT* text, size_t length) {
  const size_t sign = length > 0 && text[0] == '-' ? 1 : 0;
  if (length > sign && length - sign <= 18) {
    uint64_t value = 0;
    size_t i = sign;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // "0x..." stops at the x and is left to the full parser.
    if (i == length) return sign ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  }
  return Jx_XStrHeap::StrToLongEx(Terminated(text, length).Get(), nullptr, 0);
}

// A date-time text of digit groups (year first) as "YYYY-MM-DD HH:MM:SS"
// in `out`; its length, or 0 when the text is to stay as given.
template <class CharT>
size_t NormalizeDateTime(const CharT* text, size_t length, char (&out)[96]) {
  int parts[6] = {0, 0, 0, 0, 0, 0};
  int count = 0, digits = 0, firstDigits = 0;
  for (size_t i = 0; i < length; ++i) {
    const CharT ch = text[i];
    if (ch >= '0' && ch <= '9') {
      if (count >= 6) return 0;
      parts[count] = parts[count] * 10 + (ch - '0');
      if (++digits > 9) return 0;
    } else if (digits) {
      if (count == 0) firstDigits = digits;
      ++count;
      digits = 0;
    }
  }
  if (digits) {
    if (count == 0) firstDigits = digits;
    ++count;
  }
  if (count < 3 || firstDigits != 4 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31 ||
      parts[3] > 23 || parts[4] > 59 || parts[5] > 60)
    return 0;
  const int n = std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", parts[0], parts[1], parts[2],
                              parts[3], parts[4], parts[5]);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// `text` is the word `word` (of the same length), compared as bytes: a
// compare of fixed length that the compiler turns into a few loads.
template <size_t N>
bool Is(const char16_t* text, const char16_t (&word)[N]) {
  return std::memcmp(text, word, (N - 1) * sizeof(char16_t)) == 0;
}

// Latin-1 as UTF-8; `out` has room for two bytes a character. The byte
// count.
size_t Latin1ToUtf8(const char* text, size_t length, char* out) {
  return JxLatin1ToUtf8(reinterpret_cast<const uint8_t*>(text), length, reinterpret_cast<uint8_t*>(out));
}

}  // namespace

// The type words, compared exactly (case-sensitive); any other word binds
// text.
Jx_SQLParameterSets::ValueType Jx_SQLParameterSets::TypeOf(std::u16string_view type) {
  const char16_t* t = type.data();
  switch (type.size()) {
    case 3: return Is(t, u"int") ? ValueType::kInt : ValueType::kText;
    case 4:
      if (Is(t, u"blob")) return ValueType::kBlob;
      if (Is(t, u"date") || Is(t, u"time")) return ValueType::kDate;
      return ValueType::kText;
    case 5: return Is(t, u"float") ? ValueType::kReal : ValueType::kText;
    case 6: return Is(t, u"double") ? ValueType::kReal : ValueType::kText;
    case 8: return Is(t, u"datetime") ? ValueType::kDate : ValueType::kText;
    default: return ValueType::kText;
  }
}

uint64_t Jx_SQLParameterSets::NewIdentity() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void* Jx_SQLBlockSource::Get(size_t bytes) {
  bytes = (bytes + 15) & ~size_t{15};
  if (bytes > m_nFree) {
    Region region{nullptr, 0, false};
    if (m_nHeap >= kHeapRegion) {
      // Twice the size, so that an aligned region lies inside; the rest
      // goes back at once.
      void* mapped = mmap(nullptr, 2 * kMappedRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped != MAP_FAILED) {
        char* start = static_cast<char*>(mapped);
        const size_t lead = (kMappedRegion - reinterpret_cast<uintptr_t>(start) % kMappedRegion) % kMappedRegion;
        if (lead) munmap(start, lead);
        munmap(start + lead + kMappedRegion, kMappedRegion - lead);
        region = {start + lead, kMappedRegion, true};
        madvise(region.base, region.size, MADV_HUGEPAGE);
      }
    }
    if (!region.base) region = {new char[kHeapRegion], kHeapRegion, false};
    m_nHeap += region.mapped ? 0 : region.size;
    m_Regions.push_back(region);
    m_pFree = region.base;
    m_nFree = region.size;
  }
  void* block = m_pFree;
  m_pFree += bytes;
  m_nFree -= bytes;
  return block;
}

void Jx_SQLBlockSource::Release() {
  for (const Region& region : m_Regions) {
    if (region.mapped)
      munmap(region.base, region.size);
    else
      delete[] region.base;
  }
  std::vector<Region>().swap(m_Regions);
  m_pFree = nullptr;
  m_nFree = 0;
  m_nHeap = 0;
}

int Jx_SQLParameterSets::Add() {
  if (m_nSets == m_SetBlocks.size() * kSetsPerBlock)
    m_SetBlocks.push_back(static_cast<Set*>(m_Blocks.Get(kSetsPerBlock * sizeof(Set))));
  SetAt(static_cast<int>(m_nSets)) = Set();
  return static_cast<int>(m_nSets++);
}

void Jx_SQLParameterSets::Clear() {
  // Given back, not kept: the sets of a large request may be large.
  std::vector<Entry*>().swap(m_EntryBlocks);
  m_nEntries = 0;
  std::vector<std::unique_ptr<char[]>>().swap(m_LargeValues);
  m_pFree = nullptr;
  m_nFree = 0;
  m_bLastRoomShared = false;
  std::vector<Set*>().swap(m_SetBlocks);
  m_nSets = 0;
  m_Blocks.Release();
  m_Names.clear();
  m_NameIndex.clear();
  m_nNameHint = 0;
  // Name numbers kept by callers belong to the sets before.
  m_nIdentity = NewIdentity();
}

void Jx_SQLParameterSets::AddEntryBlock() {
  m_EntryBlocks.push_back(static_cast<Entry*>(m_Blocks.Get(kEntriesPerBlock * sizeof(Entry))));
}

char* Jx_SQLParameterSets::Room(size_t count) {
  const size_t pad = reinterpret_cast<uintptr_t>(m_pFree) & 1;
  if (m_pFree && pad + count <= m_nFree) {
    char* room = m_pFree + pad;
    m_pFree = room + count;
    m_nFree -= pad + count;
    m_bLastRoomShared = true;
    return room;
  }
  if (count > kPoolBlock / 4) {
    m_LargeValues.push_back(std::make_unique_for_overwrite<char[]>(count ? count : 1));
    m_bLastRoomShared = false;
    return m_LargeValues.back().get();
  }
  char* room = static_cast<char*>(m_Blocks.Get(kPoolBlock));
  m_pFree = room + count;
  m_nFree = kPoolBlock - count;
  m_bLastRoomShared = true;
  return room;
}

void Jx_SQLParameterSets::Trim(size_t unused) {
  if (!m_bLastRoomShared) return;
  m_pFree -= unused;
  m_nFree += unused;
}

const char* Jx_SQLParameterSets::Store(const void* bytes, size_t count) {
  char* room = Room(count);
  if (count) std::memcpy(room, bytes, count);
  return room;
}

int32_t Jx_SQLParameterSets::NameNumber(std::u16string_view name) {
  if (m_nNameHint < m_Names.size()) {
    const std::u16string& hinted = m_Names[m_nNameHint];
    // Names are a few characters: compared in place, not by a call.
    if (hinted.size() == name.size() && std::equal(name.begin(), name.end(), hinted.data())) {
      const auto found = static_cast<int32_t>(m_nNameHint);
      if (++m_nNameHint == m_Names.size()) m_nNameHint = 0;
      return found;
    }
  }
  int found = FindName(name);
  if (found < 0) {
    found = static_cast<int32_t>(m_Names.size());
    m_Names.emplace_back(name);
    if (m_Names.size() > kNamesWithoutIndex) {
      if (m_NameIndex.empty())
        for (size_t i = 0; i < m_Names.size(); ++i) m_NameIndex.emplace(m_Names[i], static_cast<int32_t>(i));
      else
        m_NameIndex.emplace(m_Names.back(), found);
    }
  }
  m_nNameHint = (static_cast<size_t>(found) + 1) % m_Names.size();
  return found;
}

int Jx_SQLParameterSets::FindName(std::u16string_view name) const {
  if (name.empty()) return -1;
  if (!m_NameIndex.empty()) {
    const auto it = m_NameIndex.find(std::u16string(name));
    return it == m_NameIndex.end() ? -1 : it->second;
  }
  for (size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == name) return static_cast<int>(i);
  return -1;
}

int Jx_SQLParameterSets::Append(int set, Name& name, ValueType type, const char16_t* value, size_t length) {
  return AppendAs(set, name, type, value, length);
}

int Jx_SQLParameterSets::AppendLatin1(int set, Name& name, ValueType type, const char* value, size_t length) {
  return AppendAs(set, name, type, value, length);
}

// Through the project's coder: a lone surrogate (script cuts strings inside
// a pair) becomes U+FFFD and leaves the next character alone.
void Jx_SQLParameterSets::StoreText(Entry& entry, const char16_t* value, size_t length) {
  entry.kind = kUtf8;
  char* room = Room(length * 3);
  const size_t bytes = JxUtf16ToUtf8(value, length, reinterpret_cast<uint8_t*>(room));
  Trim(length * 3 - bytes);
  entry.bytes = static_cast<uint32_t>(bytes);
  entry.data = room;
}

void Jx_SQLParameterSets::StoreText(Entry& entry, const char* value, size_t length) {
  entry.kind = kUtf8;
  if (length <= kShortText) {
    // Copied and checked in one loop into room for the UTF-8 form; only a
    // text beyond ASCII is written again.
    char* room = Room(length * 2);
    unsigned char any = 0;
    for (size_t i = 0; i < length; ++i) any |= static_cast<unsigned char>(room[i] = value[i]);
    const size_t bytes = any < 0x80 ? length : Latin1ToUtf8(value, length, room);
    Trim(length * 2 - bytes);
    entry.bytes = static_cast<uint32_t>(bytes);
    entry.data = room;
    return;
  }
  if (JxAsciiPrefix(reinterpret_cast<const uint8_t*>(value), length) == length) {
    entry.bytes = static_cast<uint32_t>(length);
    entry.data = Store(value, length);
    return;
  }
  char* room = Room(length * 2);
  const size_t bytes = Latin1ToUtf8(value, length, room);
  Trim(length * 2 - bytes);
  entry.bytes = static_cast<uint32_t>(bytes);
  entry.data = room;
}

template <class CharT>
int Jx_SQLParameterSets::AppendAs(int set, Name& name, ValueType type, const CharT* value, size_t length) {
  if (set < 0 || static_cast<size_t>(set) >= m_nSets) return -1;
  if (name.sets != m_nIdentity) {
    name.number = name.text.empty() ? -1 : NameNumber(name.text);
    name.sets = m_nIdentity;
  }
  const int32_t index = NewEntry();
  Entry& entry = At(index);
  entry.name = name.number;
  entry.next = -1;
  entry.kind = kNull;
  entry.bytes = 0;
  entry.integer = 0;
  if (type == ValueType::kBlob) {
    if (value) {
      if (Jx_BuffHeap* bytes = Jx_Base64::Decode(value, static_cast<int>(length))) {
        entry.kind = kBlob;
        entry.bytes = static_cast<uint32_t>(bytes->m_nLength);
        entry.data = Store(bytes->GetData(), entry.bytes);
        Jx_BuffHeap::Release(bytes);
      }
    }
  } else if (!value) {
    // no value: NULL whatever the type
  } else if (type == ValueType::kInt) {
    entry.kind = kInt;
    // Keys and counters of 64 bits are bound whole.
    entry.integer = ParseInteger(value, length);
  } else if (type == ValueType::kReal) {
    entry.kind = kReal;
    entry.real = ParseReal(value, length);
  } else {
    char date[96];
    const size_t dateLength = type == ValueType::kDate ? NormalizeDateTime(value, length, date) : 0;
    if (dateLength) {
      entry.kind = kUtf8;
      entry.bytes = static_cast<uint32_t>(dateLength);
      entry.data = Store(date, dateLength);
    } else {
      StoreText(entry, value, length);
    }
  }
  Set& chain = SetAt(set);
  if (chain.last >= 0)
    At(chain.last).next = index;
  else
    chain.first = index;
  chain.last = index;
  return 0;
}

void Jx_SQLParameterSets::BindEntry(sqlite3_stmt* stmt, int position, const Entry& entry) {
  const char* data = entry.kind >= kBlob && entry.bytes ? entry.data : "";
  const int bytes = entry.kind >= kBlob ? static_cast<int>(entry.bytes) : 0;
  switch (entry.kind) {
    case kNull: sqlite3_bind_null(stmt, position); break;
    case kInt: sqlite3_bind_int64(stmt, position, entry.integer); break;
    case kReal: sqlite3_bind_double(stmt, position, entry.real); break;
    // An empty blob is a blob, not NULL: it needs an address.
    case kBlob: sqlite3_bind_blob(stmt, position, data, bytes, SQLITE_STATIC); break;
    case kUtf8: sqlite3_bind_text(stmt, position, data, bytes, SQLITE_STATIC); break;
  }
}

void Jx_SQLParameterSets::Bind(sqlite3_stmt* stmt, int position, int set, int name) const {
  if (name >= 0 && set >= 0 && static_cast<size_t>(set) < m_nSets) {
    for (int32_t i = SetAt(set).first; i >= 0; i = At(i).next) {
      if (At(i).name == name) return BindEntry(stmt, position, At(i));
    }
  }
  sqlite3_bind_null(stmt, position);
}

void Jx_SQLParameterSets::BindSet(sqlite3_stmt* stmt, int set, const std::vector<int>& names, bool distinct) const {
  size_t p = 0;
  if (distinct && set >= 0 && static_cast<size_t>(set) < m_nSets) {
    // While the parameters follow the positions, each is the first of its
    // name in the set: the ones before it carry the other names.
    for (int32_t i = SetAt(set).first; p < names.size() && i >= 0 && At(i).name == names[p]; i = At(i).next, ++p)
      BindEntry(stmt, static_cast<int>(p) + 1, At(i));
  }
  for (; p < names.size(); ++p) Bind(stmt, static_cast<int>(p) + 1, set, names[p]);
}
