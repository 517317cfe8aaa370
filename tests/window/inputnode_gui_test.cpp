// An input node in a real window: its engine's value and caret reach the
// screen through the published record, the pre-render thread and the
// window surface; the window delivers scroll messages only for engines it
// still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "gui_loop.h"
#include "port/jx_port_present.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sginputnode.h"
#include "surface_window.h"
#include "text/jx_caret.h"
#include "window/jx_window.h"

namespace {

constexpr uint32_t kWhite = 0xffffffffu;

class InputWindow : public PaintedWindow {
 public:
  uint32_t Shown(int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!JxPortGetPresentedPixels(m_hWnd, &pixels, &w, &h) || x >= w || y >= h) return 0;
    return pixels[static_cast<size_t>(y) * w + x] | 0xff000000u;
  }
  // Columns [first, last] between two rows holding a pixel the test
  // accepts; first -1 when none does.
  template <class Accept>
  std::pair<int, int> Columns(int x0, int x1, int y0, int y1, Accept accept) {
    std::pair<int, int> span{-1, -1};
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (accept(Shown(x, y))) {
          if (span.first < 0) span.first = x;
          span.second = x;
          break;
        }
    return span;
  }
  // Dark pixels in the column between two rows.
  int DarkInColumn(int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += (Shown(x, y) & 0xff) < 0x60;
    return n;
  }
};

class InputNodeGui : public GuiWindowTest<InputWindow> {
 protected:
  void SetUp() override {
    GuiWindowTest::SetUp();
    if (HasFatalFailure()) return;
    OpenWindow(200);
    if (HasFatalFailure()) return;
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    AddBackgroundBox(window, {0, 0, 200, 120}, kWhite);
    input = new Jx_SGInputNode();
    handle = Jx_ElementHandleManager::CreateHandle(input);
    input->SetElementHandle(handle);
    input->SetBoundRect({10, 10, 190, 40});
    input->SetWindow(window);
    window->GetSceneGraph()->GetRootNode()->AddChildNode(input);
  }
  void TearDown() override {
    Jx_Caret::Shutdown();
    Jx_ElementHandleManager::RemoveHandle(handle);
    GuiWindowTest::TearDown();
  }

  Jx_SGInputNode* input = nullptr;
  uint32_t handle = 0;
};

TEST_F(InputNodeGui, ValueAndCaretAreShown) {
  Jx_InputContext& engine = input->m_InputContext;
  EXPECT_EQ(window->IsInputContextLinked(&engine), 1);
  engine.SetFontInfo(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans Mono"), -16, 0));
  engine.SetClientRect(180, 30);
  engine.SetValue(Jx_XString(u"HHHH"), 0);
  engine.m_nCaret = 4;
  engine.RecalcLineInfo(JX_IDI_ALL, 0);
  const int caretX = 10 + engine.m_rcCaret.left;
  // The caret shows on its first blink; with rate 0 it then stays.
  engine.m_Caret.SetBlinkRate(0);
  engine.TakeCaret();
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->DarkInColumn(caretX, 10, 40) >= 10; }));
  // The text stands left of the caret; right of it the field is empty.
  int text = 0;
  for (int x = 10; x < caretX - 1; ++x) text += window->DarkInColumn(x, 10, 40);
  EXPECT_GT(text, 20);
  EXPECT_EQ(window->DarkInColumn(caretX + 12, 10, 40), 0);
}

TEST_F(InputNodeGui, ScrollMessagesReachOnlyLinkedEngines) {
  Jx_InputContext& engine = input->m_InputContext;
  Jx_WndMsgParam p1, p2;
  p1.m_nKind = JX_WMP_VALUE;
  p1.m_pValue = &engine;
  p2.m_nKind = JX_WMP_VALUE;
  p2.m_pValue = new Jx_ScrollPosRecord{5, 0};
  // Linked: delivered (no handler table here, so nothing is called), and
  // the record is freed either way.
  EXPECT_EQ(window->WindowMessageProc(1555, std::move(p1), std::move(p2)), 0);
  window->LinkInputContext(&engine, 0);
  EXPECT_EQ(window->IsInputContextLinked(&engine), 0);
  Jx_WndMsgParam q1, q2;
  q1.m_nKind = JX_WMP_VALUE;
  q1.m_pValue = &engine;
  q2.m_nKind = JX_WMP_VALUE;
  q2.m_pValue = new Jx_ScrollPosRecord{6, 0};
  EXPECT_EQ(window->WindowMessageProc(1555, std::move(q1), std::move(q2)), 0);
}

// Right to left: the engine lays the value out on its face's text layouts;
// with the first character selected, the caret after it stands near the
// right end of the text and the painted selection covers that end only.
TEST_F(InputNodeGui, RightToLeftLayoutCaretAndSelection) {
  Jx_InputContext& engine = input->m_InputContext;
  engine.SetFontInfo(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -16, 0));
  engine.SetClientRect(180, 30);
  engine.SetRtlDirection(1);
  engine.SetValue(Jx_XString(u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5"), 0);
  ASSERT_EQ(engine.GetLineCount(), 1);
  ASSERT_EQ(engine.m_Paragraphs.size(), 1u);
  engine.SetSelect(0, 1, 0, 0, 0);
  engine.RecalcLineInfo(JX_IDI_ALL, 0);
  const auto dark = [](uint32_t p) {
    return ((p >> 16) & 0xff) < 0x60 && ((p >> 8) & 0xff) < 0x60 && (p & 0xff) < 0x60;
  };
  // The selection colour in either channel order.
  const auto selected = [](uint32_t p) {
    const int a = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    return g > 0x80 && g < 0xb0 && std::min(a, b) < 0x50 && std::max(a, b) > 0xe0;
  };
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return window->Columns(10, 190, 10, 40, selected).first >= 0; }));
  const auto ink = window->Columns(10, 190, 10, 40, dark);
  const auto cell = window->Columns(10, 190, 10, 40, selected);
  ASSERT_GE(ink.first, 0);
  const int middle = (ink.first + ink.second) / 2;
  EXPECT_GT(cell.first, middle) << ink.first << ".." << ink.second;
  EXPECT_GE(cell.second, ink.second - 2);
  const int caretX = 10 + engine.m_rcCaret.left;
  EXPECT_GT(caretX, middle);
  EXPECT_LE(caretX, ink.second + 3);
}

}  // namespace
