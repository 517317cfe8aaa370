// The element-handle machinery the element functions share: the window a
// script window handle names, the registration of a new node under a fresh
// element handle with its creation arguments, and the padding record
// builder of the padding setters.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTHANDLES_H
#define JX_ELEMENTHANDLES_H

#include <cstdint>

#include "bindings/jx_nativeargs.h"
#include "css/jx_csstextbox.h"
#include "scenegraph/jx_sgforward.h"

class Jx_Window;

// The scene-graph side of a script-visible window: the window registered
// under the handle in the window handle map, as the link its nodes and
// commands use; null when the handle names no window or the window has no
// scene graph yet.
Jx_SGWindowLink* JxWindowLinkFromHandle(uint32_t windowHandle);

// Answers the link of a window object. The default asks the window itself
// (a window that owns a scene graph is its own link); a host that keeps
// the graph beside the window installs its own. Null restores the default.
using Jx_WindowLinkResolver = Jx_SGWindowLink* (*)(Jx_Window* window);
void JxSetWindowLinkResolver(Jx_WindowLinkResolver resolver);

// Registers `node` (the caller's until then) under a new element handle and
// applies the creation arguments of the call: 0 the element's script
// object, 1 the window handle, 2 left, 3 top, 4 width, 5 height (negative
// sizes count as 0), 6 CSS class names, 7 attached control id, 8 CSS
// control type (control nodes only); 6-8 only when passed. The handle; 0
// when no handle could be drawn or an argument conversion threw: the node
// is then deleted and nothing stays registered.
uint32_t CreateElementNode(Jx_SGNode* node, const Jx_NativeCall& info);

// Fills a padding record from four pixel lengths; the count of values is
// the shortest shorthand that gives them. 1.
int MakePaddingInfo(JX_CSS_PADDING_INFO& record, int32_t top, int32_t right, int32_t bottom, int32_t left);

#endif  // JX_ELEMENTHANDLES_H
