// The desktop's file dialog on the display: asked for by another thread
// while the toolkit's thread runs its messages, answered by typing a path
// and Enter; asked for on the toolkit's thread and closed with Escape.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_hang_limit.h"
#include "common/test_shell.h"
#include "port/jx_port_filedialog.h"
#include "port/jx_port_window.h"
#include "port/port_test_env.h"

namespace {

int64_t Proc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
}

// Once the dialog with that title is on the screen, gives it the focus and
// runs each xdotool command in turn.
std::thread Answer(const std::string& title, std::vector<std::string> commands) {
  return std::thread([title, commands] {
    const std::string id = JxTestAwaitWindow(title, true);
    ASSERT_FALSE(id.empty()) << "no dialog " << title;
    EXPECT_EQ(std::system(("xdotool windowfocus " + id + " >/dev/null 2>&1").c_str()), 0);
    for (const std::string& c : commands) {
      const std::string command = "xdotool " + c + " >/dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << c;
    }
  });
}

struct FileDialogGui : ::testing::Test {
  static void SetUpTestSuite() {
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    // The chooser draws icons: it needs the system's icon themes and MIME
    // database, which the private test folders leave out.
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    Jx_PortWndClass cls;
    cls.name = u"FileDialogOwner";
    cls.proc = Proc;
    ASSERT_TRUE(JxPortRegisterClass(cls));
  }
  void SetUp() override {
    m_Owner = JxPortCreateWindow(0, u"FileDialogOwner", u"owner", 0, 20, 20, 300, 200, nullptr);
    ASSERT_NE(m_Owner, nullptr);
    JxPortShowWindow(m_Owner, JX_SW_SHOW);
    m_Folder = g_jxTestHome.Path("dialog");
    std::filesystem::create_directories(m_Folder);
    std::ofstream(m_Folder + "/chosen.txt") << "x";
    std::ofstream(m_Folder + "/other.csv") << "y";
  }
  void TearDown() override { JxPortDestroyWindow(m_Owner); }

  // A dialog owned by the test's window, starting in its folder, with a
  // filter of one extension and one of every file.
  Jx_PortFileDialogRequest Request(int kind, const std::string& title, const std::string& extension) {
    Jx_PortFileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.owner = m_Owner;
    request.folder = m_Folder;
    request.filters = {{extension + "(*." + extension + ")", {"*." + extension}}, {"All(*.*)", {"*.*"}}};
    return request;
  }

  JX_HWND m_Owner = nullptr;
  std::string m_Folder;
};

TEST_F(FileDialogGui, AWorkersDialogRunsOnTheToolkitThreadAndTakesATypedPath) {
  Jx_PortFileDialogRequest request = Request(JX_FILEDLG_OPEN, "Pick one", "txt");
  request.filterIndex = 1;
  Jx_PortFileDialogResult result;
  std::atomic<bool> done{false}, shown{false};
  std::thread worker([&] {
    shown = JxPortRunFileDialog(request, &result);
    done = true;
  });
  std::thread keys = Answer("Pick one", {"type --delay 40 '" + m_Folder + "/chosen.txt'", "key Return"});
  // The toolkit's thread keeps running its messages; a timer keeps the
  // loop turning, the bound only stops a broken run.
  JxPortSetTimer(m_Owner, 1, 20, nullptr);
  Jx_PortMsg m;
  for (const JxTestHangLimit limit; !limit.Passed() && !done && JxPortGetMessage(&m, nullptr, 0, 0) > 0;)
    JxPortDispatchMessage(&m);
  JxPortKillTimer(m_Owner, 1);
  keys.join();
  worker.join();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(result.chosen);
  ASSERT_EQ(result.paths.size(), 1u);
  EXPECT_EQ(result.paths[0], m_Folder + "/chosen.txt");
  EXPECT_EQ(result.filterIndex, 1);
}

TEST_F(FileDialogGui, ADialogOnTheToolkitThreadClosedWithEscapeChoosesNothing) {
  Jx_PortFileDialogRequest request = Request(JX_FILEDLG_SAVE, "Save it", "csv");
  request.fileName = "new.txt";
  request.placed = true;
  request.x = 10;
  request.y = 10;
  request.width = 648;
  request.height = 400;
  std::thread keys = Answer("Save it", {"key Escape"});
  Jx_PortFileDialogResult result;
  EXPECT_TRUE(JxPortRunFileDialog(request, &result));
  keys.join();
  EXPECT_FALSE(result.chosen);
  EXPECT_TRUE(result.paths.empty());
  EXPECT_EQ(result.filterIndex, 0);
}

}  // namespace
