// Shared strings and buffers: sharing, release, comparison, editing and
// the limits of the block lengths.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_xstring.h"

#if defined(__SANITIZE_ADDRESS__)
#define XSTRING_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XSTRING_TEST_ASAN 1
#endif
#endif

namespace {

int Count(const Jx_XString& s) { return s.GetHeap() ? s.GetHeap()->GetRefCount() : 0; }

TEST(XStringTest, CopiesShareAndTheLastReleaseFreesOnce) {
  Jx_XString a(u"shared");
  EXPECT_EQ(Count(a), 1);
  {
    Jx_XString b = a;
    EXPECT_EQ(b.GetHeap(), a.GetHeap());
    EXPECT_EQ(Count(a), 2);
  }
  EXPECT_EQ(Count(a), 1);
  EXPECT_EQ(a, u"shared");

  Jx_XString self(u"self");
  Jx_XStrHeap* before = self.GetHeap();
  const Jx_XString& alias = self;
  self = alias;
  EXPECT_EQ(self.GetHeap(), before);
  EXPECT_EQ(Count(self), 1);

  Jx_XString c = a;
  c.Empty();
  EXPECT_FALSE(c.HasBlock());
  EXPECT_EQ(Count(a), 1);
}

TEST(XStringTest, NullAndEmptyHandles) {
  Jx_XString none;
  EXPECT_FALSE(none.HasBlock());
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.GetData()[0], 0);
  Jx_XString fromNull(static_cast<const char16_t*>(nullptr));
  EXPECT_FALSE(fromNull.HasBlock());
  Jx_XString assigned;
  assigned.AssignChars(nullptr);
  EXPECT_TRUE(assigned.HasBlock());
  EXPECT_EQ(assigned.GetLength(), 0);
  EXPECT_TRUE(Jx_XString::_JxNullString.HasBlock());
  EXPECT_TRUE(Jx_XString::_JxNullString.IsEmpty());
  EXPECT_TRUE(Jx_Buffer::_JxNullBuffer.GetHeap() != nullptr);
  EXPECT_EQ(Jx_Buffer::_JxNullBuffer.GetLength(), 0);
}

TEST(XStringTest, CompareTable) {
  const Jx_XString none;
  const Jx_XString empty(u"");
  const Jx_XString abc(u"abc");
  struct Case {
    const Jx_XString& a;
    const Jx_XString& b;
    int expected;
  };
  const Jx_XString ab(u"ab");
  const Jx_XString high(u"\xFF00");
  const Case cases[] = {
      {none, abc, -3}, {abc, none, 3}, {none, none, 0}, {none, empty, 0}, {empty, none, 0},
      {ab, abc, -1},   {abc, ab, 1},   {abc, abc, 0},   {abc, high, -1}, {high, abc, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Jx_XString::Compare(c.a, c.b), c.expected) << c.a.ToUtf8() << " / " << c.b.ToUtf8();
}

TEST(XStringTest, CompareNoCaseTable) {
  const Jx_XString none;
  const Jx_XString empty(u"");
  const Jx_XString hello(u"Hello");
  EXPECT_EQ(none.CompareNoCase(u"Xyz"), -88);
  EXPECT_EQ(none.CompareNoCase(nullptr), 0);
  EXPECT_EQ(none.CompareNoCase(u""), 0);
  EXPECT_EQ(empty.CompareNoCase(nullptr), 1);
  EXPECT_EQ(hello.CompareNoCase(nullptr), 1);
  EXPECT_EQ(hello.CompareNoCase(u"hELLO"), 0);
  EXPECT_EQ(hello.CompareNoCase(u"help"), -1);
  EXPECT_EQ(hello.CompareNoCase(u"HELL"), 1);
  // Folding is to lower case: '_' (0x5F) sorts below 'a' (0x61), though
  // above 'A' (0x41).
  EXPECT_EQ(Jx_XString(u"_").CompareNoCase(u"A"), -1);
}

TEST(XStringTest, NullSafeTextComparisons) {
  struct Case {
    const char16_t* x;
    const char16_t* y;
    int cmp;
    int icmp;
  };
  const Case cases[] = {
      {nullptr, u"", 0, 0},    {nullptr, u"a", -1, -1}, {u"a", nullptr, 1, 1},   {u"", nullptr, 0, 0},
      {nullptr, nullptr, 0, 0}, {u"ab", u"AB", 1, 0},   {u"ab", u"abc", -1, -1}, {u"b", u"A", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jx_strcmpX(c.x, c.y), c.cmp);
    EXPECT_EQ(jx_stricmpX(c.x, c.y), c.icmp);
  }
}

TEST(XStringTest, MakeLowerCopiesASharedBlock) {
  Jx_XString a(u"MiXeD");
  Jx_XString b = a;
  b.MakeLower();
  EXPECT_EQ(a, u"MiXeD");
  EXPECT_EQ(b, u"mixed");
  EXPECT_NE(a.GetHeap(), b.GetHeap());
  EXPECT_EQ(Count(a), 1);
  EXPECT_EQ(Count(b), 1);
  Jx_XString none;
  none.MakeLower();
  EXPECT_FALSE(none.HasBlock());
}

// The process's address-space size in bytes (unused in sanitizer builds).
[[maybe_unused]] size_t AddressSpaceSize() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// An edit that cannot get memory leaves the text as it was, case mapping
// included (it must copy a shared block first).
TEST(XStringTest, CaseMappingWithoutMemoryKeepsTheText) {
#ifdef XSTRING_TEST_ASAN
  GTEST_SKIP() << "the sanitizer's own reservations defeat an address-space limit";
#else
  EXPECT_EXIT(
      {
        Jx_XString a(std::u16string(50000000, u'a'));  // 100 MB, shared below
        Jx_XString b = a;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = AddressSpaceSize() + (16 << 20);
        setrlimit(RLIMIT_AS, &limit);
        b.MakeUpper();
        const bool kept = b.GetLength() == 50000000 && b.GetAt(0) == u'a';
        a.MakeLower();  // nothing to change: no copy, no failure
        _exit(kept && a.GetLength() == 50000000 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

TEST(XStringTest, EditingLeavesOtherSharersAlone) {
  Jx_XString a(u"hello");
  Jx_XString b = a;
  b.Append(u" world");
  b.Insert(0, u">");
  b.Insert(1000, u"<");  // clipped to the end
  EXPECT_EQ(b, u">hello world<");
  EXPECT_EQ(a, u"hello");
  b.Delete(0, 1);
  b.Delete(100, 3);  // outside: nothing
  b.Delete(10, 100);
  EXPECT_EQ(b, u"hello worl");
  EXPECT_EQ(b.Replace(u"l", u"LL"), 3);
  EXPECT_EQ(b, u"heLLLLo worLL");
  EXPECT_EQ(b.Replace(u"", u"x"), 0);
  Jx_XString c = b;
  c.Mid(2, 4);
  EXPECT_EQ(c, u"LLLL");
  EXPECT_EQ(b, u"heLLLLo worLL");
  Jx_XString t(u" \t pad \r\n");
  t.Trim();
  EXPECT_EQ(t, u"pad");
}

TEST(XStringTest, AppendingItselfAndGrowingInPlace) {
  Jx_XString s(u"ab");
  s.Append(s);
  EXPECT_EQ(s, u"abab");
  s.Insert(1, s.GetData() + 2, 2);
  EXPECT_EQ(s, u"aabbab");
  Jx_XString grow;
  for (int i = 0; i < 1000; ++i) grow.Append(u"x", 1);
  EXPECT_EQ(grow.GetLength(), 1000);
  EXPECT_GE(grow.GetHeap()->m_nAlloc, 1000);
}

// Edits that grow a block held alone, from a pooled block into a large one
// and on, keep every unit: appends, inserts in the middle, buffers that
// grow over what they hold, beside a plain string doing the same.
TEST(XStringTest, GrowingPastPooledAndLargeBlocksKeepsTheText) {
  Jx_XString s;
  std::u16string model;
  for (int i = 0; model.size() < 300000; ++i) {
    const std::u16string piece(static_cast<size_t>(1 + i % 37), static_cast<char16_t>(u'a' + i % 26));
    if (i % 5 == 4) {
      const int at = static_cast<int>(model.size() / 3);
      s.Insert(at, piece.data(), static_cast<int>(piece.size()));
      model.insert(static_cast<size_t>(at), piece);
    } else {
      s.Append(piece.data(), static_cast<int>(piece.size()));
      model += piece;
    }
    if (i % 97 == 0) {
      ASSERT_EQ(s.View(), model) << i;
    }
  }
  EXPECT_EQ(s.View(), model);
  EXPECT_EQ(s.GetData()[s.GetLength()], 0);

  // A buffer grown over its bytes keeps them and zeroes the new ones, at
  // every size across the pooled limit.
  for (int from : {5, 500, 1100, 70000}) {
    Jx_Buffer b;
    uint8_t* p = b.GetBuffer(from);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < from; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
    p = b.GetBuffer(from * 3 + 17);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < from; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i * 7 + 1)) << from << " " << i;
    for (int i = from; i < from * 3 + 17; ++i) ASSERT_EQ(p[i], 0) << from << " " << i;
  }
  // The first piece of a new text and of a new buffer.
  Jx_XString first;
  first.Append(u"", 0);
  EXPECT_TRUE(first.HasBlock());
  EXPECT_EQ(first, u"");
  first.Append(u"xy", 2);
  EXPECT_EQ(first, u"xy");
  Jx_Buffer bytes;
  bytes.Append("\x00\x07", 2);
  ASSERT_EQ(bytes.GetLength(), 2);
  EXPECT_EQ(bytes.GetData()[1], 7);
}

TEST(XStringTest, UnQuoteRemovesOneSurroundingPair) {
  struct Case {
    const char16_t* text;
    const char16_t* result;
  };
  const Case cases[] = {{u"\"Arial\"", u"Arial"}, {u"'a b'", u"a b"}, {u"\"a\"b\"", u"a\"b"}, {u"\"mixed'", u"\"mixed'"},
                        {u"\"", u"\""},            {u"\"\"", u""},       {u"plain", u"plain"}};
  for (const Case& c : cases) {
    Jx_XString s(c.text);
    s.UnQuoteStr();
    EXPECT_EQ(s, c.result);
    EXPECT_EQ(Jx_XString::Adopt(Jx_XStrHeap::CreateUnQuoteStr(c.text)), c.result);
  }
}

TEST(XStringTest, ReadersAndSearches) {
  const Jx_XString s(u"one,Two,three");
  EXPECT_EQ(s.GetLeft(3), u"one");
  EXPECT_EQ(s.GetRight(5), u"three");
  EXPECT_EQ(s.GetRight(100), s);
  EXPECT_EQ(s.GetMid(4, 3), u"Two");
  EXPECT_EQ(s.GetMid(-5, 3), u"one");
  EXPECT_EQ(s.GetMid(99), u"");
  EXPECT_EQ(s.Find(u","), 3);
  EXPECT_EQ(s.Find(u',', 4), 7);
  EXPECT_EQ(s.Find(u"two"), -1);
  EXPECT_EQ(s.Findi(u"two"), 4);
  EXPECT_EQ(s.Find(u"x", 100), -1);
  EXPECT_EQ(s.ReverseFind(u','), 7);
  EXPECT_EQ(s.FindOneOf(u"wr"), 5);
  EXPECT_EQ(Jx_XString().Find(u"a"), -1);
}

TEST(XStringTest, LengthsBeyondInt32AreRefused) {
  Jx_XString s(u"keep");
  Jx_XStrHeap* h = s.GetHeap();
  h = Jx_XStrHeap::AppendXStrData(h, u"x", INT_MAX);
  EXPECT_EQ(h, s.GetHeap());
  EXPECT_EQ(s, u"keep");
  EXPECT_EQ(Jx_XStrHeap::AppendXStrData(h, u"x", -5), h);
  EXPECT_EQ(Jx_XStrHeap::CreateXStrHeap(u"x", INT_MAX), nullptr);
  // A buffer request beyond the limit gives no buffer at all, never a
  // smaller one.
  Jx_XString big(u"data");
  EXPECT_EQ(big.GetBuffer(INT_MAX), nullptr);
  EXPECT_FALSE(big.HasBlock());
  Jx_Buffer buf(u8"abc", 3);
  buf.Append(nullptr, 5);
  buf.Append("d", -1);
  EXPECT_EQ(buf.GetLength(), 3);
  EXPECT_EQ(Jx_BuffHeap::CreateBuffHeap("x", -1), nullptr);
}

TEST(XStringTest, GetBufferGivesAnUnsharedBlock) {
  Jx_XString a(u"abcdef");
  Jx_XString b = a;
  char16_t* w = b.GetBuffer(3);
  ASSERT_NE(w, nullptr);
  w[0] = u'X';
  EXPECT_EQ(b, u"Xbc");
  EXPECT_EQ(a, u"abcdef");
  Jx_Buffer bytes("\x01\x02", 2);
  Jx_Buffer copy = bytes;
  uint8_t* p = copy.GetBuffer(4);
  p[3] = 9;
  EXPECT_EQ(copy.GetData()[0], 1);
  EXPECT_EQ(copy.GetData()[2], 0);  // grown bytes are zero
  EXPECT_EQ(copy.GetData()[3], 9);
  EXPECT_EQ(bytes.GetLength(), 2);
}

// Handles copied and dropped on many threads at once: the count must end
// where it began, and the sanitizer build checks the frees.
TEST(XStringTest, SharingAcrossThreads) {
  Jx_XString shared(u"across threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        Jx_XString copy = shared;
        Jx_XString other;
        other = copy;
        if (i % 1000 == 0) {
          other.MakeLower();
          ASSERT_EQ(other, u"across threads");
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(Count(shared), 1);
}

}  // namespace
