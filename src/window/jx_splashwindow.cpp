/*
 * Reads a start-up picture, shows it in a window centred on a monitor and keeps one line of text
 * over it. Create makes the native window and then the node tree; ReadImage may run before it,
 * since it fills only members, while ShowImage works on what both have made. Bounds are set
 * directly under the graph's lock; sizes, picture and text go as posted commands that name a node
 * by its handle. The hold and late flags decide whether a release reaches DestroyWnd. OnDestroy
 * and the destructor both give the handles back through ForgetNodes.
 */
#include "window/jx_splashwindow.h"

#include "basic/jx_file.h"
#include "basic/jx_lock.h"
#include "host/jx_coreresources.h"
#include "port/jx_port_systemwait.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgstyle.h"
#include "scenegraph/jx_sgtextnode.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "text/jx_sktextutil.h"
#include "window/jx_windowsurface.h"

namespace {

// Over the built-in picture a line that nearly fills the width is cut.
constexpr int kCutLength = 66;
// Compared with the left margin a centred line would have: a 460 pixel line in a 500 pixel client
// leaves 20, so it counts as too wide.
constexpr int kCutMargin = 25;

bool IsDefaultImage(const Jx_XString& name) {
  return jx_wcsicmp(name.GetData(), Jx_SplashWindow::kDefaultImage) == 0;
}

// A command the render queue refuses is freed here.
void Queue(Jx_SGCommand* command) { Jx_SGCommand::Post(command); }

}  // namespace

Jx_SplashWindow::Jx_SplashWindow()
    : m_Font(u"Arial Unicode MS", 10, 0x4001),
      m_nTextColor((255u << 24) | (158u << 16) | (11u << 8) | 15u) {}

Jx_SplashWindow::~Jx_SplashWindow() { ForgetNodes(); }

int Jx_SplashWindow::Create(uint32_t style, int x, int y, int width, int height, JX_HWND parent) {
  const int created = Jx_Window::Create(style, x, y, width, height, parent, 1);
  if (!created) return created;
  // DestroyWnd later compares these two handles to tell that the splash is its own main window.
  if (!parent) m_hParentWnd = m_hWnd;
  JxPortRunDuringWaits(m_hWnd, true);
  BuildNodes();
  return created;
}

// All or nothing: either the three nodes are in the graph with their handles, or the pointers are
// null and the handles 0.
void Jx_SplashWindow::BuildNodes() {
  Jx_SceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  m_pControlNode = new Jx_SGControlNode();
  m_pImageNode = new Jx_SGImageNode();
  m_pTextNode = new Jx_SGTextNode();
  if (!m_pControlNode || !m_pImageNode || !m_pTextNode) {
    delete m_pControlNode;
    delete m_pImageNode;
    delete m_pTextNode;
    m_pControlNode = nullptr;
    m_pImageNode = nullptr;
    m_pTextNode = nullptr;
    return;
  }
  // The two arrays run in the same order, so one index pairs a node with its handle.
  Jx_SGNode* nodes[3] = {m_pControlNode, m_pImageNode, m_pTextNode};
  uint32_t* handles[3] = {&m_hControl, &m_hImage, &m_hText};
  bool registered = true;
  for (int i = 0; i < 3; ++i) {
    *handles[i] = Jx_ElementHandleManager::CreateHandle(nodes[i]);
    if (!*handles[i]) registered = false;
  }
  Jx_AutoLock lock(graph->GetLock());
  if (!registered) {
    // Nothing will name the nodes: they stay outside the graph (and so
    // nothing is shown) and go with the window.
    for (int i = 0; i < 3; ++i) {
      if (*handles[i]) Jx_ElementHandleManager::RemoveHandle(*handles[i]);
      *handles[i] = 0;
      delete nodes[i];
    }
    m_pControlNode = nullptr;
    m_pImageNode = nullptr;
    m_pTextNode = nullptr;
    return;
  }
  // Each node gets its window and handle before it enters the graph.
  for (int i = 0; i < 3; ++i) {
    Jx_ElementHandleManager::SetWindowHandle(*handles[i], this);
    nodes[i]->SetWindow(this);
    nodes[i]->SetElementHandle(*handles[i]);
  }
  graph->AddNode(nullptr, m_pControlNode);
  graph->AddNode(m_pControlNode, m_pImageNode);
  graph->AddNode(m_pControlNode, m_pTextNode);
  // The font and colour are set on the parent first; the text node then refreshes its inherited
  // style from there.
  m_pControlNode->SetInheritFontInfo(m_Font);
  m_pControlNode->SetInheritColor(&m_nTextColor);
  m_pTextNode->m_bLayoutValid = 0;
  m_pTextNode->UpdateInheritStyle(0xFFFF);
  m_pTextNode->m_nAlign = (m_pTextNode->m_nAlign & ~JX_SG_ALIGN_RIGHT) | JX_SG_ALIGN_CENTER;
}

// Runs from OnDestroy and again from the destructor; the zeroed handles keep the second run from
// removing anything twice.
void Jx_SplashWindow::ForgetNodes() {
  // The graph owns the nodes; the handles and the window references the
  // handle map holds go here.
  for (uint32_t* h : {&m_hControl, &m_hImage, &m_hText}) {
    if (*h) Jx_ElementHandleManager::RemoveHandle(*h);
    *h = 0;
  }
  m_pControlNode = nullptr;
  m_pImageNode = nullptr;
  m_pTextNode = nullptr;
}

void Jx_SplashWindow::SetImage(const Jx_XString& name) {
  if (ReadImage(name)) ShowImage();
}

bool Jx_SplashWindow::ReadImage(const Jx_XString& name) {
  m_strImageName = name;
  Jx_Buffer data;
  if (IsDefaultImage(name)) {
    if (Jx_SystemUtil::LoadResourceData(JxCoreModule(), JX_RESID_DEFAULT_SPLASH, JX_RESTYPE_DEFAULT_SPLASH, data) != 0)
      return false;
  } else if (Jx_File::ReadFile(name, data) != 0 || data.GetLength() < 1) {
    return false;
  }
  // Decoded into a local first: the members change only after the decoding and the size check
  // pass, so a failure keeps the earlier picture and its size.
  Jx_ObjectPtrT<Jx_ImageObject> image(new Jx_ImageObject());
  if (!image || image->LoadImage(data, 0, 0, 0) != 0) return false;
  const int w = image->GetWidth(0), h = image->GetHeight(0);
  if (w <= 0 || h <= 0) return false;
  m_pImage = image;
  m_nImageWidth = w;
  m_nImageHeight = h;
  return true;
}

void Jx_SplashWindow::ShowImage() {
  if (!m_pImage) return;
  const int w = m_nImageWidth, h = m_nImageHeight;

  if (m_pControlNode && m_pImageNode) {
    Jx_SceneGraph* graph = GetSceneGraph();
    Jx_AutoLock lock(graph->GetLock());
    // The control is shifted left by 5 but keeps the picture's width: for 400 pixels it runs from
    // -5 to 395.
    Jx_Rect control;
    control.left = -5;
    control.right = w - 5;
    control.bottom = h;
    m_pControlNode->SetBoundRect(control);
    Jx_Rect picture;
    picture.right = w;
    picture.bottom = h;
    m_pImageNode->SetBoundRect(picture);
  }
  Queue(new Jx_SGCMD_SetSize(this, static_cast<int32_t>(m_hControl), w, h));
  Queue(new Jx_SGCMD_SetSize(this, static_cast<int32_t>(m_hImage), w, h));
  Queue(new Jx_SGCMD_SetImage(this, static_cast<int32_t>(m_hImage), m_pImage.Get(), nullptr,
                              Jx_SGCMD_SetImage::MakeStamp()));
  m_bRefreshPending = 1;
  Queue(new Jx_SGCMD_RefreshDirtyRect2(this, 1, 0));
  MoveWindowToCenter();
}

int Jx_SplashWindow::MoveWindowToCenter() {
  Jx_PortWndRect r;
  GetWindowRect(&r);
  int left = 0, top = 0;
  CentredOrigin(r.left, r.top, left, top);
  MoveWindow(left, top, m_nImageWidth, m_nImageHeight);
  // A layered window presents at its recorded rectangle, and the back
  // buffer was made at the creation size: both take the new one.
  if (m_hWnd) {
    // Read back from the port, so the record holds where the window ended up, not where it was
    // asked to go.
    Jx_PortWndRect shown;
    JxPortGetWindowRect(m_hWnd, &shown);
    SetRecordedRect(shown);
  }
  if (GetSurface()) GetSurface()->ResizeWindowDrawBuffer(this, m_nImageWidth, m_nImageHeight);
  return 0;
}

void Jx_SplashWindow::CentredOrigin(int x, int y, int& left, int& top) const {
  // The monitor's own origin counts: a monitor right of or below the first
  // one starts away from the screen's corner. Its panels leave the work
  // area.
  int l = 0, t = 0, r = 0, b = 0;
  Jx_SystemUtil::GetScreenWorkArea(Jx_SystemUtil::GetMonitorIndex(x, y), l, t, r, b);
  // With a work area from 1920 to 3840 and a picture 400 wide, left is 1920 + 1520 / 2 = 2680. A
  // picture wider than the area sticks out equally on both sides.
  left = l + (r - l - m_nImageWidth) / 2;
  top = t + (b - t - m_nImageHeight) / 2;
}

// m_strMessage keeps the whole text; only the copy that is drawn may be cut.
void Jx_SplashWindow::SetLoadMessage(const Jx_XString& text) {
  m_strMessage = text;
  Jx_PortWndRect client;
  GetClientRect(&client);
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  if (!text.GetHeap()) return;
  Jx_RectF extent;
  Jx_SkTextUtil::GetTextExtentF(m_Font, extent, text, 0, 0, 8, 0);
  const double tw = extent.right - extent.left, th = extent.bottom - extent.top;
  // Used only to decide on the cut: the node is placed at 0 with the full client width, and its
  // centre alignment places the line.
  const int x = static_cast<int>((cw - tw) * 0.5);
  const int y = static_cast<int>(ch - kTextBottomGap - th);
  Jx_XString shown = text;
  if (x <= kCutMargin && IsDefaultImage(m_strImageName) && shown.GetLength() > kCutLength) {
    // An 80 character text becomes its first 66 characters and three dots.
    shown = shown.GetLeft(kCutLength);
    shown.Append(u"...");
  }
  Queue(new Jx_SGCMD_SetPosition(this, static_cast<int32_t>(m_hText), 0, y));
  Queue(new Jx_SGCMD_SetSize(this, static_cast<int32_t>(m_hText), cw, static_cast<int32_t>(th)));
  Queue(new Jx_SGCMD_SetText(this, static_cast<int32_t>(m_hText), shown, 0));
  m_bRefreshPending = 1;
  Queue(new Jx_SGCMD_RefreshDirtyRect2(this, 1, 0));
}

// As its own main window the splash only posts the quit message; the native window is not
// destroyed here.
int64_t Jx_SplashWindow::DestroyWnd() {
  if (m_hParentWnd && m_hParentWnd == m_hWnd)
    JxPortPostQuitMessage(0);
  else if (m_hWnd)
    JxPortDestroyWindow(m_hWnd);
  return 0;
}

int64_t Jx_SplashWindow::OnLButtonDown(uint64_t, int64_t) { return 0; }
int64_t Jx_SplashWindow::OnKeyDown(uint64_t, int64_t) { return 0; }

// While start-up goes on normally both flags are 0 and a click does nothing.
int64_t Jx_SplashWindow::OnLButtonUp(uint64_t, int64_t) {
  if (m_bHold || m_bLate) DestroyWnd();
  return 0;
}

int64_t Jx_SplashWindow::OnKeyUp(uint64_t, int64_t) {
  if (m_bHold || m_bLate) DestroyWnd();
  return 0;
}

void Jx_SplashWindow::CloseWindow() { DestroyWnd(); }

void Jx_SplashWindow::ShowLate(const Jx_XString& text) {
  if (m_bHold) return;
  // Saved only on the first late text: a second late file would otherwise store the first one's
  // notice as the progress text to put back.
  if (!m_bLate) m_strBeforeLate = m_strMessage;
  m_bLate = 1;
  SetLoadMessage(text);
}

void Jx_SplashWindow::EndLate() {
  if (!m_bLate) return;
  m_bLate = 0;
  // A failure shown meanwhile stays.
  if (!m_bHold) SetLoadMessage(m_strBeforeLate);
}

void Jx_SplashWindow::OnDestroy() {
  // The handle map's entries may hold the last references to the window.
  Jx_SplashWindow* self = Jx_Object::GetRefCount(this) > 0 ? this : nullptr;
  // Held across the teardown, since ForgetNodes may drop the last other reference while this
  // method still runs. A window with a count of 0 is left out, as the pair would bring its count
  // back to 0.
  Jx_Object::AddRef(self);
  JxPortRunDuringWaits(m_hWnd, false);
  ForgetNodes();
  Jx_Window::OnDestroy();
  // Must stay last: the object may be gone after it.
  Jx_Object::Release(self);
}
