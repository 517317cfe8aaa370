// File digests and detached signatures: signatures are made here with a
// test authority and two signers, only one of which is trusted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "port/jx_port_signature.h"
#include "port/port_test_env.h"
#include "port/test_signers.h"
#include "sysutil/jx_systemutil_filecheck.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The signers, with only "good" in the trusted-signer folder.
class SignedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(m_Signers.Make(g_jxTestHome.Path("signing")));
    m_Signers.Trust("good", g_jxTestHome.Path("config/Kwendorf/TrustedSigners"));
  }
  static void Sign(const fs::path& file, const char* signer, const char* digest = "sha256", const char* form = "DER") {
    ASSERT_EQ(m_Signers.Sign(file, signer, digest, form), 0);
  }
  static TestSigners m_Signers;
};
TestSigners SignedFiles::m_Signers;

TEST(FileDigest, DigestsOfWholeFiles) {
  const fs::path dir = g_jxTestHome.Path("digests");
  fs::create_directories(dir);
  WriteFile(dir / "empty", "");
  WriteFile(dir / "abc", "abc");
  WriteFile(dir / "k1024", std::string(1024, 'x'));
  WriteFile(dir / "k1025", std::string(1024, 'x') + "y");
  struct Case {
    const char* name;
    const char16_t* md5;
  } cases[] = {
      {"empty", u"d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Jx_SystemUtil::getMD5FromFile(Jx_XString((dir / c.name).u16string())), Jx_XString(c.md5)) << c.name;
  EXPECT_EQ(Jx_SystemUtil::getSHA256FromFile(Jx_XString((dir / "abc").u16string())),
            Jx_XString(u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  // Blocks of 1024 bytes: the byte after the first block counts.
  const Jx_XString a = Jx_SystemUtil::getMD5FromFile(Jx_XString((dir / "k1024").u16string()));
  const Jx_XString b = Jx_SystemUtil::getMD5FromFile(Jx_XString((dir / "k1025").u16string()));
  EXPECT_EQ(a.GetLength(), 32);
  EXPECT_EQ(b.GetLength(), 32);
  EXPECT_FALSE(a == b);
  FILE* p = popen(("md5sum " + (dir / "k1025").string()).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  pclose(p);
  EXPECT_EQ(b.ToUtf8(), std::string(line, 32));
  EXPECT_TRUE(Jx_SystemUtil::getMD5FromFile(Jx_XString((dir / "missing").u16string())).IsEmpty());
  EXPECT_TRUE(Jx_SystemUtil::getSHA256FromFile(Jx_XString(dir.u16string())).IsEmpty());  // a folder
}

TEST_F(SignedFiles, OnlyTrustedSignersOverTheExactBytesWithSha256) {
  const fs::path dir = m_Signers.Dir() / "files";
  fs::create_directories(dir);
  struct Case {
    const char* name;
    const char* signer;  // null: unsigned
    const char* digest;
    const char* form;
    int expected;
  } cases[] = {
      {"good.so", "good", "sha256", "DER", 1},
      {"pem.so", "good", "sha256", "PEM", 1},
      {"other.so", "other", "sha256", "DER", 0},  // same authority, not on the list
      {"sha1.so", "good", "sha1", "DER", 0},
      {"unsigned.so", nullptr, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    WriteFile(dir / c.name, std::string("\x7f" "ELF library bytes of ") + c.name);
    if (c.signer) Sign(dir / c.name, c.signer, c.digest, c.form);
    EXPECT_EQ(Jx_SystemUtil::hasCertification(Jx_XString((dir / c.name).u16string())), c.expected) << c.name;
  }
  // Changed after signing, or a signature that is not one.
  WriteFile(dir / "changed.so", "original");
  Sign(dir / "changed.so", "good");
  WriteFile(dir / "changed.so", "originaL");
  EXPECT_EQ(Jx_SystemUtil::hasCertification(Jx_XString((dir / "changed.so").u16string())), 0);
  WriteFile(dir / "garbage.so", "bytes");
  WriteFile(dir / "garbage.so.sig", "not a signature");
  EXPECT_EQ(Jx_SystemUtil::hasCertification(Jx_XString((dir / "garbage.so").u16string())), 0);
  EXPECT_EQ(Jx_SystemUtil::hasCertification(Jx_XString((dir / "missing.so").u16string())), 0);

  // With no trusted signer at all, nothing passes.
  EXPECT_EQ(JxPortVerifyDetachedSignature((dir / "good.so").string(), (dir / "good.so.sig").string(), {}), 0);
  // The authority itself on the list does not stand for the signers it issued.
  const auto authority = JxPortReadSignerCertificates({m_Signers.Dir().string()});
  std::ifstream caFile(m_Signers.Dir() / "ca.pem");
  const std::string ca((std::istreambuf_iterator<char>(caFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(JxPortVerifyDetachedSignature((dir / "good.so").string(), (dir / "good.so.sig").string(), {ca}), 0);
  EXPECT_GE(authority.size(), 3u);  // ca, good, other
}

}  // namespace
