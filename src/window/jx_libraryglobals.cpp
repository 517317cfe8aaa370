// The core library's process-wide objects that are made while it loads, in
// one fixed order. Each entry's object is made, and then the entry's turn
// at unload is registered with the run time's exit list, so unloading runs
// the turns in the reverse order of this list; an object that registered
// its own destructor when it was made is destroyed right after its turn.
// Objects made on first use register at that moment and so go before every
// object made earlier.
#include "window/jx_libraryglobals.h"

#include <libxml/parser.h>

#include <cstdlib>

#include "host/jx_error.h"
#include "host/jx_xmllib.h"
#include "net/jx_commmanager.h"
#include "net/jx_jobqueue.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_imageanimation.h"
#include "scenegraph/jx_sgtransitioneffector.h"
#include "text/jx_vgfontface.h"
#include "window/jx_virtualwindow.h"
#include "window/jx_window.h"

// The registered message of the touch keyboard's dock button.
uint32_t g_nIPTipDockButtonPressed = 0;

namespace {

void RegisterDockButtonMessage() {
  g_nIPTipDockButtonPressed = JxPortRegisterWindowMessage(u"IPTipDockButtonPressed");
}

const Jx_LibraryGlobal kGlobals[] = {
    {"error message table and level names", Jx_Error::MakeTables, Jx_Error::ReleaseTables},
    // The font faces and shaped runs are made on first use; what they hold
    // is released here.
    {"font faces and shaped runs", nullptr, Jx_VGFontFace::FreeFontManager},
    {"virtual window map", [] { Jx_WindowHandleManager::VirtualWindowHandleMap(); }, nullptr},
    {"window map", [] { Jx_Window::WindowHandleMap(); }, nullptr},
    // Never released: the number stays registered for the session.
    {"IPTipDockButtonPressed", RegisterDockButtonMessage, nullptr},
    {"dv-commq", [] { GetCommJobManager(); }, nullptr},
    {"dv-loadq", [] { GetLoadJobManager(); }, nullptr},
    {"dv-pushq", [] { GetPushJobManager(); }, nullptr},
    {"comm manager", [] { GetCommManager(); }, ReleaseCommManager},
    {"XML parser", JxXmlLibInit, [] { xmlCleanupParser(); }},
    {"dv-te", [] { Jx_TransitionTimer::Get().StartThread(); }, [] { Jx_TransitionTimer::Get().StopThread(); }},
    {"dv-agif", [] { ImageAnimationThread::Get().StartThread(); }, [] { ImageAnimationThread::Get().StopThread(); }},
};
constexpr int kCount = static_cast<int>(sizeof(kGlobals) / sizeof(kGlobals[0]));

// Plain values: they must outlive every turn at unload.
int g_nMade = 0;
int g_nReleased = 0;
void (*g_pObserver)(const char*) = nullptr;

// One turn at unload, registered once per entry after the entry is made:
// the exit list runs the last registered first, so turn k releases entry
// count - 1 - k.
void ReleaseNext() {
  if (g_nReleased >= g_nMade) return;
  const Jx_LibraryGlobal& entry = kGlobals[g_nMade - 1 - g_nReleased];
  ++g_nReleased;
  if (entry.release) entry.release();
  if (g_pObserver) g_pObserver(entry.name);
}

// Runs while the library loads. What the entries use is made on first use,
// never by this library's other static objects: their order against this
// one depends on the link.
__attribute__((constructor(65535))) void MakeLoadTimeGlobals() {
  if (g_nMade != 0) return;
  for (const Jx_LibraryGlobal& entry : kGlobals) {
    if (entry.make) entry.make();
    ++g_nMade;
    atexit(ReleaseNext);
  }
}

}  // namespace

int JxLibraryGlobalCount() { return kCount; }
const Jx_LibraryGlobal& JxLibraryGlobalAt(int index) { return kGlobals[index]; }
int JxLibraryGlobalsMade() { return g_nMade; }
int JxLibraryGlobalsReleased() { return g_nReleased; }
void JxSetLibraryGlobalsReleaseObserver(void (*observer)(const char* name)) { g_pObserver = observer; }
