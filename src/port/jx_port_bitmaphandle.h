// Handles of pixel surfaces: a 32-bit number, never 0, that names a surface
// the caller owns (a window's design image) to code that holds only the
// number, until the owner names a new capture or goes.
//
// Threads: any; one lock guards the table.
#ifndef JX_PORT_BITMAPHANDLE_H
#define JX_PORT_BITMAPHANDLE_H

#include <cstdint>

// A new handle for the owner's surface; the owner's earlier handle names
// nothing from now on. 0 only when the table cannot grow.
uint32_t JxPortBitmapHandleAttach(const void* owner);
// The owner's handle names nothing any more (nothing for an unknown owner).
void JxPortBitmapHandleDetach(const void* owner);
// The owner a handle names; null for 0, an unknown or a replaced handle.
const void* JxPortBitmapHandleLookup(uint32_t handle);

#endif  // JX_PORT_BITMAPHANDLE_H
