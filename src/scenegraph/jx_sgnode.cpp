/*
 * Gives the base node its lifetime, flags, script handle, direction and style link. Teardown has
 * two stages: OnDestroy marks the node and drops its script object but leaves it allocated, and
 * Destroy goes through DestroySelf to the destructor and frees it. Questions a node cannot answer
 * itself go up through m_pParent or out through m_pWindow, and either may be null. Changes to the
 * bound rectangle or overflow flag also move a process-wide layout serial.
 */
#include "scenegraph/jx_sgnode.h"

#include <atomic>

#include <v8.h>

#include "host/jx_platformglobal.h"
#include "memalloc/jx_memalloc.h"
#include "scenegraph/jx_accessible.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgwindowlink.h"

Jx_SGNode::Jx_SGNode(int32_t type) : m_nNodeType(type) {}

Jx_SGNode::~Jx_SGNode() {
  // A node deleted without Destroy (an off-screen helper) still lets go of
  // its accessible object and its script object.
  ReleaseAccessibleObject();
  DisposeScriptElement();
}

// Runs twice on the way through DestroySelf, once there and once in the destructor; the cleared
// pointer makes the second call return at once. Detaching comes before the release because clients
// may keep the object alive beyond the node's own reference.
void Jx_SGNode::ReleaseAccessibleObject() {
  Jx_Accessible* acc = m_pAccessible;
  if (!acc) return;
  // Clients that still hold the object get its failure answers from now on.
  acc->DetachNode();
  m_pAccessible = nullptr;
  acc->ReleaseAccessible();
}

void* Jx_SGNode::operator new(size_t n) noexcept { return _JxMemAlloc(n); }
void Jx_SGNode::operator delete(void* p) noexcept { _JxMemFree(p); }

bool Jx_SGNode::IsKnownType(int32_t type) {
  switch (type) {
    case JX_NODETYPE_NODE:
    case JX_NODETYPE_IMAGE:
    case JX_NODETYPE_INPUT:
    case JX_NODETYPE_TEXT:
    case JX_NODETYPE_CANVAS:
    case JX_NODETYPE_WRAPPER:
    case JX_NODETYPE_ICONTEXT:
    case JX_NODETYPE_CONTAINER:
    case JX_NODETYPE_CONTROL:
    case JX_NODETYPE_SCROLLABLE:
      return true;
    default:
      return false;
  }
}

void Jx_SGNode::DestroySelf() {
  // The handle is removed while the node still exists, so the table does not keep an entry for
  // freed memory.
  Jx_ElementHandleManager::RemoveHandle(m_hElement);
  ReleaseAccessibleObject();
  delete this;
}

int Jx_SGNode::Destroy() {
  DestroySelf();
  return 0;
}

int Jx_SGNode::OnDestroy(int) {
  m_bDestroyed = 1;
  DisposeScriptElement();
  return 0;
}

void Jx_SGNode::UnLinked() {
  Jx_SGNodeLock lock(this);
  m_bUnLinked = 1;
}

void Jx_SGNode::Linked() {
  Jx_SGNodeLock lock(this);
  m_bUnLinked = 0;
}

void Jx_SGNode::DeleteElementHandle() {
  if (!m_bUnLinked) Jx_ElementHandleManager::RemoveHandle(m_hElement);
}

void Jx_SGNode::SetWindow(Jx_SGWindowLink* window) {
  m_pWindow = window;
  // A null window is stored in the node but leaves the handle's entry alone. The handle must
  // already be set for this call to record the pair.
  if (m_hElement && window) Jx_ElementHandleManager::SetWindowHandle(m_hElement, window);
}

Jx_SGNode* Jx_SGNode::FindFromKeyElement(v8::Local<v8::Object> object) {
  return IsKeyElement(object) ? this : nullptr;
}

int Jx_SGNode::IsDesignMode() {
  Jx_PlatformGlobal* platform = m_pWindow ? m_pWindow->GetPlatformGlobal() : nullptr;
  return platform ? platform->m_nDesignMode : Jx_PlatformGlobal::GetDesignModeDefault();
}

ScaledImageCache* Jx_SGNode::GetScaledImageCache() {
  return m_pParent ? m_pParent->GetScaledImageCache() : nullptr;
}

void Jx_SGNode::UpdateRealBoundRect(int) { m_bRealRectInvalid = 1; }

namespace {
std::atomic<uint64_t> g_layoutSerial{1};
}  // namespace

uint64_t JxSGLayoutSerial() { return g_layoutSerial.load(std::memory_order_acquire); }
void JxSGLayoutChanged() { g_layoutSerial.fetch_add(1, std::memory_order_acq_rel); }

void Jx_SGNode::SetBoundRect(const Jx_Rect& rect) {
  if (m_nNodeType == JX_NODETYPE_TEXT || m_nNodeType == JX_NODETYPE_ICONTEXT) ResetSkPicture();
  m_rcBound = rect;
  // Raised after the store: the release and acquire orders on the serial let a thread that reads
  // the new count also see the new rectangle.
  JxSGLayoutChanged();
}

int Jx_SGNode::IsVisibleInTree() {
  for (Jx_SGNode* n = this; n; n = n->m_pParent)
    if (!n->IsVisible()) return 0;
  return 1;
}

namespace {
// Compares the raw integers, so going from 1 to 2 counts as a change although both mean true.
int StoreFlag(int32_t& field, int value) {
  if (field == value) return 0;
  field = value;
  return 1;
}
}  // namespace

int Jx_SGNode::SetVisible(int visible) { return StoreFlag(m_bVisible, visible); }
int Jx_SGNode::SetEnable(int enable) { return StoreFlag(m_bEnable, enable); }
int Jx_SGNode::SetFocus(int focus) { return StoreFlag(m_bFocus, focus); }
int Jx_SGNode::SetOverflowClip(int overflow) {
  if (!StoreFlag(m_bOverflow, overflow)) return 0;
  JxSGLayoutChanged();
  return 1;
}

// A child whose m_nRtlDirectionOrg is 0 or 1 is skipped with its whole subtree. Setting 1 on a
// parent whose children hold -1 and 0 gives the first child direction 1 and leaves the second
// alone. The first child's -1 stays, because the call is an inherited one, so later changes on the
// parent still reach it.
int Jx_SGNode::SetRtlDirection(int direction, int inherited) {
  if (!m_pWindow) return 0;
  if (Jx_SGNodeArray* children = GetChildren()) {
    for (int i = 0; i < children->GetSize(); ++i) {
      Jx_SGNode* child = (*children)[i];
      if (child->m_nRtlDirectionOrg != 0 && child->m_nRtlDirectionOrg != 1) child->SetRtlDirection(direction, 1);
    }
  }
  if (inherited != 1) m_nRtlDirectionOrg = direction;
  m_nRtlDirection = direction;
  // The text layout follows on the pre-render thread (only text nodes take
  // it there; the others refuse the command).
  auto* command = new Jx_SGCMD_SetRtlDirection(m_pWindow, static_cast<int32_t>(m_hElement), direction);
  // A non-zero answer means the command was not taken over, so it is deleted here; after a zero it
  // must not be touched again.
  if (command && Jx_SGCommand::RequestToPreRander(command) != 0) delete command;
  return 1;
}

void Jx_SGNode::AttachCssParent(Jx_SGNode* parent, int refetch) {
  Jx_SGCssNodeInfo& info = m_CssNodeInfo;
  if (!parent) {
    CssDetach();
    return;
  }
  void* set = GetStyleSet();
  // Once kind carries bit 0x8000, a later attach keeps the type word already there.
  if (!(info.kind & 0x8000)) info.kind = CssAttachTypeWord();
  // The walk follows the CSS parent links and passes over infos with a zero kind or no effective
  // set, so the node hangs under the nearest styled ancestor. With none, the parent is null.
  Jx_CSSNodeInfo* up = parent->GetCssNodeInfo();
  while (up && !(up->kind && static_cast<Jx_SGCssNodeInfo*>(up)->m_pEffectiveSet)) up = up->parent;
  info.parent = up;
  info.m_pEffectiveSet = set;
  if (refetch) {
    // The search comes first because FetchStyle merges the matches it finds, and both need the
    // parent link set above.
    FindCss();
    FetchStyle();
  }
}

int Jx_SGNode::TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) {
  TakeInheritStyle(prop, out, arg, platform);
  return 0;
}

// The request climbs through the virtual TakeStyle, so plain nodes pass it on until a kind that
// overrides it answers. At the top nothing is written to out, and the result is 1 either way.
int Jx_SGNode::TakeInheritStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) {
  switch (prop) {
    case 32:      // colour
    case 80:      // font
    case 0x2000:  // word wrap
    case 0x3100:  // letter spacing
    case 0x3200:  // word spacing
      if (m_pParent) m_pParent->TakeStyle(prop, out, arg, platform);
      break;
    default:
      break;
  }
  return 1;
}

Jx_SceneGraph* Jx_SGNode::GetSceneGraph() const { return m_pWindow ? m_pWindow->GetSceneGraph() : nullptr; }

void Jx_SGNode::SetScriptElement(v8::Isolate* isolate, v8::Local<v8::Object> object) {
  DisposeScriptElement();
  if (object.IsEmpty() || !isolate) return;
  void* p = _JxMemAlloc(sizeof(v8::Global<v8::Object>));
  if (!p) return;
  // Built by placement new in the allocator's memory, so it must be ended as DisposeScriptElement
  // does, with an explicit destructor call and _JxMemFree, never with delete. If the allocation
  // fails, the node is left without a script element, since the old one is already gone.
  m_pScriptElement = new (p) v8::Global<v8::Object>(isolate, object);
}

bool Jx_SGNode::IsKeyElement(v8::Local<v8::Object> object) const {
  if (object.IsEmpty()) return m_pScriptElement == nullptr;
  return m_pScriptElement && *m_pScriptElement == object;
}

void Jx_SGNode::DisposeScriptElement() {
  v8::Global<v8::Object>* element = m_pScriptElement;
  if (!element) return;
  // Cleared first, so the destructor's call after OnDestroy finds nothing left to free.
  m_pScriptElement = nullptr;
  element->Reset();
  element->~Global();
  _JxMemFree(element);
}

// The graph's lock is held from the constructor to the destructor, and only
// when the node has a graph: the analysis cannot follow either.
JX_NO_THREAD_SAFETY_ANALYSIS Jx_SGNodeLock::Jx_SGNodeLock(const Jx_SGNode* node) : m_pGraph(node ? node->GetSceneGraph() : nullptr) {
  if (m_pGraph) m_pGraph->GetLock().Lock();
}

JX_NO_THREAD_SAFETY_ANALYSIS Jx_SGNodeLock::~Jx_SGNodeLock() {
  // Unlocks the graph remembered at construction, without looking at the node again, so the pair
  // still matches if the node changed its window or was deleted within the scope.
  if (m_pGraph) m_pGraph->GetLock().Unlock();
}
