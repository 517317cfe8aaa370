#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memalloc/jx_memalloc.h"
#include "port/port_test_env.h"
#include "sysutil/jx_registrykey.h"
#include "sysutil/jx_toolhelpsnapshot.h"

namespace {

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JX_HKEY key = nullptr;
    ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, u"Software\\Test", JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
    const char16_t text[] = u"0123456789";
    JxRegSetValueEx(key, u"Text", JX_REG_SZ, reinterpret_cast<const uint8_t*>(text), sizeof(text));
    uint32_t dword = 7;
    JxRegSetValueEx(key, u"Number", JX_REG_DWORD, reinterpret_cast<const uint8_t*>(&dword), 4);
    uint64_t qword = 9;
    JxRegSetValueEx(key, u"Wide", JX_REG_QWORD, reinterpret_cast<const uint8_t*>(&qword), 8);
    JxRegCloseKey(key);
  }
};

TEST_F(RegistryKeyTest, QueriesReadTypedValues) {
  RegistryKey key;
  EXPECT_EQ(key.Close(), 1) << "nothing open";
  EXPECT_EQ(key.Open(5, u"Software\\Test", JX_KEY_READ), 0);
  EXPECT_EQ(key.Open(1, u"Software\\Missing", JX_KEY_READ), 0);
  ASSERT_EQ(key.Open(1, u"Software\\Test", JX_KEY_READ), 1);

  uint32_t type = 0, size = 0;
  EXPECT_EQ(key.QueryValue(u"Text", &type, nullptr, &size), 1);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(size, 22u);
  uint8_t* buffer = nullptr;
  ASSERT_EQ(key.QueryValue(u"Number", &type, &buffer, &size), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[4], 0) << "two zero bytes follow the value";
  _JxMemFree(buffer);
  // A 64-bit number is not an accepted type.
  EXPECT_EQ(key.QueryValue(u"Wide", &type, nullptr, &size), 0);
  buffer = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(key.QueryStringValue(u"Number", &buffer, &size), 0);
  EXPECT_EQ(buffer, nullptr);
  ASSERT_EQ(key.QueryStringValue(u"Text", &buffer, &size), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"0123456789");
  _JxMemFree(buffer);
  // Opening again closes the previous key first.
  EXPECT_EQ(key.Open(1, u"Software", JX_KEY_READ), 1);
}

TEST_F(RegistryKeyTest, GetStringValueAlwaysEndsTheTextInsideTheBuffer) {
  RegistryKey key;
  ASSERT_EQ(key.Open(1, u"Software\\Test", JX_KEY_READ), 1);
  // A value longer than the buffer: cut one character short of the buffer
  // so that the zero fits, the full size reported.
  char16_t small[5];
  memset(small, 0x55, sizeof(small));
  uint32_t size = 8;  // the first four characters' room
  EXPECT_TRUE(key.GetStringValue(u"Text", small, &size));
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(std::u16string(small), u"012");
  EXPECT_EQ(small[4], 0x5555) << "nothing written past the buffer";
  // A buffer with room for the whole value gets it whole.
  char16_t big[16];
  size = sizeof(big);
  EXPECT_TRUE(key.GetStringValue(u"Text", big, &size));
  EXPECT_EQ(std::u16string(big), u"0123456789");
  // A number is not a string: false, the buffer zeroed, the size reported.
  size = sizeof(big);
  EXPECT_FALSE(key.GetStringValue(u"Number", big, &size));
  EXPECT_EQ(size, 4u);
  for (char16_t c : big) EXPECT_EQ(c, 0);
  // Without a buffer only the size.
  size = 0;
  EXPECT_TRUE(key.GetStringValue(u"Text", nullptr, &size));
  EXPECT_EQ(size, 22u);
  // A buffer of one byte holds no character: nothing is copied.
  char16_t one = 0x5555;
  size = 1;
  EXPECT_TRUE(key.GetStringValue(u"Text", &one, &size));
  EXPECT_EQ(one & 0xFF, 0);
}

TEST(ToolhelpSnapshotTest, WrapsOneSnapshot) {
  ToolhelpSnapshot snapshot;
  EXPECT_EQ(snapshot.Close(), 1);
  EXPECT_EQ(snapshot.FirstProcess(nullptr), 0);
  JX_PROCESSENTRY32W entry;
  EXPECT_EQ(snapshot.FirstProcess(&entry), 0) << "no snapshot held";
  ASSERT_EQ(snapshot.Create(JX_TH32CS_SNAPPROCESS, 0), 1);
  ASSERT_EQ(snapshot.FirstProcess(&entry), 1);
  EXPECT_EQ(entry.dwSize, 568u);
  JX_MODULEENTRY32W module;
  ASSERT_EQ(snapshot.Create(JX_TH32CS_SNAPMODULE, 0), 1);
  ASSERT_EQ(snapshot.FirstModule(&module), 1);
  EXPECT_EQ(module.dwSize, 1080u);
  EXPECT_EQ(snapshot.Close(), 1);
}

}  // namespace
