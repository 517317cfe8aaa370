/*
 * Runs the catalogue's operations that need more than one direct call on the scene graph: style
 * records, picture requests, image delivery and window-level work. A command class here has a
 * static ExecuteCommand for the work and an Execute that calls it with the stored fields and then
 * deletes the command. Node handles are resolved when the work runs, so a node removed in the
 * meantime comes out as null. A loaded image enters through JxSGDeliverImage, which gives it to
 * the waiting command, queues that command and then queues a refresh behind it.
 */
#include "scenegraph/jx_sgcommands.h"

#include <atomic>

#include "host/jx_platformglobal.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgnode.h"

using jx_sgcmd::GraphOf;

// Every row's class is made here once, so that a row that does not fit its
// operation fails this build rather than its first user's.
#define JX_SGCMD_NODE_INSTANCE(Name, ...) template class Jx_SGNodeCommandT<__VA_ARGS__>;
// `__VA_OPT__` writes the comma only when a row lists value types, so a row without values still
// gives a valid template argument list.
#define JX_SGCMD_TREE_INSTANCE(Name, Op, ...) template class Jx_SGChildCommandT<Op, false __VA_OPT__(, ) __VA_ARGS__>;
#define JX_SGCMD_ORDER_INSTANCE(Name, Op, ...) template class Jx_SGChildCommandT<Op, true __VA_OPT__(, ) __VA_ARGS__>;
JX_SGCMD_TABLE(JX_SGCMD_NODE_INSTANCE, JX_SGCMD_TREE_INSTANCE, JX_SGCMD_ORDER_INSTANCE)
#undef JX_SGCMD_NODE_INSTANCE
#undef JX_SGCMD_TREE_INSTANCE
#undef JX_SGCMD_ORDER_INSTANCE

int JxSGDeleteNodeAndHandle(Jx_SceneGraph* graph, Jx_SGNode* parent, Jx_SGNode* node) {
  // The handle goes first, while the node is still there to give it up; a null node is left to
  // DelNode to answer.
  if (node) node->DeleteElementHandle();
  return graph->DelNode(parent, node);
}

int JxSGScaleNodeAndInput(Jx_SceneGraph* graph, Jx_SGNode* node, int32_t percent) {
  // A node without a window skips only the input scale; the graph's SetScale is called in every
  // case and gives the result.
  if (node && node->GetWindow()) node->GetWindow()->SetInputScalePercent(percent);
  return graph->SetScale(node, percent);
}

int JxSGInitCanvas(Jx_SceneGraph* graph, Jx_SGNode* node, int32_t width, int32_t height) {
  return graph->ResizeCanvas(node, width, height);
}

// ---- style

Jx_SGCMD_SetStyle::~Jx_SGCMD_SetStyle() { Jx_SceneGraph::FreeStyleRecord(m_nProperty, m_pValue); }

int Jx_SGCMD_SetStyle::ExecuteCommand(Jx_SGWindowLink* window, int32_t node, int32_t property, JX_CSS_DECL* value) {
  Jx_SceneGraph* graph = GraphOf(window);
  if (!graph) {
    // The caller has given the record away in every case, so without a graph to take it, it is
    // freed here.
    Jx_SceneGraph::FreeStyleRecord(property, value);
    return -1;
  }
  return graph->SetStyle(JxSGNodeOf(node), property, value);
}

int Jx_SGCMD_SetStyle::Execute() {
  // The exchange nulls the member as the record is passed on; otherwise the destructor run by
  // `delete this` would free it a second time.
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_nProperty, std::exchange(m_pValue, nullptr));
  delete this;
  return result;
}

// ---- style read-back

int JxSGGetStyle(Jx_SceneGraph* graph, Jx_SGNode* node, const Jx_XString& name, Jx_XString* out) {
  return graph->GetStyle(node, name, out, 0);
}

int JxSGGetSubStyle(Jx_SceneGraph* graph, Jx_SGNode* node, const Jx_XString& name, const Jx_XString& subName,
                    Jx_XString* out) {
  // The local copy gives GetSubStyle an address to work with and keeps the caller's const text out
  // of its reach.
  Jx_XString sub = subName;
  return graph->GetSubStyle(node, name, &sub, out, 0);
}

Jx_SGCMD_GetStyleWithCallback::Jx_SGCMD_GetStyleWithCallback(Jx_SGWindowLink* receiver, int32_t node,
                                                             Jx_SGWindowLink* answer, uint32_t callback,
                                                             const Jx_XString& names)
    : Jx_SGCommand(receiver, node), m_pAnswer(answer), m_nCallback(callback), m_strNames(names) {
  // The destructor gives this reference back, so a command dropped unrun releases the window too.
  if (m_pAnswer) m_pAnswer->AddRefWindow();
}

Jx_SGCMD_GetStyleWithCallback::~Jx_SGCMD_GetStyleWithCallback() {
  if (m_pAnswer) m_pAnswer->ReleaseWindow();
}

int Jx_SGCMD_GetStyleWithCallback::ExecuteCommand(Jx_SGWindowLink* window, int32_t node, const Jx_XString& names,
                                                  Jx_XString* out) {
  Jx_SceneGraph* graph = GraphOf(window);
  if (!graph) return -1;
  return graph->GetStyle(window->GetPlatformGlobal(), JxSGNodeOf(node), &names, out, 0, 1);
}

int Jx_SGCMD_GetStyleWithCallback::Execute() {
  Jx_XString text;
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_strNames, &text);
  // A failed read posts nothing, so the answer window hears only of results of 0.
  if (result == 0 && m_pAnswer && !m_pAnswer->IsDestroying()) {
    Jx_WndMsgParam p1, p2;
    p1.SetString(text);
    p2.SetValue(m_nCallback);
    m_pAnswer->PostWindowMessage(JX_WM_STYLE_VALUE, p1, p2);
  }
  delete this;
  return result;
}

// ---- images

int64_t Jx_SGCMD_SetImage::MakeStamp() {
  // A count rather than a time: requests made in the same millisecond are
  // ordered too, and no clock can step it back. 0 stays "no stamp yet".
  static std::atomic<int64_t> last{0};
  // fetch_add answers the value before the addition, so the + 1 makes the first stamp 1 and the
  // next 2. Relaxed order is enough because no other data is published through the counter.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int Jx_SGCMD_SetImage::ExecuteCommand(Jx_SGWindowLink* window, int32_t node, Jx_ImageObject* image,
                                      JX_CSS_DECL* iconValue, int64_t stamp) {
  // Wrapped before the checks, so the record is freed on every way out, the early -1 answers
  // included.
  Jx_SGRecordArg<JX_SG_PROP_ICON> value(iconValue);
  Jx_SceneGraph* graph = GraphOf(window);
  Jx_SGNode* target = JxSGNodeOf(node);
  if (!graph || !target) return -1;
  {
    Jx_AutoLock lock(graph->GetLock());
    // Only an older stamp is refused. With 5 on the node, a command stamped 4 answers -1, while 5
    // or 6 passes and is stored. Check and store share one lock, so no other request can put its
    // stamp in between.
    if (stamp < target->m_nImageStamp) return -1;
    target->m_nImageStamp = stamp;
  }
  return graph->SetImage(target, image, value.record);
}

int Jx_SGCMD_SetImage::Execute() {
  const int result =
      ExecuteCommand(m_pReceiver, m_nNodeHandle, m_pImage.Get(), std::exchange(m_Value.record, nullptr), m_nStamp);
  delete this;
  return result;
}

// Replaces the image given at construction, so Execute sets the delivered one.
void Jx_SGCMD_SetImage::SetImageCallback(const Jx_ImageObject* image) {
  m_pImage = const_cast<Jx_ImageObject*>(image);
}

namespace {
// Either an image list or an SVG document counts as loaded; null does not.
bool Loaded(const Jx_ImageObject* image) { return image && (image->GetImageList() || image->GetSvgDocument()); }
}  // namespace

void Jx_SGCMD_GetImage::SetImageCallback(const Jx_ImageObject* image) {
  // The holder is the node's: it is read only while the node is registered.
  if (!JxSGNodeOf(m_nNodeHandle) || !m_pSlot || !m_pSlot->Get() || Loaded(m_pSlot->Get())) return;
  // Kept in the command for now: the node's holder changes only in Execute, under the graph's
  // lock.
  m_pReceived = const_cast<Jx_ImageObject*>(image);
}

int Jx_SGCMD_GetImage::ExecuteCommand(Jx_SGWindowLink* window, int32_t node) {
  Jx_SceneGraph* graph = GraphOf(window);
  Jx_SGNode* target = JxSGNodeOf(node);
  if (!graph || !target) return -1;
  Jx_AutoLock lock(graph->GetLock());
  // The recorded pictures go before the area is dirtied, so the repaint cannot draw from the old
  // ones.
  target->ResetPictureSlot();
  return graph->RefreshNode(target);
}

int Jx_SGCMD_GetImage::Execute() {
  int result = -1;
  Jx_SceneGraph* graph = GraphOf(m_pReceiver);
  Jx_SGNode* target = JxSGNodeOf(m_nNodeHandle);
  // The node is looked up again because it may have gone since the delivery. m_pReceived is null
  // when SetImageCallback turned the image down, and the result then stays -1.
  if (graph && target && m_pReceived && m_pSlot) {
    {
      // This scope ends the lock before ExecuteCommand takes it again for itself.
      Jx_AutoLock lock(graph->GetLock());
      *m_pSlot = std::move(m_pReceived);
    }
    result = ExecuteCommand(m_pReceiver, m_nNodeHandle);
  }
  delete this;
  return result;
}

int JxSGDeliverImage(Jx_SGCommand* command, const Jx_ImageObject* image) {
  if (!command) return -1;
  command->SetImageCallback(image);
  // Read before the request: once queued, the command may be run and deleted at any moment.
  Jx_SGWindowLink* window = command->GetReceiver();
  if (Jx_SGCommand::RequestToPreRander(command) != 0) {
    delete command;
    return -1;
  }
  Jx_PlatformGlobal* platform = window->GetPlatformGlobal();
  // The window's platform decides on design mode; the default serves a window without one.
  const int design = platform ? platform->m_nDesignMode : Jx_PlatformGlobal::GetDesignModeDefault();
  Jx_SGCommand* refresh = design ? static_cast<Jx_SGCommand*>(new Jx_SGCMD_RefreshDirtyRectWithCallBack(window))
                                 : new Jx_SGCMD_RefreshDirtyRect2(window, 0, 0);
  // Queued behind the image command, the refresh runs after the picture is in place. If it is
  // refused, only the refresh is deleted; the image command is already queued, so the answer stays
  // 0.
  if (refresh && Jx_SGCommand::RequestToPreRander(refresh) != 0) delete refresh;
  return 0;
}

// ---- window level

int Jx_SGCMD_RefreshCssAll::ExecuteCommand(Jx_SGWindowLink* window) {
  Jx_SceneGraph* graph = GraphOf(window);
  if (!graph) return -1;
  {
    Jx_AutoLock lock(graph->GetLock());
    if (Jx_SGNode* root = graph->GetRootNode()) {
      root->ResetCssAll();
      graph->RefreshNode(root);
    }
  }
  // Painting starts after the lock scope has ended, and takes place even without a root node.
  return graph->PreRenderDirtyRect(0, false, 0);
}

int Jx_SGCMD_RefreshCssAll::Execute() {
  const int result = ExecuteCommand(m_pReceiver);
  delete this;
  return result;
}

bool JxSGRoundBorderOf(Jx_SGNode* node, uint32_t widths[4], JX_SG_BORDER_ROUND_INFO* round) {
  // The type check is what makes the cast to a control node below valid.
  if (!node || node->GetNodeType() != JX_NODETYPE_CONTROL) return false;
  const tagJX_SG_BORDER_INFO* b = static_cast<Jx_SGControlNode*>(node)->m_pBorder;
  if (!b || b->bRounded != 1) return false;
  // A single border uses its main line for all four sides, so a width of 3 gives 3, 3, 3, 3.
  // Otherwise a missing side counts as 0: a top of 2 and a left of 1 alone give 2, 0, 0, 1.
  if (b->bSingle) {
    if (!b->pMain) return false;
    for (int i = 0; i < 4; ++i) widths[i] = static_cast<uint32_t>(b->pMain->width);
  } else {
    const JX_SG_BORDER_LINE* sides[4] = {b->pTop, b->pRight, b->pBottom, b->pLeft};
    for (int i = 0; i < 4; ++i) widths[i] = sides[i] ? static_cast<uint32_t>(sides[i]->width) : 0;
  }
  *round = b->pRound ? *b->pRound : JX_SG_BORDER_ROUND_INFO();
  // A rounded border without a radius record still answers true, with default radii.
  return true;
}

int Jx_SGCMD_RefreshWindowRegion::ExecuteCommand(Jx_SGWindowLink* window, int32_t node) {
  Jx_SceneGraph* graph = GraphOf(window);
  if (!graph) return -1;
  // The border is copied into an object of its own under the lock, so the message posted
  // afterwards needs nothing from the node.
  Jx_ObjectPtrT<Jx_SGBorderRoundRecord> record(new Jx_SGBorderRoundRecord);
  {
    Jx_AutoLock lock(graph->GetLock());
    Jx_SGNode* found = JxSGNodeOf(node);
    // A node that is gone, sits in another window or has no rounded border is no failure: 0, and
    // no message.
    if (!found || found->GetWindow() != window || !JxSGRoundBorderOf(found, record->widths, &record->round)) return 0;
  }
  Jx_WndMsgParam p1, p2;
  p1.SetObject(record.Get());
  p2.m_nKind = JX_WMP_VALUE;
  p2.m_pValue = window;
  return window->PostWindowMessage(1800, p1, p2);
}

int Jx_SGCMD_RefreshWindowRegion::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle);
  delete this;
  return result;
}

int Jx_SGCMD_SetRenderingType::ExecuteCommand(Jx_SGWindowLink* window, uint32_t type) {
  Jx_SceneGraph* graph = GraphOf(window);
  if (!graph) return -1;
  graph->SetRenderingType(static_cast<int>(type));
  return 0;
}

int Jx_SGCMD_SetRenderingType::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nType);
  delete this;
  return result;
}
