// Off-screen capture of a node: the node is moved for the time of one call
// under two temporary controls (a root and a holder that borrows a
// background) to the origin, rendered through the holder, and put back.
//
// The image exports, the script's data-URL functions and printing share
// it. The whole capture runs under the graph's lock of the node's window,
// so no repaint or render command sees the node away from its place. The
// node is moved with plain parent and child-array changes: its style link
// and its place in its parent's child array stay as they are, and its
// bound rectangle, overflow flag and scroll offset come back exactly.
#ifndef JX_SGCAPTURE_H
#define JX_SGCAPTURE_H

#include <functional>

#include "render/jx_rect.h"
#include "scenegraph/jx_sgforward.h"

class Jx_SGControlNode;

struct Jx_SGCaptureOptions {
  // The attached control id of the temporary root.
  const char16_t* rootId = u"saveImageRootNode";
  // The holder borrows the node's background (a scrollable container's
  // parent's); off for canvases.
  bool borrowBackground = true;
  // Capture the whole content, overflowing children and a scrollable
  // container's scrolled-away part included; else the node's own box.
  bool wholeContent = false;
};

// Moves the node, calls `render` with the holder (whose bound rectangle is
// the capture rectangle at the origin), restores the node and answers what
// `render` answered; 0 without a node, a window or a usable size.
int JxSGCaptureNode(Jx_SGNode* node, const Jx_SGCaptureOptions& options,
                    const std::function<int(Jx_SGControlNode* holder)>& render);

#endif  // JX_SGCAPTURE_H
