// Memory streams, the blocks under them and the storage held in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/jx_port_stream.h"

namespace {

std::string ReadAll(IStream* s) {
  EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  std::string out;
  char buf[4];
  uint32_t n = 0;
  while (s->Read(buf, sizeof buf, &n) == S_OK && n) out.append(buf, n);
  return out;
}

uint64_t SizeOf(IStream* s) {
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  return st.cbSize;
}

TEST(PortStream, WriteSeekReadAndResize) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &s), S_OK);
  uint32_t n = 0;
  ASSERT_EQ(s->Write("hello", 5, &n), S_OK);
  EXPECT_EQ(n, 5u);
  // Writing after a gap past the end leaves zeros in it.
  uint64_t pos = 0;
  ASSERT_EQ(s->Seek(2, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 7u);
  ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
  EXPECT_EQ(ReadAll(s), std::string("hello\0\0!", 8));

  struct Case {
    int64_t move;
    uint32_t origin;
    HRESULT hr;
    uint64_t at;  // the position afterwards
  };
  const Case cases[] = {
      {3, STREAM_SEEK_SET, S_OK, 3},
      {-1, STREAM_SEEK_CUR, S_OK, 2},
      {-3, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 2},  // before the start: unchanged
      {-8, STREAM_SEEK_END, S_OK, 0},
      {INT64_MIN, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 0},
      {INT64_MAX, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 0},
      {1, 7, STG_E_INVALIDFUNCTION, 0},
      {100, STREAM_SEEK_SET, S_OK, 100},  // after the end: reads nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s->Seek(c.move, c.origin, nullptr), c.hr) << c.move;
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, c.at) << c.move;
  }
  char buf[4];
  ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);

  // Cut, grown with zeros; the position stays. Nothing past the 32-bit
  // limit is written or sized.
  ASSERT_EQ(s->SetSize(2), S_OK);
  EXPECT_EQ(ReadAll(s), "he");
  ASSERT_EQ(s->SetSize(4), S_OK);
  EXPECT_EQ(ReadAll(s), std::string("he\0\0", 4));
  EXPECT_EQ(s->SetSize(0x100000000ull), STG_E_MEDIUMFULL);
  ASSERT_EQ(s->Seek(0xFFFFFFFF, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(s->Write("xy", 2, &n), STG_E_MEDIUMFULL);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SizeOf(s), 4u);
  EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
  s->Release();
}

TEST(PortStream, BlocksClonesAndCopies) {
  // A stream on a caller's block reads its bytes; without deleteOnRelease
  // the block outlives the stream and holds what was written.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 3);
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), "abc", 3);
  GlobalUnlock(block);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, 0, &s), S_OK);
  EXPECT_EQ(ReadAll(s), "abc");
  ASSERT_EQ(s->Write("de", 2, nullptr), S_OK);
  HGLOBAL under = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &under), S_OK);
  EXPECT_EQ(under, block);

  // A clone shares the bytes and has its own position.
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  ASSERT_EQ(clone->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("f", 1, nullptr), S_OK);
  EXPECT_EQ(ReadAll(clone), "abcdef");
  // A copy onto the stream itself reads what was there before.
  ASSERT_EQ(clone->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  uint64_t read = 0, written = 0;
  ASSERT_EQ(clone->CopyTo(s, 100, &read, &written), S_OK);
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(written, 6u);
  s->Release();
  clone->Release();
  ASSERT_EQ(GlobalSize(block), 12u);
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(block)), 12), "abcdefabcdef");
  GlobalFree(block);

  // With deleteOnRelease the block goes with the last clone (the
  // sanitizer build sees a leak or a double free).
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &s), S_OK);
  ASSERT_EQ(s->Clone(&clone), S_OK);
  s->Release();
  ASSERT_EQ(clone->Write("z", 1, nullptr), S_OK);
  clone->Release();
  EXPECT_EQ(GlobalAlloc(0, 0x100000000ull), nullptr);
}

TEST(PortStream, StorageInMemoryKeepsItsNamedStreams) {
  IStorage* storage = nullptr;
  EXPECT_EQ(StgCreateDocfile(u"/tmp/file", STGM_CREATE | STGM_READWRITE, 0, &storage), E_NOTIMPL);
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage), S_OK);
  IUnknown* same = nullptr;
  ASSERT_EQ(storage->QueryInterface(IID_IStorage, reinterpret_cast<void**>(&same)), S_OK);
  same->Release();
  IStream* s = nullptr;
  ASSERT_EQ(storage->CreateStream(u"StreamImage", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &s), S_OK);
  ASSERT_EQ(s->Write("png", 3, nullptr), S_OK);
  s->Release();
  EXPECT_EQ(storage->CreateStream(u"StreamImage", STGM_READWRITE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(storage->CreateStream(u"", STGM_READWRITE, 0, 0, &s), STG_E_INVALIDNAME);
  EXPECT_EQ(storage->OpenStream(u"Other", nullptr, STGM_READ, 0, &s), STG_E_FILENOTFOUND);
  ASSERT_EQ(storage->OpenStream(u"StreamImage", nullptr, STGM_READ, 0, &s), S_OK);
  EXPECT_EQ(SizeOf(s), 3u);
  IStream* kept = s;
  // Made again with STGM_CREATE: an empty stream; the old one lives on for
  // whoever still holds it.
  ASSERT_EQ(storage->CreateStream(u"StreamImage", STGM_CREATE | STGM_READWRITE, 0, 0, &s), S_OK);
  EXPECT_EQ(SizeOf(s), 0u);
  s->Release();
  storage->Release();
  EXPECT_EQ(ReadAll(kept), "png");
  kept->Release();
}

}  // namespace
