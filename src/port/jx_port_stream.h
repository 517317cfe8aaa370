// Byte streams of the object model: a stream on a block of memory that
// grows as it is written, the movable memory blocks such a stream may be
// made on, and a storage held in memory whose named streams live as long
// as it does (a picture handed from a component to the host goes through
// one).
//
// Threads: a stream, block or storage is used by one thread at a time (its
// owner's); the reference counts alone may be touched from any thread.
#ifndef JX_PORT_STREAM_H
#define JX_PORT_STREAM_H

#include <cstdint>

#include "port/jx_port_com.h"

enum : HRESULT {
  STG_E_INVALIDFUNCTION = JxHr(0x80030001u),
  STG_E_FILENOTFOUND = JxHr(0x80030002u),
  STG_E_INVALIDPOINTER = JxHr(0x80030009u),
  STG_E_FILEALREADYEXISTS = JxHr(0x80030050u),
  STG_E_INVALIDPARAMETER = JxHr(0x80030057u),
  STG_E_MEDIUMFULL = JxHr(0x80030070u),
  STG_E_INVALIDFLAG = JxHr(0x800300FFu),
  STG_E_INVALIDNAME = JxHr(0x800300FCu),
};

extern const IID IID_ISequentialStream;
extern const IID IID_IStream;
extern const IID IID_IStorage;

enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum : uint32_t {
  STGM_READ = 0x0,
  STGM_WRITE = 0x1,
  STGM_READWRITE = 0x2,
  STGM_SHARE_EXCLUSIVE = 0x10,
  STGM_CREATE = 0x1000,
  STGM_DELETEONRELEASE = 0x4000000,
};
enum : uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };

// What Stat reports: the size in bytes (names are never given).
struct STATSTG {
  uint64_t cbSize = 0;
};

struct ISequentialStream : IUnknown {
  // Up to `count` bytes from the position, which moves past them: S_OK,
  // with fewer (or none) at the end.
  virtual HRESULT Read(void* into, uint32_t count, uint32_t* read) = 0;
  // Writes at the position, growing the stream (a gap after the end reads
  // as zeros): S_OK, or STG_E_MEDIUMFULL with nothing written.
  virtual HRESULT Write(const void* from, uint32_t count, uint32_t* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  // The position may lie after the end, never before the start
  // (STG_E_INVALIDFUNCTION, position unchanged).
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
  // Cuts or grows (with zeros); the position stays.
  virtual HRESULT SetSize(uint64_t size) = 0;
  // Copies up to `count` bytes from this stream's position into `to`.
  virtual HRESULT CopyTo(IStream* to, uint64_t count, uint64_t* read, uint64_t* written) = 0;
  // Memory streams write through: both do nothing.
  virtual HRESULT Commit(uint32_t flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT Stat(STATSTG* out, uint32_t flags) = 0;
  // A second stream on the same bytes with its own position.
  virtual HRESULT Clone(IStream** out) = 0;

 protected:
  ~IStream() = default;
};

struct IStorage : IUnknown {
  // A new named stream (STGM_CREATE replaces one of that name, else
  // STG_E_FILEALREADYEXISTS).
  virtual HRESULT CreateStream(const OLECHAR* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                               IStream** out) = 0;
  // The named stream, positioned at its start; STG_E_FILENOTFOUND.
  virtual HRESULT OpenStream(const OLECHAR* name, void* reserved1, uint32_t mode, uint32_t reserved2,
                             IStream** out) = 0;
  virtual HRESULT Commit(uint32_t flags) = 0;

 protected:
  ~IStorage() = default;
};

// Movable memory: a handle names a block whose bytes Lock gives (until the
// next resize). GMEM_ZEROINIT zeroes new blocks; other flags are accepted.
using HGLOBAL = void*;
enum : uint32_t { GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GMEM_DISCARDABLE = 0x100 };
// Null when out of memory or the size passes the 32-bit limit.
HGLOBAL GlobalAlloc(uint32_t flags, uint64_t size);
void* GlobalLock(HGLOBAL block);
int GlobalUnlock(HGLOBAL block);
uint64_t GlobalSize(HGLOBAL block);
// Null (the block is freed).
HGLOBAL GlobalFree(HGLOBAL block);

// A stream on the block (null: a new empty block), positioned at its start;
// its size is the block's. With deleteOnRelease the block goes with the
// last reference of the stream and its clones, otherwise the caller frees
// it afterwards (GetHGlobalFromStream names a block made here).
HRESULT CreateStreamOnHGlobal(HGLOBAL block, int deleteOnRelease, IStream** out);
// The block under a stream made above; E_INVALIDARG for other streams.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* out);
// A storage: only one held in memory (null name) can be made here;
// E_NOTIMPL for a file.
HRESULT StgCreateDocfile(const OLECHAR* name, uint32_t mode, uint32_t reserved, IStorage** out);

#endif  // JX_PORT_STREAM_H
