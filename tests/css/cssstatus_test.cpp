#include <gtest/gtest.h>

#include <string>

#include "css/jx_cssdata.h"
#include "css/jx_cssparser.h"
#include "css/jx_cssstatus.h"
#include "css_test_util.h"

namespace {

int32_t Mask(const char* name) { return _GetCSSStatusMask(X(name), 0, nullptr); }
int32_t ListMask(const char* names) { return _GetCSSStatusMask(X(names), 1, u" "); }
bool IsList(int32_t mask) { return (static_cast<uint32_t>(mask) & JX_CSS_STATUS_LIST) != 0; }

TEST(CSSStatus, BuiltInStates) {
  const std::pair<const char*, uint32_t> states[] = {
      {"enabled", 0},          {"selected", 0x100000},  {"checked", 0x100000},   {"pushed", 0x200000},
      {"blinked", 0x400000},   {"3statcheck", 0x800000}, {"disabled", 0x1000000}, {"focused", 0x2000000},
      {"mouseover", 0x4000000}, {"deactivate", 0x8000000}, {"readonly", 0x10000000},
  };
  for (const auto& [name, mask] : states) EXPECT_EQ(static_cast<uint32_t>(Mask(name)), mask) << name;
  EXPECT_EQ(static_cast<uint32_t>(ListMask("focused  mouseover")), 0x6000000u);
  EXPECT_EQ(Mask(""), 0);
}

// The process-wide list of user states only grows, so this one test makes
// all thirty of them, in order.
TEST(CSSStatus, UserStatesBeyondTheSixteenthAreListsOfTheirOwn) {
  std::string names[30];
  int32_t masks[30];
  for (int i = 0; i < 30; ++i) {
    names[i] = "user" + std::to_string(i);
    masks[i] = Mask(names[i].c_str());
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(masks[i], 1 << i) << names[i];
  for (int i = 16; i < 30; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(IsList(masks[i]));
    // The same name gives the same reference; it matches itself only.
    EXPECT_EQ(Mask(names[i].c_str()), masks[i]);
    EXPECT_EQ(_MatchCSSStatus(masks[i], masks[i]), 1);
    for (int j = 16; j < 30; ++j) {
      if (j == i) continue;
      EXPECT_EQ(_MatchCSSStatus(masks[i], masks[j]), 0) << names[j];
    }
    // No single-bit state is taken for it, whatever its number.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(_MatchCSSStatus(masks[i], masks[j]), 0) << names[j];
    EXPECT_EQ(_MatchCSSStatus(masks[i], -1 & 0x7FFFFFFF), 0);
  }

  // A list with the seventeenth state is registered once; it shares its
  // states with lists and masks that hold one of them.
  const int32_t list = ListMask("user3 user16 focused");
  ASSERT_TRUE(IsList(list));
  EXPECT_EQ(ListMask("user3 user16 focused"), list);
  EXPECT_EQ(_MatchCSSStatus(list, masks[16]), 1);
  EXPECT_EQ(_MatchCSSStatus(masks[16], list), 1);
  EXPECT_EQ(_MatchCSSStatus(list, 1 << 3), 1);
  EXPECT_EQ(_MatchCSSStatus(list, static_cast<int>(JX_CSS_STATUS_FOCUSED)), 1);
  EXPECT_EQ(_MatchCSSStatus(list, 1 << 2), 0);
  EXPECT_EQ(_MatchCSSStatus(list, masks[17]), 0);

  // Two lists that share no state.
  const int32_t a = ListMask("user20 user1");
  const int32_t b = ListMask("user21 user2 enabled");
  ASSERT_TRUE(IsList(a) && IsList(b));
  EXPECT_EQ(_MatchCSSStatus(a, b), 0);
  EXPECT_EQ(_MatchCSSStatus(a, ListMask("user1 user29")), 1);
  // Lists of single-bit states stay plain masks.
  EXPECT_EQ(ListMask("user0 user15 pushed"), static_cast<int32_t>(1 | 0x8000 | 0x200000));
}

// A part's states from a pseudo-class and attributes: a state beyond the
// sixteenth never leaves a plain mask under the list flag.
TEST(CSSStatus, SelectorStatesCombineWithUserStatesBeyondTheSixteenth) {
  for (int i = 0; i < 30; ++i) Mask(("user" + std::to_string(i)).c_str());
  const int32_t user16 = Mask("user16");
  ASSERT_TRUE(IsList(user16));
  auto status = [](const char* selector) -> uint32_t {
    const std::u16string text(X((std::string(selector) + "{color:red}").c_str()).View());
    Jx_CSSData* sheet = Jx_CSSParser::CreateSheet(text.data(), static_cast<int>(text.size()), 0);
    if (!sheet) return 0xDEAD;
    const uint32_t s = sheet->GetSelector(0, 0)->status;
    Jx_CSSData::Destroy(sheet);
    return s;
  };
  // "userstatus" replaces the user states and keeps the built-in ones.
  EXPECT_EQ(status("A:user16[userstatus=\"user3\"]"), 1u << 3);
  const int32_t both = static_cast<int32_t>(status("A:focused[userstatus=\"user16\"]"));
  ASSERT_TRUE(IsList(both));
  EXPECT_EQ(_MatchCSSStatus(both, static_cast<int>(JX_CSS_STATUS_FOCUSED)), 1);
  EXPECT_EQ(_MatchCSSStatus(both, user16), 1);
  EXPECT_EQ(_MatchCSSStatus(both, 1 << 3), 0);
  // "status" replaces the built-in states and keeps the user ones.
  const int32_t pushed = static_cast<int32_t>(status("A[userstatus=\"user16\"][status=\"pushed\"]"));
  ASSERT_TRUE(IsList(pushed));
  EXPECT_EQ(_MatchCSSStatus(pushed, static_cast<int>(JX_CSS_STATUS_PUSHED)), 1);
  EXPECT_EQ(_MatchCSSStatus(pushed, user16), 1);
  EXPECT_EQ(_MatchCSSStatus(pushed, Mask("user17")), 0);
  // Plain masks combine as before.
  EXPECT_EQ(status("A:focused[userstatus=\"user3 user4\"]"), JX_CSS_STATUS_FOCUSED | 0x18u);
  EXPECT_EQ(status("A[userstatus=\"user3\"][status=\"pushed\"]"), JX_CSS_STATUS_PUSHED | 0x8u);
}

TEST(CSSStatus, ReferencesOutsideThePoolMatchNothing) {
  const int32_t unknown = static_cast<int32_t>(JX_CSS_STATUS_LIST | 0xFFFFF0);
  EXPECT_EQ(_MatchCSSStatus(unknown, unknown), 0);
  EXPECT_EQ(_MatchCSSStatus(unknown, 0x7FFFFFFF), 0);
  EXPECT_EQ(_MatchCSSStatus(0x100000, 0x300000), 1);
  EXPECT_EQ(_MatchCSSStatus(0x100000, 0x200000), 0);
}

}  // namespace
