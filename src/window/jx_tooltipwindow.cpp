/*
 * Shows an element's tooltip in a pop-up of its own: the owning window looks up the text, fits the
 * pop-up to it and places it, while the box is painted on another thread. Control starts in
 * Jx_Window::ShowTooltipWnd and goes through SetTooltipText, which stores the text, resizes the
 * window and queues a drawing command, to ShowTooltip. The command later calls DrawTooltip. Text
 * and direction cross between the threads under m_TextLock, and the atomic m_bRedraw tells the
 * drawing side that something new is waiting. SetTooltipText has to come before ShowTooltip, which
 * places the window by its current size.
 */
#include "window/jx_tooltipwindow.h"

#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "render/jx_rect.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_skcanvasutil.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgnode.h"
#include "text/jx_sktextutil.h"
#include "window/jx_windowsurface.h"

namespace {

// The fixed look.
constexpr Jx_Colorref kShadow = 0x80808080;
constexpr Jx_Colorref kBorder = 0xFF767676;
constexpr Jx_Colorref kBackground = 0xFFFFFFFF;
constexpr Jx_Colorref kText = 0xFF575757;
constexpr unsigned kWrapWords = 64;
// kMargin is kTextInset on both sides, so left-to-right text is drawn into exactly its measured
// extent. An extent of 120 x 16 gives a box of 130 x 26, a text area from 5,5 to 125,21 and, with
// the shadow, a window of 134 x 30.
constexpr int kMargin = 10, kMarginRtl = 14, kShadowOffset = 4, kTextInset = 5;
// Window creation bits: popup, layered, shown without activation.
constexpr uint32_t kTooltipStyle = JX_WS_POPUP | 0x1000u | 0x8u;

// Paints the tooltip on the pre-render thread, after the resizes queued
// before it.
class Jx_SGCMD_DrawTooltip : public Jx_SGCommand {
 public:
  explicit Jx_SGCMD_DrawTooltip(Jx_TooltipWindow* window) : Jx_SGCommand(window, 0), m_pWindow(window) {}
  // The command frees itself once it has run, so nothing may touch it after a successful request;
  // QueueDraw deletes it when the request is refused.
  int Execute() JX_REQUIRES(g_PreRenderThread) override {
    m_pWindow->DrawTooltip();
    delete this;
    return 0;
  }

 private:
  Jx_TooltipWindow* m_pWindow;
};

}  // namespace

Jx_TooltipWindow::Jx_TooltipWindow() : m_Font(u"Verdana", 9, JX_FONT_CLEARTYPE) {}

Jx_TooltipWindow::~Jx_TooltipWindow() = default;

int Jx_TooltipWindow::Create(int x, int y, int width, int height, Jx_Window* owner) {
  m_bTooltip = 1;
  // With the flag down, DrawTooltip returns at once until SetTooltipText has stored a first text.
  m_bRedraw = 0;
  return Jx_Window::Create(kTooltipStyle, x, y, width, height, owner ? owner->m_hWnd : nullptr, 1);
}

Jx_Rect Jx_TooltipWindow::MeasureBox(const Jx_XString& text, int direction) const {
  const Jx_Rect wrap{0, 0, kMaxTextWidth, 0};
  Jx_Rect extent{0, 0, 0, 0};
  if (direction == 1)
    Jx_SkTextUtil::GetTextExtentRTL(m_Font, &wrap, &extent, text, kWrapWords, 0, 0, 0, 8, 1);
  else
    Jx_SkTextUtil::GetTextExtent(m_Font, &wrap, &extent, text, kWrapWords, -1, 0, 0, 8, 0);
  // The wider right-to-left margin applies to the width alone; the height adds kMargin in both
  // directions.
  const int margin = direction == 1 ? kMarginRtl : kMargin;
  return Jx_Rect{0, 0, extent.Width() + margin, extent.Height() + kMargin};
}

void Jx_TooltipWindow::SetTooltipText(const Jx_XString& text, int direction, void* ownerNode) {
  Jx_XString cut = text;
  // The cut comes before the comparison below, so two long texts that agree in their first 1000
  // characters, and are both longer, count as the same text.
  if (cut.GetLength() > kMaxChars) {
    cut = text.GetLeft(kMaxChars);
    cut.Append(Jx_XString(u"\u2026"));
  }
  {
    // The lock covers just the comparison and the store; measuring and resizing work on the local
    // copy, so the drawing thread is not held up by them.
    Jx_MutexLock g(m_TextLock);
    if (cut == m_strText && direction == m_nDirection && ownerNode == m_pOwnerNode) return;
    m_nDirection = direction;
    m_pOwnerNode = ownerNode;
    m_strText = cut;
  }
  // Raised after the text is stored, so a drawing that sees the flag also finds the new text.
  m_bRedraw = 1;
  const Jx_Rect box = MeasureBox(cut, direction);
  const int width = box.Width() + kShadowOffset, height = box.Height() + kShadowOffset;
  Jx_PortWndRect client;
  GetClientRect(&client);
  // A new size resizes the drawing buffer first; the drawing queued after
  // it lands on the new buffer.
  if (client.right - client.left != width || client.bottom - client.top != height) MoveWindow(0, 0, width, height);
  QueueDraw();
}

void Jx_TooltipWindow::QueueDraw() {
  auto* command = new Jx_SGCMD_DrawTooltip(this);
  if (command && Jx_SGCommand::RequestToPreRander(command) != 0) delete command;
}

int Jx_TooltipWindow::ShowTooltip(int x, int y, int, int type) {
  Jx_PortWndRect client;
  GetClientRect(&client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  Jx_PortRect screen{}, work{};
  bool primary = false;
  JX_HMONITOR monitor = JxPortMonitorFromPoint(x, y);
  // Both rectangles stay empty when no monitor is found, which is why the two corrections below
  // depend on this flag.
  const bool onMonitor = monitor && JxPortGetMonitorInfo(monitor, &screen, &work, &primary);
  // Tooltips below the pointer clear the pointer's picture: the desktop's
  // cursor height less 14 pixels.
  if (type != 1 && type != 4) y += JxPortGetCursorHeight() - 14;
  // Kept inside the monitor; without one the point stays (an empty
  // rectangle would push the box off every screen).
  if (onMonitor && x + width > screen.right) x = screen.right - width;
  // The box is pushed back by its far edge: with a screen bottom of 1080 and a height of 30, a y
  // of 1070 becomes 1050.
  if (onMonitor && y + height > screen.bottom) y = screen.bottom - height;
  if (!m_hWnd) return 1;
  JxPortSetWindowTopmost(m_hWnd, true);
  // JX_SWP_NOZORDER keeps the topmost place given by the call before, and JX_SWP_NOACTIVATE leaves
  // the focus with the window the user is working in.
  JxPortSetWindowPos(m_hWnd, nullptr, x, y, width, height,
                     JX_SWP_NOACTIVATE | JX_SWP_SHOWWINDOW | JX_SWP_NOOWNERZORDER | JX_SWP_NOZORDER);
  // For a layered window the rectangle is read back after the move, so the recorded one is where
  // the window really is.
  if (m_bLayered) {
    Jx_PortWndRect shown;
    JxPortGetWindowRect(m_hWnd, &shown);
    SetRecordedRect(shown);
  }
  JxPortInvalidateRect(m_hWnd, nullptr);
  return 1;
}

int Jx_TooltipWindow::HideTooltip() { return ShowWindow(JX_SW_HIDE); }

Jx_XString Jx_TooltipWindow::GetTooltipText() {
  Jx_MutexLock g(m_TextLock);
  return m_strText;
}

// The presented picture stays with the native window, which shows it
// again by itself; rendering the (empty) scene here would wipe it.
int64_t Jx_TooltipWindow::OnPaintWnd() { return 0; }

void Jx_TooltipWindow::DrawTooltip() {
  Jx_WindowSurface* surface = GetSurface();
  // A drawing can be queued more than once for one text; the first to finish lowers the flag and
  // the later ones end here.
  if (!m_bRedraw || !surface || m_bDestroying) return;
  Jx_RenderCanvas* canvas = surface->GetSceneCanvas();
  if (!canvas) return;  // the flag stays: the next resize draws
  Jx_XString text;
  int direction = 0;
  {
    // Text and direction are copied together, so they belong to the same SetTooltipText call, and
    // the lock is free again before the painting starts.
    Jx_MutexLock g(m_TextLock);
    text = m_strText;
    direction = m_nDirection;
  }
  const Jx_Rect box = MeasureBox(text, 0);
  const int bw = box.Width(), bh = box.Height();
  Jx_SkCanvasUtil::Clear(*canvas, 1);
  // The box is laid out in CSS pixels and drawn in device pixels.
  canvas->Save();
  canvas->Scale(surface->GetScale(), surface->GetScale());
  // The order of the three fills makes the look: the border box covers the shadow except for 4
  // pixels at the right and bottom, and the background leaves a 1 pixel frame of the border box.
  Jx_SkCanvasUtil::FillRectF(*canvas, kShadow,
                             Jx_RectF{double(kShadowOffset), double(kShadowOffset), double(bw + kShadowOffset),
                                      double(bh + kShadowOffset)});
  Jx_SkCanvasUtil::FillRectF(*canvas, kBorder, Jx_RectF{0, 0, double(bw), double(bh)});
  Jx_SkCanvasUtil::FillRectF(*canvas, kBackground, Jx_RectF{1, 1, double(bw - 1), double(bh - 1)});
  const Jx_Rect inside{kTextInset, kTextInset, bw - kTextInset, bh - kTextInset};
  if (direction == 1)
    Jx_SkTextUtil::DrawTextRectRTL(*canvas, m_Font, kText, inside, 0, -1, text, 8, kWrapWords, 0, 0, 0, 8, 255, 1,
                                   nullptr);
  else
    Jx_SkTextUtil::DrawTextRect(*canvas, m_Font, kText, inside, text, 0, kWrapWords, -1, 0, 0, 8, 255);
  canvas->Restore();
  // Lowered after the painting is done; the early returns above leave it raised for a later
  // attempt.
  m_bRedraw = 0;
  ++m_nDrawCount;
  surface->DrawWindowImageBitmap(Jx_Rect{0, 0, bw + kShadowOffset, bh + kShadowOffset});
}

// ------------------------------------------------------------ the owner's side

int Jx_Window::ShowTooltipWnd(Jx_SGNode* node, int, int) {
  if (!node || m_bDestroying || !m_hWnd) return 0;
  Jx_SceneGraph* graph = GetSceneGraph();
  Jx_XString text;
  int type = 0, direction = 0;
  Jx_Rect rect{0, 0, 0, 0};
  Jx_SGNode* tip = nullptr;
  {
    // Everything needed from the node is read into locals under the scene graph's lock, so the
    // window calls further down run without it.
    Jx_AutoLock lock(graph->GetLock());
    tip = Jx_SceneGraph::FindTooltipNode(node);
    if (!tip) return 0;
    type = tip->GetTooltipType();
    // The same node keeps a fixed tooltip that is still shown.
    const bool shown = m_pTooltipWnd && m_pTooltipWnd->m_hWnd && JxPortIsWindowVisible(m_pTooltipWnd->m_hWnd);
    // Types 2 and 5 go on even for the same node, so their text and position are refreshed on each
    // call.
    if (tip == m_pTooltipNode && type != 2 && type != 5 && shown) return 0;
    text = tip->GetTooltipText();
    direction = tip->GetRtlDirection();
    tip->GetRealBoundRect(rect, 0);
  }
  m_pTooltipNode = tip;
  // A node with an empty text takes down the tooltip that an earlier node may have left.
  if (text.IsEmpty()) {
    if (m_pTooltipWnd) m_pTooltipWnd->HideTooltip();
    return 0;
  }
  if (!m_pTooltipWnd) {
    auto* window = new Jx_TooltipWindow;
    Jx_Object::AddRef(window);
    window->SetPlatformGlobal(m_pPG);
    // The window starts with no size, as SetTooltipText gives it one. On failure m_pTooltipWnd
    // stays null, so the next call tries again.
    if (!window->Create(0, 0, 0, 0, this)) {
      window->Destroy();
      Jx_Object::Release(window);
      return 0;
    }
    m_pTooltipWnd = window;
  }
  m_rcTooltip = Jx_PortWndRect{rect.left, rect.top, rect.right, rect.bottom};
  // Types 1 and 4 sit at the element's top left corner, the others at the last mouse position;
  // both are client coordinates until the conversion below.
  int x = type == 1 || type == 4 ? rect.left : m_nLastMouseX;
  int y = type == 1 || type == 4 ? rect.top : m_nLastMouseY;
  JxPortClientToScreen(m_hWnd, &x, &y);
  text.Replace(u"\r\n", u"\n");
  m_pTooltipWnd->SetTooltipText(text, direction, tip);
  const int result = m_pTooltipWnd->ShowTooltip(x, y, 0, type);
  // These types hide after 5 seconds. Other types get no timer here and stay until something else
  // hides them.
  if (type == 0 || type == 1 || type == 2) JxPortSetTimer(m_hWnd, JX_TIMER_HIDE_TOOLTIP, 5000, nullptr);
  return result;
}

int Jx_Window::HideTooltipWnd(JX_HWND hwnd) {
  // A hover timer still running would otherwise fire after the tooltip was hidden.
  if (hwnd) JxPortKillTimer(hwnd, JX_TIMER_HOVER);
  if (m_pTooltipWnd) m_pTooltipWnd->HideTooltip();
  return 1;
}
