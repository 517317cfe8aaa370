// The process-wide maps that tie element handles to scene-graph nodes and
// to the windows that own them.
//
// Both maps are guarded by one spin-lock word, s_ElementHandleLock, held
// only for one map operation, never while other code runs. Nodes are lent
// out without any count (the graph owns them); the window map holds one
// counted reference to the window per entry.
#ifndef JX_ELEMENTHANDLEMANAGER_H
#define JX_ELEMENTHANDLEMANAGER_H

#include <cstdint>

#include "basic/jx_handlemap.h"
#include "scenegraph/jx_sgforward.h"
#include "scenegraph/jx_sgwindowlink.h"

// Counting of the windows the element-window map holds.
struct Jx_SGWindowValuePolicy {
  static void Hold(Jx_SGWindowLink* window) {
    if (window) window->AddRefWindow();
  }
  static void Drop(Jx_SGWindowLink* window) {
    if (window) window->ReleaseWindow();
  }
};

class Jx_ElementHandleManager {
 public:
  using NodeMap = Jx_ElementHandleMapT<Jx_SGNode*>;
  using WindowMap = Jx_HandleMapT<Jx_SGWindowLink*, Jx_SGWindowValuePolicy>;

  // Draws a new handle for the node and registers it: never 0, never one in
  // use. The handle, or 0 when none could be drawn or memory ran out (the
  // caller then deletes the node). The node's own handle field is left to
  // the caller.
  static uint32_t CreateHandle(Jx_SGNode* node);
  // Registers the node under a given handle. 1; 0 for handle 0, a null
  // node, or a handle that already names a node (that node stays).
  static int AddHandle(uint32_t handle, Jx_SGNode* node);
  // The node registered under the handle, or null.
  static Jx_SGNode* FromHandle(uint32_t handle);
  // Records the handle's window unless the handle has one already (the
  // first window stays); the entry holds a reference to the window.
  static void SetWindowHandle(uint32_t handle, Jx_SGWindowLink* window);
  // The window recorded for the handle, or null (lent, no reference).
  static Jx_SGWindowLink* GetWindowFromHandle(uint32_t handle);
  // Removes the handle from both maps, releasing the window reference. A
  // handle in neither map changes nothing.
  static void RemoveHandle(uint32_t handle);
  // Empties both maps (library unload), releasing every window reference.
  static void RemoveAll();

  static int32_t s_ElementHandleLock;
  static NodeMap s_ElementHandleMap;
  static WindowMap s_ElementWindowHandleMap;
};

#endif  // JX_ELEMENTHANDLEMANAGER_H
