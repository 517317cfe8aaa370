// Trust rules and user confirmation against an in-memory answer store: the
// own domain, stored domains, certificates, folders and objects, and what a
// prompt shows and stores.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basic/jx_objectptr.h"
#include "host/jx_error.h"
#include "host/jx_platformglobal.h"
#include "host/jx_truststorelink.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_resolver.h"
#include "memory_trust_store.h"
#include "settings_home.h"

namespace {

// The scripted dialog: records each request and answers as told.
struct Script {
  // Until a test changes these two fields, a prompt is refused with its box clear.
  int answer = JX_CONFIRM_NO;
  int check = 0;
  std::vector<Jx_ConfirmRequest> seen;
};
// The confirm back end is a plain function without a context argument, so ScriptedDialog reaches
// the running test's script through this pointer. It is valid only between SetUp and TearDown.
Script* g_script = nullptr;

// Keeps a copy of the request so a test can inspect it after the prompt has returned, and hands
// back the box state through the reference and the button as the result.
int ScriptedDialog(const Jx_ConfirmRequest& request, int& checked) {
  g_script->seen.push_back(request);
  checked = g_script->check;
  return g_script->answer;
}

// Each test gets a new platform wired to its own empty store and scripted dialog, so rows and
// prompts from one test cannot affect another.
class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsHome();
    m_Platform = new Jx_PlatformGlobal;
    m_Platform->SetTrustStore(&m_Store);
    g_script = &m_Script;
    JxPortSetConfirmBackEnd(&ScriptedDialog);
    // Stored rows count only for the user they name, so the rows a test writes must carry exactly
    // the name the platform looks up.
    m_User = std::u16string(Jx_PlatformGlobal::GetTrustUserName().View());
  }
  void TearDown() override {
    // The back end and the resolver table are set through free functions and would outlast the
    // test. A back end left in place would make ScriptedDialog dereference the null g_script.
    JxPortSetConfirmBackEnd(nullptr);
    JxPortClearResolverTable();
    g_script = nullptr;
  }
  // With a fingerprint the row goes to the certificates under port 443; without one it goes to the
  // domains with port -1, the value also stored for an address that names no port.
  void StoreDomain(const char16_t* d, const char16_t* sha1 = nullptr) {
    if (sha1)
      m_Store.certs.push_back({m_User, d, sha1, 443});
    else
      m_Store.domains.push_back({m_User, d, u"", -1});
  }

  MemoryStore m_Store;
  Script m_Script;
  std::u16string m_User;
  // Declared last and therefore destroyed first, while the store that the platform points to still
  // exists.
  Jx_ObjectPtrT<Jx_PlatformGlobal> m_Platform;
};

TEST_F(TrustTest, OwnDomainMatchesOnLabelBoundaries) {
  JxPortSetResolverTable({{"intra", {"10.1.2.7"}}});
  struct Case {
    const char16_t* own;
    const char16_t* url;
    int expected;
  } cases[] = {
      {u"https://www.company.com/app/boot.json", u"https://www.company.com/x", 1},
      {u"https://www.company.com/app/boot.json", u"https://API.Company.COM:8443/x", 1},  // sibling, any case
      {u"https://www.company.com/app/boot.json", u"https://a.www.company.com/", 1},      // subdomain
      {u"https://www.company.com/app/boot.json", u"https://www.attacker.com/", 0},
      {u"https://company.com/boot.json", u"https://attacker.com/", 0},  // the parent would be "com"
      {u"https://company.com/boot.json", u"https://sub.company.com/", 1},
      {u"https://company.com/boot.json", u"https://evilcompany.com/", 0},
      {u"http://intranet/boot.json", u"http://other/", 0},
      {u"http://intranet/boot.json", u"http://INTRANET:81/", 1},
      {u"https://www.company.com/boot.json", u"https://localhost:9/", 1},
      {u"https://www.company.com/boot.json", u"http://127.0.0.1/", 1},
      {u"https://www.company.com/boot.json", u"file:///etc/passwd", 0},  // no host
      {u"https://www.company.com/boot.json?u=file://x", u"https://elsewhere.org/", 0},
      {u"file:///home/u/app/boot.json", u"https://elsewhere.org/", 1},
      {u"/home/u/app/boot.json", u"https://elsewhere.org/", 1},
      {u"http://10.1.2.3/boot.json", u"http://10.1.2.3:80/", 1},
      {u"http://10.1.2.3/boot.json", u"http://10.1.2.4/", 0},
      {u"http://10.1.2.3/boot.json", u"http://intra/", 1},  // resolves into the same /24
      {u"http://10.1.3.3/boot.json", u"http://intra/", 0},
      {u"https://www.company.com/boot.json", u"https://www.company.com.attacker.org/", 0},
      {u"https://bücher.example.org/boot.json", u"https://xn--bcher-kva.example.org/", 1},  // sibling label
  };
  for (const Case& c : cases) {
    // One platform serves all the cases, so the answer has to follow the current bootstrap
    // address; a result kept from an earlier case would show as a mismatch.
    m_Platform->m_strBootstrapUrl = c.own;
    EXPECT_EQ(m_Platform->CheckValidDomain(c.url), c.expected)
        << Jx_XString(c.own).ToUtf8() << " -> " << Jx_XString(c.url).ToUtf8();
  }
}

// An application from a server whose files the update copied locally: its
// copy is its own, the rest of the disk is not, however the path is written.
TEST_F(TrustTest, TheLocalCopyOfTheApplicationsFilesIsItsOwn) {
  m_Platform->m_strBootstrapUrl = u"http://srv/app/boot.json";
  // The trailing slash matters: the "srvappbootjsonX" case equals this text up to the slash and
  // must still fail. The ".." case begins with the whole text, but its three steps up lead to
  // /home/u/.ssh/id, so comparing prefixes without resolving the dots would accept it.
  m_Platform->m_strLocalProjectPath = u"/home/u/projects/app/srvappbootjson/";
  const struct {
    const char16_t* url;
    int copyMode, expected;
  } cases[] = {
      {u"file:///home/u/projects/app/srvappbootjson/data/a.json", 1, 1},
      {u"file:///home/u/projects/app/srvappbootjson/data/a.json", 0, 0},  // no local copy in use
      {u"file:///home/u/projects/app/srvappbootjson/", 1, 0},
      {u"file:///home/u/projects/app/srvappbootjson/../../../.ssh/id", 1, 0},
      {u"file:///home/u/projects/app/srvappbootjsonX/a.json", 1, 0},
      {u"file:///etc/passwd", 1, 0},
  };
  for (const auto& c : cases) {
    // The same file under the copied folder is accepted with mode 1 and refused with mode 0, so
    // the folder setting alone grants nothing.
    m_Platform->m_nLocalCopyMode = c.copyMode;
    EXPECT_EQ(m_Platform->CheckValidDomain(c.url), c.expected) << Jx_XString(c.url).ToUtf8();
  }
  m_Platform->m_nLocalCopyMode = 0;
  m_Platform->m_strLocalProjectPath.Empty();
}

TEST_F(TrustTest, StoredDomainsAndCertificates) {
  // The same address gets 1 in the table below, so localhost is trusted only once the store holds
  // something.
  EXPECT_EQ(m_Platform->IsTrustDomain(u"http://localhost/"), 0);  // nothing stored yet
  // A stored name of three labels covers its siblings: a.b.c admits x.b.c but not the bare b.c.
  // The two-label shop.com is listed to match itself.
  StoreDomain(u"a.b.c");
  StoreDomain(u"10.1.2.3");
  StoreDomain(u"shop.com");
  // Stored in upper case and asked for in lower case below, while the next row does the reverse,
  // so fingerprints must compare without regard to case.
  StoreDomain(u"a.b.c", u"AB12");
  StoreDomain(u"10.1.2.3", u"cd34");
  struct Case {
    const char16_t* url;
    int domain;
    int cert;  // with SHA-1 "ab12"
  } cases[] = {
      {u"https://x.b.c/", 1, 1},       {u"https://b.c/", 0, 0},          {u"https://a.b.c:99/", 1, 1},
      {u"https://X.B.C/", 1, 1},       {u"https://other.com/", 0, 0},    {u"https://shop.com/", 1, 0},
      {u"http://10.1.2.99/", 1, 0},    {u"http://10.1.2.3/", 1, 0},      {u"http://10.1.3.3/", 0, 0},
      {u"http://localhost/", 1, 1},    {u"no-host:///", 0, 0},
      // A trusted name in the path of another server's address is no host.
      {u"http://evil.example/.shop.com:1/", 0, 0}, {u"https://evil.example/x.a.b.c:1/", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_Platform->IsTrustDomain(c.url), c.domain) << Jx_XString(c.url).ToUtf8();
    EXPECT_EQ(m_Platform->IsTrustPrivateCert(c.url, u"ab12"), c.cert) << Jx_XString(c.url).ToUtf8();
  }
  EXPECT_EQ(m_Platform->IsTrustPrivateCert(u"http://10.1.2.3/", u"CD34"), 1);
  EXPECT_EQ(m_Platform->IsTrustPrivateCert(u"http://10.1.2.99/", u"cd34"), 0);  // all four parts
  // The host has a certificate row, yet an empty fingerprint must not match it.
  EXPECT_EQ(m_Platform->IsTrustPrivateCert(u"https://a.b.c/", u""), 0);
  // Another user's answers do not count.
  m_Store.domains = {{u"someone-else", u"other.com", u"", -1}};
  // The row names this very host, so only its user column can make the answer 0.
  EXPECT_EQ(m_Platform->IsTrustDomain(u"https://other.com/"), 0);
}

TEST_F(TrustTest, FoldersCompareCanonicalPathsByWholeComponents) {
  namespace fs = std::filesystem;
  // Real directories and links are needed because the comparison works on resolved paths, which
  // text alone could not show.
  const fs::path root = fs::path(SettingsHome()) / "trust-folders";
  fs::create_directories(root / "data" / "sub" / "more");
  fs::create_directories(root / "dataX");
  fs::create_directories(root / "elsewhere");
  // Throws if the link already exists, so this test needs a settings home without leftovers from
  // an earlier run.
  fs::create_symlink(root / "elsewhere", root / "data" / "link");
  fs::create_symlink(root / "data", root / "alias");
  m_Store.paths.push_back({m_User, (root / "data").u16string(), u"", 0});
  m_Store.paths.push_back({m_User, u"12345", u"", 0});  // not a canonical folder: ignored
  struct Case {
    fs::path folder;
    int expected;
  } cases[] = {
      {root / "data", 1},
      {root / "data" / "sub" / "more", 1},
      {root / "data" / "sub" / ".." / "sub", 1},
      {root / "alias" / "sub", 1},               // a link into the folder
      {root / "dataX", 0},                       // not a component match
      {root / "data" / ".." / "elsewhere", 0},   // ".." leaves it
      {root / "data" / "link", 0},               // a link out of it
      {root / "DATA", 0},                        // names compare with their case
      {root, 0},
  };
  for (const Case& c : cases) {
    // Joining fs::path parts does not normalize them, so the ".." steps reach IsTrustPath
    // unresolved.
    Jx_XString folder(c.folder.u16string());
    EXPECT_EQ(m_Platform->IsTrustPath(folder), c.expected) << c.folder;
  }
}

TEST_F(TrustTest, ObjectsCompareTheirLowerCaseHash) {
  EXPECT_EQ(m_Platform->IsTrustObject(u"Shell.Application"), 0);
  // Object rows hold the hash text and not the name, so the row must be built with the same
  // function the lookup uses.
  m_Store.objects.push_back({m_User, std::u16string(Jx_PlatformGlobal::TrustTextHash(u"shell.application").View()), {}, 0});
  // A row that is no hash must neither match nor disturb the lookup of the good one.
  m_Store.objects.push_back({m_User, u"garbage", {}, 0});
  EXPECT_EQ(m_Platform->IsTrustObject(u"Shell.Application"), 1);
  EXPECT_EQ(m_Platform->IsTrustObject(u"Shell.Other"), 0);
  EXPECT_EQ(Jx_PlatformGlobal::TrustTextHash(u""), Jx_XString(u"5381"));
  // The capital letter is hashed as "a", code 97: 177573 + 97 = 177670. Hashing "A" itself, code
  // 65, would give 177638.
  EXPECT_EQ(Jx_PlatformGlobal::TrustTextHash(u"A"), Jx_XString(u"177670"));  // 5381 * 33 + 'a'
}

TEST_F(TrustTest, SecureLevels) {
  EXPECT_EQ(m_Platform->CanAccessNonPrivate(0), 0);
  EXPECT_EQ(m_Platform->CanAccessNonPrivate(1), 0);
  EXPECT_EQ(m_Platform->CanAccessNonPrivate(2), 1);
  // Setting this level to 0 opens level 0 only; level 1 stays refused.
  m_Platform->m_nFileSecureLevel = 0;
  EXPECT_EQ(m_Platform->CanAccessNonPrivate(0), 1);
  EXPECT_EQ(m_Platform->CanAccessNonPrivate(1), 0);
}

TEST_F(TrustTest, PromptTextsByKindAndFlag) {
  // Only the domain texts are set here; the file and object prompts below are expected to show
  // their built-in wording.
  Jx_Error::SetMsg(u"msg_access_invalid_domain", u"Reach %0?");
  Jx_Error::SetMsg(u"msg_permit_domain", u"Always");
  m_Script.answer = JX_CONFIRM_NO;
  // The "%s" in the address must appear unchanged in the prompt: only %0 of the message is a
  // placeholder, and the address must not be read as a format.
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://h.org/%s", 1, 0, u""), 0);
  EXPECT_EQ(m_Platform->CallUserConfirm(u"/tmp/%s/f", 0, 1, u""), 0);
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://h.org/", 2, 1, u"ab"), 0);
  EXPECT_EQ(m_Platform->CallUserConfirmObject(u"Shell.Application", 1), 0);
  // Stops the test here if a prompt is missing, since the indexing below would then run past the
  // end of the vector.
  ASSERT_EQ(m_Script.seen.size(), 4u);
  EXPECT_EQ(m_Script.seen[0].message, Jx_XString(u"Reach https://h.org/%s?"));
  EXPECT_EQ(m_Script.seen[0].label, Jx_XString(u"Always"));
  EXPECT_EQ(m_Script.seen[0].checked, 0);
  EXPECT_EQ(m_Script.seen[1].message, Jx_XString(u"Try to Access Unsafe file.\nDo you Want to continue?\n\n/tmp/%s/f"));
  EXPECT_EQ(m_Script.seen[1].label, Jx_XString(u"it's alway permission the Folder and sub folder."));
  EXPECT_EQ(m_Script.seen[2].checked, 1);  // certificates open with the box checked, on top
  EXPECT_EQ(m_Script.seen[2].topmost, 1);
  EXPECT_EQ(m_Script.seen[3].label, Jx_XString(u"Always allow this object."));
  EXPECT_EQ(m_Store.adds, 0);  // "No" stores nothing
}

TEST_F(TrustTest, AlwaysAllowAnswersAreStoredOnlyWhenGivenAndSound) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(SettingsHome()) / "asked" / "inner";
  fs::create_directories(folder);
  m_Script.answer = JX_CONFIRM_YES;
  m_Script.check = 0;
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://h.org/", 1, 1, u""), 1);
  EXPECT_EQ(m_Store.adds, 0);  // yes, but only this once

  // From here on the box is checked, so each "Yes" also asks for the answer to be remembered.
  m_Script.check = 1;
  // The file is never created; only its folder exists. The row must hold that folder with
  // "inner/.." resolved, not the path as asked.
  const std::u16string file = (folder / ".." / "inner" / "file.txt").u16string();
  EXPECT_EQ(m_Platform->CallUserConfirm(Jx_XString(file), 0, 1, u""), 1);
  ASSERT_EQ(m_Store.paths.size(), 1u);
  EXPECT_EQ(m_Store.paths[0].a, folder.u16string());  // canonical folder text
  // Trust reaches below the stored folder, even to a subfolder that does not exist on disk.
  EXPECT_EQ(m_Platform->IsTrustPath(Jx_XString((folder / "deeper").u16string())), 1);

  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://Host.Example.org:8443/x", 1, 1, u""), 1);
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://plain.example.org/x", 1, 1, u""), 1);
  // Port 99999 exceeds 65535 and "8x" in the next call is no number. Both prompts still return the
  // user's "Yes", but neither adds a row, so four answers leave two domains.
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://bad.example.org:99999/x", 1, 1, u""), 1);
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://bad.example.org:8x/x", 1, 1, u""), 1);
  ASSERT_EQ(m_Store.domains.size(), 2u);
  EXPECT_EQ(m_Store.domains[0].a, u"host.example.org");
  EXPECT_EQ(m_Store.domains[0].port, 8443);
  EXPECT_EQ(m_Store.domains[1].port, -1);

  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://c.example.org/", 2, 1, u""), 1);  // no SHA-1: nothing
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://c.example.org:444/", 2, 1, u"ABCD"), 1);
  ASSERT_EQ(m_Store.certs.size(), 1u);
  EXPECT_EQ(m_Store.certs[0].b, u"ABCD");
  // The row was stored for port 444 with "ABCD"; it also answers for the address without a port
  // and for the fingerprint in lower case.
  EXPECT_EQ(m_Platform->IsTrustPrivateCert(u"https://c.example.org/", u"abcd"), 1);

  EXPECT_EQ(m_Platform->CallUserConfirmObject(u"Shell.Application", 1), 1);
  EXPECT_EQ(m_Platform->IsTrustObject(u"shell.application"), 1);
  // Checks rows of all four kinds, since a row saved under another name would never be found
  // again.
  for (const auto* rows : {&m_Store.paths, &m_Store.domains, &m_Store.certs, &m_Store.objects})
    for (const StoredRow& r : *rows) EXPECT_EQ(r.user, m_User);

  // Without a store a "Yes" still answers, and nothing is remembered.
  m_Platform->SetTrustStore(nullptr);
  EXPECT_EQ(m_Platform->CallUserConfirm(u"https://h.org/", 1, 1, u""), 1);
  // The row for this host is still in m_Store; the answer is 0 because the platform no longer has
  // a store to ask.
  EXPECT_EQ(m_Platform->IsTrustDomain(u"https://host.example.org/"), 0);
}

}  // namespace
