// Shared, reference-counted 8-bit strings (UTF-8 or a code page): a handle
// to a block laid out as the UTF-16 string blocks are (see jx_xstring.h).
#ifndef JX_ASTRING_H
#define JX_ASTRING_H

#include <cstdint>
#include <string_view>

#include "basic/jx_codepage.h"

class Jx_XString;

struct Jx_AStrHeap {
  int32_t m_nLength;
  int32_t m_nAlloc;

  char* GetData() { return reinterpret_cast<char*>(this + 1); }
  const char* GetData() const { return reinterpret_cast<const char*>(this + 1); }
  int32_t GetRefCount() const;

  static void AddRef(Jx_AStrHeap* self);
  static void Release(Jx_AStrHeap* self);
  static Jx_AStrHeap* CreateAStrHeap(const char* text, int length = -1);
  // UTF-16 text converted to a code page.
  static Jx_AStrHeap* CreateAStrHeapFromXStr(const char16_t* text, int length, unsigned codePage);
  static Jx_AStrHeap* GetSafeAStr(Jx_AStrHeap* self, int length, int capacity);
  static Jx_AStrHeap* SetAStrData(Jx_AStrHeap* self, const char* text, int length);
  static Jx_AStrHeap* AppendAStrData(Jx_AStrHeap* self, const char* text, int length);
  // Standard Base64 of the bytes (jx_base64.h).
  static Jx_AStrHeap* _EncodeBase64(const void* data, int length);
};
static_assert(sizeof(Jx_AStrHeap) == 8);

class Jx_AString {
 public:
  Jx_AString() = default;
  Jx_AString(const char* text, int length = -1);  // NOLINT
  Jx_AString(std::string_view text) : Jx_AString(text.data(), static_cast<int>(text.size())) {}
  Jx_AString(const Jx_AString& other);
  Jx_AString(Jx_AString&& other) noexcept : m_pHeap(other.m_pHeap) { other.m_pHeap = nullptr; }
  ~Jx_AString();
  Jx_AString& operator=(const Jx_AString& other);
  Jx_AString& operator=(Jx_AString&& other) noexcept;

  static Jx_AString Adopt(Jx_AStrHeap* heap) {
    Jx_AString s;
    s.m_pHeap = heap;
    return s;
  }
  // UTF-16 text in a code page (JX_CP_UTF8 for UTF-8).
  static Jx_AString FromXStr(const Jx_XString& text, unsigned codePage = JX_CP_UTF8);

  Jx_AStrHeap* GetHeap() const { return m_pHeap; }
  bool IsEmpty() const { return !m_pHeap || m_pHeap->m_nLength == 0; }
  int GetLength() const { return m_pHeap ? m_pHeap->m_nLength : 0; }
  const char* GetData() const { return m_pHeap ? m_pHeap->GetData() : ""; }
  std::string_view View() const { return {GetData(), static_cast<size_t>(GetLength())}; }
  void Empty();
  void Append(const char* text, int length = -1) { m_pHeap = Jx_AStrHeap::AppendAStrData(m_pHeap, text, length); }

 private:
  Jx_AStrHeap* m_pHeap = nullptr;
};
static_assert(sizeof(Jx_AString) == 8);

#endif  // JX_ASTRING_H
