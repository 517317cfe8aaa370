/*
 * Checks the system queries: identity texts that name Windows on whatever host runs them, and
 * machine facts compared with what sysconf and gethostname report. A table then pins how a screen
 * resolution is written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sysutil/jx_systemutil_sysinfo.h"

namespace {

using namespace Jx_SystemUtil;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

TEST(SysInfoTest, IdentityTextsStayAndMachineFactsAreReal) {
  Jx_XString out;
  EXPECT_EQ(GetOs(out), 0);
  EXPECT_EQ(U8(out), "Windows");
  EXPECT_EQ(GetSystemType(out), 0);
  EXPECT_EQ(U8(out), "Win64");
  ASSERT_EQ(GetOsVersionString(out), 0);
  EXPECT_FALSE(out.IsEmpty());
  EXPECT_EQ(IsWin10(), 0);
  EXPECT_EQ(IsVistaLater(), 1);
  EXPECT_EQ(GetProcessorCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  GetProcessorArch(out);
#if defined(__x86_64__)
  EXPECT_EQ(U8(out), "AMD64");
  GetProcessorType(out);
  EXPECT_EQ(U8(out), "AMD X8664");
#endif
  char host[256] = {};
  // Passing one byte less than the zeroed buffer keeps the name terminated even if it is cut.
  gethostname(host, sizeof(host) - 1);
  ASSERT_EQ(GetHostName(out), 0);
  EXPECT_EQ(U8(out), host);
  // A name of 15 characters still passes, one of 16 fails.
  EXPECT_EQ(GetComputerNameW(out), std::string(host).size() >= 16 ? -1 : 0);
  EXPECT_EQ(GetLoginUserName(out), 0);
  EXPECT_FALSE(out.IsEmpty());
  EXPECT_EQ(GetDeviceName(out), 0);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(ShowSoftKeyboard(1), 1);
}

TEST(SysInfoTest, ResolutionTexts) {
  struct Row {
    int width, height, colors;
    int result;
    const char* text;
  } rows[] = {{1920, 1080, 1 << 24, 0, "1920*1080*16M"},
              {800, 600, 65536, 0, "800*600*64K"},
              {640, 480, 256, 0, "640*480*256"},
              {640, 480, 1024, 0, "640*480*1024"},
              {0, 480, 256, -1, "unchanged"}};
  // 1 << 24 colours become 16M and 65536 become 64K, but 1024 stays in full. A zero width fails
  // and leaves the text alone.
  for (const Row& r : rows) {
    Jx_XString out(u"unchanged");
    EXPECT_EQ(FormatScreenResolution(r.width, r.height, r.colors, out), r.result);
    EXPECT_EQ(U8(out), r.text);
  }
}

}  // namespace
