// The file dialog service without a display: the back end that answers in
// place of the desktop, and one dialog at a time across threads.
#include "port/jx_port_filedialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "port/port_test_env.h"

namespace {

std::atomic<int> g_open{0}, g_most{0}, g_calls{0};

bool Answer(const Jx_PortFileDialogRequest& request, Jx_PortFileDialogResult* result) {
  const int open = ++g_open;
  g_most = std::max(g_most.load(), open);
  ++g_calls;
  // Long enough for another thread to come in if the turn let it. A sleep,
  // not yields: beside busy processes each yield can give up a whole time
  // slice.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  result->chosen = request.kind != JX_FILEDLG_SAVE;
  if (result->chosen) result->paths = {request.folder + "/" + request.title};
  result->filterIndex = request.filterIndex;
  --g_open;
  return true;
}

TEST(PortFileDialog, DialogsTakeTurnsAcrossThreadsAndUnknownKindsShowNothing) {
  JxPortSetFileDialogBackEnd(Answer);
  std::vector<std::thread> threads;
  std::atomic<int> chosen{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &chosen] {
      for (int i = 0; i < 25; ++i) {
        Jx_PortFileDialogRequest r;
        r.kind = (i % 3 == 0) ? JX_FILEDLG_SAVE : JX_FILEDLG_OPEN;
        r.folder = "/d" + std::to_string(t);
        r.title = "f" + std::to_string(i);
        r.filterIndex = i;
        Jx_PortFileDialogResult out;
        ASSERT_TRUE(JxPortRunFileDialog(r, &out));
        EXPECT_EQ(out.filterIndex, i);
        if (out.chosen) {
          ++chosen;
          ASSERT_EQ(out.paths.size(), 1u);
          EXPECT_EQ(out.paths[0], r.folder + "/" + r.title);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(g_calls, 100);
  EXPECT_EQ(g_most, 1);
  EXPECT_EQ(chosen, 4 * 16);

  for (int kind : {0, 5, -1}) {
    Jx_PortFileDialogRequest r;
    r.kind = kind;
    Jx_PortFileDialogResult out;
    out.chosen = true;
    EXPECT_FALSE(JxPortRunFileDialog(r, &out));
    EXPECT_FALSE(out.chosen);
  }
  EXPECT_EQ(g_calls, 100);
  JxPortSetFileDialogBackEnd(nullptr);
}

}  // namespace
