/*
 * Defines the control interface's virtual destructor, which adds no work of its own.
 */
#include "plugins/jx_winrtcontrol.h"

Jx_WinRTControl::~Jx_WinRTControl() = default;
