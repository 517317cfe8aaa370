// Message texts with placeholders, level names, and the debugger output.
#include "host/jx_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf8(const Jx_XString& s) { return s.ToUtf8(); }

TEST(ErrorTest, PlaceholdersAreFilledInOrder) {
  Jx_Error::SetMsg(u"t_access", u"Access to %0 denied");
  Jx_Error::SetMsg(u"t_two", u"a %0 b %1 c");
  Jx_Error::SetMsg(u"t_percent", u"Done: 100%");
  Jx_Error::SetMsg(u"t_ten", u"%1 and %10");
  Jx_Error::SetMsg(u"t_empty", u"");
  const struct {
    std::string got;
    const char* expected;
  } kCases[] = {
      {Utf8(Jx_Error::GetMsg(u"t_access", 1, u"report.txt")), "Access to report.txt denied"},
      {Utf8(Jx_Error::GetMsg(u"t_access", 0)), "Access to  denied"},
      {Utf8(Jx_Error::GetMsg(u"t_access", 1, static_cast<const char16_t*>(nullptr))), "Access to %0 denied"},
      {Utf8(Jx_Error::GetMsg(u"t_two", 2, static_cast<const char16_t*>(nullptr), u"Y")), "a Y b %1 c"},
      {Utf8(Jx_Error::GetMsg(u"t_percent", 1, u"X")), "Done: 100%"},
      {Utf8(Jx_Error::GetMsg(u"t_ten", 2, u"A", u"B")), "B and B0"},
      {Utf8(Jx_Error::GetMsg(u"t_two", 5, u"%1", u"Z")), "a Z b Z c"},  // inserted text is searched too
      {Utf8(Jx_Error::GetMsg(u"msg_permit_cert", 0)), "[msg_permit_cert] ErrorMsg is not found"},
      {Utf8(Jx_Error::GetMsg(u"t_empty", 0)), "[t_empty] ErrorMsg is not found"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.expected);
}

TEST(ErrorTest, FirstRegistrationStaysAndMissingIdsReportThemselves) {
  EXPECT_EQ(Jx_Error::SetMsg(u"t_twice", u"first"), 0);
  EXPECT_EQ(Jx_Error::SetMsg(u"t_twice", u"second"), 0);
  EXPECT_EQ(Utf8(Jx_Error::GetMsg(u"t_twice", 0)), "first");

  Jx_XString out(u"unchanged");
  EXPECT_EQ(Jx_Error::GetFindMsg(out, u"native_check_loadmodule"), -1);
  EXPECT_EQ(Utf8(out), "unchanged");
  Jx_Error::SetMsg(u"t_raw", u"raw %0");
  EXPECT_EQ(Jx_Error::GetFindMsg(out, u"t_raw"), 0);
  EXPECT_EQ(Utf8(out), "raw %0");
  EXPECT_EQ(Jx_Error::GetFindMsg(out, u"T_RAW"), -1);  // ids compare exactly
}

TEST(ErrorTest, LevelNames) {
  const struct {
    const char16_t* name;
    int level;
  } kCases[] = {{u"fatal", 0}, {u"error", 1}, {u"warn", 2}, {u"info", 3}, {u"debug", 4},
                {u"DEBUG", 4}, {u"Error", 4}, {u"", 4},     {u"trace", 4}};
  for (const auto& c : kCases) EXPECT_EQ(Jx_Error::GetLogLevel(c.name), c.level);
}

TEST(ErrorTest, TraceTextIsWrittenAsData) {
  const struct {
    std::string text;
    int level;
    std::string expected;
  } kCases[] = {
      {std::string(512, 'a'), 4, std::string(512, 'a') + "\n"},
      // "%%s" cut between its two '%': the second piece begins with "%s".
      {std::string(511, 'b') + "%%s" + std::string(511, 'c'), 4,
       std::string(511, 'b') + "%%s" + std::string(511, 'c') + "\n"},
      {std::string(1025, 'd'), 4, std::string(1025, 'd') + "\n"},
      {"100% %s %n", 4, "100% %s %n\n"},
      {"", 4, "\n"},
      {"quiet", 3, ""},
  };
  for (const auto& c : kCases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Jx_Error::TraceToDebugger(Jx_XString::FromUtf8(c.text), 0, c.level), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.text.size();
  }
}

}  // namespace
