// The element content functions: plain and decorated text, input values
// and tab sizes, the fixed text width, tooltips, images by URL, icons,
// the shown frame of an image and the icon position.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTTEXT_H
#define JX_ELEMENTTEXT_H

#include "bindings/jx_nativeargs.h"

void JxSetElementHandleText(const Jx_NativeCall& info);
void JxSetElementHandleDecorateText(const Jx_NativeCall& info);
void JxSetElementHandleValue(const Jx_NativeCall& info);
void JxSetElementHandleTextWidth(const Jx_NativeCall& info);
void JxSetElementHandleTabIndentSize(const Jx_NativeCall& info);
void JxSetElementHandleToolTip(const Jx_NativeCall& info);
// The tooltip of the element's node (or the nearest one up) on its window
// now: true when shown. Hide takes a window handle.
void JxShowElementHandleTooltip(const Jx_NativeCall& info);
void JxHideElementHandleTooltip(const Jx_NativeCall& info);
void JxSetElementHandleImageUrl(const Jx_NativeCall& info);
void JxSetElementHandleImageUrlObject(const Jx_NativeCall& info);
void JxSetElementHandleIconObject(const Jx_NativeCall& info);
void JxSetImageElementHandleImageIndex(const Jx_NativeCall& info);
void JxSetElementHandleIconPos(const Jx_NativeCall& info);
// Set-up of a new element, written into the node at once (the icon image
// still goes through the image road and a command).
void JxInitElementIcon(const Jx_NativeCall& info);
void JxInitIconTextElementIconPos(const Jx_NativeCall& info);
void JxInitIconTextElementText(const Jx_NativeCall& info);
void JxInitTextElementText(const Jx_NativeCall& info);
void JxInitIconTextElementTextPadding(const Jx_NativeCall& info);

#endif  // JX_ELEMENTTEXT_H
