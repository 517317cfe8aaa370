// What a window rebuilds of a native frame, on the headless back end:
// rounded regions, the tooltip window's text, size and drawing, the icon,
// the resizable style and the popup menus; the first sizing of the draw
// buffer and the window's own repaint and tooltip-leave timers, on a
// clock the tests move forward; the repaint's walk of the plug-in nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_prerender.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "port/jx_port_present.h"
#include "port/jx_port_window.h"
#include "render/jx_imageobject.h"
#include "render/jx_rawimage.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "text/jx_sktextutil.h"
#include "window/jx_tooltipwindow.h"
#include "window/jx_window.h"
#include "window/jx_windowsurface.h"

namespace {

constexpr uint32_t kPlainStyle = 0x90000000u;

class WindowFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    // The render commands run when a test pumps them.
    ASSERT_EQ(JxTestStartPreRender(true), 0);
  }
  static void TearDownTestSuite() { Jx_PreRenderManager::GetManager()->Stop(); }
  void TearDown() override {
    for (Jx_Window* w : made) {
      if (w->m_hWnd && !w->m_bDestroying) w->Destroy();
      Pump();
      Jx_Object::Release(w);
    }
  }
  Jx_Window* Make(int width, int height) {
    auto* w = new Jx_Window;
    Jx_Object::AddRef(w);
    made.push_back(w);
    EXPECT_EQ(w->Create(kPlainStyle, 10, 10, width, height, nullptr, 1), 1);
    return w;
  }
  static void Pump() {
    Jx_PortMsg m;
    do {
      while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
    } while (Jx_PreRenderManager::GetManager()->Pump() > 0);
  }
  std::vector<Jx_Window*> made;
};

// The [left, right) span of a row of the window's region.
std::pair<int, int> Span(Jx_Window* w, int y) {
  std::vector<Jx_PortWndRect> rects;
  JxPortGetWindowRgn(w->m_hWnd, &rects);
  for (const Jx_PortWndRect& r : rects)
    if (y >= r.top && y < r.bottom) return {r.left, r.right};
  return {0, 0};
}

TEST_F(WindowFrame, RoundedRegionsFollowTheCornersTheBorderAndTheWindowSize) {
  Jx_Window* w = Make(100, 60);
  JX_SG_BORDER_ROUND_INFO all;
  all.corners = 15;
  for (int i = 0; i < 4; ++i) all.rx[i] = all.ry[i] = 4;
  // An 8-pixel border wins over radius 4: row 4 is still cut, row 8 not.
  w->RecalcWindowRegion(8, 8, 8, 8, 1, &all);
  EXPECT_GT(Span(w, 0).first, 3);
  EXPECT_GT(Span(w, 4).first, 0);
  EXPECT_EQ(Span(w, 8), std::make_pair(0, 100));
  EXPECT_LT(Span(w, 59).second, 99);
  // Without the border the radius stays 4.
  w->RecalcWindowRegion(0, 0, 0, 0, 1, &all);
  EXPECT_EQ(Span(w, 4), std::make_pair(0, 100));
  EXPECT_EQ(Span(w, 55), std::make_pair(0, 100));
  // A radius beyond half the shorter side is cut to half of it (30).
  JX_SG_BORDER_ROUND_INFO big = all;
  for (int i = 0; i < 4; ++i) big.rx[i] = big.ry[i] = 400;
  w->RecalcWindowRegion(0, 0, 0, 0, 1, &big);
  EXPECT_GT(Span(w, 0).first, 20);
  EXPECT_EQ(Span(w, 30).first, 0);
  EXPECT_GT(Span(w, 20).first, 0);
  // Flags 5: only the top-left and bottom-right corners are curved.
  JX_SG_BORDER_ROUND_INFO two = all;
  two.corners = 5;
  w->RecalcWindowRegion(0, 0, 0, 0, 1, &two);
  EXPECT_GT(Span(w, 0).first, 0);
  EXPECT_EQ(Span(w, 0).second, 100);
  EXPECT_EQ(Span(w, 59).first, 0);
  EXPECT_LT(Span(w, 59).second, 100);
  // Another kind, no record or no corner flags give the rectangle back.
  JX_SG_BORDER_ROUND_INFO none = all;
  none.corners = 0;
  const struct {
    uint32_t kind;
    const JX_SG_BORDER_ROUND_INFO* info;
  } kWhole[] = {{0, &all}, {1, nullptr}, {1, &none}};
  for (const auto& c : kWhole) {
    w->RecalcWindowRegion(8, 8, 8, 8, 1, &all);
    w->RecalcWindowRegion(0, 0, 0, 0, c.kind, c.info);
    std::vector<Jx_PortWndRect> rects;
    ASSERT_TRUE(JxPortGetWindowRgn(w->m_hWnd, &rects));
    EXPECT_TRUE(rects.empty()) << c.kind;
  }
}

TEST_F(WindowFrame, TooltipTextSizesTheBoxAndDrawsOncePerChange) {
  Jx_Window* owner = Make(200, 100);
  auto* tip = new Jx_TooltipWindow;
  Jx_Object::AddRef(tip);
  made.push_back(tip);
  ASSERT_EQ(tip->Create(0, 0, 0, 0, owner), 1);
  EXPECT_EQ(JxPortGetParent(tip->m_hWnd), owner->m_hWnd);

  int node = 0;
  tip->SetTooltipText(u"Save the form", 0, &node);
  Pump();
  EXPECT_EQ(tip->GetDrawCount(), 1);
  EXPECT_EQ(tip->IsUpdated(), 0);
  tip->SetTooltipText(u"Save the form", 0, &node);
  Pump();
  EXPECT_EQ(tip->GetDrawCount(), 1);
  // The box is the text's extent and a margin of 10, the window 4 more
  // for the shadow (right to left: 4 more margin).
  Jx_VGFontInfo font(u"Verdana", 9, JX_FONT_CLEARTYPE);
  const Jx_Rect wrap{0, 0, 500, 0};
  Jx_Rect extent{0, 0, 0, 0};
  Jx_SkTextUtil::GetTextExtent(font, &wrap, &extent, u"Save the form", 64, -1, 0, 0, 8, 0);
  ASSERT_GT(extent.Width(), 0);
  Jx_PortWndRect client;
  JxPortGetClientRect(tip->m_hWnd, &client);
  EXPECT_EQ(client.right, extent.Width() + 14);
  EXPECT_EQ(client.bottom, extent.Height() + 14);
  EXPECT_EQ(tip->MeasureBox(u"Save the form", 1).Width() - tip->MeasureBox(u"Save the form", 0).Width(), 4);
  // Border, background and shadow as drawn.
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(JxPortGetPresentedPixels(tip->m_hWnd, &pixels, &width, &height));
  ASSERT_EQ(width, client.right);
  EXPECT_EQ(pixels[0], 0xFF767676u);
  EXPECT_EQ(pixels[static_cast<size_t>(2) * width + 2], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[static_cast<size_t>(height - 1) * width + width - 1] >> 24, 0x80u);
  EXPECT_EQ(pixels[width - 1], 0u);

  // Long texts wrap at 500 pixels; beyond 1000 characters they are cut.
  std::u16string longText;
  for (int i = 0; i < 1200; ++i) longText += i % 7 == 6 ? u' ' : u'w';
  tip->SetTooltipText(Jx_XString(longText.c_str()), 0, &node);
  Pump();
  EXPECT_EQ(tip->GetDrawCount(), 2);
  const Jx_XString shown = tip->GetTooltipText();
  ASSERT_EQ(shown.GetLength(), 1001);
  EXPECT_EQ(shown.GetData()[1000], u'\u2026');
  JxPortGetClientRect(tip->m_hWnd, &client);
  EXPECT_LE(client.right, 500 + 14);
  EXPECT_GT(client.bottom, 3 * (extent.Height() + 14));
}

TEST_F(WindowFrame, OwnersShowTheNearestTooltipAndHideIt) {
  Jx_Window* w = Make(200, 100);
  auto* outer = new Jx_SGControlNode();
  auto* inner = new Jx_SGControlNode();
  {
    Jx_AutoLock lock(w->GetSceneGraph()->GetLock());
    outer->SetWindow(w);
    inner->SetWindow(w);
    outer->SetBoundRect(Jx_Rect{20, 10, 120, 60});
    inner->SetBoundRect(Jx_Rect{30, 20, 60, 40});
    w->GetSceneGraph()->GetRootNode()->AddChildNode(outer);
    outer->AddChildNode(inner);
    outer->SetTooltip(u"Outer", 1);
  }
  EXPECT_EQ(w->ShowTooltipWnd(nullptr, 0, 0), 0);
  EXPECT_EQ(w->ShowTooltipWnd(inner, 0, 0), 1);
  ASSERT_NE(w->m_pTooltipWnd, nullptr);
  EXPECT_EQ(w->m_pTooltipNode, outer);
  EXPECT_EQ(w->m_pTooltipWnd->GetTooltipText().ToUtf8(), "Outer");
  EXPECT_TRUE(JxPortIsWindowVisible(w->m_pTooltipWnd->m_hWnd));
  // Type 1 sits at the node's corner on the screen.
  Jx_PortWndRect at;
  JxPortGetWindowRect(w->m_pTooltipWnd->m_hWnd, &at);
  EXPECT_EQ(at.top, 10 + 10);
  // A fixed tooltip still shown stays; once hidden it shows again.
  EXPECT_EQ(w->ShowTooltipWnd(outer, 0, 0), 0);
  EXPECT_EQ(w->HideTooltipWnd(w->m_hWnd), 1);
  EXPECT_FALSE(JxPortIsWindowVisible(w->m_pTooltipWnd->m_hWnd));
  EXPECT_EQ(w->ShowTooltipWnd(outer, 0, 0), 1);
  // An empty text hides it and shows nothing.
  {
    Jx_AutoLock lock(w->GetSceneGraph()->GetLock());
    inner->SetTooltip(Jx_XString(), 2);
  }
  EXPECT_EQ(w->ShowTooltipWnd(inner, 0, 0), 0);
  EXPECT_FALSE(JxPortIsWindowVisible(w->m_pTooltipWnd->m_hWnd));
  Pump();
}

TEST_F(WindowFrame, AMainFrameOutsideDesignModeWaitsForItsFirstSize) {
  Jx_PlatformGlobal host;
  const struct {
    int mainFrame, withHost, design;
    uint32_t style;
    bool sizedAtOnce;
  } kCases[] = {
      {0, 1, 0, 0x80000000u, true},   // any other window
      {1, 0, 0, 0x80000000u, true},   // a main frame without a host
      {1, 1, 1, 0x80000000u, true},   // designed
      {1, 1, 0, 0x80000000u, false},  // sized when first shown
      {1, 1, 0, kPlainStyle, true},   // shown by its creation, so painted
  };
  for (const auto& c : kCases) {
    Jx_PlatformGlobal::SetDesignMode(c.design);
    auto* w = new Jx_Window;
    Jx_Object::AddRef(w);
    made.push_back(w);
    w->m_bMainFrame = c.mainFrame;
    if (c.withHost) w->SetPlatformGlobal(&host);
    ASSERT_EQ(w->Create(c.style, 10, 10, 90, 70, nullptr, 1), 1);
    Pump();
    // The immediate resize paints and presents the first frame.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_EQ(JxPortGetPresentedPixels(w->m_hWnd, &pixels, &width, &height), c.sizedAtOnce)
        << c.mainFrame << c.withHost << c.design;
    // Its first paint, when it is shown, presents it at its size.
    JxPortShowWindow(w->m_hWnd, JX_SW_SHOW);
    Pump();
    ASSERT_TRUE(JxPortGetPresentedPixels(w->m_hWnd, &pixels, &width, &height));
    EXPECT_EQ(width, 90) << c.mainFrame << c.withHost << c.design;
    w->Destroy();
    Pump();
    w->SetPlatformGlobal(nullptr);  // the host goes first
  }
  Jx_PlatformGlobal::SetDesignMode(0);
}

TEST_F(WindowFrame, TheRepaintTimerRefreshesVisibleWindowsOnly) {
  Jx_Window* shown = Make(50, 40);
  Jx_Window* hidden = Make(50, 40);
  JxPortShowWindow(hidden->m_hWnd, JX_SW_HIDE);
  auto* bare = new Jx_Window;  // no draw buffer: no repaint timer
  Jx_Object::AddRef(bare);
  made.push_back(bare);
  ASSERT_EQ(bare->Create(kPlainStyle, 10, 10, 50, 40, nullptr, 0), 1);
  Pump();
  for (int tick = 0; tick < 2; ++tick) {
    // Each window has something to draw (a tick with nothing to draw
    // queues no refresh).
    for (Jx_Window* w : made) {
      w->m_bRefreshPending = 0;
      if (Jx_SceneGraph* graph = w->GetSceneGraph()) graph->ExpendDirtyRect(Jx_Rect{0, 0, 10, 10});
    }
    JxPortAdvanceClock(66);
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
    EXPECT_EQ(shown->m_bRefreshPending, 1) << tick;
    EXPECT_EQ(hidden->m_bRefreshPending, 0) << tick;
    EXPECT_EQ(bare->m_bRefreshPending, 0) << tick;
    Pump();
  }
}

TEST_F(WindowFrame, TheTooltipLeaveTimerHidesTheTooltipOnceThePointerIsOutside) {
  // Where the pointer is, or (0, 0) when there is none to ask.
  Jx_PortPoint cursor;
  if (!JxPortGetCursorPos(&cursor.x, &cursor.y)) cursor = Jx_PortPoint{};
  const struct {
    int left;  // of a 40-pixel wide window, in the pointer's row
    bool hidden;
  } kCases[] = {
      {cursor.x, false},           // the left edge is inside
      {cursor.x - 39, false},
      {cursor.x - 40, true},       // the right edge is outside
      {cursor.x + 1, true},
  };
  for (const auto& c : kCases) {
    Jx_Window* w = Make(40, 30);
    JxPortMoveWindow(w->m_hWnd, c.left, cursor.y - 10, 40, 30, false);
    auto* node = new Jx_SGControlNode();
    {
      Jx_AutoLock lock(w->GetSceneGraph()->GetLock());
      node->SetWindow(w);
      node->SetBoundRect(Jx_Rect{0, 0, 20, 20});
      w->GetSceneGraph()->GetRootNode()->AddChildNode(node);
      node->SetTooltip(u"Tip", 1);
    }
    ASSERT_EQ(w->ShowTooltipWnd(node, 0, 0), 1);
    ASSERT_TRUE(JxPortSetTimer(w->m_hWnd, JX_TIMER_TOOLTIP_LEAVE, 100, nullptr));
    JxPortAdvanceClock(100);
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
    EXPECT_EQ(JxPortIsWindowVisible(w->m_pTooltipWnd->m_hWnd), !c.hidden) << c.left - cursor.x;
    EXPECT_EQ(w->m_pTooltipNode == nullptr, c.hidden) << c.left - cursor.x;
    EXPECT_FALSE(JxPortKillTimer(w->m_hWnd, JX_TIMER_TOOLTIP_LEAVE)) << "it runs once";
    Pump();
  }
}

TEST_F(WindowFrame, IconStyleAndMenusWithoutAPlatformObject) {
  Jx_Window* w = Make(50, 50);
  Jx_RawImage* image = new Jx_RawImage;
  ASSERT_TRUE(image->Create(16, 8, 4, 0xFF));
  Jx_IconRecord icon;
  icon.width = 16;
  icon.height = 8;
  icon.image = image;
  w->SetIcon(nullptr);
  w->SetIcon(&icon);
  int width = 0, height = 0;
  ASSERT_TRUE(JxPortGetWindowIconSize(w->m_hWnd, &width, &height));
  EXPECT_EQ(width * 100 + height, 1608);
  delete image;

  w->SetSystemMenuResizable(1);
  EXPECT_EQ(JxPortGetWindowLongPtr(w->m_hWnd, JX_GWL_STYLE) & 0xF0000, 0xF0000);
  w->SetSystemMenuResizable(0);
  EXPECT_EQ(JxPortGetWindowLongPtr(w->m_hWnd, JX_GWL_STYLE) & 0xF0000, 0x80000);
  // The core library's menus need the platform object.
  EXPECT_EQ(w->ShowEditContextMenu(5, 5, 0), 0);
  EXPECT_EQ(w->ShowQuickviewMenu(5, 5), 0);
  Jx_PortOpenMenu open;
  EXPECT_FALSE(JxPortGetOpenPopupMenu(&open));
}

// The taskbar record follows the primary monitor's work area: the widest
// strip the panels take, by edge; none without panels or monitors.
TEST_F(WindowFrame, TheTaskbarRecordIsThePanelsStripOfThePrimaryMonitor) {
  const Jx_PortRect screen{0, 0, 1000, 800};
  const struct {
    Jx_PortRect work;
    int32_t edge;
    Jx_PortWndRect strip;
  } cases[] = {
      {{0, 0, 1000, 760}, 3, {0, 760, 1000, 800}}, {{48, 0, 1000, 800}, 0, {0, 0, 48, 800}},
      {{0, 30, 1000, 780}, 1, {0, 0, 1000, 30}},   {{0, 0, 960, 800}, 2, {960, 0, 1000, 800}},
      {{0, 0, 1000, 800}, -1, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // A second monitor that is not the primary one: its panels do not count.
    const Jx_PortStandInMonitor monitors[] = {{{1000, 0, 2000, 800}, {1100, 0, 2000, 800}, false},
                                              {screen, c.work, true}};
    JxPortSetDisplayStandIn(monitors, 2);
    Jx_Window::UpdateTaskbarInfo();
    const Jx_Window::Jx_TaskbarInfo info = Jx_Window::GetTaskbarInfo();
    EXPECT_EQ(info.edge, c.edge) << c.work.left << "," << c.work.top;
    EXPECT_EQ(info.rect.left, c.strip.left);
    EXPECT_EQ(info.rect.top, c.strip.top);
    EXPECT_EQ(info.rect.right, c.strip.right);
    EXPECT_EQ(info.rect.bottom, c.strip.bottom);
    EXPECT_EQ(info.autoHide, 0);
  }
  JxPortSetDisplayStandIn(nullptr, 0);
}

// The plug-in nodes of a window's repaint: which ones a pass marks as
// showing their picture, the one plug-in pass it asks for, and that pass
// unmarking every node.
class WindowRepaint : public WindowFrame {
 protected:
  void TearDown() override {
    for (Jx_SGWrapperNode* n : nodes) {
      n->OnDestroy(0);
      n->Destroy();
    }
    WindowFrame::TearDown();
  }
  Jx_SGWrapperNode* Node(Jx_Window* w, const Jx_Rect& r) {
    auto* n = new Jx_SGWrapperNode();
    n->SetWindow(w);
    n->m_rcBound = r;
    w->AddWrapperNode(n);
    nodes.push_back(n);
    return n;
  }
  static int Queued() { return Jx_PreRenderManager::GetManager()->GetIncomingCount(); }
  std::vector<Jx_SGWrapperNode*> nodes;
};

TEST_F(WindowRepaint, APassMarksThePluginsItMeetsAndItsPluginPassUnmarksEveryOne) {
  g_PreRenderThread.AssertCurrent();
  Jx_Window* w = Make(200, 100);
  Pump();
  Jx_SGWrapperNode* met = Node(w, {10, 10, 50, 50});
  Jx_SGWrapperNode* away = Node(w, {150, 10, 190, 50});
  Jx_SGWrapperNode* topped = Node(w, {60, 10, 90, 50});
  Jx_SGWrapperNode* overlaid = Node(w, {10, 60, 50, 90});
  Jx_SGWrapperNode* hidden = Node(w, {60, 60, 90, 90});
  topped->m_bCoveredByTopLayer = 1;
  overlaid->m_bCoveredByModalOverlay = 1;
  hidden->m_bParentVisible = 0;
  away->m_bRepaintToggle = 1;  // marked by an earlier pass over it
  ASSERT_EQ(Queued(), 0);
  ASSERT_TRUE(w->GetSceneGraph()->GetDirtyRect().IsEmpty());

  struct Mark {
    Jx_SGWrapperNode* node;
    int first, second;
  };
  const Mark marks[] = {{met, 1, 0}, {away, 1, 1}, {topped, 1, 0}, {overlaid, 0, 0}, {hidden, 0, 0}};
  // An ordinary pass over the left of the window marks the visible nodes
  // it meets outside a modal overlay, repaints them and asks for one
  // plug-in pass; a second one before it runs passes them over, unmarked.
  w->m_bRefreshPending = 0;
  w->RepaintWindow_InThread({0, 0, 100, 100}, false);
  for (const Mark& m : marks) EXPECT_EQ(m.node->m_bRepaintToggle, m.first) << m.node->m_rcBound.left;
  // The pending rectangle covers both marked nodes (with its margin).
  EXPECT_EQ(w->GetSceneGraph()->GetDirtyRect(), (Jx_Rect{9, 9, 91, 51}));
  EXPECT_EQ(Queued(), 1);
  EXPECT_EQ(w->m_bRefreshPending.load(), 1);
  w->RepaintWindow_InThread({0, 0, 100, 100}, false);
  for (const Mark& m : marks) EXPECT_EQ(m.node->m_bRepaintToggle, m.second) << m.node->m_rcBound.left;
  EXPECT_EQ(Queued(), 1);

  // The plug-in pass unmarks every node, also one it did not meet, and its
  // ordinary refresh finds nothing left to repaint.
  Pump();
  for (const Mark& m : marks) EXPECT_EQ(m.node->m_bRepaintToggle, 0) << m.node->m_rcBound.left;
  EXPECT_EQ(Queued(), 0);
  EXPECT_TRUE(w->GetSceneGraph()->GetDirtyRect().IsEmpty());

  // A plug-in pass asks for one refresh when the window has plug-ins, for
  // none without.
  Jx_Window* bare = Make(200, 100);
  Pump();
  bare->RepaintWindow_InThread({0, 0, 100, 100}, true);
  EXPECT_EQ(Queued(), 0);
  away->m_bRepaintToggle = 1;
  w->RepaintWindow_InThread({0, 0, 100, 100}, true);
  EXPECT_EQ(away->m_bRepaintToggle, 0);
  EXPECT_EQ(Queued(), 1);
  Pump();
}

}  // namespace
