// Shared, reference-counted byte buffers: a handle to a block laid out as
// the string blocks are (see jx_xstring.h), its length counted in bytes.
#ifndef JX_BUFFER_H
#define JX_BUFFER_H

#include <cstdint>

// The bytes follow this header directly, so a block must be made by CreateBuffHeap or GetSafeBuff
// and never declared as a plain variable. The count has no field here and is read through
// GetRefCount.
struct Jx_BuffHeap {
  int32_t m_nLength;
  int32_t m_nAlloc;

  uint8_t* GetData() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* GetData() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  int32_t GetRefCount() const;

  static void AddRef(Jx_BuffHeap* self);
  static void Release(Jx_BuffHeap* self);
  static Jx_BuffHeap* CreateBuffHeap(const void* data, int length);
  // The three calls below return the block to use from now on. A caller must store that result
  // over its old pointer, as Jx_Buffer does.
  static Jx_BuffHeap* GetSafeBuff(Jx_BuffHeap* self, int length, int capacity);
  static Jx_BuffHeap* SetBuffData(Jx_BuffHeap* self, const void* data, int length);
  static Jx_BuffHeap* AppendBuffData(Jx_BuffHeap* self, const void* data, int length);
};
// GetData steps over exactly this header, so a new field would move the bytes.
static_assert(sizeof(Jx_BuffHeap) == 8);

// Each handle owns one reference to its block, or holds null, which reads as length 0 and a null
// data pointer.
class Jx_Buffer {
 public:
  Jx_Buffer() = default;
  Jx_Buffer(const void* data, int length);
  Jx_Buffer(const Jx_Buffer& other);
  // The reference changes hands without touching the count, so the source must be set to null or
  // both would release it.
  Jx_Buffer(Jx_Buffer&& other) noexcept : m_pHeap(other.m_pHeap) { other.m_pHeap = nullptr; }
  ~Jx_Buffer();
  Jx_Buffer& operator=(const Jx_Buffer& other);
  Jx_Buffer& operator=(Jx_Buffer&& other) noexcept;

  // Takes over a reference the caller already owns and adds none, so the caller must not release
  // it afterwards.
  static Jx_Buffer Adopt(Jx_BuffHeap* heap) {
    Jx_Buffer b;
    b.m_pHeap = heap;
    return b;
  }

  Jx_BuffHeap* GetHeap() const { return m_pHeap; }
  // The reverse of Adopt: the caller now owes the release, and this handle becomes empty.
  Jx_BuffHeap* Detach() {
    Jx_BuffHeap* h = m_pHeap;
    m_pHeap = nullptr;
    return h;
  }
  bool IsEmpty() const { return !m_pHeap || m_pHeap->m_nLength == 0; }
  int GetLength() const { return m_pHeap ? m_pHeap->m_nLength : 0; }
  const uint8_t* GetData() const { return m_pHeap ? m_pHeap->GetData() : nullptr; }
  void Empty();
  void SetData(const void* data, int length) { m_pHeap = Jx_BuffHeap::SetBuffData(m_pHeap, data, length); }
  // Nothing is returned on failure. A caller that must know compares GetLength before and after.
  void Append(const void* data, int length) { m_pHeap = Jx_BuffHeap::AppendBuffData(m_pHeap, data, length); }
  // A writable area of `length` bytes held by this handle alone.
  uint8_t* GetBuffer(int length) {
    m_pHeap = Jx_BuffHeap::GetSafeBuff(m_pHeap, length, length);
    return m_pHeap ? m_pHeap->GetData() : nullptr;
  }

  // The shared empty buffer.
  static const Jx_Buffer _JxNullBuffer;

 private:
  Jx_BuffHeap* m_pHeap = nullptr;
};
static_assert(sizeof(Jx_Buffer) == 8);


#endif  // JX_BUFFER_H
