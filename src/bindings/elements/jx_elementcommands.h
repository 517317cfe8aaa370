// The render commands the element tree functions queue: adding, inserting
// and deleting nodes, moving a node back to its default place and size,
// and preparing a canvas. Each runs once on the pre-render thread under
// the receiver's scene-graph lock, resolving its handles only then, and
// deletes itself.
//
// They apply their change through the graph's synchronous node operations;
// they live here, in their own namespace, until the command catalogue of
// the scene graph carries kinds of the same names.
#ifndef JX_ELEMENTCOMMANDS_H
#define JX_ELEMENTCOMMANDS_H

#include <cstdint>

#include "scenegraph/jx_sgcommand.h"

namespace jx_bindings {

// Hands a command to the pre-render manager; one it refuses (no receiver
// window) is deleted here. The request's result: 0 or -1.
int PostCommand(Jx_SGCommand* command);

// Adds the child at the end of the parent; a parent handle that names no
// element stands for the window's root. A child already hanging elsewhere
// moves; a refused move (under itself, another window's parent, a parent
// that holds no children) leaves it where it was.
class Jx_SGCMD_AddNode : public Jx_SGCommand {
 public:
  Jx_SGCMD_AddNode(Jx_SGWindowLink* receiver, int32_t parent, int32_t child)
      : Jx_SGCommand(receiver, parent), m_nChild(child) {}
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t parent, int32_t child);

 private:
  int32_t m_nChild;
};

// The same, before a sibling that must already be a child of the parent.
class Jx_SGCMD_InsertNode : public Jx_SGCommand {
 public:
  Jx_SGCMD_InsertNode(Jx_SGWindowLink* receiver, int32_t parent, int32_t child, int32_t before)
      : Jx_SGCommand(receiver, parent), m_nChild(child), m_nBefore(before) {}
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t parent, int32_t child, int32_t before);

 private:
  int32_t m_nChild;
  int32_t m_nBefore;
};

// Takes the element out of the tree and destroys it with its subtree,
// which removes their handles. The parent handle is the caller's; the node
// is taken from wherever it hangs.
class Jx_SGCMD_DelNode : public Jx_SGCommand {
 public:
  Jx_SGCMD_DelNode(Jx_SGWindowLink* receiver, int32_t parent, int32_t node)
      : Jx_SGCommand(receiver, parent), m_nNode(node) {}
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t parent, int32_t node);

 private:
  int32_t m_nNode;
};

// Moves the node to (0, 0), keeping its size.
class Jx_SGCMD_ClearPosition : public Jx_SGCommand {
 public:
  using Jx_SGCommand::Jx_SGCommand;
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node);
};

// Gives the node its parent's client size (the root's when it hangs
// nowhere), keeping its position.
class Jx_SGCMD_ClearSize : public Jx_SGCommand {
 public:
  using Jx_SGCommand::Jx_SGCommand;
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node);
};

// Prepares a canvas node's drawing surface of the given size.
class Jx_SGCMD_InitCanvas : public Jx_SGCommand {
 public:
  Jx_SGCMD_InitCanvas(Jx_SGWindowLink* receiver, int32_t node, int32_t width, int32_t height)
      : Jx_SGCommand(receiver, node), m_nWidth(width), m_nHeight(height) {}
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, int32_t width, int32_t height);

 private:
  int32_t m_nWidth;
  int32_t m_nHeight;
};

}  // namespace jx_bindings

// Queues the deletion of `node` for the window. The request's result.
int PostDelNode(Jx_SGWindowLink* window, int32_t parent, int32_t node);

#endif  // JX_ELEMENTCOMMANDS_H
