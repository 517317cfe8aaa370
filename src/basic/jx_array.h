// Growable arrays whose storage comes from BMemLib, and the string array.
//
// Elements are held by value and moved with memmove, so an element type must
// be trivially relocatable (numbers, pointers, string and buffer handles,
// counted pointers). A type with a virtual table is never copied byte-wise:
// it is moved one element at a time instead. Jx_TraitT says how an element is made, dropped, copied
// and compared; a plain number or pointer needs nothing.
//
// Growth: when n exceeds the capacity, the new capacity is twice the old
// one, or n rounded up to a multiple of 4 when doubling is not enough; so an
// array grown one element at a time has the capacities 4, 8, 16, 32 ...
// Not thread-safe: the owner guards an array.
#ifndef JX_ARRAY_H
#define JX_ARRAY_H

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "memalloc/jx_memalloc.h"

template <class T>
struct Jx_TraitT {
  // New slots are zero-filled (a null handle, a null pointer, 0).
  static void Construct(T* p, int n) {
    if (n > 0) std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<uint32_t>(n));
  }
  // Drops what n elements own; nothing for plain values.
  static void Destroy(T* p, int n) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int i = 0; i < n; ++i) p[i].~T();
    } else {
      (void)p;
      (void)n;
    }
  }
  // Stores a copy of src in a slot that holds nothing.
  static void CopyInto(T* slot, const T& src) { new (slot) T(src); }
  static bool IsEqual(const T& a, const T& b) { return a == b; }
};

// The capacity that a grow-only resize to n gives, or -1 when n cannot be
// held (negative, or beyond what an int32 count and the allocator take).
int JxArrayGrowCapacity(int capacity, int n, size_t elementSize);

// Moves n elements from src to dst (the ranges may overlap); afterwards the
// source slots no longer hold live elements.
template <class T>
void JxArrayRelocate(T* dst, T* src, int n) {
  if (n <= 0 || dst == src) return;
  if constexpr (std::is_polymorphic_v<T>) {
    if (dst < src) {
      for (int i = 0; i < n; ++i) {
        new (dst + i) T(std::move(src[i]));
        src[i].~T();
      }
    } else {
      for (int i = n - 1; i >= 0; --i) {
        new (dst + i) T(std::move(src[i]));
        src[i].~T();
      }
    }
  } else {
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src),
                 sizeof(T) * static_cast<uint32_t>(n));
  }
}

template <class T, class TTrait = Jx_TraitT<T>>
class Jx_ArrayT {
 public:
  Jx_ArrayT() = default;
  Jx_ArrayT(const Jx_ArrayT&) = delete;
  Jx_ArrayT& operator=(const Jx_ArrayT&) = delete;
  // Drops every element and frees the storage; capacity and count are left.
  ~Jx_ArrayT() {
    if (m_pData) {
      TTrait::Destroy(m_pData, m_nSize);
      _JxMemFree(m_pData);
      m_pData = nullptr;
    }
  }

  int GetSize() const { return m_nSize; }
  int GetCapacity() const { return m_nAlloc; }
  T* GetData() const { return m_pData; }
  // REQUIRES: 0 <= i < GetSize().
  T& operator[](int i) const { return m_pData[i]; }
  T& GetAt(int i) const { return m_pData[i]; }

  // Grow-only resize: new elements are empty. 1 on success; 0 when n is
  // below the count (nothing is shrunk) or the storage cannot be had.
  int SetSize(int n) {
    if (n < m_nSize) return 0;
    if (n > m_nAlloc) {
      int capacity = JxArrayGrowCapacity(m_nAlloc, n, sizeof(T));
      if (capacity < 0) return 0;
      T* data = static_cast<T*>(_JxMemAlloc(static_cast<uint64_t>(capacity) * sizeof(T)));
      if (!data) return 0;
      if (m_pData) {
        JxArrayRelocate(data, m_pData, m_nSize);
        _JxMemFree(m_pData);
      }
      m_pData = data;
      m_nAlloc = capacity;
    }
    TTrait::Construct(m_pData + m_nSize, n - m_nSize);
    m_nSize = n;
    return 1;
  }

  // Appends a copy of the element; its index, or -1 when the array cannot grow.
  int Add(const T& element) {
    T copy(element);  // the element may live in this array's storage
    if (!SetSize(m_nSize + 1)) return -1;
    TTrait::Destroy(m_pData + m_nSize - 1, 1);
    new (m_pData + m_nSize - 1) T(std::move(copy));
    return m_nSize - 1;
  }

  // Removes n elements at index (clipped to the count) and drops them. 1 when
  // something was removed, else 0 (also for a negative index).
  int Delete(int index, int n = 1) {
    if (index < 0 || index >= m_nSize) return 0;
    if (n > m_nSize - index) n = m_nSize - index;
    if (n <= 0) return 0;
    TTrait::Destroy(m_pData + index, n);
    JxArrayRelocate(m_pData + index, m_pData + index + n, m_nSize - index - n);
    m_nSize -= n;
    return 1;
  }

  // Drops every element, frees the storage, capacity and count 0. Returns 1.
  int RemoveAll() {
    if (m_pData) {
      TTrait::Destroy(m_pData, m_nSize);
      _JxMemFree(m_pData);
    }
    m_pData = nullptr;
    m_nAlloc = 0;
    m_nSize = 0;
    return 1;
  }

  // Index of the first element equal to value, or -1.
  int Find(const T& value) const {
    for (int i = 0; i < m_nSize; ++i)
      if (TTrait::IsEqual(m_pData[i], value)) return i;
    return -1;
  }

 protected:
  int32_t m_nAlloc = 0;
  int32_t m_nSize = 0;
  T* m_pData = nullptr;
};

// Splitting flags of Jx_XStrArray::Parse and Parse2, in argument order.
// trim:       white space (blank, tab, CR, LF) is cut from both ends of
//             each piece.
// skipEmpty:  pieces that are empty after trimming are dropped; a quoted
//             empty piece ("") is not empty at that point and stays.
// quotes:     a double quote opens a run, up to the next double quote, in
//             which separators do not split.
// unquote:    a piece that begins and ends with a double quote (after
//             trimming) loses those two quotes.
// keepEscape: the escape character stays in the piece (it still makes the
//             next character literal); without it the escape is dropped.
// The escape character (0 for none) makes the character after it plain
// text: it neither splits, nor quotes, nor opens or closes a bracket. An
// escape at the very end of the text is kept as plain text.
// Parse2 is the bracket-aware form: separators inside parentheses (nested)
// do not split, so "url(a b)" or "rgb(1, 2, 3)" stays one piece. An
// unbalanced ")" is plain text.
// An empty or null text gives no pieces. "a,,b" split at "," gives three
// pieces ("a", "", "b") without skipEmpty, two with it.
class Jx_XStrArray : public Jx_ArrayT<Jx_XString> {
 public:
  Jx_XStrArray() = default;
  // Shares every element string of the source.
  Jx_XStrArray(const Jx_XStrArray& source);
  Jx_XStrArray& operator=(const Jx_XStrArray& source);

  // Appends a new element holding the text; its index or -1.
  int Add(const Jx_XString& text) { return Jx_ArrayT<Jx_XString>::Add(text); }
  int Add(const char16_t* text, int length = -1);

  // Empties the array, then splits text at any character of `separators`.
  // Returns the number of pieces (-1 when memory ran out; the array then
  // holds the pieces made so far).
  int Parse(const char16_t* text, const char16_t* separators, char16_t escape = 0, int trim = 0,
            int skipEmpty = 0, int quotes = 0, int unquote = 0, int keepEscape = 0);
  int Parse2(const char16_t* text, const char16_t* separators, char16_t escape = 0, int trim = 0,
             int skipEmpty = 0, int quotes = 0, int unquote = 0, int keepEscape = 0);
};

#endif  // JX_ARRAY_H
