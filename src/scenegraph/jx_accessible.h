// A node's accessible object: the platform-neutral half that answers the
// questions of accessibility clients (children, parent, texts, role, state,
// location, hit test, default action, selection) by asking its node, after
// the validity guard has checked that the node can still be trusted; the
// agent that makes these objects and owns the default actions by role; and
// the map that resolves the ids under which objects raised events.
//
// The accessible tree follows the scene graph, except that the window's
// root node is not part of it: its first child is the top, and root
// children with a z-index of at least 1000000 (overlays) appear as further
// children of every other root child.
//
// Threads and lifetimes: clients call on the window thread; nodes die on
// the pre-render thread. The object's node pointer is read and cleared
// under the scene graph's lock of the window the node had when the object
// was made (the object keeps that window alive) and then a process-wide
// lock, in that order, so a guarded call never sees a node being deleted.
// Structure, flags and rectangles are read under those locks; script is
// read with them released, through a local handle of the element object.
// Reference counts are atomic.
#ifndef JX_ACCESSIBLE_H
#define JX_ACCESSIBLE_H

#include <atomic>
#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_handlemap.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_oleacc.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_sgforward.h"

class Jx_WinAccessible;
class Jx_ThreadMutex;

class Jx_Accessible {
 public:
  explicit Jx_Accessible(Jx_SGNode* node);
  // A second object over the node of `origin` (an enumeration clone): it
  // reaches the node through origin, which it keeps alive.
  explicit Jx_Accessible(Jx_Accessible* origin);
  Jx_Accessible(const Jx_Accessible&) = delete;
  Jx_Accessible& operator=(const Jx_Accessible&) = delete;

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // One reference at birth; deleted when the last goes.
  int32_t AddRefAccessible() { return m_nRefs.fetch_add(1) + 1; }
  int32_t ReleaseAccessible();
  // Adds a reference unless the last one is already gone; false then.
  bool TryAddRef() {
    int32_t n = m_nRefs.load();
    while (n > 0)
      if (m_nRefs.compare_exchange_weak(n, n + 1)) return true;
    return false;
  }

  // The IAccessible of the object with one reference the caller owns; 0
  // (out untouched) for the neutral half.
  virtual long GetAccessibleInterface(Jx_PortWnd* hwnd, IAccessible** out);
  // Raises an event for the object; 0.
  virtual int NotifyEvent(unsigned long event, int child);

  // The dying node lets go. REQUIRES: the caller holds the node's graph
  // lock when the node has a window.
  void DetachNode();

  // ---- answers (Guard: the answer when the validity guard fails)
  int GetAccessibleChildCount();                                   // 0
  // The child's object with one reference the caller owns; id 0: this.
  Jx_Accessible* GetAccessibleChild(int child);                    // null
  // With one reference the caller owns.
  Jx_Accessible* GetAccessibleParent();                            // null
  int GetAccessibleName(int child, Jx_XString& out);               // -1
  int GetAccessibleValue(int child, Jx_XString& out);              // -1
  int GetAccessibleDescription(int child, Jx_XString& out);        // -1
  int GetAccessibleHelp(int child, Jx_XString& out);               // -1
  int GetAccessibleKeyboardShortcut(int child, Jx_XString& out);   // -1
  int GetAccessibleHelpTopic(Jx_XString& out, int child);          // -1
  int GetAccessibleID(int child, Jx_XString& out);                 // -1
  int GetAccessibleRole(int child, int* out);                      // -1
  int GetAccessibleState(int child, int* out);                     // -1
  int GetAccessibleFocus(int* out);                                // -1
  int GetAccessibleSelection(Jx_ArrayT<long>& out);                // -1
  int GetAccessibleDefaultAction(int child, Jx_XString& out);      // -1
  int GetAccessibleIsControl(int child);                           // 0
  int GetAccessibleIsContent(int child);                           // 0
  int AccessibleSelect(long flags, int child);                     // -1
  int AccessibleDoDefaultAction(int child);                        // -1 (0 without node)
  // Screen left and top; width and height of the window rectangle.
  int AccessibleLocation(int* left, int* top, int* width, int* height, int child);  // -1
  // The object under a screen point, with one reference the caller owns.
  Jx_Accessible* AccessibleHitTest(int x, int y, int* child);     // null

  // ---- reads for the providers and the desktop bridge
  // The node's kind; -1 when the guard fails.
  int GetNodeType();
  long GetNodeUIAType();                          // 0 when the guard fails
  int IsAccessibleDisable();                      // 1 when the guard fails
  // The first of the node's style names (the class name); empty without.
  Jx_XString GetClassName();
  // 1 when the node or an ancestor is hidden, 0 otherwise, -1 guard.
  int IsOffscreen();
  // 1 when the node's parent is its window's root; 0 otherwise.
  int IsRootChild();
  // The node's window (not counted; valid while this object lives).
  Jx_SGWindowLink* GetWindow() const { return m_pWindow; }
  // Changes the node's value as an accessibility client asks: edits take
  // the text, text kinds get a set-text command, controls call script.
  void PutValue(const Jx_XString& text);
  // The state bit of the node's kind (see Jx_SGNode::GetAccessibleStateEx);
  // 0 when the guard fails.
  int GetStateEx(int stateBit);
  // Calls the node's SetControlValue (controls); nothing without a node.
  void SetControlValue(const Jx_XString& text);
  // Non-zero while the object still has its node.
  int HasNode();
  // The node without the guard. REQUIRES: the caller keeps the node alive
  // (it runs under the node's graph lock, or is the node itself).
  Jx_SGNode* GetNode() const { return m_pNodeOwner->m_pNode; }

  // The guard's debug line goes through here (tests capture it).
  static void (*s_pDebugSink)(const char* line);

 protected:
  virtual ~Jx_Accessible();

  // The object whose node pointer this one reads (itself, or a clone's
  // origin).
  Jx_Accessible* m_pNodeOwner;
  Jx_SGNode* m_pNode = nullptr;
  // The window whose graph lock guards m_pNode; counted.
  Jx_SGWindowLink* m_pWindow = nullptr;

  friend class Jx_AccessibleGuard;

 private:
  std::atomic<int32_t> m_nRefs{1};
};

// Holds the locks that guard an object's node for a scope and runs the
// validity guard: node() is null when a check failed (its debug line was
// written). Release() lets the locks go early (before script is read).
class Jx_AccessibleGuard {
 public:
  Jx_AccessibleGuard(Jx_Accessible* acc, const char* method, const char* flag = "", bool checkWindow = true);
  ~Jx_AccessibleGuard() { Release(); }
  Jx_AccessibleGuard(const Jx_AccessibleGuard&) = delete;
  Jx_AccessibleGuard& operator=(const Jx_AccessibleGuard&) = delete;
  Jx_SGNode* node() const { return m_pNode; }
  // The failed check's number (1-4), 0 when it passed.
  int failed() const { return m_nFailed; }
  void Release();

 private:
  // The locks this guard holds: the graph's (null: none) and the node lock.
  Jx_ThreadMutex* m_pGraphLock = nullptr;
  bool m_bNodeLock = false;
  Jx_SGNode* m_pNode = nullptr;
  int m_nFailed = 0;
};

class Jx_AccessibleAgent {
 public:
  virtual ~Jx_AccessibleAgent() = default;
  // A new object for the node, with one reference (the node's).
  static Jx_WinAccessible* CreateAccessible(Jx_SGNode* node);
  // The action text of the object's role; empty without one.
  static Jx_XString GetDefaultAction(Jx_Accessible* acc, int child);
};

// The objects that raised events, by object id.
class Jx_AccessibleHandleManager {
 public:
  static Jx_HandleMapT<Jx_WinAccessible*> s_AccessibleHandleMap;
  static int32_t s_AccessibleHandleLock;
  // The object of an id with one reference the caller owns, or null.
  static Jx_WinAccessible* FromId(uint32_t id);
};

// The window thread's side of message 1795: raises the event for the node
// that the element handle still names in `window`; nothing when it is gone
// or accessibility is off.
void JxSGProcessNotifyByHandle(Jx_SGWindowLink* window, uint32_t handle, int event, int child);

#endif  // JX_ACCESSIBLE_H
