// One running copy per name: a later copy is refused and reaches the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../common/test_home.h"
#include "../common/test_scratch.h"
#include "port/jx_port_singlecopy.h"
#include "port/jx_port_window.h"

namespace {

class SingleCopyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    JxTestUseTempHome("singlecopy-", JxTestXdg::kSubfolders);
    // A runtime folder so deep that a socket's path is longer than a socket
    // address holds: copies must still reach each other.
    const std::string runtime = JxTestMakeScratch("singlecopy-run-") + "/" + std::string(100, 'r');
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
  }
  const uint32_t message = JxPortRegisterWindowMessage(u"singlecopy-test");
  const uint64_t thread = JxPortGetCurrentThreadId();
};

TEST_F(SingleCopyTest, SecondCopyIsRefusedAndRaisesTheFirst) {
  Jx_PortSingleCopy first, second, other;
  ASSERT_EQ(first.Claim(u"app" u"http:h", thread, message), 0);
  // Any text names a copy, however long or odd.
  EXPECT_EQ(other.Claim(Jx_XString(std::u16string(600, u'x').c_str()), thread, message), 0);
  ASSERT_EQ(second.Claim(u"app" u"http:h", thread, message, 0), 1);
  ASSERT_EQ(second.NotifyHolder(), 0);
  // The request was queued before the answer came back.
  Jx_PortMsg msg;
  ASSERT_TRUE(JxPortPeekMessage(&msg, nullptr, message, message, JX_PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(Jx_PortSingleCopy::TakeStartupId(), "");

  // A later copy's startup id comes with its request, once; one that is
  // not plain printable text, or too long, comes as none.
  const struct {
    std::string sent, taken;
  } ids[] = {{"launcher-42-host_TIME123456", "launcher-42-host_TIME123456"},
             {"gnome-shell/Drovana sample/42-0-host_TIME123456", "gnome-shell/Drovana sample/42-0-host_TIME123456"},
             {"bad id\n", ""},
             {std::string(256, 'x'), ""}};
  for (const auto& id : ids) {
    Jx_PortSingleCopy later;
    ASSERT_EQ(later.Claim(u"app" u"http:h", thread, message, 0), 1);
    ASSERT_EQ(later.NotifyHolder(id.sent), 0);
    ASSERT_TRUE(JxPortPeekMessage(&msg, nullptr, message, message, JX_PM_REMOVE));
    EXPECT_EQ(Jx_PortSingleCopy::TakeStartupId(), id.taken) << id.sent;
    EXPECT_EQ(Jx_PortSingleCopy::TakeStartupId(), "");
  }

  // A holder that stopped listening (it is ending) still refuses a copy
  // that cannot wait for it; once it is gone the copy starts.
  first.StopListening();
  Jx_PortSingleCopy third;
  EXPECT_EQ(third.Claim(u"app" u"http:h", thread, message, 0), 1);
  EXPECT_EQ(third.NotifyHolder(), -1);
  first.Release();
  EXPECT_EQ(third.Claim(u"app" u"http:h", thread, message, 0), 0);
  EXPECT_TRUE(third.IsHeld());
}

}  // namespace
