/*
 * Checks version comparison and the lookup of strings, data blocks and library versions. The
 * lookups run against a small registered table and against a folder holding a copy of the running
 * program, so the version expected from that copy is the program's own. Outputs are preset where a
 * lookup may find nothing, to show that they stay as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "port/port_test_env.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/jx_systemutil_version.h"

namespace {

using namespace Jx_SystemUtil;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

// The result is the order of a against b. Fields compare as numbers, so 1.02 beats 1.1 (2 against
// 1), and a missing field ranks below an explicit 0. A leading minus turns the whole order round:
// 1.2.0 is above 1.2, so -1.2.0 is below -1.2.
TEST(VersionCompareTest, Table) {
  struct Row {
    const char16_t* a;
    const char16_t* b;
    int result;
  } rows[] = {
      {u"1.2.10", u"1.2.9", 1}, {u"1.2", u"1.2.0", -1},   {u"1,0,0,5", u"1.0.0.5", 0}, {u"-1.0", u"0.5", -1},
      {u"-1.2", u"-1.3", 1},    {u"1.02", u"1.1", 1},     {u"", u"", 0},               {u"", u"1", -1},
      {u"1", u"", 1},           {u" +2.0 ", u"2.0", 0},   {u"-1.2.0", u"-1.2", -1},    {u"0.5", u"-9", 1},
  };
  for (const Row& r : rows) EXPECT_EQ(VersionCompare(r.a, r.b), r.result) << U8(r.a) << " vs " << U8(r.b);
}

const Jx_PortStringEntry kStrings[] = {{7, u"Updating..."}};
const uint8_t kBytes[] = {'a', 'b'};
// The entry puts 10 before 3, while LoadResourceData takes 3 before 10.
const Jx_PortDataEntry kData[] = {{10, 3, kBytes, 2}};

TEST(ResourceTest, StringsAndData) {
  JxPortRegisterResources(&kStrings, kStrings, 1, kData, 1);
  Jx_XString text;
  EXPECT_EQ(LoadResourceString(nullptr, 7, text), 0);
  EXPECT_EQ(U8(text), "Updating...");
  EXPECT_EQ(LoadResourceString(nullptr, 8, text), -1);
  Jx_Buffer buffer;
  EXPECT_EQ(LoadResourceData(nullptr, 3, 10, buffer), 0);
  EXPECT_EQ(buffer.GetLength(), 2);
  EXPECT_EQ(LoadResourceData(nullptr, 3, 11, buffer), -1);
  // The low 16 bits of 0x10003 are 3, so a lookup that cut the number down would wrongly find the
  // entry.
  EXPECT_EQ(LoadResourceData(nullptr, 0x10003, 10, buffer), -1) << "numbers are 16-bit";
}

TEST(ResourceTest, FileVersionsOfLibrariesByName) {
  const std::string folder = g_jxTestHome.Path("tmp/modules");
  std::filesystem::create_directories(folder);
  // A library carrying the runtime's version: a copy of this program.
  std::filesystem::copy_file("/proc/self/exe", folder + "/libabc.so",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(folder + "/plain.txt") << "no version";
  Jx_XString own;
  ASSERT_EQ(LoadResourceVersion(nullptr, own), 0);
  EXPECT_NE(U8(own).find(','), std::string::npos);

  const Jx_XString dir = Jx_XString::FromUtf8(folder);
  struct Row {
    const char16_t* name;
    Jx_XString folder;
    int result;
  } rows[] = {
      {u"abc", dir, 0},
      {u"abc.dll", dir, 0},
      {u"ABC", dir, -1},  // names keep their case
      {u"libabc.so", Jx_XString::FromUtf8(folder + "/"), 0},
      {u"libabc.so", Jx_XString::FromUtf8("file://" + folder), 0},
      {u"missing", dir, -1},
      {u"", dir, -1},
  };
  for (const Row& r : rows) {
    Jx_XString out(u"unchanged");
    EXPECT_EQ(LoadResourceVersion(r.name, r.folder, out), r.result) << U8(r.name);
    EXPECT_EQ(U8(out), r.result == 0 ? U8(own) : "unchanged") << U8(r.name);
  }
  Jx_XString out(u"unchanged");
  EXPECT_EQ(LoadResourceVersion(u"plain.txt", dir, out), 0) << "no version: 0 and nothing changed";
  EXPECT_EQ(U8(out), "unchanged");
}

}  // namespace
