// What an editing engine asks of the input node that embeds it. The node
// (in the scene graph, above this folder) implements it; tests stand in a
// recording host.
//
// Threads: the UI thread calls everything; the caret thread calls
// CanPublish, Publish and RequestRepaint (under the engine's lock).
#ifndef JX_INPUTHOST_H
#define JX_INPUTHOST_H

#include <cstdint>

class Jx_InputContext;
class Jx_InputDrawInfo;

// The second parameter of the scroll message (1555), made with new: the
// new horizontal and vertical offsets. The receiving window deletes it.
struct Jx_ScrollPosRecord {
  int32_t x = 0, y = 0;
};

class Jx_InputHost {
 public:
  // Non-zero when the node has a parent and a window: publication needs
  // both.
  virtual int CanPublish() = 0;
  // Queues a render command that stores the record in the node; takes the
  // record whatever happens. 1 when queued.
  virtual int Publish(Jx_InputDrawInfo* record) = 0;
  // Marks the window's refresh pending and queues a dirty-rectangle
  // refresh; nothing without a window.
  virtual void RequestRepaint() = 0;
  // Adds the engine to (link 1) or removes it from (link 0) its window's
  // input-context list; nothing without a window.
  virtual void LinkInputContext(Jx_InputContext* context, int link) = 0;
  // Posts the scroll message (1555) with the new offsets to the window; 0
  // without a window.
  virtual int PostScrollMessage(Jx_InputContext* context, int horizontal, int vertical) = 0;
  // Non-zero when the node's accessibility is enabled: deletions are then
  // announced.
  virtual int GetAccessibleEnable() { return 0; }
  // Calls the element's script handler of a range event ("onselect") with
  // two display indexes; the handler's result is ignored.
  virtual void FireRangeEvent(const char* /*event*/, int /*start*/, int /*end*/) {}

 protected:
  ~Jx_InputHost() = default;
};

#endif  // JX_INPUTHOST_H
