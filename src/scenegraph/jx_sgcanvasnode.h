// The canvas node: script drawing. Its drawing state comes with the canvas
// issue; until then it is a plain leaf of its own kind.
#ifndef JX_SGCANVASNODE_H
#define JX_SGCANVASNODE_H

#include "scenegraph/jx_sgnode.h"

class Jx_SGCanvasNode : public Jx_SGNode {
 public:
  explicit Jx_SGCanvasNode(int32_t type = JX_NODETYPE_CANVAS) : Jx_SGNode(type) {}
};

#endif  // JX_SGCANVASNODE_H
