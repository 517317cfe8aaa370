// Code download of a component package from a loopback HTTP server,
// fetched through the application's loads: the codebase's reading, a
// signed package installed, registered and served, refused packages that
// leave nothing behind, a stalled server, a quit request taken during the
// wait, and the loads' cookie jar going with the package's request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_apploads.h"
#include "common/test_files.h"
#include "common/test_home.h"
#include "net/jx_cachemanager.h"
#include "net/jx_platformloads.h"
#include "plugin_test_host.h"
#include "plugins/jx_activexdownload.h"
#include "plugins/jx_codedownload.h"
#include "port/http_test_server.h"
#include "port/jx_port_window.h"
#include "port/test_signers.h"

namespace fs = std::filesystem;

namespace {

// The same class id is spelt twice: the wide form goes to Install and the lookups, the narrow form
// into the class line that MakePackages writes. They must stay equal, or good.cab would declare a
// class nobody asked for and be refused as noclass.cab is.
constexpr const char16_t* kClassId = u"{5A0C7E21-3B4D-4F6E-8A9B-0C1D2E3F4A5B}";
constexpr const char* kClassIdA = "{5A0C7E21-3B4D-4F6E-8A9B-0C1D2E3F4A5B}";
// Posted to the test window before an Install; HostProc answers it with a quit request, so the
// quit comes up only while messages are being dispatched.
constexpr uint32_t kQuitSoon = 0x8001;
// A marker that is only compared, not dereferenced here: Install checks that the stop message
// brings it back in wParam.
void* const kComponent = reinterpret_cast<void*>(0x1234);

// A function's static, so that the free window procedure and the fixture share one list. It must
// be cleared between installs that both end in a stop message, because the fixture's Install
// returns the first one it finds.
std::vector<Jx_PortMsg>& Seen() {
  static std::vector<Jx_PortMsg> seen;
  return seen;
}

// Only the two messages the tests check the order of are recorded; the others are swallowed with
// 0.
int64_t HostProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (msg == JX_WM_NULL || msg == JX_WM_AX_DOWNLOAD_STOP) Seen().push_back({hwnd, msg, wParam, lParam, 0});
  if (msg == kQuitSoon) JxPortPostQuitMessage(7);
  return 0;
}

// The answers are plain fields, so a test changes one to play a refusal. The loads are borrowed
// from the fixture's m_App and not owned.
class TestHost : public Jx_CodeDownloadHost {
 public:
  Jx_XString GetBaseAddress() override { return base; }
  int AllowAddress(const Jx_XString&) override { return allowAddress; }
  int AllowObject(const Jx_XString& name) override {
    // Noted before the answer, so a refused question leaves its name too.
    asked.push_back(name.ToUtf8());
    return allow;
  }
  Jx_PlatformLoads* GetLoads() override { return loads; }
  Jx_XString base;
  int allow = 1, allowAddress = 1;
  Jx_PlatformLoads* loads = nullptr;
  std::vector<std::string> asked;
};

// The result is 0 only when the command ran and itself ended with 0; its output is dropped, so a
// failure shows only through the result.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// What the tests here share, made once: a private HOME with a trusted
// signer, the packages, and the loopback server that serves them.
class Served {
 public:
  // Makes it all the first time; false when something could not be made.
  static bool Start() {
    // Set before Make runs, so a failed set-up is not tried again: later suites get the same false
    // from the port check.
    static bool started = false;
    if (!started) {
      started = true;
      Make();
    }
    // The port is the last thing Make sets, so an ASSERT that leaves Make early keeps it at 0.
    return m_Port > 0;
  }
  static void Stop() {
    // The guard matters because kill with -1 would signal every process the user may signal.
    // Setting it back to -1 lets Stop run twice.
    if (m_Server > 0) {
      kill(m_Server, SIGTERM);
      // Waits until the server is gone, since it still writes its log below the folder that is
      // removed next.
      waitpid(m_Server, nullptr, 0);
      m_Server = -1;
    }
    std::error_code ec;
    if (!m_Home.empty()) fs::remove_all(m_Home, ec);
  }
  static std::string Programs() { return JxDownloadedProgramsFolder().ToUtf8(); }
  static std::string Root() { return "http://127.0.0.1:" + std::to_string(m_Port) + "/"; }
  // The log grows over the whole run, so tests compare a count taken before with one taken after
  // instead of expecting a fixed number.
  static int Requests() { return static_cast<int>(RequestLines().size()); }
  // "<path>\t<Cookie header>" for each request so far.
  static std::vector<std::string> RequestLines() {
    // The server writes its line before it answers, so a request whose answer has arrived is
    // already in here. While there is no log yet the list is empty.
    std::ifstream in(m_Home + "/server.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }


  static std::string m_Home;
  static TestSigners m_Signers;
  static pid_t m_Server;
  static int m_Port;

 private:
  // The order counts: the temporary home comes first because keys, packages and log lie below it,
  // the keys come before the packages they sign, and the server starts when its files are
  // complete. The function returns void because ASSERT needs that.
  static void Make() {
    JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_Home = JxTestUseTempHome("codedownload_", JxTestXdg::kSubfolders);
    ASSERT_TRUE(m_Signers.Make(fs::path(m_Home) / "keys"));
    // Only "good" becomes trusted. "other" signs a package as well but stays unknown, which gives
    // other.cab its own error, different from that of a missing signature.
    m_Signers.Trust("good", fs::path(m_Home) / "config/Kwendorf/TrustedSigners");
    MakePackages();
    // Each request has its own thread, so one asleep under /stall/ does not hold up the others.
    // That sleep of 20 seconds only has to outlast the time-out the stall test sets. Binding to
    // port 0 lets the system pick a free port, which is printed and flushed for the starter to
    // read.
    static const char* kServer = R"PY(
import http.server, os, sys, time
root, log = sys.argv[1], sys.argv[2]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, 'a') as f:
            f.write(self.path + '\t' + (self.headers.get('Cookie') or '') + '\n')
        if self.path == '/app/login':
            self.send_response(200)
            self.send_header('Set-Cookie', 'session=s3cr3t; Path=/')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/stall/'):
            time.sleep(20)
            return
        p = os.path.join(root, self.path.lstrip('/'))
        if '..' in self.path or not os.path.isfile(p):
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        b = open(p, 'rb').read()
        self.send_response(200)
        self.send_header('Content-Length', str(len(b)))
        self.end_headers()
        self.wfile.write(b)
    def log_message(self, *a):
        pass
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
s.daemon_threads = True
print(s.server_address[1], flush=True)
s.serve_forever()
)PY";
    // The two paths become sys.argv[1] and sys.argv[2] of the script; the second is the log
    // RequestLines reads. m_Server is handed over for the process that Stop ends.
    m_Port = JxTestStartPython(kServer, {m_Home + "/www", m_Home + "/server.log"}, m_Server);
  }
  // A ZIP of (name in the archive, bytes) pairs, signed by `signer` unless
  // null, cut to half its size when `truncate` is set. The archives are
  // made together by MakeArchives (one python3 start for all).
  struct PendingPackage {
    fs::path path;
    const char* signer;
    bool truncate;
  };
  // Filled by Package and worked through by MakeArchives, which needs the signer and the cut after
  // the archives exist.
  static std::vector<PendingPackage>& Pending() {
    static std::vector<PendingPackage> pending;
    return pending;
  }
  // Writes only the parts and one line of the spec, such as
  // "<dir>/good.cab|unit.manifest|<parts>/0|libtestcomponent.so|<parts>/1". The archive itself
  // does not exist until MakeArchives has run. Names and paths must hold neither "|" nor a line
  // break, since those separate the fields and the packages.
  static void Package(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                      const char* signer = "good", bool truncate = false) {
    const fs::path dir = fs::path(m_Home) / "www/app/pkg";
    fs::create_directories(dir);
    const fs::path parts = fs::path(m_Home) / "parts" / name;
    fs::create_directories(parts);
    // Opened for appending, because every package adds its line to the same file; the home is new,
    // so it starts empty.
    std::ofstream spec(fs::path(m_Home) / "parts/spec", std::ios::app);
    spec << (dir / name).string();
    int n = 0;
    for (const auto& [entry, bytes] : entries) {
      // The parts are numbered instead of named after their entries: an entry such as "../evil.so"
      // would otherwise be written outside the parts folder.
      const fs::path file = parts / std::to_string(n++);
      std::ofstream(file, std::ios::binary) << bytes;
      spec << "|" << entry << "|" << file.string();
    }
    spec << "\n";
    Pending().push_back({dir / name, signer, truncate});
  }
  static void MakeArchives() {
    // In each line the odd fields are names in the archive and the even ones the files to store
    // under them. The \n in rstrip is escaped twice, for C++ and for the shell's double quotes, so
    // that Python still reads \n; the single ones are real line breaks of the script.
    ASSERT_EQ(Shell(std::string(JxTestPython()) + " -c \"import sys, zipfile\nfor line in open(sys.argv[1]):\n"
                    "  p = line.rstrip('\\\\n').split('|')\n  z = zipfile.ZipFile(p[0], 'w', zipfile.ZIP_DEFLATED)\n"
                    "  for a, b in zip(p[1::2], p[2::2]): z.write(b, arcname=a)\n  z.close()\" " +
                    (fs::path(m_Home) / "parts/spec").string()),
              0);
    for (const PendingPackage& p : Pending()) {
      ASSERT_TRUE(fs::is_regular_file(p.path)) << p.path;
      // Cut before signing, so the signature fits the cut file. The package then passes the
      // signature check and is refused for its broken archive; cut afterwards, it would fail as
      // badly signed instead.
      if (p.truncate) fs::resize_file(p.path, fs::file_size(p.path) / 2);
      if (p.signer) {
        ASSERT_EQ(m_Signers.Sign(p.path, p.signer), 0);
      }
    }
  }

  // The class line comes without its line break, which is added here, so a caller can append a
  // further line to the result as garbage.cab does.
  static std::string Manifest(const std::string& version, const std::string& classLine) {
    return "# test unit\nunit=TestUnit\nversion=" + version + "\nfile=libtestcomponent.so\nfile=testcomponent.tlb\n" +
           classLine + "\n";
  }

  // The packages to be refused are variations of good.cab, each with a defect of its own, so that
  // a row of the refusal test points at one check. They are asked for with version 1,0,0,0.
  static void MakePackages() {
    std::ifstream in(JX_TEST_DLCOMPONENT, std::ios::binary);
    std::stringstream library;
    library << in.rdbuf();
    // An empty library means the built component was not found, and every package made from it
    // would be worthless.
    ASSERT_FALSE(library.str().empty());
    const std::string lib = library.str(), tlb = "type description";
    // The third field is the class's name. It is what the host is asked about and a second way to
    // look the class up.
    const std::string cls = std::string("class=") + kClassIdA + ",libtestcomponent.so,Test.Component";
    const std::string good = Manifest("1,0,0,0", cls);
    Package("good.cab", {{"unit.manifest", good}, {"libtestcomponent.so", lib}, {"testcomponent.tlb", tlb}});
    Package("unsigned.cab", {{"unit.manifest", good}, {"libtestcomponent.so", lib}, {"testcomponent.tlb", tlb}},
            nullptr);
    Package("other.cab", {{"unit.manifest", good}, {"libtestcomponent.so", lib}, {"testcomponent.tlb", tlb}},
            "other");
    // Everything the manifest lists is present; the added entry's name climbs out of the folder
    // the package is unpacked to.
    Package("dotdot.cab",
            {{"unit.manifest", good}, {"libtestcomponent.so", lib}, {"testcomponent.tlb", tlb}, {"../evil.so", lib}});
    // extra.txt is harmless by name but is not listed in the manifest, which is enough for a
    // refusal.
    Package("extra.cab",
            {{"unit.manifest", good}, {"libtestcomponent.so", lib}, {"testcomponent.tlb", tlb}, {"extra.txt", "x"}});
    // The manifest still lists testcomponent.tlb, which the archive lacks.
    Package("missing.cab", {{"unit.manifest", good}, {"libtestcomponent.so", lib}});
    Package("truncated.cab", {{"unit.manifest", good}, {"libtestcomponent.so", lib}, {"testcomponent.tlb", tlb}},
            "good", true);
    // A well-formed manifest, but for another class than the one Install asks for.
    Package("noclass.cab",
            {{"unit.manifest", Manifest("1,0,0,0", "class={00000000-1111-2222-3333-444444444444},libtestcomponent.so")},
             {"libtestcomponent.so", lib},
             {"testcomponent.tlb", tlb}});
    // The manifest says 0,9,0,0 while the codebase asks for 1,0,0,0, so the package is older than
    // wanted.
    Package("old.cab", {{"unit.manifest", Manifest("0,9,0,0", cls)},
                        {"libtestcomponent.so", lib},
                        {"testcomponent.tlb", tlb}});
    // Adds a line whose key is none of unit, version, file and class.
    Package("garbage.cab", {{"unit.manifest", Manifest("1,0,0,0", cls) + "run=rm -rf /\n"},
                            {"libtestcomponent.so", lib},
                            {"testcomponent.tlb", tlb}});
    std::ifstream axIn(AXTEST_LIB, std::ios::binary), tlbIn(AXTEST_TLB, std::ios::binary);
    std::stringstream ax, axTlb;
    ax << axIn.rdbuf();
    axTlb << tlbIn.rdbuf();
    // The class line has no name here, so the host is asked with the class id itself, as the
    // ActiveX test checks.
    Package("ax.cab", {{"unit.manifest", "unit=AxTest\nversion=2,0,0,0\nfile=libjxaxtest.so\nfile=libjxaxtest.tlb\n"
                                         "class={5E0A2B11-0101-4C1A-9A00-00000000AC02},libjxaxtest.so\n"},
                       {"libjxaxtest.so", ax.str()},
                       {"libjxaxtest.tlb", axTlb.str()}});
    // Has to stay last: a package added after this call would never become an archive.
    MakeArchives();
  }

};

// These values mean "not started": Stop leaves an empty home and a process of -1 alone, and Start
// reports port 0 as a failure.
std::string Served::m_Home;
TestSigners Served::m_Signers;
pid_t Served::m_Server = -1;
int Served::m_Port = 0;

// Two suites use the one server, so neither may stop it in its own tear-down; an environment's
// tear-down runs once, after all tests.
class ServedEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { Served::Stop(); }
};
// The initialiser of a constant runs before main, which is early enough for the registration. The
// comma expression only gives it a value, and the test framework takes over the environment
// object.
const bool kServedEnvironment = (::testing::AddGlobalTestEnvironment(new ServedEnvironment), true);

class CodeDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Served::Start());
    // Start chooses the backend only on its first run, so this makes sure it is still in force for
    // this suite.
    ASSERT_TRUE(JxPortWndGetBackend() == JX_PORT_WND_HEADLESS);
    Jx_PortWndClass cls;
    cls.name = u"CodeDownloadTestHost";
    cls.proc = HostProc;
    JxPortRegisterClass(cls);
  }
  void SetUp() override {
    // Every test starts with no registration and nothing installed.
    std::error_code ec;
    fs::remove_all(Served::m_Home + "/config/Kwendorf/Registry", ec);
    fs::remove_all(Served::Programs(), ec);
    // Codebases are resolved against this address: "pkg/good.cab" becomes /app/pkg/good.cab, while
    // "/stall/good.cab" starts from the server's root.
    m_Host.base = Jx_XString::FromUtf8(Served::Root() + "app/start.json");
    m_Host.loads = m_App.loads();
    JxCodeDownloadSetHost(&m_Host);
    m_Window = JxPortCreateWindow(0, u"CodeDownloadTestHost", u"", 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(m_Window, nullptr);
    Seen().clear();
  }
  void TearDown() override {
    // The download code holds a bare pointer to m_Host, which goes with the fixture, so the
    // pointer has to be taken back here.
    JxCodeDownloadSetHost(nullptr);
    JxPortDestroyWindow(m_Window);
  }
  static std::string Programs() { return Served::Programs(); }
  static int Requests() { return Served::Requests(); }

  // Runs the component's Install and then whatever it left queued; the
  // result the stop message carried (1 when none came).
  int64_t Install(const Jx_XString& codebase, Jx_ActiveXDownload& download) {
    download.Install(kClassId, codebase, m_Window, kComponent);
    Jx_PortMsg msg;
    // The queue is emptied without waiting. A quit message is kept as a code instead of being
    // dispatched, which shows that the wait inside Install passed it on.
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) {
      if (msg.message == JX_WM_QUIT) m_QuitCode = static_cast<int>(msg.wParam);
      else JxPortDispatchMessage(&msg);
    }
    for (const Jx_PortMsg& m : Seen())
      if (m.message == JX_WM_AX_DOWNLOAD_STOP) {
        EXPECT_EQ(m.wParam, reinterpret_cast<uint64_t>(kComponent));
        return m.lParam;
      }
    return 1;
  }

  // Nothing of a refused package: no registration, no version, no files.
  void ExpectNothingInstalled() {
    // A new object is asked, so the answer comes from what is stored and not from the download
    // just made. Both the id and the name are tried, since a registration has both.
    Jx_ActiveXDownload download;
    EXPECT_EQ(download.IsInstalled(kClassId), 0);
    EXPECT_EQ(download.IsInstalled(u"Test.Component"), 0);
    Jx_XString version;
    EXPECT_FALSE(JxReadInstalledVersion(kClassId, version));
    std::error_code ec;
    // The folder may be missing or empty; a forgotten staging folder would fail this too.
    EXPECT_TRUE(!fs::exists(Programs()) || fs::is_empty(Programs(), ec)) << Programs();
  }

  JxTestAppLoads m_App;
  TestHost m_Host;
  JX_HWND m_Window = nullptr;
  int m_QuitCode = -1;
};

// The first two numbers fill the halves of ms and the next two those of ls: "2,1,0,5" gives
// 0x00020001 and 0x00000005. Each is cut to 16 bits, so -1 becomes 0xFFFF and 70000 (0x11170)
// becomes 0x1170. Missing numbers and plain text count as 0. The location ends at the first ".cab"
// in any case of letters, even inside "x.cabinet".
TEST(ParseCodebaseTest, Table) {
  struct Row {
    const char16_t* codebase;
    bool found;
    const char16_t* location;
    const char16_t* version;
    uint32_t ms, ls;
  } rows[] = {
      {u"pkg/Viewer.CAB#Version=2,1,0,5", true, u"pkg/Viewer.CAB", u"2,1,0,5", 0x00020001, 0x00000005},
      {u"viewer.cab", true, u"viewer.cab", u"", 0, 0},
      {u"a.cab#version=1,2", true, u"a.cab", u"1,2", 0x00010002, 0},
      {u"a.cab#v=1=2,3", true, u"a.cab", u"1=2,3", 0x00010000, 0},
      {u"a.cab#version=x,y,z", true, u"a.cab", u"x,y,z", 0, 0},
      {u"a.cab#version=-1,70000,3,4", true, u"a.cab", u"-1,70000,3,4", 0xFFFF1170, 0x00030004},
      {u"x.cabinet/b.cab", true, u"x.cab", u"inet/b.cab", 0, 0},
      {u"viewer.zip#version=1,0,0,0", false, u"", u"", 0, 0},
      {u"", false, u"", u"", 0, 0},
  };
  for (const Row& row : rows) {
    Jx_XString location, version;
    const std::string name = Jx_XString(row.codebase).ToUtf8();
    EXPECT_EQ(ParseCodebase(row.codebase, location, version), row.found) << name;
    EXPECT_EQ(location, Jx_XString(row.location)) << name;
    EXPECT_EQ(version, Jx_XString(row.version)) << name;
    // Starting from 9 shows that both numbers are written even when the version is empty.
    uint32_t ms = 9, ls = 9;
    JxCodebaseVersionNumbers(version, ms, ls);
    EXPECT_EQ(ms, row.ms) << name;
    EXPECT_EQ(ls, row.ls) << name;
  }
}

TEST_F(CodeDownloadTest, SignedPackageIsInstalledRegisteredAndServesItsClass) {
  Jx_ActiveXDownload download;
  EXPECT_EQ(download.IsInstalled(kClassId), 0);
  // A quit request arrives while the download waits.
  JxPortPostMessage(m_Window, kQuitSoon, 0, 0);
  EXPECT_EQ(Install(u"pkg/good.cab#version=1,0,0,0", download), S_OK);
  EXPECT_EQ(m_QuitCode, 7) << "the quit taken during the wait is posted again";
  ASSERT_GE(Seen().size(), 2u);
  EXPECT_EQ(Seen().front().message, JX_WM_NULL) << "the end of the data comes before the stop";
  EXPECT_EQ(m_Host.asked, std::vector<std::string>{"Test.Component"});
  EXPECT_EQ(download.GetBindStatusCallback(), nullptr);
  EXPECT_NE(download.GetBindContext(), nullptr);

  EXPECT_EQ(download.IsInstalled(kClassId), 1);
  EXPECT_EQ(download.IsInstalled(u"Test.Component"), 1);
  Jx_XString version;
  ASSERT_TRUE(JxReadInstalledVersion(kClassId, version));
  EXPECT_EQ(version, Jx_XString(u"1,0,0,0"));
  const std::string folder = Programs() + "TestUnit/1.0.0.0/";
  EXPECT_TRUE(fs::is_regular_file(folder + "libtestcomponent.so"));
  EXPECT_TRUE(fs::is_regular_file(folder + "testcomponent.tlb"));
  EXPECT_TRUE(fs::is_regular_file(folder + "unit.manifest"));
  int entries = 0;
  // Counts whatever is not the unit's own folder.
  for (const auto& e : fs::directory_iterator(Programs())) entries += e.path().filename() == "TestUnit" ? 0 : 1;
  EXPECT_EQ(entries, 0) << "no staging folder is left";

  // Created through the registration, without another fetch.
  CLSID clsid;
  ASSERT_TRUE(JxClassIdToClsid(u"Test.Component", clsid));
  EXPECT_EQ(JxClsidText(clsid), Jx_XString(kClassId));
  // Taken after the install, so that the creations and the repeated request below must leave it
  // unchanged.
  const int before = Requests();
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  object->Release();
  void* factory = nullptr;
  // 0x00010000 and 0 stand for version 1,0,0,0, the one installed, so the class object comes from
  // the installed library.
  ASSERT_EQ(CoGetClassObjectFromURL(clsid, u"pkg/good.cab", 0x00010000, 0, nullptr, nullptr, CLSCTX_INPROC_SERVER,
                                    nullptr, IID_IClassFactory, &factory),
            S_OK);
  ASSERT_NE(factory, nullptr);
  static_cast<IClassFactory*>(factory)->Release();

  // The same version again is not fetched; a newer one is asked for, and the
  // package that offers only 1,0,0,0 is refused without touching the
  // installed unit.
  Seen().clear();
  // 1 means that no stop message came: nothing was started.
  EXPECT_EQ(Install(u"pkg/good.cab#version=1,0,0,0", download), 1);
  download.CheckCodebaseVersion(kClassId, u"pkg/good.cab#version=1,0,0,0", m_Window, kComponent);
  EXPECT_EQ(Requests(), before);
  EXPECT_EQ(Install(u"pkg/good.cab#version=1,0,0,1", download), E_FAIL);
  // One request for the package and one for its signature.
  EXPECT_EQ(Requests(), before + 2);
  EXPECT_TRUE(fs::is_regular_file(folder + "libtestcomponent.so"));
  ASSERT_TRUE(JxReadInstalledVersion(kClassId, version));
  EXPECT_EQ(version, Jx_XString(u"1,0,0,0"));
}

TEST_F(CodeDownloadTest, RefusedPackagesLeaveNothing) {
  struct Row {
    const char16_t* codebase;
    int allow;
    bool withHost;
    int64_t result;
  } rows[] = {
      {u"pkg/unsigned.cab#version=1,0,0,0", 1, true, TRUST_E_NOSIGNATURE},
      {u"pkg/other.cab#version=1,0,0,0", 1, true, TRUST_E_SUBJECT_NOT_TRUSTED},
      {u"pkg/dotdot.cab#version=1,0,0,0", 1, true, E_FAIL},
      {u"pkg/extra.cab#version=1,0,0,0", 1, true, E_FAIL},
      {u"pkg/missing.cab#version=1,0,0,0", 1, true, E_FAIL},
      {u"pkg/truncated.cab#version=1,0,0,0", 1, true, E_FAIL},
      {u"pkg/noclass.cab#version=1,0,0,0", 1, true, E_FAIL},
      {u"pkg/old.cab#version=1,0,0,0", 1, true, E_FAIL},
      {u"pkg/garbage.cab#version=1,0,0,0", 1, true, E_FAIL},
      {u"pkg/nowhere.cab", 1, true, INET_E_RESOURCE_NOT_FOUND},
      // The user says no; and without a platform object nothing can say yes,
      // so nothing is fetched (no stop message).
      {u"pkg/good.cab#version=1,0,0,0", 0, true, TRUST_E_SUBJECT_NOT_TRUSTED},
      {u"pkg/good.cab#version=1,0,0,0", 1, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Jx_XString(row.codebase).ToUtf8());
    // Without this a row that brings no stop message would return the result of the row before it.
    Seen().clear();
    m_Host.allow = row.allow;
    JxCodeDownloadSetHost(row.withHost ? &m_Host : nullptr);
    Jx_ActiveXDownload download;
    Jx_XString codebase = row.codebase;
    if (!row.withHost) {
      // Nothing to resolve against: the codebase is given whole.
      codebase = m_Host.base.GetLeft(m_Host.base.ReverseFind(u'/') + 1);
      codebase.Append(row.codebase);
    }
    EXPECT_EQ(Install(codebase, download), row.result);
    ExpectNothingInstalled();
  }
  // A codebase that names no package, or an address the loads' rule
  // refuses, fetches nothing.
  JxCodeDownloadSetHost(&m_Host);
  // Counted only now, because most rows above did reach the server.
  const int before = Requests();
  Jx_ActiveXDownload download;
  Seen().clear();
  EXPECT_EQ(Install(u"pkg/good.zip#version=1,0,0,0", download), 1);
  // The last row left allow at 1, so the address rule alone is what refuses here.
  m_Host.allowAddress = 0;
  EXPECT_EQ(Install(u"pkg/good.cab#version=1,0,0,0", download), 1);
  EXPECT_EQ(Requests(), before);
  ExpectNothingInstalled();
}

TEST_F(CodeDownloadTest, StalledServerEndsTheWaitWithTheTimeOut) {
  m_App.platform()->SetHttpTimeout(1);  // the application's setting, in seconds
  Jx_ActiveXDownload download;
  // The leading slash leads past /app/ to the server's stalling path. Either error is accepted for
  // a wait that ran out.
  const int64_t result = Install(u"/stall/good.cab#version=1,0,0,0", download);
  EXPECT_TRUE(result == INET_E_CONNECTION_TIMEOUT || result == INET_E_DOWNLOAD_FAILURE) << std::hex << result;
  ExpectNothingInstalled();
}

// The package is one of the application's loads: a cookie that an earlier
// answer of its server set goes with the package's and the signature's
// requests.
TEST_F(CodeDownloadTest, PackageRequestsCarryTheApplicationsCookies) {
  struct Ended : Jx_LoadCompletion {
    void OnLoadEnded(int s, const Jx_XString&, const Jx_Buffer&) override { status = s; }
    int status = 1;
  };
  Jx_ObjectPtrT<Ended> login(new Ended);
  // The load ends later, through the message loop below; status stays at 1 until OnLoadEnded
  // overwrites it.
  ASSERT_NE(m_App.loads()->LoadNativeData(Jx_XString::FromUtf8(Served::Root() + "app/login"), JX_CACHELEVEL_NONE, 0,
                                         0, false, login),
            0);
  Jx_PortMsg msg;
  while (login->status == 1 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  ASSERT_EQ(login->status, 0);
  // Taken after the login, so that its own line is dropped from the comparison.
  const size_t before = Served::RequestLines().size();
  Jx_ActiveXDownload download;
  EXPECT_EQ(Install(u"pkg/good.cab#version=1,0,0,0", download), S_OK);
  std::vector<std::string> fetched = Served::RequestLines();
  fetched.erase(fetched.begin(), fetched.begin() + static_cast<std::ptrdiff_t>(before));
  // Sorted so that the test does not depend on which request was logged first. The tab after
  // ".cab" sorts before the dot of ".cab.sig".
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"/app/pkg/good.cab\tsession=s3cr3t",
                                               "/app/pkg/good.cab.sig\tsession=s3cr3t"}));
}

}  // namespace

// Through the ActiveX component: a wrapper whose control is not registered
// fetches it from its codebase at creation, installs it and creates it.
class ActiveXCodeDownload : public PluginHostSuite {
 protected:
  static void SetUpTestSuite() {
    // Comes first because it sets up the temporary home and the backend the plug-in host then runs
    // in.
    ASSERT_TRUE(Served::Start());
    PluginHostSuite::SetUpTestSuite();
  }
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(Served::m_Home + "/config/Kwendorf/Registry", ec);
    fs::remove_all(Served::Programs(), ec);
    m_Host.loads = m_App.loads();
    JxCodeDownloadSetHost(&m_Host);  // no base address: the codebase is given whole
    PluginHostSuite::SetUp();
  }
  void TearDown() override {
    // The base goes first, so the host is still set while the wrappers are torn down.
    PluginHostSuite::TearDown();
    JxCodeDownloadSetHost(nullptr);
  }
  JxTestAppLoads m_App;
  TestHost m_Host;
};

TEST_F(ActiveXCodeDownload, AMissingControlIsFetchedInstalledAndCreated) {
  // The class ax.cab declares; the two must agree.
  const char16_t* const kWindowless = u"{5E0A2B11-0101-4C1A-9A00-00000000AC02}";
  Jx_SGWrapperNode* node = Wrapper(kWindowless, nullptr, 0);
  node->SetBoundRect(Jx_Rect{10, 20, 50, 40});
  host->AddWrapperNode(node);
  const Jx_XString codebase = Jx_XString::FromUtf8(Served::Root() + "app/pkg/ax.cab#version=2,0,0,0");
  node->m_WrapperObject.SetCodebase(codebase.GetData());
  const int before = Served::Requests();
  // The whole download happens inside this call: when it returns 0, the control is fetched,
  // installed and created.
  ASSERT_EQ(node->m_WrapperObject.CreateWrapperComponent(), 0);
  EXPECT_EQ(Served::Requests(), before + 2);
  EXPECT_EQ(node->m_WrapperObject.IsInstalled(), 1);
  EXPECT_EQ(node->m_WrapperObject.IsLoaded(), 1);
  EXPECT_EQ(m_Host.asked, std::vector<std::string>{"{5E0A2B11-0101-4C1A-9A00-00000000AC02}"});
  Jx_XString version, library;
  ASSERT_TRUE(JxReadInstalledVersion(kWindowless, version));
  EXPECT_EQ(version, Jx_XString(u"2,0,0,0"));
  CLSID clsid;
  ASSERT_TRUE(JxClassIdToClsid(kWindowless, clsid));
  // The registered path must lie in the installed folder, which shows that the control was not
  // found elsewhere.
  ASSERT_EQ(JxPortGetInprocServerPath(clsid, library), S_OK);
  EXPECT_EQ(library.ToUtf8(), Served::Programs() + "AxTest/2.0.0.0/libjxaxtest.so");
  // Installed now: the wrapper's own Install fetches nothing more.
  node->m_WrapperObject.Install();
  EXPECT_EQ(Served::Requests(), before + 2);
}
