/*
 * Answers accessibility calls about scene-graph nodes through counted objects that may outlive
 * their node. Each query opens a Jx_AccessibleGuard, which locks the graph and then the node lock,
 * checks the node and hands it out, or gives none. Answers that need composing or script take what
 * they need under the guard and finish once both locks are released. The root is left out of the
 * tree clients see: its overlay children are appended to the children of its other, ordinary
 * children. Objects handed out carry a reference for the caller.
 */
#include "scenegraph/jx_accessible.h"

#include <v8.h>

#include <cstdio>

#include "basic/jx_debugmsg.h"
#include "basic/jx_lock.h"
#include "memalloc/jx_memalloc.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgaccessibleview.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_winaccessible.h"

// The map holds no reference of its own, so an entry can belong to an object that is already
// dying; FromId deals with that.
Jx_HandleMapT<Jx_WinAccessible*> Jx_AccessibleHandleManager::s_AccessibleHandleMap;
int32_t Jx_AccessibleHandleManager::s_AccessibleHandleLock = 0;
// When set, it receives the debug lines instead of JxDebugMsg. The line lives in a stack buffer,
// so a sink that wants to keep it must copy it.
void (*Jx_Accessible::s_pDebugSink)(const char* line) = nullptr;

namespace {

// Root children at or above this z-index are overlays (compared signed,
// like child order).
constexpr int32_t kOverlayZIndex = 1000000;

// Taken after the graph lock by every guarded call and by a dying node, so
// a node whose object was made before it had a window is guarded too, and
// before an input engine's edit lock, which is never held while it is
// taken (the order of jx_scenegraph.h). It
// serialises a call sequence (the guard's span) rather than named data:
// nothing to annotate.
Jx_ThreadMutex& NodeLock() {
  static Jx_ThreadMutex* lock = new Jx_ThreadMutex();  // lives to the end of the process
  return *lock;
}

// Without a window there is no graph to compare with, so a parentless node counts as root by its
// type alone. Null gives false, which lets callers pass GetParent() unchecked.
bool IsRootNode(Jx_SGNode* node) {
  if (!node || node->GetParent()) return false;
  Jx_SGWindowLink* window = node->GetWindow();
  if (!window) return node->GetNodeType() == JX_NODETYPE_SCROLLABLE;
  return window->GetSceneGraph() && static_cast<Jx_SGNode*>(window->GetSceneGraph()->GetRootNode()) == node;
}

bool IsOverlay(Jx_SGNode* node) { return IsRootNode(node->GetParent()) && node->GetZIndex() >= kOverlayZIndex; }
bool IsTopNode(Jx_SGNode* node) { return IsRootNode(node->GetParent()) && node->GetZIndex() < kOverlayZIndex; }

// The j-th (1-based) overlay child of the root, or null.
Jx_SGNode* Overlay(Jx_SGNode* root, int j) {
  // j counts down on overlays only, because the z-index is tested first. With z-indexes 0,
  // 1000000, 5, 1000001 and j = 2, the fourth child is returned. A j below 1 finds nothing.
  Jx_SGNodeArray* children = root->GetChildren();
  for (int i = 0; children && i < children->GetSize(); ++i)
    if ((*children)[i]->GetZIndex() >= kOverlayZIndex && --j == 0) return (*children)[i];
  return nullptr;
}

// Must use the same test as Overlay, so that every number from 1 to this count finds a child
// there.
int OverlayCount(Jx_SGNode* root) {
  int n = 0;
  Jx_SGNodeArray* children = root->GetChildren();
  for (int i = 0; children && i < children->GetSize(); ++i)
    if ((*children)[i]->GetZIndex() >= kOverlayZIndex) ++n;
  return n;
}

// Adds the reference that the caller of a public method has to release; null passes through.
Jx_Accessible* Held(Jx_Accessible* acc) {
  if (acc) acc->AddRefAccessible();
  return acc;
}

void WriteDebug(const char* method, const char* flag, const char* text) {
  char line[160];
  std::snprintf(line, sizeof line, "%s%s%s\n", method, flag, text);
  if (Jx_Accessible::s_pDebugSink) Jx_Accessible::s_pDebugSink(line);
  else JxDebugMsg("%s", line);
}

}  // namespace

// ---- guard -------------------------------------------------------------------------------

// The guard holds the graph's lock (when the node has a window) and the
// node lock from the constructor to Release: the analysis cannot follow a
// lock taken on one path and held past the function.
JX_NO_THREAD_SAFETY_ANALYSIS Jx_AccessibleGuard::Jx_AccessibleGuard(Jx_Accessible* acc, const char* method, const char* flag, bool checkWindow) {
  // An object made from another has no node itself and works on that of its origin. Only one step
  // is followed, so an origin must be an object that holds its node directly.
  Jx_Accessible* owner = acc->m_pNodeOwner;
  if (owner->m_pWindow) {
    m_pGraphLock = &owner->m_pWindow->GetSceneGraph()->GetLock();
    m_pGraphLock->Lock();
  }
  NodeLock().Lock();
  m_bNodeLock = true;
  // Read only now that the node lock is held: DetachNode clears the field under the same lock, so
  // the node cannot be detached while the guard lasts.
  Jx_SGNode* node = owner->m_pNode;
  const char* text = nullptr;
  if (!node) {
    // Code 1, the node is gone, is kept apart from the others because AccessibleDoDefaultAction
    // answers it differently.
    m_nFailed = 1;
    text = " m_pNode null.. ";
    flag = "";
  } else if (!node->m_pAccessible) {
    m_nFailed = 2;
    text = " m_pAccessible null.. ";
  } else if (node->GetNodeType() > JX_NODETYPE_SCROLLABLE || node->GetCssNodeInfo()->kind > 0xFFFF) {
    m_nFailed = 3;
    // A window being destroyed fails the call only if the caller asked for the check and the node
    // has no script element.
    text = " GetNodeType null.. ";
  } else if (checkWindow && node->GetWindow() && node->GetWindow()->IsDestroying() && !node->HasScriptElement()) {
    m_nFailed = 4;
    text = " IsDestroyed null.. ";
  }
  if (m_nFailed) {
    // Written with the locks still held, so a debug sink runs under them.
    WriteDebug(method, flag, text);
    // A failed guard gives up its locks at once instead of at the end of the caller's scope, and
    // leaves before m_pNode is set, so callers need only test node() for null.
    Release();
    return;
  }
  m_pNode = node;
}

// Unlocks in the reverse order of locking. Clearing both fields makes a second call harmless, as
// after a failed constructor.
JX_NO_THREAD_SAFETY_ANALYSIS void Jx_AccessibleGuard::Release() {
  if (m_bNodeLock) NodeLock().Unlock();
  m_bNodeLock = false;
  if (m_pGraphLock) m_pGraphLock->Unlock();
  m_pGraphLock = nullptr;
}

// ---- object ------------------------------------------------------------------------------

Jx_Accessible::Jx_Accessible(Jx_SGNode* node) : m_pNodeOwner(this), m_pNode(node) {
  // The window is remembered and referenced here because the guard needs it to reach the graph
  // lock before it may look at the node.
  m_pWindow = node ? node->GetWindow() : nullptr;
  if (m_pWindow) m_pWindow->AddRefWindow();
}

// The reference keeps the origin, and with it the node pointer and window, alive as long as this
// object.
Jx_Accessible::Jx_Accessible(Jx_Accessible* origin) : m_pNodeOwner(origin) { origin->AddRefAccessible(); }

Jx_Accessible::~Jx_Accessible() {
  if (m_pNodeOwner != this) m_pNodeOwner->ReleaseAccessible();
  if (m_pWindow) m_pWindow->ReleaseWindow();
}

// Being noexcept, a null from the allocator makes the new expression yield null without running
// the constructor.
void* Jx_Accessible::operator new(size_t n) noexcept { return _JxMemAlloc(n); }
void Jx_Accessible::operator delete(void* p) noexcept { _JxMemFree(p); }

int32_t Jx_Accessible::ReleaseAccessible() {
  // fetch_sub returns the count before the decrement, so the last release sees 1 and gets n = 0. n
  // is a local because the object is gone after the delete.
  const int32_t n = m_nRefs.fetch_sub(1) - 1;
  if (n == 0) delete this;
  return n;
}

long Jx_Accessible::GetAccessibleInterface(Jx_PortWnd*, IAccessible**) { return 0; }
int Jx_Accessible::NotifyEvent(unsigned long, int) { return 0; }

// Waits for a guarded call running on another thread to finish; later calls then fail with code 1.
// Objects made from this one see the change too, since they read the node through it.
void Jx_Accessible::DetachNode() {
  Jx_AutoLock lock(NodeLock());
  m_pNode = nullptr;
}

int Jx_Accessible::HasNode() {
  Jx_AutoLock lock(NodeLock());
  return m_pNodeOwner->m_pNode ? 1 : 0;
}

int Jx_Accessible::GetAccessibleChildCount() {
  Jx_AccessibleGuard g(this, "GetAccessibleChildCount");
  Jx_SGNode* node = g.node();
  if (!node) return 0;
  int own = node->GetAccessibleChildCount();
  if (own < 0) own = 0;
  // A top node with 3 children of its own under a root with 2 overlays answers 5.
  // GetAccessibleChild must number them the same way.
  return IsTopNode(node) ? own + OverlayCount(node->GetParent()) : own;
}

Jx_Accessible* Jx_Accessible::GetAccessibleChild(int child) {
  // Child 0 is the object itself and needs no node, so it is answered even after the node is gone.
  if (child == 0) return Held(this);
  Jx_AccessibleGuard g(this, "GetAccessibleChild");
  Jx_SGNode* node = g.node();
  if (!node) return nullptr;
  int own = node->GetAccessibleChildCount();
  if (own < 0) own = 0;
  // Numbers past the node's own children go on into the overlays: with 3 of its own, child 4 is
  // overlay 1. Past the last overlay the answer is null.
  if (IsTopNode(node) && child > own) {
    Jx_SGNode* overlay = Overlay(node->GetParent(), child - own);
    return overlay ? Held(overlay->GetAccessible()) : nullptr;
  }
  // Clients count from 1, the node from 0.
  return Held(node->GetAccessibleChild(child - 1));
}

Jx_Accessible* Jx_Accessible::GetAccessibleParent() {
  Jx_AccessibleGuard g(this, "GetAccessibleParent");
  Jx_SGNode* node = g.node();
  if (!node || !node->GetParent()) return nullptr;
  Jx_SGNode* parent = node->GetParent();
  // The root is not shown, so an ordinary child of it has no parent, while an overlay reports the
  // root's accessible child 0.
  if (IsRootNode(parent)) return IsOverlay(node) ? Held(parent->GetAccessibleChild(0)) : nullptr;
  return Held(parent->GetAccessible());
}

namespace {

// A text answer: the view taken under the guard, composed after it.
int InfoAnswer(Jx_Accessible* acc, const char* method, int child, int kind, Jx_XString& out) {
  // Declared first so that it is destroyed last, after the view. On failure the caller's string
  // stays untouched.
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  {
    Jx_AccessibleGuard g(acc, method);
    if (!g.node()) return -1;
    JxSGFillAccessibleView(g.node(), child, v);
  }
  out = JxSGAccessibleInfo(v, kind);
  return 0;
}

}  // namespace

int Jx_Accessible::GetAccessibleName(int child, Jx_XString& out) {
  return InfoAnswer(this, "GetAccessibleName", child, 3, out);
}
int Jx_Accessible::GetAccessibleValue(int child, Jx_XString& out) {
  return InfoAnswer(this, "GetAccessibleValue", child, 1, out);
}
int Jx_Accessible::GetAccessibleDescription(int child, Jx_XString& out) {
  return InfoAnswer(this, "GetAccessibleDescription", child, 2, out);
}
int Jx_Accessible::GetAccessibleHelp(int child, Jx_XString& out) {
  return InfoAnswer(this, "GetAccessibleHelp", child, 5, out);
}
int Jx_Accessible::GetAccessibleKeyboardShortcut(int child, Jx_XString& out) {
  return InfoAnswer(this, "GetAccessibleKeyboardShortcut", child, 6, out);
}

int Jx_Accessible::GetAccessibleHelpTopic(Jx_XString&, int) {
  Jx_AccessibleGuard g(this, "GetAccessibleHelpTopic");
  return g.node() ? 0 : -1;
}

int Jx_Accessible::GetAccessibleID(int, Jx_XString& out) {
  Jx_SGOptionalScope scope;
  v8::Local<v8::Object> element;
  int32_t type;
  {
    Jx_AccessibleGuard g(this, "GetAccessibleID");
    if (!g.node()) return -1;
    // The handle is taken under the guard, but the name is looked up after it, when neither lock
    // is held.
    element = g.node()->GetScriptElementLocal();
    type = g.node()->GetNodeType();
  }
  out = JxSGScript::ElementName(element, type);
  return 0;
}

int Jx_Accessible::GetAccessibleRole(int child, int* out) {
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  {
    Jx_AccessibleGuard g(this, "GetAccessibleRole");
    if (!g.node()) return -1;
    JxSGFillAccessibleView(g.node(), child, v);
  }
  if (out) *out = JxSGAccessibleRole(v);
  return 0;
}

int Jx_Accessible::GetAccessibleState(int child, int* out) {
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  {
    Jx_AccessibleGuard g(this, "GetAccessibleState");
    if (!g.node()) return -1;
    JxSGFillAccessibleView(g.node(), child, v);
  }
  if (out) *out = JxSGAccessibleClientState(v);
  return 0;
}

int Jx_Accessible::GetAccessibleFocus(int*) {
  Jx_AccessibleGuard g(this, "GetAccessibleFocus");
  return g.node() ? 0 : -1;
}

int Jx_Accessible::GetAccessibleSelection(Jx_ArrayT<long>& out) {
  Jx_AccessibleGuard g(this, "GetAccessibleSelection");
  if (!g.node()) return -1;
  // Filled while the guard is held, since the node itself writes into the array.
  g.node()->GetAccessibleSelection(out);
  return 0;
}

int Jx_Accessible::GetAccessibleDefaultAction(int child, Jx_XString& out) {
  int answer;
  {
    Jx_AccessibleGuard g(this, "GetAccessibleDefaultAction");
    if (!g.node()) return -1;
    answer = g.node()->GetAccessibleDefaultAction(child, out);
  }
  // -2 means the node leaves the answer to its role. The agent asks for that role through
  // GetAccessibleRole, which opens a guard of its own, so this one is closed first.
  if (answer != -2) return answer;
  out = Jx_AccessibleAgent::GetDefaultAction(this, child);
  return 0;
}

int Jx_Accessible::GetAccessibleIsControl(int) {
  Jx_AccessibleGuard g(this, "GetAccessibleIsControl");
  if (!g.node()) return 0;
  const int32_t type = g.node()->GetNodeType();
  // Here -1 means yes and 0 no, unlike the methods where -1 is a failure; a failed guard also
  // gives 0.
  return type == JX_NODETYPE_INPUT || type == JX_NODETYPE_CONTROL ? -1 : 0;
}

int Jx_Accessible::GetAccessibleIsContent(int) {
  Jx_AccessibleGuard g(this, "GetAccessibleIsContent");
  if (!g.node()) return 0;
  return g.node()->GetNodeType() == JX_NODETYPE_INPUT ? -1 : 0;
}

int Jx_Accessible::AccessibleSelect(long flags, int child) {
  // Any flag other than 0 is taken as a request for focus; the bits are not told apart.
  if (flags == 0) return 0;
  Jx_AccessibleGuard g(this, "AccessibleSelect", " JX_SELFLAG_TAKEFOCUS");
  Jx_SGNode* node = g.node();
  if (!node) return -1;
  if (child == 0) {
    if (node->m_bFocus != 1) node->SetFocus(1);
  } else {
    node->AccessibleFocus(child);
  }
  return 0;
}

int Jx_Accessible::AccessibleDoDefaultAction(int child) {
  Jx_AccessibleGuard g(this, "AccessibleDoDefaultAction");
  Jx_SGNode* node = g.node();
  // A node that is gone counts as done (0); the other guard failures are reported as -1.
  if (!node) return g.failed() == 1 ? 0 : -1;
  // A node that cannot act (disabled, hidden, or without an action) says
  // so: the client must not take the action for done.
  if (!node->m_bEnable || !node->m_bVisible) return -1;
  const int answer = node->AccessibleDoDefaultAction(child);
  // Positive answers are folded into 0, negative ones pass through.
  return answer < 0 ? answer : 0;
}

int Jx_Accessible::AccessibleLocation(int* left, int* top, int* width, int* height, int child) {
  Jx_AccessibleGuard g(this, "AccessibleLocation");
  Jx_SGNode* node = g.node();
  if (!node) return -1;
  Jx_Rect rect;
  node->AccessibleLocation(child, rect);
  // Only the corner is converted to screen coordinates; the size comes from the client rectangle.
  // A rectangle 10, 20, 110, 50 whose corner maps to 310, 220 gives 310, 220, 100, 30. Without a
  // window the corner stays as it is.
  Jx_Point corner{rect.left, rect.top};
  if (node->GetWindow()) node->GetWindow()->AccessibleClientToScreen(corner);
  if (left) *left = corner.x;
  if (top) *top = corner.y;
  if (width) *width = rect.right - rect.left;
  if (height) *height = rect.bottom - rect.top;
  return 0;
}

Jx_Accessible* Jx_Accessible::AccessibleHitTest(int x, int y, int* child) {
  if (child) *child = 0;
  Jx_AccessibleGuard g(this, "AccessibleHitTest");
  Jx_SGNode* node = g.node();
  if (!node) return nullptr;
  Jx_SGWindowLink* window = node->GetWindow();
  // Checked here as well, because the guard lets a node with a script element through while its
  // window is being destroyed.
  if (!window || window->IsDestroying()) return nullptr;
  Jx_Point p{x, y};
  window->AccessibleScreenToClient(p);
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_SGNode* root = graph->GetRootNode();
  // The search starts at the graph's root, so the hit may lie outside this object's own node,
  // which only serves to find the window.
  Jx_SGNode* found = graph->HitTest2(root, p);
  // The root is no part of the accessible tree.
  if (!found || found == root) return nullptr;
  return Held(found->GetAccessible());
}

int Jx_Accessible::GetNodeType() {
  Jx_AccessibleGuard g(this, "GetNodeType");
  return g.node() ? g.node()->GetNodeType() : -1;
}

long Jx_Accessible::GetNodeUIAType() {
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  {
    Jx_AccessibleGuard g(this, "GetNodeUIAType");
    if (!g.node()) return 0;
    JxSGFillAccessibleView(g.node(), 0, v);
  }
  return JxSGAccessibleUIAType(v);
}

int Jx_Accessible::IsAccessibleDisable() {
  Jx_AccessibleGuard g(this, "IsAccessibleDisable");
  // Without a node the object counts as disabled.
  return g.node() ? g.node()->IsAccessibleDisable() : 1;
}

Jx_XString Jx_Accessible::GetClassName() {
  Jx_AccessibleGuard g(this, "GetClassName");
  if (!g.node()) return Jx_XString();
  const char16_t* name = g.node()->GetCssNodeInfo()->name;
  return name ? Jx_XString(name) : Jx_XString();
}

int Jx_Accessible::IsOffscreen() {
  Jx_AccessibleGuard g(this, "IsOffscreen");
  if (!g.node()) return -1;
  // One hidden ancestor is enough. Only visibility flags are read, not the position, so a visible
  // node scrolled out of view still gives 0.
  for (Jx_SGNode* n = g.node(); n; n = n->GetParent())
    if (!n->m_bVisible) return 1;
  return 0;
}

int Jx_Accessible::IsRootChild() {
  Jx_AccessibleGuard g(this, "IsRootChild");
  return g.node() && IsRootNode(g.node()->GetParent()) ? 1 : 0;
}

int Jx_Accessible::GetStateEx(int stateBit) {
  Jx_SGOptionalScope scope;
  Jx_SGAccessibleView v;
  {
    Jx_AccessibleGuard g(this, "GetStateEx");
    if (!g.node()) return 0;
    JxSGFillAccessibleView(g.node(), 0, v);
  }
  return JxSGAccessibleStateEx(v, stateBit);
}

void Jx_Accessible::SetControlValue(const Jx_XString& text) {
  Jx_SGOptionalScope scope;
  v8::Local<v8::Object> element;
  {
    Jx_AccessibleGuard g(this, "SetControlValue");
    if (!g.node()) return;
    element = g.node()->GetScriptElementLocal();
  }
  // Called after the guard has ended, so whatever setting the value sets off does not run under
  // the graph or node lock.
  JxSGScript::SetControlValue(element, text);
}

// ---- agent and map -------------------------------------------------------------------

Jx_WinAccessible* Jx_AccessibleAgent::CreateAccessible(Jx_SGNode* node) { return new Jx_WinAccessible(node); }

Jx_XString Jx_AccessibleAgent::GetDefaultAction(Jx_Accessible* acc, int child) {
  if (!acc) return Jx_XString();
  int role = 0;
  // A failed query falls back to role 0, which has no case below and gives the empty string.
  if (acc->GetAccessibleRole(child, &role) < 0) role = 0;
  switch (role) {
    case 33: return u"None";
    case 34: return u"Double Click";
    case 35:
    case 36:
    case 44:
    case 45: return u"Check";
    case 37: return u"Switch";
    case 43: return u"Press";
    default: return Jx_XString();
  }
}

// The lock spans both the lookup and TryAddRef, so the object cannot leave the map and be freed in
// between. The caller owns the reference it gets; an unknown id gives null.
Jx_WinAccessible* Jx_AccessibleHandleManager::FromId(uint32_t id) {
  Jx_SpinLock lock(&s_AccessibleHandleLock);
  Jx_WinAccessible* acc = s_AccessibleHandleMap.FromHandle(id);
  // An object whose last reference is going stays in the map until its
  // destructor removes it under this lock: it is not handed out again.
  return acc && acc->TryAddRef() ? acc : nullptr;
}
