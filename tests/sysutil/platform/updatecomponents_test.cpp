// The module update against a loopback server: a signed library, a file
// and an archive installed and recorded in the state file; a second run
// downloads nothing; a newer offer replaces them and removes the files the
// archive's list names, never outside its folder; hostile archive entries,
// unsigned libraries and failed copies change nothing installed; the state
// file reader takes only its own XML.
#include <gtest/gtest.h>
#include <jansson.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "host/jx_xmldoc.h"
#include "port/jx_port_folders.h"
#include "sysutil/jx_updateitem.h"
#include "sysutil/platform/jx_systemutil_tracelog.h"
#include "sysutil/platform/jx_updatecomponents.h"
#include "sysutil/platform/update_fixture.h"
#include "sysutil/zip_builder.h"

namespace fs = std::filesystem;

namespace {

// Drives the module update end to end against the fixture's server and checks the result on disk,
// in the state file and in the error log. A test puts bodies on the server with ServeModules,
// builds the offer in m_Context with Offer, and then calls Run, which returns the paths requested
// during that run alone. Recorded reads the state file back through a fresh reader, so it shows
// what reached the disk and not what the updater held in memory. Offer has to come before Run and
// Recorded, as both work on m_Context. Every test starts with an empty target folder and no
// recorded versions; two of them skip the download and call the module list or the removal
// directly.
class UpdateComponentsTest : public UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    m_Target = m_Home + "/modtarget/";
    m_Content = SettingsFolder() + "Content/app/";
    fs::remove_all(m_Target);
    fs::remove_all(m_Content);
    // The recorded versions go too: with a leftover entry for 1.0.0, a test's first offer of 1.0.0
    // would count as in place and download nothing.
    fs::remove_all(SettingsFolder() + "Cache/ModuleUpdate");
    fs::create_directories(m_Target);
    m_Platform->m_strComponentPath = X(m_Target);
    Jx_UpdateComponents::Install();
  }
  void TearDown() override {
    // m_Platform is changed for the test only, so the path is taken back before the base class
    // cleans up.
    m_Platform->m_strComponentPath.Empty();
    UpdateServerTest::TearDown();
  }

  // Offers the library, the file and the archive in `version`.
  void Offer(const std::string& version) {
    // The library is offered without an extension: "sub/mylib" is fetched as sub/mylib.dll,
    // recorded as mylib.dll and installed as libmylib.so. The archive's "elsewhere/" is there to
    // be ignored, since a .vzip is unpacked into Content/app/ whatever target it names.
    const std::string text = R"({"windows":{"updateurl":")" + m_Server.Url("/mods/") + R"(","common":{"resources":[)"
                             R"({"type":"object","file":"sub/mylib","targetpath":")" + m_Target + R"(","version":")" +
                             version + R"("},)"
                             R"({"type":"file","file":"data.txt","targetpath":")" + m_Target + R"(","version":")" +
                             version + R"("},)"
                             R"({"type":"file","file":"pack.vzip","targetpath":"elsewhere/","version":")" + version +
                             R"("}]}}})";
    json_t* root = json_loads(text.c_str(), 0, nullptr);
    m_Context = new Jx_UpdateItemContext;
    m_Context->LoadResourceNode(m_Platform->m_strCmdBootstrapUrl, root, X(m_Server.Url("/app/")));
    // The JSON tree is released while the context lives on into Run, so the context must not lean
    // on this reference to the tree.
    json_decref(root);
  }
  // One run of the module update, as the host starts it.
  std::vector<std::string> Run() {
    // The server's request list grows over the whole test. The count taken here is cut off the
    // front of Requested() below, which relies on both lists having one entry per request: after a
    // first run with 4 requests, a second run that asks for nothing gives an empty vector.
    const size_t before = m_Server.Requests().size();
    EXPECT_EQ(m_Context->UpdateModules(m_Platform), 0);
    std::vector<std::string> paths = Requested();
    paths.erase(paths.begin(), paths.begin() + static_cast<long>(before));
    return paths;
  }
  void ServeModules(const std::string& tag, const std::vector<ZipTestEntry>& archive) {
    // The last argument names the signer. Only the library gets a signature, because only for it
    // does the update fetch a .sig; the file and the archive install without one.
    Serve("/mods/sub/mylib.dll", "library " + tag, "good");
    Serve("/mods/data.txt", "data " + tag, nullptr);
    Serve("/mods/pack.vzip", ZipBuild(archive), nullptr);
  }
  std::string StateFile() {
    // The file name is a key made from the start address, so the state belongs to one start
    // address.
    return SettingsFolder() + "Cache/ModuleUpdate/" + U8(Jx_SystemUtil::MakeAddressKey(m_Platform->m_strCmdBootstrapUrl));
  }
  // module -> version as the state file records them.
  std::map<std::string, std::string> Recorded() {
    Jx_UpdateComponents reader(m_Context.Get());
    reader.LoadStateXml(m_Platform);
    std::map<std::string, std::string> out;
    for (int i = 0; i < reader.GetModules().GetCount(); ++i) {
      const Jx_UpdateModule* m = reader.GetModules().ModuleAt(i);
      out[U8(m->m_strName)] = U8(m->m_strVersion);
    }
    return out;
  }

  std::string m_Target, m_Content;
  Jx_ObjectPtrT<Jx_UpdateItemContext> m_Context;
};

TEST_F(UpdateComponentsTest, InstallThenNothingThenReplaceWithTheListedFilesRemoved) {
  // Include_Files.txt is the archive's own list, one "number,path" per line. It is kept beside the
  // content under the archive's name, as pack.vzip_Include_Files.txt, and a later update reads it
  // there to know what to remove.
  ServeModules("A", {{"a.js", "var a = 1;"}, {"sub/b.txt", "b"}, {"Include_Files.txt", "1,sub/b.txt\n2,a.js\n"}});
  Offer("1.0.0");
  // The order is part of the check: modules are fetched in the order offered, the signature
  // directly after its library. The failure test below depends on the library coming first.
  EXPECT_EQ(Run(), (std::vector<std::string>{"/mods/sub/mylib.dll", "/mods/sub/mylib.dll.sig", "/mods/data.txt",
                                             "/mods/pack.vzip"}));
  EXPECT_EQ(ReadText(m_Target + "libmylib.so"), "library A");
  EXPECT_EQ(ReadText(m_Target + "data.txt"), "data A");
  EXPECT_EQ(ReadText(m_Content + "a.js"), "var a = 1;");
  EXPECT_EQ(ReadText(m_Content + "sub/b.txt"), "b");
  EXPECT_EQ(ReadText(m_Content + "pack.vzip_Include_Files.txt"), "1,sub/b.txt\n2,a.js\n");
  EXPECT_FALSE(fs::exists(m_Content + "Include_Files.txt"));
  const std::map<std::string, std::string> first = {
      {"mylib.dll", "1.0.0"}, {"data.txt", "1.0.0"}, {"pack.vzip", "1.0.0"}};
  EXPECT_EQ(Recorded(), first);
  // Downloads wait in Files until they are installed; an empty folder shows that no copy was left
  // behind.
  EXPECT_TRUE(fs::is_empty(SettingsFolder() + "Cache/ModuleUpdate/Files"));

  // Same version as recorded, so not even a signature is requested.
  Offer("1.0.0");
  EXPECT_EQ(Run(), std::vector<std::string>{});

  // A newer offer: the archive's list removes what the old version put
  // there, but nothing the list names outside the archive's folder.
  std::ofstream(m_Content + "old.txt") << "old";
  // The bait for the list written next: it must survive every way of naming it.
  std::ofstream(m_Home + "/outside.txt") << "keep";
  // The list is replaced by hand with one honest entry and several that leave the folder. The
  // first line ends in \r\n, so old.txt is only found if the carriage return is dropped. The
  // fourth climbs in disguise: from Content/app, "sub/../../app/../../outside.txt" passes through
  // names inside the folder and still ends two levels above it.
  std::ofstream(m_Content + "pack.vzip_Include_Files.txt")
      << "1,old.txt\r\n2,../../../../../outside.txt\n3," + m_Home + "/outside.txt\n4,sub/../../app/../../outside.txt\n";
  // "link/outside.txt" has no ".." and is not absolute, so its text looks harmless; only resolving
  // the link shows that it leads to m_Home.
  fs::create_directory_symlink(m_Home, m_Content + "link");
  std::ofstream(m_Content + "pack.vzip_Include_Files.txt", std::ios::app) << "5,link/outside.txt\n";
  ServeModules("B", {{"a.js", "var a = 2;"}});
  Offer("1.0.1");
  EXPECT_EQ(Run().size(), 4u);
  EXPECT_EQ(ReadText(m_Target + "libmylib.so"), "library B");
  EXPECT_EQ(ReadText(m_Target + "data.txt"), "data B");
  EXPECT_EQ(ReadText(m_Content + "a.js"), "var a = 2;");
  EXPECT_FALSE(fs::exists(m_Content + "old.txt"));
  EXPECT_EQ(ReadText(m_Home + "/outside.txt"), "keep");
  EXPECT_EQ(Recorded().at("pack.vzip"), "1.0.1");

  // An archive with an entry that leaves its folder: that entry is refused,
  // none of the archive replaces the installed version, and the archive is
  // not recorded as in place (it comes again).
  ServeModules("C", {{"a.js", "var a = 3;"}, {"../escape.txt", "no"}});
  Offer("1.0.2");
  // The error log accumulates, so its length is noted and only what this run adds is searched.
  const size_t before = engine_fixture::StartErrorLog().size();
  Run();
  EXPECT_FALSE(fs::exists(SettingsFolder() + "Content/escape.txt"));
  EXPECT_EQ(ReadText(m_Content + "a.js"), "var a = 2;");
  // The refusal says why, once for the run.
  const std::string refused = "update of pack.vzip refused: entry \"../escape.txt\": its name is absolute or leaves";
  const std::string log = engine_fixture::StartErrorLog().substr(before);
  EXPECT_NE(log.find(refused), std::string::npos) << log;
  // Searching again from one past the first hit finds a repeat of the message, if there is one.
  EXPECT_EQ(log.find(refused, log.find(refused) + 1), std::string::npos);
  EXPECT_EQ(Recorded().at("pack.vzip"), "1.0.1");
  // The refused archive does not hold back the modules before it: data.txt was already replaced
  // and recorded at 1.0.2.
  EXPECT_EQ(Recorded().at("data.txt"), "1.0.2");
}

TEST_F(UpdateComponentsTest, WhatFailsKeepsTheInstalledFileAndItsVersion) {
  ServeModules("A", {{"a.js", "1"}});
  Offer("1.0.0");
  Run();
  ASSERT_EQ(ReadText(m_Target + "data.txt"), "data A");

  // An unsigned library stops the downloads there; a library signed by a
  // signer nobody trusts likewise.
  for (const char* signer : {static_cast<const char*>(nullptr), "other"}) {
    SCOPED_TRACE(signer ? signer : "unsigned");
    Serve("/mods/sub/mylib.dll", "library evil", signer);
    // The new data.txt is served and offered as newer, so finding "data A" afterwards proves that
    // the run stopped at the library and did not merely have nothing to fetch.
    Serve("/mods/data.txt", "data B", nullptr);
    // Both signers can use 1.0.1, because a refused run leaves 1.0.0 recorded and the offer stays
    // newer.
    Offer("1.0.1");
    const size_t before = engine_fixture::StartErrorLog().size();
    Run();
    const std::string log = engine_fixture::StartErrorLog().substr(before);
    const std::string refused = "update of mylib.dll refused: the library from " + m_Server.Url("/mods/sub/mylib.dll") +
                                " carries no trusted signature";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    EXPECT_EQ(log.find(refused, log.find(refused) + 1), std::string::npos);
    EXPECT_EQ(ReadText(m_Target + "libmylib.so"), "library A");
    EXPECT_EQ(ReadText(m_Target + "data.txt"), "data A");
    EXPECT_EQ(Recorded(), (std::map<std::string, std::string>{
                              {"mylib.dll", "1.0.0"}, {"data.txt", "1.0.0"}, {"pack.vzip", "1.0.0"}}));
  }

  // A copy that cannot replace its target (a folder stands there now).
  Serve("/mods/sub/mylib.dll", "library B", "good");
  fs::remove(m_Target + "data.txt");
  // The inner folder makes data.txt a non-empty directory, which neither a rename onto it nor a
  // plain remove can clear away.
  fs::create_directories(m_Target + "data.txt/inner");
  Offer("1.0.1");
  Run();
  EXPECT_EQ(ReadText(m_Target + "libmylib.so"), "library B");
  EXPECT_TRUE(fs::is_directory(m_Target + "data.txt/inner"));
  const std::map<std::string, std::string> recorded = Recorded();
  EXPECT_EQ(recorded.at("mylib.dll"), "1.0.1");
  // The old version stays recorded, so the next run sees 1.0.1 as still to be installed.
  EXPECT_EQ(recorded.at("data.txt"), "1.0.0");
  EXPECT_TRUE(m_Link.boxes.empty());
}

// The ask procedure below is a lambda without captures, so the answer to give and the questions
// received pass through these two globals.
int g_answer = 0;
std::vector<std::string> g_questions;

TEST_F(UpdateComponentsTest, AFileThatCannotBeReplacedWhileAProgramHoldsItAsksOnce) {
  ServeModules("A", {{"a.js", "1"}});
  Offer("1.0.0");
  Run();
  Jx_UpdateComponents::SetAskProc([](const Jx_XString& text) {
    g_questions.push_back(U8(text));
    return g_answer;
  });
  // A program named like the file runs (the process list names it in
  // capitals); the file cannot be replaced (a
  // folder stands in its place).
  const std::string holder = m_Home + "/holder/data.txt";
  fs::create_directories(m_Home + "/holder");
  fs::copy_file("/bin/sleep", holder, fs::copy_options::overwrite_existing);
  fs::remove(m_Target + "data.txt");
  fs::create_directories(m_Target + "data.txt/inner");
  // No answer gets data.txt replaced, as the folder stays in its place. The recorded version
  // therefore remains 1.0.0 and each case can offer 1.0.1 again.
  struct Case {
    int answer;
    bool ended;           // the holder was ended
    bool copyLeft;        // the downloaded copy waits in the module update's folder
  };
  for (const Case& c : {Case{6, true, false}, Case{7, false, false}, Case{2, false, true}}) {
    SCOPED_TRACE(c.answer);
    const pid_t pid = fork();
    if (pid == 0) {
      // Until this call takes effect, /proc names the test program as the child's executable,
      // which is why the parent waits before it starts the update. The 600 seconds keep the holder
      // alive well beyond the case.
      execl(holder.c_str(), holder.c_str(), "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The holder is running its program once /proc names it.
    for (std::string exe; exe != holder; exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").string())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // leaves the core to the process awaited
    g_answer = c.answer;
    g_questions.clear();
    Serve("/mods/data.txt", "data B", nullptr);
    Offer("1.0.1");
    Run();
    ASSERT_EQ(g_questions.size(), 1u);
    // rfind with position 0 matches only at the start, so this compares the beginning of the
    // question and leaves the rest open.
    EXPECT_EQ(g_questions[0].rfind("[DATA.TXT] Update has failed as there is a Process in execution.", 0), 0u)
        << g_questions[0];
    int status = 0;
    // Where the update should leave the holder alone, the test ends it with SIGKILL. A death by
    // SIGTERM can then only be the update's doing, which the check after waitpid uses to tell the
    // two apart.
    if (!c.ended) kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, c.ended);
    EXPECT_EQ(Recorded().at("data.txt"), "1.0.0");
    EXPECT_EQ(fs::exists(SettingsFolder() + "Cache/ModuleUpdate/Files/data.txt"), c.copyLeft);
  }
  // The procedure is set on the class, not on an object, and would otherwise stay in place for
  // later tests.
  Jx_UpdateComponents::SetAskProc(nullptr);
}

TEST_F(UpdateComponentsTest, ResourcesBecomeModulesWithTheirNamesTargetsAndAddresses) {
  // Eight resources that each bend one rule: a backslash in the file name, a relative target, a
  // .zip and a .vzip of type "file", a resource without a target, a name that climbs, and one name
  // offered twice.
  const std::string text = R"({"windows":{"updateurl":")" + m_Server.Url("/mods/") + R"(",)"
                           R"("common":{"resources":[)"
                           R"({"type":"object","file":"sub\\mylib","targetpath":")" + m_Target + R"(","version":"1"},)"
                           R"({"type":"file","file":"plain.txt","targetpath":"bin","version":"1"},)"
                           R"({"type":"file","file":"pack.zip","targetpath":")" + m_Target + R"(","version":"1"},)"
                           R"({"type":"file","file":"pack.vzip","targetpath":"x/","version":"1"},)"
                           R"({"type":"resource","file":"res.zip","version":"1"},)"
                           R"({"type":"file","file":"../up","version":"1"},)"
                           R"({"type":"file","file":"same.txt","targetpath":")" + m_Target + R"(","version":"1"},)"
                           R"({"type":"file","file":"same.txt","targetpath":")" + m_Target + R"(","version":"2"}]}}})";
  json_error_t error;
  json_t* root = json_loads(text.c_str(), 0, &error);
  ASSERT_NE(root, nullptr) << error.text << "\n" << text;
  Jx_ObjectPtrT<Jx_UpdateItemContext> context(new Jx_UpdateItemContext);
  context->LoadResourceNode(m_Platform->m_strCmdBootstrapUrl, root, X(m_Server.Url("/app/")));
  json_decref(root);
  Jx_UpdateComponents components(context.Get());
  Jx_UpdateModuleArray map;
  components.AddResourceModules(m_Platform, context->FindUpdateItem(u"windows")->FindOSItem(u"common"), map);
  struct Row {
    std::string name, target, address;
    int archive;
    std::string version;
  };
  // The relative target "bin" falls back to the settings folder. The type "file" leaves pack.zip
  // packed (archive 0), while .vzip and the type "resource" are unpacked into the content folder.
  // "../up" keeps only "up" as its name, though its address is resolved against /mods/ and becomes
  // /up. The two same.txt entries share a row, so eight resources give seven modules.
  const std::vector<Row> expected = {
      {"mylib.dll", m_Target, m_Server.Url("/mods/sub/mylib.dll"), 0, "1"},
      {"plain.txt", SettingsFolder(), m_Server.Url("/mods/plain.txt"), 0, "1"},
      {"pack.zip", m_Target, m_Server.Url("/mods/pack.zip"), 0, "1"},
      {"pack.vzip", m_Content, m_Server.Url("/mods/pack.vzip"), 1, "1"},
      {"res.zip", m_Content, m_Server.Url("/mods/res.zip"), 1, "1"},
      {"up", SettingsFolder(), m_Server.Url("/up"), 0, "1"},
      {"same.txt", m_Target, m_Server.Url("/mods/same.txt"), 0, "2"},  // the later one replaces
  };
  // A fatal check, since the loop indexes expected by the map's count.
  ASSERT_EQ(map.GetCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < map.GetCount(); ++i) {
    const Jx_UpdateModule* m = map.ModuleAt(i);
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(U8(m->m_strName), expected[i].name);
    EXPECT_EQ(U8(m->m_strTarget), expected[i].target);
    EXPECT_EQ(U8(m->m_strAddress), expected[i].address);
    EXPECT_EQ(m->m_nArchive, expected[i].archive);
    EXPECT_EQ(U8(m->m_strVersion), expected[i].version);
  }
}

// A description may come over plain HTTP: a resource whose target is the
// desktop's autostart folder is neither downloaded nor written, and the
// refusal is logged with its reason; a target a path alias names inside the
// application's folders is kept.
TEST_F(UpdateComponentsTest, ATargetOutsideTheApplicationsFoldersIsRefusedAndLogged) {
  const std::string config = JxTestMakeScratch("update-config-");
  ASSERT_FALSE(config.empty());
  // The variable points at the scratch folder just long enough for the port to name its startup
  // folder there; it is set to m_Home before the update runs.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Jx_XString folder;
  ASSERT_EQ(JxPortGetKnownFolder(Jx_PortFolder::kStartup, folder), 0);
  const std::string autostart = U8(folder);
  setenv("XDG_CONFIG_HOME", m_Home.c_str(), 1);
  fs::create_directories(autostart);
  // The file really is on the server, so a missing request means that the update refused the
  // target before downloading.
  Serve("/mods/evil.desktop", "[Desktop Entry]\nExec=evil\n", nullptr);
  Serve("/mods/own.txt", "own", nullptr);
  const std::string text = R"({"windows":{"updateurl":")" + m_Server.Url("/mods/") + R"(","common":{"resources":[)"
                           R"({"type":"file","file":"evil.desktop","targetpath":")" + autostart + R"(","version":"1"},)"
                           R"({"type":"file","file":"own.txt","targetpath":"%USERAPP%own/","version":"1"}]}}})";
  json_t* root = json_loads(text.c_str(), 0, nullptr);
  ASSERT_NE(root, nullptr);
  m_Context = new Jx_UpdateItemContext;
  m_Context->LoadResourceNode(m_Platform->m_strCmdBootstrapUrl, root, X(m_Server.Url("/app/")));
  json_decref(root);
  // Unlike a library without a trusted signature, a refused target does not stop the run: the
  // resource after it is still fetched and installed.
  EXPECT_EQ(Run(), std::vector<std::string>{"/mods/own.txt"});
  EXPECT_EQ(ReadText(SettingsFolder() + "own/own.txt"), "own");
  EXPECT_TRUE(fs::is_empty(autostart));
  const std::string log = engine_fixture::StartErrorLog();
  EXPECT_NE(log.find("update of evil.desktop refused: its target folder " + autostart), std::string::npos) << log;
}

TEST_F(UpdateComponentsTest, AnOldVersionsFoldersGoWithoutFollowingLinks) {
  fs::create_directories(m_Home + "/keepme");
  std::ofstream(m_Home + "/keepme/file") << "keep";
  struct Case {
    int type;
    const char* folder;
  };
  // The module's type alone picks the subfolder to remove: the same name and target are used in
  // both cases.
  for (const Case& c : {Case{JX_UPDATEFILE_RESOURCE, "_resource_"}, Case{JX_UPDATEFILE_MODULE, "drovanalib"}}) {
    SCOPED_TRACE(c.folder);
    fs::create_directories(m_Target + c.folder + "/deep");
    std::ofstream(m_Target + c.folder + "/deep/old.txt") << "old";
    // A recursive removal has to delete this link itself; following it would empty keepme.
    fs::create_directory_symlink(m_Home + "/keepme", m_Target + c.folder + "/link");
    // Stands beside the removed folder, to show that the target folder itself is not cleared.
    std::ofstream(m_Target + "sibling.txt") << "stays";
    Jx_UpdateModule module;
    module.m_nType = c.type;
    module.m_strName = u"r.zip";
    module.m_strTarget = X(m_Target);
    Jx_UpdateComponents components(nullptr);
    EXPECT_EQ(components.RemoveInstalledFiles(&module), 0);
    EXPECT_FALSE(fs::exists(m_Target + c.folder));
    EXPECT_EQ(ReadText(m_Home + "/keepme/file"), "keep");
    EXPECT_EQ(ReadText(m_Target + "sibling.txt"), "stays");
  }
}

TEST_F(UpdateComponentsTest, TheStateFileReaderTakesOnlyItsOwnXml) {
  // The offer is needed only for its context. Nothing runs, so the state file and its folder are
  // made by hand below.
  Offer("1.0.0");
  const std::string path = StateFile();
  fs::create_directories(fs::path(path).parent_path());
  struct Case {
    const char* what;
    std::string text;
    int result;
    std::vector<std::string> modules;
  };
  // In the accepted text, element names match in any case and unknown elements are skipped. A
  // component with an empty name or one that climbs ("../up") is dropped without failing the file,
  // so the result is 0 with a.txt alone.
  const Case cases[] = {
      {"not XML", "not xml at all", -1, {}},
      {"other root", "<Other><Resources><Component module=\"a\"/></Resources></Other>", -1, {}},
      {"own, any case",
       "<typedefinition><x/><RESOURCES><component module=\"a.txt\" version=\"1\" type=\"OBJECT\"/>"
       "<Component module=\"../up\"/><Component module=\"\"/><Other module=\"b\"/></RESOURCES></typedefinition>",
       0,
       {"a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << c.text;
    // A new reader for each case, so that modules from the case before cannot show up in the
    // names.
    Jx_UpdateComponents reader(m_Context.Get());
    EXPECT_EQ(reader.LoadStateXml(m_Platform), c.result);
    std::vector<std::string> names;
    for (int i = 0; i < reader.GetModules().GetCount(); ++i) {
      const Jx_UpdateModule* m = reader.GetModules().ModuleAt(i);
      names.push_back(U8(m->m_strName));
      EXPECT_EQ(m->m_nState, JX_UPDATESTATE_RECORDED);
      EXPECT_EQ(m->m_nType, JX_UPDATEFILE_OBJECT);
    }
    EXPECT_EQ(names, c.modules);
  }
  fs::remove(path);
  Jx_UpdateComponents reader(m_Context.Get());
  // A missing file gives the same -1 as a damaged one. That does not fail an update: the first run
  // of the install test starts without a state file and still returns 0.
  EXPECT_EQ(reader.LoadStateXml(m_Platform), -1);
}

}  // namespace
