/*
 * Keeps streams, storages and movable blocks in ordinary heap memory. A block handle is really a
 * pointer to a Block, and a stream reaches its bytes through a Shared that its clones hold too, so
 * they see each other's writes while each keeps its own position. CreateStreamOnHGlobal makes the
 * first stream on a block, also for a storage, which holds one reference to each named stream.
 * Growth is checked against kMaxBlock before a block is resized.
 */
#include "port/jx_port_stream.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

const IID IID_ISequentialStream = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
const IID IID_IStream = {0x0000000c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStorage = {0x0000000b, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Blocks keep to the 32-bit sizes that their users count in.
constexpr uint64_t kMaxBlock = 0xFFFFFFFFu;

// The handle stays valid when the vector reallocates; only the address of the bytes changes.
struct Block {
  std::vector<uint8_t> bytes;
};

Block* BlockOf(HGLOBAL h) { return static_cast<Block*>(h); }

// The block under one or more streams (clones share it); freed with the
// last of them when the streams own it.
struct Shared {
  HGLOBAL block = nullptr;
  bool owns = false;
  ~Shared() {
    if (owns) GlobalFree(block);
  }
};

// Fetches the vector anew in each call and keeps no pointer into it, because a clone may have
// resized the block in between.
class MemoryStream final : public Jx_ComObjectT<IStream> {
 public:
  explicit MemoryStream(std::shared_ptr<Shared> shared) : m_Shared(std::move(shared)) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_ISequentialStream || iid == IID_IStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    return Jx_ComObjectT<IStream>::QueryInterface(iid, out);
  }

  HRESULT Read(void* into, uint32_t count, uint32_t* read) override {
    if (!into && count) return STG_E_INVALIDPOINTER;
    const std::vector<uint8_t>& bytes = Bytes();
    // A position past the end leaves 0 rather than wrapping around. With 10 bytes and the position
    // at 8, a read of 5 gives 2.
    const uint64_t left = m_nPos < bytes.size() ? bytes.size() - m_nPos : 0;
    const uint32_t n = static_cast<uint32_t>(count < left ? count : left);
    if (n) std::memcpy(into, bytes.data() + m_nPos, n);
    m_nPos += n;
    if (read) *read = n;
    return S_OK;
  }

  HRESULT Write(const void* from, uint32_t count, uint32_t* written) override {
    if (written) *written = 0;
    if (!from && count) return STG_E_INVALIDPOINTER;
    // Checked before anything changes, so a refused write leaves bytes and position alone. At
    // position 0xFFFFFFFE one byte still fits, two do not.
    if (m_nPos + count > kMaxBlock) return STG_E_MEDIUMFULL;
    std::vector<uint8_t>& bytes = Bytes();
    try {
      // The resize zeroes the gap: with 4 bytes and the position at 6, writing 3 gives size 9 with
      // bytes 4 and 5 zero.
      if (m_nPos + count > bytes.size()) bytes.resize(m_nPos + count);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (count) std::memcpy(bytes.data() + m_nPos, from, count);
    m_nPos += count;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(m_nPos); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(Bytes().size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Both terms stay below 2^63 in magnitude only while the move is sane.
    if ((move < 0 && base + move < 0) || (move > 0 && static_cast<uint64_t>(move) > kMaxBlock))
      return STG_E_INVALIDFUNCTION;
    // With 100 bytes, a move of -30 from the end gives 70, while -101 was refused above. Going
    // past the end does not grow the block; a later write does.
    m_nPos = static_cast<uint64_t>(base + move);
    if (position) *position = m_nPos;
    return S_OK;
  }

  HRESULT SetSize(uint64_t size) override {
    if (size > kMaxBlock) return STG_E_MEDIUMFULL;
    try {
      // After a cut the position may lie past the end: reads then give nothing.
      Bytes().resize(size);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT CopyTo(IStream* to, uint64_t count, uint64_t* read, uint64_t* written) override {
    if (read) *read = 0;
    if (written) *written = 0;
    if (!to) return STG_E_INVALIDPOINTER;
    const std::vector<uint8_t>& bytes = Bytes();
    const uint64_t left = m_nPos < bytes.size() ? bytes.size() - m_nPos : 0;
    // The narrowing loses nothing, as no block grows beyond kMaxBlock.
    const uint32_t n = static_cast<uint32_t>(count < left ? count : left);
    // A copy onto this stream itself must not read what it writes.
    const uint8_t* start = n ? bytes.data() + m_nPos : nullptr;
    // A clone as target needs the copy too: its Write may reallocate the vector that start points
    // into.
    std::vector<uint8_t> part(start, start + n);
    // Moved before the write, which matters when the target is this stream: copying 2 bytes of
    // "abcd" from position 0 writes at 2 and gives "abab". The position stays moved if the write
    // fails.
    m_nPos += n;
    if (read) *read = n;
    uint32_t done = 0;
    const HRESULT hr = to->Write(part.data(), n, &done);
    if (written) *written = done;
    return hr;
  }

  HRESULT Commit(uint32_t) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }

  HRESULT Stat(STATSTG* out, uint32_t) override {
    if (!out) return STG_E_INVALIDPOINTER;
    out->cbSize = Bytes().size();
    return S_OK;
  }

  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    auto* copy = new (std::nothrow) MemoryStream(m_Shared);
    *out = copy;
    if (!copy) return E_OUTOFMEMORY;
    // Only the starting position is taken over; from here the two move independently.
    copy->m_nPos = m_nPos;
    return S_OK;
  }

  HGLOBAL Global() const { return m_Shared->block; }

 private:
  std::vector<uint8_t>& Bytes() const { return BlockOf(m_Shared->block)->bytes; }

  std::shared_ptr<Shared> m_Shared;
  uint64_t m_nPos = 0;
};

// A storage in memory: its streams by name, each kept until the storage
// goes (a stream opened again sees what was written before).
class MemoryStorage final : public Jx_ComObjectT<IStorage> {
 public:
  MemoryStorage() : Jx_ComObjectT<IStorage>(&IID_IStorage) {}
  ~MemoryStorage() override {
    // Gives up the storage's own references; a stream a caller still holds lives on with its
    // block.
    for (auto& [name, stream] : m_Streams) stream->Release();
  }

  HRESULT CreateStream(const OLECHAR* name, uint32_t mode, uint32_t, uint32_t, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name || !*name) return STG_E_INVALIDNAME;
    auto it = m_Streams.find(name);
    if (it != m_Streams.end()) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      // A caller still holding the replaced stream keeps its old bytes, no longer reachable by
      // name. The entry goes before the new stream is made, so if that fails the name is left
      // unused.
      it->second->Release();
      m_Streams.erase(it);
    }
    IStream* made = nullptr;
    const HRESULT hr = CreateStreamOnHGlobal(nullptr, 1, &made);
    if (FAILED(hr)) return hr;
    m_Streams[name] = made;
    // Two references are needed: one for the map, one for the caller.
    made->AddRef();
    *out = made;
    return S_OK;
  }

  HRESULT OpenStream(const OLECHAR* name, void*, uint32_t, uint32_t, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    auto it = name ? m_Streams.find(name) : m_Streams.end();
    if (it == m_Streams.end()) return STG_E_FILENOTFOUND;
    // Each open hands out the same stream object, not a clone, so this rewinds it for earlier
    // holders as well.
    it->second->Seek(0, STREAM_SEEK_SET, nullptr);
    it->second->AddRef();
    *out = it->second;
    return S_OK;
  }

  HRESULT Commit(uint32_t) override { return S_OK; }

 private:
  std::map<std::u16string, IStream*> m_Streams;
};

}  // namespace

HGLOBAL GlobalAlloc(uint32_t, uint64_t size) {
  if (size > kMaxBlock) return nullptr;
  // Blocks are always zeroed: GMEM_ZEROINIT costs nothing more.
  auto* block = new (std::nothrow) Block;
  if (!block) return nullptr;
  try {
    block->bytes.resize(size);
  } catch (const std::bad_alloc&) {
    // The Block itself was already allocated and must not leak when its bytes do not fit.
    delete block;
    return nullptr;
  }
  return block;
}

// The pointer holds until the block is resized, also by a stream on it. For an empty block the
// handle itself comes back, so that null keeps meaning a null handle; there are no bytes to use
// behind it.
void* GlobalLock(HGLOBAL block) {
  if (!block) return nullptr;
  std::vector<uint8_t>& bytes = BlockOf(block)->bytes;
  // A lock of an empty block still names it.
  return bytes.empty() ? static_cast<void*>(block) : bytes.data();
}

// Locks are not counted, so there is nothing to undo.
int GlobalUnlock(HGLOBAL) { return 0; }

uint64_t GlobalSize(HGLOBAL block) { return block ? BlockOf(block)->bytes.size() : 0; }

HGLOBAL GlobalFree(HGLOBAL block) {
  delete BlockOf(block);
  return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, int deleteOnRelease, IStream** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto shared = std::make_shared<Shared>();
  shared->block = block ? block : GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!shared->block) return E_OUTOFMEMORY;
  // Only clones share this record. Streams made by separate calls on one block each have their
  // own, so at most one of them may own the block, or it would be freed twice.
  shared->owns = deleteOnRelease != 0;
  auto* stream = new (std::nothrow) MemoryStream(std::move(shared));
  if (!stream) return E_OUTOFMEMORY;
  *out = stream;
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The cast recognises streams of this kind and gives null for a null or foreign one. The handle
  // returned is borrowed: ownership stays as it was set at creation.
  auto* memory = dynamic_cast<MemoryStream*>(stream);
  if (!memory) return E_INVALIDARG;
  *out = memory->Global();
  return S_OK;
}

HRESULT StgCreateDocfile(const OLECHAR* name, uint32_t, uint32_t, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (name) return E_NOTIMPL;
  auto* storage = new (std::nothrow) MemoryStorage;
  if (!storage) return E_OUTOFMEMORY;
  *out = storage;
  return S_OK;
}
