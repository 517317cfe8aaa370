// The host window's plug-in messages 3333-3348, run on the window's thread,
// and the records that travel in them.
//
// A message names a component or a wrapper node by pointer. Before it
// acts, the handler checks that the pointer still names something alive:
// a component of a wrapper in the window's wrapper list, or a component
// whose close (3334) is still on its way; a node in the window's wrapper
// list. A message for a component or node that went meanwhile (an event
// posted from another thread after the component was deleted) does
// nothing but free what it carries.
#ifndef JX_PLUGINMESSAGES_H
#define JX_PLUGINMESSAGES_H

#include <cstdint>
#include <vector>

#include "basic/jx_xstring.h"
#include "port/jx_port_com.h"
#include "port/jx_port_window.h"
#include "render/jx_rect.h"

class Jx_Object;
class Jx_PluginComponent;
class Jx_SGWindowLink;
class Jx_Window;

// Installs the handler into the windows' message table (start-up).
void JxInstallPluginMessages();
// The window's handler of ids 3333-3348.
int JxPluginMessage(Jx_Window* window, uint32_t id, int64_t p1, int64_t p2);

// 3340 with a copy of the rectangle.
void JxPostPluginRect(Jx_Window* window, Jx_PluginComponent* component, const Jx_Rect& rect);
// 3341 with a copy of the region (client coordinates of the component
// window), or none. The copies (and the values of a posted event) are
// freed with their message, also when the window goes before it ran.
void JxPostPluginRegion(Jx_Window* window, JX_HWND componentWnd, const std::vector<Jx_PortWndRect>* region);
// 3346 (post 1: the record owns copies of the values) or 3342 (post 0: the
// caller's values, the call waits). The handler's result for a send, 0 for
// a post.
int JxSendPluginEvent(Jx_Window* window, Jx_PluginComponent* component, const Jx_XString& name, int count,
                      VARIANT* args, int post);
// Posts the close (3334) of a component its wrapper let go of to the host
// window: 0 when queued, -1 otherwise (nothing is then on its way). A
// queued close runs once, as the message, or when the window goes before
// the message ran, as the message's record is purged. The wrapper's
// script side, when given, travels with it (its reference handed over) and
// is let go of there too, after the component (which may then be null); a
// close refused keeps that reference (the caller may be off the window's
// thread, where script handlers must not be let go of).
int JxPostPluginClose(Jx_SGWindowLink* window, Jx_PluginComponent* component, Jx_Object* side = nullptr);
// A component released while its event handler runs, with no close on its
// way: it is closed and deleted when the event is done.
void JxPluginCloseAfterEvent(Jx_PluginComponent* component);
// The event handler returned: true when the component is to close now
// (asked once).
bool JxPluginEventDone(Jx_PluginComponent* component);
// A component being deleted.
void JxPluginComponentGone(Jx_PluginComponent* component);
// True when the pointer names a live component for that window.
bool JxPluginComponentAlive(Jx_Window* window, Jx_PluginComponent* component);

#endif  // JX_PLUGINMESSAGES_H
