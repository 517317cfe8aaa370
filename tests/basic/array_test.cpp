// Arrays: growth, removal, string arrays and the text splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/jx_array.h"

namespace {

TEST(ArrayTest, GrowthCapacities) {
  struct Case {
    int startSize;  // grown to this first
    int size;
    int capacity;
  };
  // From size 8, growing to 9 gives capacity 16, while 40 gets exactly 40. The last row shows that
  // size 0 succeeds on an empty array without reserving room.
  const Case cases[] = {{0, 5, 8}, {8, 9, 16}, {8, 40, 40}, {0, 1, 4}, {4, 5, 8}, {16, 17, 32}, {0, 0, 0}};
  for (const Case& c : cases) {
    Jx_ArrayT<Jx_XString> a;
    ASSERT_EQ(a.SetSize(c.startSize), 1);
    ASSERT_EQ(a.SetSize(c.size), 1);
    EXPECT_EQ(a.GetCapacity(), c.capacity) << c.startSize << " -> " << c.size;
    // Elements added by SetSize are empty strings that own no heap block.
    for (int i = 0; i < a.GetSize(); ++i) EXPECT_FALSE(a[i].HasBlock());
  }
  Jx_ArrayT<int*> one;
  std::vector<int> seen;
  // A capacity is noted only when it changes. The 33rd element is the first that does not fit in
  // 32, which brings the last step to 64.
  for (int i = 0; i < 33; ++i) {
    one.Add(nullptr);
    if (seen.empty() || seen.back() != one.GetCapacity()) seen.push_back(one.GetCapacity());
  }
  EXPECT_EQ(seen, (std::vector<int>{4, 8, 16, 32, 64}));
  EXPECT_EQ(one.SetSize(3), 0);  // never shrinks
  EXPECT_EQ(one.GetSize(), 33);
  // A negative size is refused with 0, like a smaller one.
  EXPECT_EQ(one.SetSize(-1), 0);
}

TEST(ArrayTest, DeleteClipsAndReleases) {
  Jx_XString keep(u"kept");
  Jx_ArrayT<Jx_XString> a;
  for (int i = 0; i < 5; ++i) a.Add(keep);
  // Five elements and keep itself share one block, hence 6 references.
  EXPECT_EQ(keep.GetHeap()->GetRefCount(), 6);
  // Only three elements follow index 2, so the count of 10 is clipped to 3 and the references fall
  // from 6 to 3.
  EXPECT_EQ(a.Delete(2, 10), 1);
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(keep.GetHeap()->GetRefCount(), 3);
  // A start past the end, a negative start and a count of zero each return 0 and remove nothing.
  EXPECT_EQ(a.Delete(7, 1), 0);
  EXPECT_EQ(a.Delete(-1, 1), 0);
  EXPECT_EQ(a.Delete(0, 0), 0);
  EXPECT_EQ(a.RemoveAll(), 1);
  // RemoveAll gives up the storage as well as the elements, leaving keep with the sole reference.
  EXPECT_EQ(a.GetCapacity(), 0);
  EXPECT_EQ(keep.GetHeap()->GetRefCount(), 1);

  int x = 1, y = 2, z = 3;
  Jx_ArrayT<int*> p;
  p.Add(&x);
  p.Add(&y);
  p.Add(&z);
  // The elements behind the removed one move down and keep their order, so z is found at index 1
  // afterwards.
  EXPECT_EQ(p.Delete(0, 1), 1);
  EXPECT_EQ(p[0], &y);
  EXPECT_EQ(p[1], &z);
  EXPECT_EQ(p.Delete(5), 0);
  EXPECT_EQ(p.Find(&z), 1);
}

TEST(ArrayTest, AddingAnElementOfItselfWhileGrowing) {
  Jx_ArrayT<Jx_XString> a;
  a.Add(Jx_XString(u"first"));
  for (int i = 0; i < 20; ++i) a.Add(a[0]);  // storage moves under the argument
  EXPECT_EQ(a[20], u"first");
  // One original and 20 copies share the block. A count other than 21 would mean a reference lost
  // or leaked while the storage moved.
  EXPECT_EQ(a[0].GetHeap()->GetRefCount(), 21);
}

TEST(XStrArrayTest, CopySharesEveryString) {
  Jx_XStrArray a;
  a.Add(u"one");
  a.Add(u"two");
  a.Add(u"three");
  Jx_XStrArray b(a);
  EXPECT_EQ(b.GetSize(), 3);
  EXPECT_EQ(b.GetCapacity(), a.GetCapacity());
  for (int i = 0; i < 3; ++i) {
    // Equal heap pointers show that the copy shares the text; the count of 2 shows that each array
    // holds its own reference.
    EXPECT_EQ(b[i].GetHeap(), a[i].GetHeap());
    EXPECT_EQ(a[i].GetHeap()->GetRefCount(), 2);
  }
  // Copying an empty array allocates nothing, so the data pointer stays null.
  Jx_XStrArray empty;
  Jx_XStrArray c(empty);
  EXPECT_EQ(c.GetCapacity(), 0);
  EXPECT_EQ(c.GetData(), nullptr);
}

// Copies the pieces into standard strings, so that a whole result is compared at once, order and
// empty pieces included.
std::vector<std::u16string> Pieces(const Jx_XStrArray& a) {
  std::vector<std::u16string> out;
  for (int i = 0; i < a.GetSize(); ++i) out.emplace_back(a[i].View());
  return out;
}

TEST(XStrArrayTest, ParseTable) {
  struct Case {
    const char16_t* text;
    const char16_t* separators;
    char16_t escape;
    // Passed on in this order as the last five arguments of Parse or Parse2; brackets chooses
    // which of the two runs.
    int flags[5];
    bool brackets;
    std::vector<std::u16string> pieces;
  };
  const Case cases[] = {
      // The command line: quoted values keep their blanks, lose their quotes.
      {u"-B \"http://a b/\"  -K key", u" ", 0, {1, 1, 1, 1, 0}, false, {u"-B", u"http://a b/", u"-K", u"key"}},
      {u"-X \"\" -Y", u" ", 0, {1, 1, 1, 1, 0}, false, {u"-X", u"", u"-Y"}},
      // Options at ";" with a backslash escape.
      {u"Compress=LZW; Quality\\;x ;;", u";", u'\\', {1, 1, 1, 1, 0}, false, {u"Compress=LZW", u"Quality;x"}},
      // Enum names at several separators.
      {u"A, B +C\tD", u",+ \t", 0, {1, 1, 1, 1, 0}, false, {u"A", u"B", u"C", u"D"}},
      // Plain splits keep empty pieces.
      {u"a,,b,", u",", 0, {0, 0, 0, 0, 0}, false, {u"a", u"", u"b", u""}},
      {u"/50%", u"/", 0, {0, 0, 1, 1, 0}, false, {u"", u"50%"}},
      {u"", u",", 0, {0, 0, 0, 0, 0}, false, {}},
      {u"abc", u",", 0, {0, 0, 0, 0, 0}, false, {u"abc"}},
      // Bracket-aware: blanks and commas inside parentheses do not split.
      {u"url(a b.png)  no-repeat rgb(1, 2, 3)", u" ", u'\\', {0, 1, 0, 1, 1}, true,
       {u"url(a b.png)", u"no-repeat", u"rgb(1, 2, 3)"}},
      {u"to right, rgba(0,0,0,0.5) 10%, red", u",", u'\\', {0, 0, 0, 1, 1}, true,
       {u"to right", u" rgba(0,0,0,0.5) 10%", u" red"}},
      {u"a\\,b,c", u",", u'\\', {0, 0, 0, 1, 1}, true, {u"a\\,b", u"c"}},
      {u"f(a,(b,c)),d)e,g", u",", 0, {0, 0, 0, 0, 0}, true, {u"f(a,(b,c))", u"d)e", u"g"}},
      {u"end\\", u",", u'\\', {0, 0, 0, 0, 0}, false, {u"end\\"}},
  };
  // Nested parentheses are counted: in "f(a,(b,c)),d)e,g" the first split comes after the outer
  // one closes, and the unmatched ")" in "d)e" does not stop the next comma from splitting. Empty
  // text gives no piece at all, while text without a separator gives one.
  for (const Case& c : cases) {
    Jx_XStrArray a;
    a.Add(u"stale");  // parsing starts from an empty array
    const int n = c.brackets ? a.Parse2(c.text, c.separators, c.escape, c.flags[0], c.flags[1], c.flags[2],
                                        c.flags[3], c.flags[4])
                             : a.Parse(c.text, c.separators, c.escape, c.flags[0], c.flags[1], c.flags[2], c.flags[3],
                                       c.flags[4]);
    // The returned count must match the pieces stored; had "stale" survived, the comparison of the
    // pieces would fail.
    EXPECT_EQ(n, static_cast<int>(c.pieces.size())) << Jx_XString(c.text).ToUtf8();
    EXPECT_EQ(Pieces(a), c.pieces) << Jx_XString(c.text).ToUtf8();
  }
}

}  // namespace
