// Profile files in a temporary HOME: creation, settings both ways, values by
// path, and profiles that must never be written over.
#include "host/jx_profilexml.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/jx_parsedcmd.h"
#include "host/jx_platformglobal.h"
#include "render/jx_imageloader.h"
#include "settings_home.h"

namespace {

const char kBoot[] = "http://h/b.json";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string Private(Jx_ProfileXml& p, const char* path) {
  Jx_XString v;
  return p.GetPrivateProfileValue(X(path), v) == 0 ? U8(v) : "<missing>";
}

TEST(ProfileXmlTest, FirstStartCreatesTheProfile) {
  Jx_ParsedCmd cmd;
  cmd.ParseCommandLineWithOption(X("-K app -S http://h/b.json -SM hi -OO 1 -Lf 12 -SIE 0"));
  Jx_ProfileXml profile;
  ASSERT_EQ(profile.Load(cmd.m_strAppKey, cmd.m_strBootstrapUrl, X("first.xml")), 0);
  EXPECT_EQ(U8(profile.GetFilePath()), ProfileFolder() + "first.xml");
  EXPECT_EQ(cmd.UpdateSettingFromProfileXml(&profile), 0);
  EXPECT_EQ(U8(cmd.m_strComponentPath), SettingsFolder() + "Component/");
  EXPECT_EQ(U8(cmd.m_strCachePath), SettingsFolder() + "Cache/");
  EXPECT_EQ(cmd.UpdateSettingToProfileXml(&profile), 0);
  ASSERT_EQ(profile.Save(), 0);
  profile.Close();

  const std::string file = ReadText(ProfileFolder() + "first.xml");
  EXPECT_NE(file.find("<drovana>"), std::string::npos) << file;
  EXPECT_NE(file.find("<key id=\"app\" vadl=\"http://h/b.json\" componentpath=\"" + SettingsFolder() +
                      "Component/\" left=\"12\" onlyone=\"true\" showiniterror=\"false\" splashmessage=\"hi\" "
                      "autoupdate=\"auto\"/>"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("<settings commthreadcount=\"3\"/>"), std::string::npos) << file;
  EXPECT_NE(file.find("<common/>"), std::string::npos) << file;
}

TEST(ProfileXmlTest, ForeignRootIsReadAndSavedAsDrovana) {
  WriteText(ProfileFolder() + "foreign.xml", SettingsFixture("foreign_root.xml"));
  Jx_ParsedCmd cmd;
  // Key and address compare without regard to case; only the position the
  // command line gave ("-Lf", "-Wd") is replaced by the stored one.
  cmd.ParseCommandLineWithOption(X("-K app -S http://h/b.json -Lf 1 -Wd 5"));
  Jx_ProfileXml profile;
  ASSERT_EQ(profile.Load(cmd.m_strAppKey, cmd.m_strBootstrapUrl, X("foreign.xml")), 0);
  // The stored component folder does not exist.
  EXPECT_EQ(cmd.UpdateSettingFromProfileXml(&profile), -1);
  EXPECT_EQ(U8(cmd.m_strComponentPath), "/opt/comp");
  EXPECT_EQ(cmd.m_nLeft, 10);
  EXPECT_EQ(cmd.m_nTop, -9999);
  EXPECT_EQ(cmd.m_nWidth, 300);
  EXPECT_EQ(cmd.m_nOnlyOne, 1);
  EXPECT_EQ(cmd.m_nCommWaitTime, 7000);
  EXPECT_EQ(cmd.m_nCommThreadCount, 7);
  EXPECT_EQ(U8(cmd.m_strFrameworkPath), "http://h/fw/");
  EXPECT_EQ(Private(profile, "notes"), "kept");
  ASSERT_EQ(profile.Save(), 0);

  const std::string file = ReadText(ProfileFolder() + "foreign.xml");
  EXPECT_NE(file.find("<drovana>"), std::string::npos) << file;
  EXPECT_EQ(file.find("brisquell"), std::string::npos) << file;
  EXPECT_EQ(Count(file, "<key "), 1) << file;
  EXPECT_NE(file.find("<notes>kept</notes>"), std::string::npos) << file;
}

TEST(ProfileXmlTest, OneKeyElementPerKeyAndBootstrap) {
  for (const char* boot : {"http://a/b.json", "http://other/b.json", "HTTP://A/B.JSON"}) {
    Jx_ProfileXml profile;
    ASSERT_EQ(profile.Load(X("same"), X(boot), X("keys.xml")), 0);
    ASSERT_EQ(profile.Save(), 0);
  }
  EXPECT_EQ(Count(ReadText(ProfileFolder() + "keys.xml"), "<key "), 2);
}

TEST(ProfileXmlTest, ThreadCountFromTheSettings) {
  const struct {
    const char* settings;
    int threads;
  } kCases[] = {
      {"<settings commthreadcount=\"2\"/>", 3},  {"<settings commthreadcount=\"7\"/>", 7},
      {"<settings commthreadcount=\"25\"/>", 10}, {"<settings/>", 3},
      {"<settings commthreadcount=\"abc\"/>", 3}, {"<settings commthreadcount=\"9\"/>", 9},
  };
  for (const auto& c : kCases) {
    WriteText(ProfileFolder() + "threads.xml", std::string("<drovana>") + c.settings + "</drovana>");
    Jx_ParsedCmd cmd;
    cmd.ParseCommandLineWithOption(X("-THR 8"));
    Jx_ProfileXml profile;
    ASSERT_EQ(profile.Load(X("k"), X(kBoot), X("threads.xml")), 0) << c.settings;
    cmd.UpdateSettingFromProfileXml(&profile);
    EXPECT_EQ(cmd.m_nCommThreadCount, c.threads) << c.settings;
  }
}

// The limits on what a server may make the runtime hold: megabytes or a
// count, capped; anything that is not a positive number keeps the default
// (0 here), and the platform and the image decoder take what was given.
TEST(ProfileXmlTest, LimitsFromTheSettings) {
  constexpr int64_t kMb = int64_t{1} << 20;
  const struct {
    const char* settings;
    int64_t bootstrap, modules, image, inFlight;
  } kCases[] = {
      {"<settings/>", 0, 0, 0, 0},
      {"<settings maxbootstrapmb=\"8\" maxbootstrapmodules=\"300\" maximagemb=\"64\" imagesinflightmb=\"128\"/>",
       8 * kMb, 300, 64 * kMb, 128 * kMb},
      {"<settings maxbootstrapmb=\"0\" maxbootstrapmodules=\"-5\" maximagemb=\"abc\" imagesinflightmb=\"\"/>", 0,
       0, 0, 0},
      {"<settings maxbootstrapmb=\"99999\" maxbootstrapmodules=\"9999999\" maximagemb=\"99999\" "
       "imagesinflightmb=\"99999\"/>",
       1024 * kMb, 100000, 2047 * kMb, 16384 * kMb},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.settings);
    WriteText(ProfileFolder() + "limits.xml", std::string("<drovana>") + c.settings + "</drovana>");
    Jx_ParsedCmd cmd;
    Jx_ProfileXml profile;
    ASSERT_EQ(profile.Load(X("k"), X(kBoot), X("limits.xml")), 0);
    cmd.UpdateSettingFromProfileXml(&profile);
    EXPECT_EQ(cmd.m_nMaxBootstrapBytes, c.bootstrap);
    EXPECT_EQ(cmd.m_nMaxBootstrapModules, c.modules);
    EXPECT_EQ(cmd.m_nMaxImageBytes, c.image);
    EXPECT_EQ(cmd.m_nImagesInFlightBytes, c.inFlight);
  }
  const int64_t decode = Jx_ImageLoader::GetDecodeLimit(), inFlight = Jx_ImageLoader::GetInFlightDecodeLimit();
  for (const bool given : {false, true}) {
    Jx_ParsedCmd cmd;
    if (given) {
      cmd.m_nMaxBootstrapBytes = 8 * kMb;
      cmd.m_nMaxBootstrapModules = 300;
      cmd.m_nMaxImageBytes = 64 * kMb;
      cmd.m_nImagesInFlightBytes = 128 * kMb;
    }
    Jx_PlatformGlobal p;
    p.Init(&cmd);
    EXPECT_EQ(p.m_nMaxBootstrapBytes, given ? 8 * kMb : 4 * kMb);
    EXPECT_EQ(p.m_nMaxBootstrapModules, given ? 300 : 2000);
    EXPECT_EQ(Jx_ImageLoader::GetDecodeLimit(), given ? 64 * kMb : decode);
    EXPECT_EQ(Jx_ImageLoader::GetInFlightDecodeLimit(), given ? 128 * kMb : inFlight);
  }
  Jx_ImageLoader::SetDecodeLimit(decode);
  Jx_ImageLoader::SetInFlightDecodeLimit(inFlight);
}

TEST(ProfileXmlTest, DeveloperProfileOverridesTheMainOne) {
  WriteText(ProfileFolder() + "devmain.xml", SettingsFixture("foreign_root.xml"));
  Jx_ParsedCmd cmd;
  Jx_ProfileXml main;
  ASSERT_EQ(main.Load(X("app"), X(kBoot), X("devmain.xml")), 0);
  cmd.UpdateSettingFromProfileXml(&main);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_LOADHTTPLOG], 1);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_UPDATEENGINE], 0);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_DUMPHTTPCODE], 5);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_USEHTTPKEEPALIVE], 1);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_SSLUNLOCK], 0);

  Jx_ProfileXml dev;  // made by the load: its settings hold nothing
  ASSERT_EQ(dev.Load(X("app"), X(kBoot), X("drovana_dev.xml")), 0);
  cmd.UpdateSettingFromProfileXml(&dev);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_LOADHTTPLOG], 0);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_UPDATEENGINE], 1);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_DUMPHTTPCODE], -1);
  EXPECT_EQ(cmd.m_nDevSwitch[JX_DEV_USEHTTPKEEPALIVE], 1);
  EXPECT_EQ(cmd.m_nCommThreadCount, 3);
}

TEST(ProfileXmlTest, ValuesByPath) {
  Jx_ProfileXml profile;
  ASSERT_EQ(profile.Load(X("vals"), X(kBoot), X("values.xml")), 0);
  ASSERT_EQ(profile.SetPrivateProfileValue(X("a/b/c"), X("deep")), 0);
  EXPECT_EQ(Private(profile, "a\\b\\c"), "deep");
  EXPECT_EQ(Private(profile, "A/B"), "");
  EXPECT_EQ(profile.RemovePrivateProfileValue(X("a/b/c")), 0);
  EXPECT_EQ(Private(profile, "a/b/c"), "<missing>");
  EXPECT_EQ(Private(profile, "a/b"), "");
  EXPECT_EQ(profile.SetPrivateProfileValue(X("a/b/c"), X("again")), 0);
  EXPECT_EQ(profile.SetPrivateProfileValue(X("a/b"), X("flat")), 0);
  EXPECT_EQ(Private(profile, "a/b"), "flat");
  EXPECT_EQ(Private(profile, "a/b/c"), "<missing>");
  EXPECT_EQ(profile.SetPrivateProfileValue(X("blank"), X("   ")), 0);
  EXPECT_EQ(Private(profile, "blank"), "");
  EXPECT_EQ(profile.RemovePrivateProfileValue(X("nothing/here")), -1);
  EXPECT_EQ(profile.SetPrivateProfileValue(X("/ /"), X("x")), -1);
  // Names the file could not hold are refused before anything changes.
  EXPECT_EQ(profile.SetPrivateProfileValue(X("ok/x<y"), X("v")), -1);
  EXPECT_EQ(profile.SetPrivateProfileValue(X("ok/two words"), X("v")), -1);
  EXPECT_EQ(Private(profile, "ok"), "<missing>");
  // So are texts it could not hold: saved, they would make the whole
  // profile unreadable at the next start.
  for (const char16_t* bad : {u"bell\u0007", u"x\uFFFE", u"lone \xD800 half"}) {
    EXPECT_EQ(profile.SetPrivateProfileValue(X("ok"), Jx_XString(bad)), -1);
    EXPECT_EQ(profile.SetPrivateSettingValue(u"splashmessage", Jx_XString(bad)), -1);
  }
  EXPECT_EQ(Private(profile, "ok"), "<missing>");
  EXPECT_EQ(profile.SetPrivateProfileValue(X("ok"), Jx_XString(u"tab\tline\n\U0001F600")), 0);

  const std::string text = "\xED\x95\x9C\xEA\xB8\x80 <&> \xE2\x82\xAC";
  ASSERT_EQ(profile.SetPublicProfileValue(X("shared/name"), X(text)), 0);
  ASSERT_EQ(profile.SetPublicSettingValue(u"FrameworkJSPath", X(text)), 0);
  ASSERT_EQ(profile.Save(), 0);
  profile.Close();

  Jx_ProfileXml other;  // another application sees the shared values only
  ASSERT_EQ(other.Load(X("other"), X(kBoot), X("values.xml")), 0);
  Jx_XString v;
  ASSERT_EQ(other.GetPublicProfileValue(X("shared/name"), v), 0);
  EXPECT_EQ(U8(v), text);
  ASSERT_EQ(other.GetPublicSettingValue(u"FrameworkJSPath", v), 0);
  EXPECT_EQ(U8(v), text);
  EXPECT_EQ(Private(other, "a/b"), "<missing>");
  EXPECT_EQ(other.GetPrivateSettingValue(u"nosuch", v), -1);
}

// A save handed to a worker is seen by the next load of the file and is not
// overtaken by a later save of it; nothing is left beside the profile.
TEST(ProfileXmlTest, BackgroundSaveIsOrderedWithLoadsAndSaves) {
  for (int i = 0; i < 20; ++i) {
    Jx_ProfileXml writer;
    ASSERT_EQ(writer.Load(X("bg"), X(kBoot), X("background.xml")), 0);
    const std::string value = "v" + std::to_string(i);
    ASSERT_EQ(writer.SetPrivateProfileValue(X("n"), X(value)), 0);
    ASSERT_EQ(writer.SaveInBackground(), 0);
    writer.Close();

    Jx_ProfileXml reader;
    ASSERT_EQ(reader.Load(X("bg"), X(kBoot), X("background.xml")), 0);
    ASSERT_EQ(Private(reader, "n"), value) << "round " << i;
    // The worker's write of the older value must not land after this one.
    ASSERT_EQ(reader.SetPrivateProfileValue(X("later"), X(value)), 0);
    ASSERT_EQ(reader.SaveInBackground(), 0);
    ASSERT_EQ(reader.SetPrivateProfileValue(X("last"), X(value)), 0);
    ASSERT_EQ(reader.Save(), 0);
  }
  Jx_ProfileXml::WaitForBackgroundSaves();
  const std::string file = ReadText(ProfileFolder() + "background.xml");
  EXPECT_NE(file.find("<last>v19</last>"), std::string::npos) << file;
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(ProfileFolder()))
    if (e.path().filename().string().rfind("background.xml", 0) == 0) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ProfileXmlTest, OperationsWithoutALoadFail) {
  Jx_ProfileXml profile;
  Jx_XString v;
  EXPECT_EQ(profile.Save(), -1);
  EXPECT_EQ(profile.GetPrivateSettingValue(u"left", v), -1);
  EXPECT_EQ(profile.SetPublicSettingValue(u"left", X("1")), -1);
  EXPECT_EQ(profile.SetPublicProfileValue(X("a"), X("1")), -1);
  EXPECT_EQ(profile.GetPublicProfileValue(X("a"), v), -1);
  Jx_ParsedCmd cmd;
  EXPECT_EQ(cmd.UpdateSettingToProfileXml(&profile), -1);  // no component path yet
}

TEST(ProfileXmlTest, AProfileThatCannotBeReadIsNeverWrittenOver) {
  // Malformed: the load fails, and neither it nor a later save writes.
  const std::string malformed = SettingsFixture("malformed_profile.xml");
  WriteText(ProfileFolder() + "broken.xml", malformed);
  {
    Jx_ProfileXml profile;
    testing::internal::CaptureStderr();
    EXPECT_EQ(profile.Load(X("app"), X(kBoot), X("broken.xml")), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("broken.xml not used: it is not well-formed XML"), std::string::npos) << said;
    EXPECT_EQ(profile.SetPrivateProfileValue(X("value"), X("lost")), -1);
    EXPECT_EQ(profile.Save(), -1);
  }
  EXPECT_EQ(ReadText(ProfileFolder() + "broken.xml"), malformed);

  // Cannot be read at all (here: something that is no file).
  std::filesystem::create_directories(ProfileFolder() + "held.xml");
  {
    Jx_ProfileXml profile;
    EXPECT_EQ(profile.Load(X("app"), X(kBoot), X("held.xml")), -1);
    EXPECT_EQ(profile.Save(), -1);
  }
  EXPECT_TRUE(std::filesystem::is_directory(ProfileFolder() + "held.xml"));

  // A key or address the file could not hold is not added to it.
  {
    Jx_ProfileXml profile;
    ASSERT_EQ(profile.Load(X("app"), X(kBoot), X("keys.xml")), 0);
    ASSERT_EQ(profile.Save(), 0);
  }
  const std::string good = ReadText(ProfileFolder() + "keys.xml");
  {
    Jx_ProfileXml profile;
    EXPECT_EQ(profile.Load(Jx_XString(u"key\u0001"), X(kBoot), X("keys.xml")), -1);
    EXPECT_EQ(profile.Save(), -1);
    EXPECT_EQ(profile.Load(X("app"), Jx_XString(u"http://h/\uFFFF"), X("keys.xml")), -1);
    EXPECT_EQ(profile.Save(), -1);
  }
  EXPECT_EQ(ReadText(ProfileFolder() + "keys.xml"), good);

  // Empty: nothing to lose; it is made anew for the next load.
  WriteText(ProfileFolder() + "empty.xml", "");
  Jx_ProfileXml profile;
  EXPECT_EQ(profile.Load(X("app"), X(kBoot), X("empty.xml")), -1);
  EXPECT_NE(ReadText(ProfileFolder() + "empty.xml").find("<drovana/>"), std::string::npos);
  EXPECT_EQ(profile.Load(X("app"), X(kBoot), X("empty.xml")), 0);
}

// A profile that earlier runs kept in the cache folder moves to the data
// folder at the first load that finds it, once: a later file in the old
// place never replaces the moved one.
TEST(ProfileXmlTest, AProfileInTheCacheFolderMovesOnce) {
  std::filesystem::remove(ProfileFolder() + "moved.xml");
  WriteText(SettingsFolder() + "moved.xml", "<drovana><key id=\"app\" vadl=\"http://h/b.json\"><v>kept</v></key></drovana>");
  {
    Jx_ProfileXml profile;
    ASSERT_EQ(profile.Load(X("app"), X(kBoot), X("moved.xml")), 0);
    EXPECT_EQ(U8(profile.GetFilePath()), ProfileFolder() + "moved.xml");
    EXPECT_EQ(Private(profile, "v"), "kept");
  }
  EXPECT_FALSE(std::filesystem::exists(SettingsFolder() + "moved.xml"));
  EXPECT_NE(ReadText(ProfileFolder() + "moved.xml").find("<v>kept</v>"), std::string::npos);

  WriteText(SettingsFolder() + "moved.xml", "<drovana><key id=\"app\" vadl=\"http://h/b.json\"><v>stale</v></key></drovana>");
  Jx_ProfileXml profile;
  ASSERT_EQ(profile.Load(X("app"), X(kBoot), X("moved.xml")), 0);
  EXPECT_EQ(Private(profile, "v"), "kept");
  EXPECT_NE(ReadText(SettingsFolder() + "moved.xml").find("stale"), std::string::npos);
}

// The aside files beside the profile (an atomic write under way, or one
// that failed and was not cleaned up).
int AsideFilesIn(const std::string& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    n += entry.path().filename().string().rfind(".drovana.xml.~", 0) == 0;
  return n;
}

// In a child process: script's profile calls on a disk that takes no more
// bytes. The disk is a full tmpfs over the profile folder where the child
// may mount one (root, in a mount namespace of its own), else a file-size
// limit that no profile fits in. Exit 0 when all held.
[[noreturn]] void ProfileCallsOnAFullDisk() {
#define CHILD_CHECK(cond)                                              \
  do {                                                                 \
    if (!(cond)) {                                                     \
      std::fprintf(stderr, "line %d: %s does not hold\n", __LINE__, #cond); \
      _exit(1);                                                        \
    }                                                                  \
  } while (0)
  Jx_PlatformGlobal p;
  p.m_strAppKey = u"fullkey";
  p.m_strBootstrapUrl = u"http://h/full.json";
  Jx_XString value = u"old";
  CHILD_CHECK(p.SetPrivateProfile(u"kept", value, 0) == 0);
  const std::string folder = ProfileFolder();
  const std::string file = folder + "drovana.xml";
  const std::string before = ReadText(file);

  const std::string filler = folder + "filler";
  const bool tmpfs = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
  struct rlimit limit = {};
  if (tmpfs) {
    WriteText(file, before);
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    CHILD_CHECK(fd >= 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
  } else {
    signal(SIGXFSZ, SIG_IGN);
    CHILD_CHECK(getrlimit(RLIMIT_FSIZE, &limit) == 0);
    struct rlimit small = limit;
    small.rlim_cur = 16;
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &small) == 0);
  }
  std::fprintf(stderr, "full disk: %s\n", tmpfs ? "a full tmpfs" : "a file-size limit");

  Jx_XString read;
  value = u"new";
  CHILD_CHECK(p.SetPrivateProfile(u"kept", value, 0) == -1);
  CHILD_CHECK(p.GetPrivateProfile(u"kept", read, 0) == 0 && read == u"old");
  CHILD_CHECK(p.SetPrivateProfile(u"other", value, 1) == -1);
  CHILD_CHECK(p.GetPrivateProfile(u"other", read, 1) != 0);
  CHILD_CHECK(p.RemovePrivateProfile(u"kept", 0) == -1);
  CHILD_CHECK(p.GetPrivateProfile(u"kept", read, 0) == 0 && read == u"old");
  {
    // The start's background save of the settings is told too.
    Jx_ProfileXml settings;
    CHILD_CHECK(settings.Load(p.m_strAppKey, p.m_strBootstrapUrl, u"drovana.xml") == 0);
    CHILD_CHECK(settings.SetPrivateSettingValue(u"left", Jx_XString(u"12")) == 0);
    CHILD_CHECK(settings.SaveInBackground() == 0);
    CHILD_CHECK(Jx_ProfileXml::WaitForBackgroundSaves() == -1);
  }
  CHILD_CHECK(ReadText(file) == before);
  CHILD_CHECK(AsideFilesIn(folder) == 0);

  // Room again: the same call is stored.
  if (tmpfs)
    CHILD_CHECK(unlink(filler.c_str()) == 0);
  else
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
  CHILD_CHECK(p.SetPrivateProfile(u"kept", value, 0) == 0);
  CHILD_CHECK(ReadText(file).find("<kept>new</kept>") != std::string::npos);
  CHILD_CHECK(Jx_ProfileXml::WaitForBackgroundSaves() == 0);
#undef CHILD_CHECK
  _exit(0);
}

// A change that the disk refuses is reported as failed, and what is read
// afterwards is what the file holds.
TEST(ProfileXmlTest, AChangeTheDiskRefusesFailsAndIsForgotten) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) ProfileCallsOnAFullDisk();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
