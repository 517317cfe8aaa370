// Alias resolution when a folder found on disk holds a percent sign: its
// text is never taken for an alias. A program of its own, so that the
// documents folder is chosen before anything caches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "port/port_test_env.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

using namespace Jx_SystemUtil;

TEST(AliasTest, APercentSignInsideAFolderIsNotAnAlias) {
  std::filesystem::create_directories(g_jxTestHome.Path("config"));
  std::ofstream(g_jxTestHome.Path("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/100%/Docs\"\n";
  const std::string docs = g_jxTestHome.Path("100%/Docs/");
  const std::string settings = g_jxTestHome.Path("cache/Kwendorf/Drovana N/21/");
  Jx_XString out;
  ASSERT_EQ(ConvertRealPath(u"%MYDOCUMENT%a/%CACHE%b", Jx_XString(), out, Jx_XString()), 0);
  EXPECT_EQ(out.ToUtf8(), docs + "a/" + settings + "Cache/b");
  ASSERT_EQ(ConvertRealPath(u"%MYDOCUMENT%%THEME%", Jx_XString(), out, Jx_XString()), 0);
  EXPECT_EQ(out.ToUtf8(), docs + settings + "Cache/Theme/");
}

}  // namespace
