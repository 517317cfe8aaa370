// CPU profiles and heap snapshots through the script object, read back as
// the developer tools read them: node ids, children and samples that name
// existing nodes, one time delta per sample, a busy function with hits at
// its 0-based line; snapshot arrays sized by their meta fields. File names
// that stay in their folder, and the heap figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "bindings/services/jx_profilerfunctions.h"
#include "framework_fixture.h"

namespace {

using framework_fixture::Script;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProfilerFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(framework_fixture::Framework(), 1);
    folder = JxProfileFolder(engine_fixture::Platform()).ToUtf8();
    ASSERT_FALSE(folder.empty());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  // The files of the folder whose names end in `suffix`.
  std::vector<std::filesystem::path> Files(const std::string& suffix) const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(e.path());
    }
    return out;
  }
  std::string folder;
};

TEST(ProfilerNamesTest, FileNamePartsStayInTheirFolder) {
  const struct {
    const char16_t* text;
    const char16_t* safe;
  } rows[] = {
      {u"Profile-1", u"Profile-1"},        {u"../../x", u"______x"},     {u"a/b\\c", u"a_b_c"},
      {u"a..b", u"a__b"},                  {u"v1.2", u"v1.2"},           {u".", u"_"},
      {u"t\u0001\nx:y", u"t__x_y"},        {u"\u65e5\u672c", u"\u65e5\u672c"},
  };
  for (const auto& r : rows) EXPECT_TRUE(JxFileNameSafe(Jx_XString(r.text)) == Jx_XString(r.safe));
}

TEST_F(ProfilerFunctions, CpuProfilesAsTheDeveloperToolsReadThem) {
  // Two automatic titles end in 1 and 2; the busy function runs in the
  // second.
  Script(u"drovana.__profileStart();");
  Script(u"drovana.__profileEnd('Profile-1');");
  ASSERT_EQ(Files(".drovana.cpuprofile").size(), 1u);
  EXPECT_EQ(Files(".drovana.cpuprofile")[0].filename().string().rfind("Profile-1-", 0), 0u);
  std::filesystem::remove(Files(".drovana.cpuprofile")[0]);

  Script(u"drovana.__profileStart();\n"
         u"function busy() {\n"  // line 2: 0-based 1
         u"  var x = 0, t = Date.now();\n"
         u"  while (Date.now() - t < 300) x += Math.sqrt(x + 1);\n"
         u"  return x;\n"
         u"}\n"
         u"busy();");
  Script(u"drovana.__profileEnd('never started');");
  EXPECT_TRUE(Files(".drovana.cpuprofile").empty());
  Script(u"drovana.__profileEnd('Profile-2');");
  const auto files = Files(".drovana.cpuprofile");
  ASSERT_EQ(files.size(), 1u);
  const std::string text = Read(files[0]);
  ASSERT_EQ(text.rfind("{\"nodes\":[{\"id\":", 0), 0u) << text.substr(0, 80);
  Script(u"var P = " + std::u16string(text.begin(), text.end()) + u";");
  // Unique ids; children and samples name nodes; a delta per sample; the
  // busy function has hits at its line; a leaf has no children key.
  EXPECT_EQ(Script(u"var ids = new Set(P.nodes.map(n => n.id)); ids.size == P.nodes.length"), "true");
  EXPECT_EQ(Script(u"P.nodes.every(n => !n.children || n.children.length > 0 && n.children.every(c => ids.has(c)))"),
            "true");
  EXPECT_EQ(Script(u"P.samples.length > 0 && P.samples.every(s => ids.has(s))"), "true");
  EXPECT_EQ(Script(u"P.timeDeltas.length == P.samples.length && P.timeDeltas.every(d => d >= 0)"), "true");
  EXPECT_EQ(Script(u"P.startTime <= P.endTime"), "true");
  EXPECT_EQ(Script(u"var B = P.nodes.filter(n => n.callFrame.functionName == 'busy');"
                   u"B.length > 0 && B.some(n => n.hitCount > 0) && B[0].callFrame.lineNumber"),
            "1");
  EXPECT_EQ(Script(u"P.nodes.filter(n => n.callFrame.functionName == '(root)')[0].callFrame.lineNumber"), "-1");
  EXPECT_EQ(Script(u"P.nodes.some(n => !('children' in n))"), "true");
  EXPECT_EQ(Script(u"Object.keys(P).join()"), "nodes,startTime,endTime,samples,timeDeltas");

  // A title that climbs out of the folder stays in it.
  std::filesystem::remove(files[0]);
  Script(u"drovana.__profileStart('../../x'); drovana.__profileEnd('../../x');");
  const auto escaped = Files(".drovana.cpuprofile");
  ASSERT_EQ(escaped.size(), 1u);
  EXPECT_EQ(escaped[0].filename().string().rfind("______x-", 0), 0u);
}

TEST_F(ProfilerFunctions, HeapSnapshotsAndFigures) {
  Script(u"drovana.__recordHeapSnapshot(false);");
  EXPECT_TRUE(Files(".heapsnapshot").empty());
  Script(u"drovana.__recordHeapSnapshot();");
  const auto files = Files(".heapsnapshot");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("heap-", 0), 0u);
  const std::string text = Read(files[0]);
  Script(u"var S = " + std::u16string(text.begin(), text.end()) + u";");
  EXPECT_EQ(Script(u"S.nodes.length == S.snapshot.node_count * S.snapshot.meta.node_fields.length"), "true");
  EXPECT_EQ(Script(u"S.edges.length == S.snapshot.edge_count * S.snapshot.meta.edge_fields.length"), "true");
  EXPECT_EQ(Script(u"S.strings.length > 0"), "true");

  EXPECT_EQ(Script(u"Object.keys(drovana.__getHeapStatistics()).join()"),
            "total_heap_size,total_heap_size_executable,total_physical_size,total_available_size,used_heap_size,"
            "heap_size_limit,malloced_memory,peak_malloced_memory,does_zap_garbage");
  EXPECT_EQ(Script(u"var H = drovana.__getHeapStatistics(); H.used_heap_size > 0 && H.used_heap_size <= "
                   u"H.total_heap_size"),
            "true");
}

}  // namespace
