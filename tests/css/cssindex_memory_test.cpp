// The selector index's memory follows the size of the sheets it files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/test_heap.h"
#include "css/jx_cssindex.h"
#include "css/jx_csslist.h"

namespace {

// Resident memory of the process in bytes.
long ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

}  // namespace

// Many rules whose rightmost parts all differ make as many index nodes,
// each holding one key: each node's table must stay as small as its keys.
TEST(CSSIndexMemory, FollowsTheSheetSize) {
#ifdef JX_TEST_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's own allocator decides the memory";
#endif
  std::string text;
  for (int i = 0; i < 60000; ++i) text += ".c" + std::to_string(i) + " s" + std::to_string(i) + "{color:red}";
  Jx_CSSList list;
  Jx_Buffer bytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  ASSERT_EQ(list.AddSheet(u"a.css", bytes, true), 0);

  Jx_CSSIndex index;
  const long before = ResidentBytes();
  index.AddSheets(list, 0, -1, 0);
  const long grown = ResidentBytes() - before;
  EXPECT_LT(grown, 20 * static_cast<long>(text.size())) << grown << " bytes for a sheet of " << text.size();

  // Lookups still find the rules.
  const char16_t* classes[] = {u"c59999"};
  Jx_CSSNodeInfo parent{JX_CSS_NODE_CLASSLIST, nullptr, u"p", u"p", classes, 1};
  Jx_CSSNodeInfo child{JX_CSS_NODE_ELEMENT2, &parent, u"s59999", nullptr, nullptr, 0};
  Jx_CSSSearchList found;
  EXPECT_EQ(index.Find(found, child), 1);
}
