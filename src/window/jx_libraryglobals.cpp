// The core library's process-wide objects that are made while it loads, in
// one fixed order. Each is a function-local object: the run time registers
// its destruction when it is made, so unloading destroys them in the
// reverse order of this list, whatever order the files were linked in.
// Objects made on first use register at that moment and so go before every
// object made earlier.
#include <libxml/parser.h>

#include <cstdlib>

#include "host/jx_xmllib.h"
#include "net/jx_jobqueue.h"
#include "port/jx_port_window.h"
#include "window/jx_virtualwindow.h"
#include "window/jx_window.h"

// The registered message of the touch keyboard's dock button.
uint32_t g_nIPTipDockButtonPressed = 0;

namespace {

void CleanupXml() { xmlCleanupParser(); }

// Runs after the static objects of the library are constructed.
__attribute__((constructor(65535))) void MakeLoadTimeGlobals() {
  Jx_WindowHandleManager::VirtualWindowHandleMap();
  Jx_Window::WindowHandleMap();
  g_nIPTipDockButtonPressed = JxPortRegisterWindowMessage(u"IPTipDockButtonPressed");
  GetCommJobManager();
  GetLoadJobManager();
  GetPushJobManager();
  JxXmlLibInit();
  atexit(CleanupXml);
}

}  // namespace
