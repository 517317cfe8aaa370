// Shared, reference-counted strings and byte buffers. This header declares
// the UTF-16 string and brings the 8-bit string (jx_astring.h) and the byte
// buffer (jx_buffer.h) along; the three share one block layout.
//
// A handle (Jx_XString, Jx_AString, Jx_Buffer) is one pointer P to a block,
// or null; a handle without a block counts everywhere as empty. The block is
// a heap node of BMemLib:
//   P - 16  allocator block header (P - 16 goes to _JxMemFreeHeapNode)
//   P -  8  int32 reference count (the allocator's count word)
//   P       int32 length (code units of the string, bytes of the buffer)
//   P +  4  int32 capacity in code units / bytes, terminator not included
//   P +  8  the data, followed by one zero unit
// Copying a handle shares the block (atomic increment); the handle that drops
// the last reference frees it. A block is never changed while shared: every
// editing operation first takes a block held by this handle alone.
//
// The static operations of the heap classes work on a block pointer that may
// be null, and return the block the handle holds from then on. Blocks that
// creators return are held once, by whoever receives them.
//
// Threads: blocks may be shared freely between threads; a single handle must
// not be written by two threads at once.
#ifndef JX_XSTRING_H
#define JX_XSTRING_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "basic/jx_astring.h"
#include "basic/jx_buffer.h"
#include "basic/jx_codepage.h"
#include "basic/jx_refcount.h"

namespace v8 {
class Isolate;
class String;
class Value;
template <class T>
class Local;
}  // namespace v8

struct Jx_XStrHeap {
  int32_t m_nLength;
  int32_t m_nAlloc;

  char16_t* GetData() { return reinterpret_cast<char16_t*>(this + 1); }
  const char16_t* GetData() const { return reinterpret_cast<const char16_t*>(this + 1); }
  int32_t GetRefCount() const;

  // Reference counting. Release frees the block when the count reaches 0.
  static void AddRef(Jx_XStrHeap* self);
  static void Release(Jx_XStrHeap* self);

  // Creators: new blocks held once. A null text gives an empty block.
  // A length of -1 means "up to the terminator"; other negatives give null.
  static Jx_XStrHeap* CreateXStrHeap(const char16_t* text, int length = -1);
  static Jx_XStrHeap* CreateXStrHeap(char16_t ch, int count);
  static Jx_XStrHeap* CreateXStrHeapFromAStr(const char* text, int length, unsigned codePage);
  static Jx_XStrHeap* CreateXStrHeapFromBuffer(const Jx_BuffHeap* buffer, unsigned codePage);
  // printf-style: %s and %ls take const char16_t*, %hs and %S take const char*
  // (UTF-8), %c takes a char16_t; numbers as printf (d i u x X o f g e p,
  // with h l ll I64 z sizes, flags, width and precision, * included).
  static Jx_XStrHeap* Format(const char16_t* format, ...);
  static Jx_XStrHeap* FormatV(const char16_t* format, va_list args);
  // The number parsers StrToLongEx and StrToDouble (below), by these names too.
  static int64_t StrToLongEx(const char16_t* text, int* end = nullptr, int base = 10, bool* overflow = nullptr);
  static double StrToDouble(const char16_t* text, int* end = nullptr);

  // Editing operations: `self` may be null; the result is the block the
  // handle holds afterwards. Lengths of -1 mean "up to the terminator".
  // An edit whose arguments are bad (another negative length, null text
  // with a length, a result longer than an int32 block can hold) or whose
  // memory cannot be had leaves self as it was and returns it.
  // GetSafeXStr is the exception: its caller writes `length` units next, so
  // when it cannot give such a block it releases self and returns null.
  // Indexes are clipped to the text; Delete outside the text does nothing.
  static Jx_XStrHeap* GetSafeXStr(Jx_XStrHeap* self, int length, int capacity);
  static Jx_XStrHeap* SetXStrData(Jx_XStrHeap* self, const char16_t* text, int length);
  static Jx_XStrHeap* AppendXStrData(Jx_XStrHeap* self, const char16_t* text, int length);
  static Jx_XStrHeap* InsertXStrData(Jx_XStrHeap* self, int index, const char16_t* text, int length);
  static Jx_XStrHeap* DeleteXStrData(Jx_XStrHeap* self, int index, int count);
  // Replaces every occurrence of `from` by `to`; `count` receives how many.
  static Jx_XStrHeap* ReplaceXStrData(Jx_XStrHeap* self, const char16_t* from, const char16_t* to,
                                      int* count = nullptr);
  static Jx_XStrHeap* Mid(Jx_XStrHeap* self, int start, int count = -1);
  static Jx_XStrHeap* Trim(Jx_XStrHeap* self);
  static Jx_XStrHeap* TrimLeft(Jx_XStrHeap* self);
  static Jx_XStrHeap* TrimRight(Jx_XStrHeap* self);
  static Jx_XStrHeap* MakeLower(Jx_XStrHeap* self);
  static Jx_XStrHeap* MakeUpper(Jx_XStrHeap* self);
  // Removes one pair of quotes (both '"' or both '\'') around the whole
  // text; quotes inside the text stay. CreateUnQuoteStr gives the result as
  // a new block (-1: up to the terminator).
  static Jx_XStrHeap* UnQuoteStr(Jx_XStrHeap* self);
  static Jx_XStrHeap* CreateUnQuoteStr(const char16_t* text, int length = -1);

  // Readers: new blocks, held once.
  static Jx_XStrHeap* GetMid(const Jx_XStrHeap* self, int start, int count = -1);
  static Jx_XStrHeap* GetLeft(const Jx_XStrHeap* self, int count);
  static Jx_XStrHeap* GetRight(const Jx_XStrHeap* self, int count);

  // Searches: an index, negative when absent.
  static int Find(const Jx_XStrHeap* self, const char16_t* text, int start = 0);
  static int Find(const Jx_XStrHeap* self, char16_t ch, int start = 0);
  static int Findi(const Jx_XStrHeap* self, const char16_t* text, int start = 0);
  static int ReverseFind(const Jx_XStrHeap* self, char16_t ch);
  static int FindOneOf(const Jx_XStrHeap* self, const char16_t* set, int start = 0);
};
static_assert(sizeof(Jx_XStrHeap) == 8);

class Jx_XString {
 public:
  Jx_XString() = default;
  // Inline, so that the length of a literal is known where it is written.
  Jx_XString(const char16_t* text)  // NOLINT: implicit, like a literal
      : m_pHeap(text ? CreateOfLength(text, std::char_traits<char16_t>::length(text)) : nullptr) {}
  Jx_XString(const char16_t* text, int length);
  Jx_XString(std::u16string_view text);
  Jx_XString(const Jx_XString& other);
  Jx_XString(Jx_XString&& other) noexcept : m_pHeap(other.m_pHeap) { other.m_pHeap = nullptr; }
  ~Jx_XString();

  Jx_XString& operator=(const Jx_XString& other);
  Jx_XString& operator=(Jx_XString&& other) noexcept;
  Jx_XString& operator=(const char16_t* text) {
    AssignChars(text);
    return *this;
  }

  // Takes over a block that the caller holds once (from a creator).
  static Jx_XString Adopt(Jx_XStrHeap* heap) {
    Jx_XString s;
    s.m_pHeap = heap;
    return s;
  }
  static Jx_XString FromUtf8(std::string_view utf8);
  static Jx_XString FromAStr(const char* text, int length, unsigned codePage);
  static Jx_XString Format(const char16_t* format, ...);

  std::string ToUtf8() const;
  std::u16string_view View() const { return {GetData(), static_cast<size_t>(GetLength())}; }
  v8::Local<v8::String> ToV8String(v8::Isolate* isolate) const;
  // The script's own string conversion of a value, in the isolate's current
  // context: undefined gives "undefined", null "null". 1; 0 (and the empty
  // text) when the conversion throws (a symbol, an object whose toString
  // throws): the exception is caught and dropped, so native callers never
  // leave one pending. REQUIRES: an entered isolate with a context.
  int Set(v8::Local<v8::Value> value);

  Jx_XStrHeap* GetHeap() const { return m_pHeap; }
  Jx_XStrHeap* Detach() {
    Jx_XStrHeap* h = m_pHeap;
    m_pHeap = nullptr;
    return h;
  }
  void Attach(Jx_XStrHeap* heap);

  bool HasBlock() const { return m_pHeap != nullptr; }
  bool IsEmpty() const { return !m_pHeap || m_pHeap->m_nLength == 0; }
  int GetLength() const { return m_pHeap ? m_pHeap->m_nLength : 0; }
  // Never null: a handle without a block reads as u"".
  const char16_t* GetData() const { return m_pHeap ? m_pHeap->GetData() : u""; }
  operator const char16_t*() const { return GetData(); }  // NOLINT
  char16_t GetAt(int i) const { return GetData()[i]; }

  // Releases the block (if any) and leaves the handle without one.
  void Empty();
  void AssignChars(const char16_t* text);
  void SetData(const char16_t* text, int length) { m_pHeap = Jx_XStrHeap::SetXStrData(m_pHeap, text, length); }
  // Appending to a block held alone that has room is done here, inline:
  // texts are mostly built from many short pieces.
  void Append(const char16_t* text, int length = -1) {
    Jx_XStrHeap* h = m_pHeap;
    if (h && text && length >= 0 && length <= h->m_nAlloc - h->m_nLength &&
        JxCountWord(h).load(std::memory_order_acquire) == 1) {
      char16_t* end = h->GetData() + h->m_nLength;
      std::memmove(end, text, static_cast<size_t>(length) * sizeof(char16_t));
      end[length] = 0;
      h->m_nLength += length;
      return;
    }
    m_pHeap = Jx_XStrHeap::AppendXStrData(m_pHeap, text, length);
  }
  void Append(const Jx_XString& s) { Append(s.GetData(), s.GetLength()); }
  void Insert(int index, const char16_t* text, int length = -1) {
    m_pHeap = Jx_XStrHeap::InsertXStrData(m_pHeap, index, text, length);
  }
  void Delete(int index, int count) { m_pHeap = Jx_XStrHeap::DeleteXStrData(m_pHeap, index, count); }
  int Replace(const char16_t* from, const char16_t* to) {
    int n = 0;
    m_pHeap = Jx_XStrHeap::ReplaceXStrData(m_pHeap, from, to, &n);
    return n;
  }
  void Mid(int start, int count = -1) { m_pHeap = Jx_XStrHeap::Mid(m_pHeap, start, count); }
  void Trim() { m_pHeap = Jx_XStrHeap::Trim(m_pHeap); }
  void TrimLeft() { m_pHeap = Jx_XStrHeap::TrimLeft(m_pHeap); }
  void TrimRight() { m_pHeap = Jx_XStrHeap::TrimRight(m_pHeap); }
  void MakeLower();
  void MakeUpper() { m_pHeap = Jx_XStrHeap::MakeUpper(m_pHeap); }
  void UnQuoteStr() { m_pHeap = Jx_XStrHeap::UnQuoteStr(m_pHeap); }
  // A writable buffer of `length` units held by this handle alone.
  char16_t* GetBuffer(int length) {
    m_pHeap = Jx_XStrHeap::GetSafeXStr(m_pHeap, length, length);
    return m_pHeap ? m_pHeap->GetData() : nullptr;
  }

  Jx_XString GetMid(int start, int count = -1) const { return Adopt(Jx_XStrHeap::GetMid(m_pHeap, start, count)); }
  Jx_XString GetLeft(int count) const { return Adopt(Jx_XStrHeap::GetLeft(m_pHeap, count)); }
  Jx_XString GetRight(int count) const { return Adopt(Jx_XStrHeap::GetRight(m_pHeap, count)); }

  int Find(const char16_t* text, int start = 0) const { return Jx_XStrHeap::Find(m_pHeap, text, start); }
  int Find(char16_t ch, int start = 0) const { return Jx_XStrHeap::Find(m_pHeap, ch, start); }
  int Findi(const char16_t* text, int start = 0) const { return Jx_XStrHeap::Findi(m_pHeap, text, start); }
  int ReverseFind(char16_t ch) const { return Jx_XStrHeap::ReverseFind(m_pHeap, ch); }
  int FindOneOf(const char16_t* set, int start = 0) const { return Jx_XStrHeap::FindOneOf(m_pHeap, set, start); }

  // Ordinal comparison; see the .cpp for the results on handles without a block.
  static int Compare(const Jx_XString& a, const Jx_XString& b);
  int CompareNoCase(const char16_t* text) const;
  bool operator==(const Jx_XString& other) const { return View() == other.View(); }
  bool operator==(const char16_t* text) const { return View() == std::u16string_view(text ? text : u""); }

  // The shared empty string.
  static const Jx_XString _JxNullString;

 private:
  // A block for a text of `length` units; null when no block can hold it.
  static Jx_XStrHeap* CreateOfLength(const char16_t* text, size_t length) {
    return Jx_XStrHeap::CreateXStrHeap(text, length > INT32_MAX ? INT32_MAX : static_cast<int>(length));
  }

  Jx_XStrHeap* m_pHeap = nullptr;
};
static_assert(sizeof(Jx_XString) == 8);
// Null-safe comparisons of zero-terminated UTF-16 texts: a null text equals
// an empty one. Results are -1, 0 or +1. Case folding is ASCII only, as the
// system's identifiers and keywords are.
int jx_strcmpX(const char16_t* x, const char16_t* y);
int jx_stricmpX(const char16_t* x, const char16_t* y);
int jx_wcsicmp(const char16_t* x, const char16_t* y);
int jx_wcsnicmp(const char16_t* x, const char16_t* y, size_t n);
size_t jx_wcslen(const char16_t* text);
char16_t* jx_wcslwr(char16_t* text);

// Numbers in text. StrToLongEx accepts an optional sign, "0x" hex when the
// base is 16 or 0, and stops at the first other character; `end` receives the
// index where it stopped. Overflow saturates and sets *overflow when given.
int64_t StrToLongEx(const char16_t* text, int* end = nullptr, int base = 10, bool* overflow = nullptr);
double StrToDouble(const char16_t* text, int* end = nullptr);

// UTF-16 view of a V8 string made from text; an empty handle gives "".
v8::Local<v8::String> ToV8String(const char16_t* text);
v8::Local<v8::String> ToV8String(const char16_t* text, int length);
// The script string of UTF-8 bytes, the same as
// Jx_XString::FromUtf8(utf8).ToV8String(isolate) gives, made from the bytes
// without a UTF-16 copy between: one byte a character when they are ASCII.
v8::Local<v8::String> Utf8ToV8String(v8::Isolate* isolate, std::string_view utf8);
// The same for bytes that lie in `block`, which the call takes over: a long
// ASCII text becomes a script string on the block itself, which `release`
// frees once the engine lets go of the string; any other text is copied
// and the block freed at once.
v8::Local<v8::String> Utf8ToV8String(v8::Isolate* isolate, std::string_view utf8, void* block,
                                     void (*release)(void* block));

#endif  // JX_XSTRING_H
