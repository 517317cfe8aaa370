// Script functions that describe control elements to accessibility
// clients: the property setters (role, label, description, value, hot
// key, levels, enable flag, state bits) with the change events they raise,
// and the focus notification. They act on the node at once on the script
// thread; elements other than controls are left unchanged.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTACCESSIBILITY_H
#define JX_ELEMENTACCESSIBILITY_H

#include "bindings/jx_nativeargs.h"

void JxSetAccessibilityRole(const Jx_NativeCall& info);
void JxSetAccessibilityDescLevel(const Jx_NativeCall& info);
void JxSetAccessibilityEnable(const Jx_NativeCall& info);
void JxSetAccessibilityHotKey(const Jx_NativeCall& info);
void JxSetAccessibilityLabel(const Jx_NativeCall& info);
void JxSetAccessibilityDescription(const Jx_NativeCall& info);
void JxSetAccessibilityValue(const Jx_NativeCall& info);
void JxSetAccessibilityInfoLevel(const Jx_NativeCall& info);
// Sets (true) or clears the state bits, then raises a state change; bits 0
// changes nothing but still raises it. Instantiated for the family's bits.
template <uint32_t Bits>
void JxSetAccessibilityStat(const Jx_NativeCall& info);
// Expanded on, collapsed to the opposite.
void JxSetAccessibilityStatExpanded(const Jx_NativeCall& info);
// "focus", "killfocus", "notify", "wholeread".
void JxNotifyAccessibility(const Jx_NativeCall& info);
// Installs the window's side of queued accessibility events (message 1795).
void JxLinkAccessibilityEvents();

#endif  // JX_ELEMENTACCESSIBILITY_H
