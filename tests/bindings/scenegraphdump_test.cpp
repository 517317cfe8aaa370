// The scene-graph dump functions of the window family through the script
// object: the JSON text of a window's graph, and the file it is written to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework_fixture.h"
#include "linked_window.h"
#include "scenegraph/jx_elementhandlemanager.h"

namespace {

using framework_fixture::Script;

// Builds a control with a text node inside it, then checks the graph's JSON both as a returned
// string and as a file. The two are compared with each other, so the graph must not change between
// the dumps.
class SceneGraphDump : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { linked_window::SetUp(83); }
  static void TearDownTestSuite() { linked_window::TearDown(83); }
};

TEST_F(SceneGraphDump, TextAndFile) {
  Script(
      u"var d = drovana;"
      u"var ctl = d.__createControlElementHandle({}, 83, 10, 20, 100, 50, 'a\"b', '', 0, false);"
      u"d.__appendElementHandle(0, ctl);"
      u"var txt = d.__createTextElementHandle({}, 83, 1, 2, 30, 40);"
      u"d.__appendElementHandle(ctl, txt);");
  JxTestPumpPreRender();
  // The quote in the class name would break the JSON if it were not escaped; parsing must give it
  // back unchanged.
  EXPECT_EQ(Script(u"var g = JSON.parse(d.__dumpSceneGraph(83)); g.Type + ' ' + g.Child[0].Type + ' ' + "
                   u"g.Child[0].Child[0].Type + ' ' + g.Child[0].BoundRect.Left + ' ' + g.Child[0].CSSClassName"),
            "SGScrollableContainerNode SGControlNode SGTextNode 10 a\"b");
  EXPECT_EQ(Script(u"d.__dumpSceneGraph(999)"), "undefined");

  const std::string folder = std::filesystem::temp_directory_path() / ("dump-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path old = std::filesystem::current_path();
  // The file lands in the current folder, which belongs to the whole process, so it is switched
  // just for these calls and restored before any check.
  std::filesystem::current_path(folder);
  Script(u"d.__dumpSceneGraphToFile(83, 'tree'); d.__dumpSceneGraphToFile(83, '../away')");
  std::filesystem::current_path(old);
  std::ifstream in(folder + "/tree.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), Script(u"d.__dumpSceneGraph(83)"));
  // '../away' would land here if the name could leave the folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "away.json"));
  std::filesystem::remove_all(folder);

  Script(u"d.__destroyElementHandle(0, ctl);");
  JxTestPumpPreRender();
  // Only ctl was destroyed by name; zero shows that txt went with it.
  EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
}

}  // namespace
