// A browser plug-in built for the NPAPI tests only. It declares its MIME
// types, records every call the host makes into it, paints a known
// pattern when windowless (left half red, right half blue) and plugs a
// window of the same colours into its XEmbed socket when windowed, offers
// a scriptable object, takes its stream in pieces or as a file, calls
// script through the host's window object, and misbehaves when a
// parameter says so:
//   fail=new | fail=setwindow | scriptable=none
//   stream=asfile | stream=asfileonly   ready=<n>   write=stall | write=over | write=fail
//   paint=once (paints on the first WM_PAINT only)
//   xembed=1 (windowed: plugs a window of its own into the host's socket)
// Built twice: the copy built with JX_TEST_NO_ENTRY exports its entry
// points under other names (and declares a MIME type of its own).
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_npapi_state.h"

#ifdef JX_TEST_NO_ENTRY
JX_NP_DECLARE_MIME_TYPES(g_types, "application/x-jx-noentry");
#else
// Empty entries and stray separators match nothing.
JX_NP_DECLARE_MIME_TYPES(g_types, "|application/x-jx-first||application/x-jx-test| ");
#endif

namespace {

// One record for the whole library, shared by all its instances, so fields such as window and
// received hold what the latest call left. Tests read it through JxTestNpapiState.
JxTestNpState g_state;
// Usable only after NP_Initialize has stored the host's table.
NPNetscapeFuncs* B() { return g_state.browser; }

// Hung on npp->pdata from a successful New until Destroy. names and values run in parallel: index
// i in both is one parameter.
struct Instance {
  std::vector<std::string> names, values;
  NPObject* object = nullptr;
  int paints = 0;
  // The first match wins. A missing parameter and an empty one both give "", so callers compare
  // with a definite word.
  std::string Param(const char* name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return values[i];
    return {};
  }
};

// Null before a successful New and after Destroy, which is why some callers check the result.
Instance* Of(NPP npp) { return static_cast<Instance*>(npp->pdata); }

// ---------------------------------------------------------------- the object

struct ScriptObject {
  // Must stay the first member: the host only knows the NPObject, and the functions below cast its
  // address back to the ScriptObject.
  NPObject header;
  NPP npp;
  int32_t value;
};

NPObject* Allocate(NPP npp, NPClass*) {
  // The braces zero the object, so value reads 0 until script sets it.
  auto* o = new ScriptObject{};
  o->npp = npp;
  return &o->header;
}
void Deallocate(NPObject* o) { delete reinterpret_cast<ScriptObject*>(o); }

std::string Name(NPIdentifier id) {
  NPUTF8* text = B()->utf8fromidentifier(id);
  std::string name = text ? text : "";
  // The text was allocated by the host, so it goes back through the host's memfree and not through
  // free or delete.
  B()->memfree(text);
  return name;
}

// The host asks here before it calls, so a method added to Invoke has to be listed here as well.
bool HasMethod(NPObject*, NPIdentifier id) {
  const std::string n = Name(id);
  return n == "add" || n == "mix" || n == "runScript" || n == "fire" || n == "asyncFromThread";
}

void SetString(NPVariant* v, const std::string& s) {
  // Allocated by the host because whoever receives the variant releases it with the host's
  // function. The length leaves out the closing zero: "test plug-in" takes 13 bytes and reports
  // 12.
  auto* copy = static_cast<char*>(B()->memalloc(static_cast<uint32_t>(s.size() + 1)));
  memcpy(copy, s.c_str(), s.size() + 1);
  v->type = NPVariantType_String;
  v->value.stringValue.UTF8Characters = copy;
  v->value.stringValue.UTF8Length = static_cast<uint32_t>(s.size());
}

// Keeps the id of the thread it runs on, so that a test can compare it with its own.
void OnUiThread(void* data) {
  g_state.asyncThread = std::this_thread::get_id();
  g_state.asyncData = data;
}

// Each method checks its name, count and argument types together; a call that does not fit falls
// through to the final false instead of being converted.
bool Invoke(NPObject* o, NPIdentifier id, const NPVariant* args, uint32_t count, NPVariant* result) {
  NPP npp = reinterpret_cast<ScriptObject*>(o)->npp;
  const std::string n = Name(id);
  if (n == "add" && count == 2 && args[0].type == NPVariantType_Int32 && args[1].type == NPVariantType_Int32) {
    result->type = NPVariantType_Int32;
    result->value.intValue = args[0].value.intValue + args[1].value.intValue;
    return true;
  }
  // mix(integer, number, text): their sum with the text's length (the
  // benchmark's method).
  if (n == "mix" && count == 3 && args[0].type == NPVariantType_Int32 &&
      (args[1].type == NPVariantType_Double || args[1].type == NPVariantType_Int32) &&
      args[2].type == NPVariantType_String) {
    // For example mix(2, 1.5, "abc") gives 2 + 1.5 + 3 = 6.5. The middle number may arrive as an
    // integer or a double, so the result is a double in both cases.
    result->type = NPVariantType_Double;
    result->value.doubleValue =
        args[0].value.intValue +
        (args[1].type == NPVariantType_Double ? args[1].value.doubleValue : args[1].value.intValue) +
        args[2].value.stringValue.UTF8Length;
    return true;
  }
  // The window is fetched only when name and argument already fit, since the conditions are tested
  // from left to right.
  NPObject* window = nullptr;
  if ((n == "runScript" || n == "fire") && count == 1 && args[0].type == NPVariantType_String &&
      B()->getvalue(npp, NPNVWindowNPObject, &window) == NPERR_NO_ERROR && window) {
    // The argument is passed on untouched to the window's eval, and its result goes straight back
    // to the caller.
    if (n == "runScript") return B()->invoke(npp, window, B()->getstringidentifier("eval"), args, 1, result);
    // The event binding's script text names the host's event object.
    const std::string text(args[0].value.stringValue.UTF8Characters, args[0].value.stringValue.UTF8Length);
    NPVariant event;
    if (!B()->getproperty(npp, window, B()->getstringidentifier(text.c_str()), &event) ||
        event.type != NPVariantType_Object)
      return false;
    // The answer is kept so that the event can be released after the call, which still needs the
    // object it holds.
    const bool called = B()->invokeDefault(npp, event.value.objectValue, nullptr, 0, result);
    B()->releasevariantvalue(&event);
    return called;
  }
  if (n == "asyncFromThread") {
    // The join only makes sure that the request has been handed over; OnUiThread itself is left
    // for the host to run.
    std::thread([npp] { B()->pluginthreadasynccall(npp, OnUiThread, &g_state); }).join();
    B()->pluginthreadasynccall(npp, [](void*) { ++g_state.asyncAtOnce; }, nullptr);
    result->type = NPVariantType_Void;
    return true;
  }
  return false;
}

bool HasProperty(NPObject*, NPIdentifier id) { return Name(id) == "value" || Name(id) == "title"; }
// Every name but "value" gets the title, relying on HasProperty to let only the two names through.
bool GetProperty(NPObject* o, NPIdentifier id, NPVariant* result) {
  if (Name(id) == "value") {
    result->type = NPVariantType_Int32;
    result->value.intValue = reinterpret_cast<ScriptObject*>(o)->value;
    return true;
  }
  SetString(result, "test plug-in");
  return true;
}
bool SetProperty(NPObject* o, NPIdentifier id, const NPVariant* value) {
  // The title cannot be written, and value takes integers only.
  if (Name(id) != "value" || value->type != NPVariantType_Int32) return false;
  reinterpret_cast<ScriptObject*>(o)->value = value->value.intValue;
  return true;
}

// Filled by position, so the order must follow NPClass. The empty slots are invalidate,
// invokeDefault, removeProperty, enumerate and construct.
NPClass g_class = {NP_CLASS_STRUCT_VERSION, Allocate, Deallocate, nullptr, HasMethod, Invoke, nullptr,
                   HasProperty, GetProperty, SetProperty, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------- the instance

NPError New(NPMIMEType type, NPP npp, uint16_t mode, int16_t argc, char* argn[], char* argv[], NPSavedData*) {
  auto* in = new Instance;
  for (int i = 0; i < argc; ++i) {
    in->names.push_back(argn[i]);
    in->values.push_back(argv[i]);
  }
  // Recorded before the failure below, so a refused instance still shows what it was given.
  g_state.mime = type;
  g_state.mode = mode;
  g_state.argn = in->names;
  g_state.argv = in->values;
  g_state.calls.push_back("new");
  g_state.lastInstance = npp;
  if (in->Param("fail") == "new") {
    delete in;
    return NPERR_GENERIC_ERROR;
  }
  // Only a successful start sets pdata and counts as live, so the count returns to 0 when each
  // started instance is destroyed.
  npp->pdata = in;
  ++g_state.live;
  return NPERR_NO_ERROR;
}

NPError Destroy(NPP npp, NPSavedData**) {
  g_state.calls.push_back("destroy");
  Instance* in = Of(npp);
  // The host lets go of the object when the instance goes.
  if (in && in->object) Deallocate(in->object);
  delete in;
  npp->pdata = nullptr;
  --g_state.live;
  return NPERR_NO_ERROR;
}

// The halves are computed with 2.0, so an odd width is not cut: 41 gives two halves of 20.5. TRUE
// keeps other draw handlers from running.
gboolean DrawPlug(GtkWidget* widget, cairo_t* cr, gpointer) {
  const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, w / 2.0, h);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
  cairo_fill(cr);
  return TRUE;
}

gboolean ClickPlug(GtkWidget*, GdkEventButton* event, gpointer) {
  // The position is relative to the drawing area and loses its fraction: a press at 12.6, 7.2 is
  // recorded as "click 12 7".
  g_state.calls.push_back("click " + std::to_string(static_cast<int>(event->x)) + " " +
                          std::to_string(static_cast<int>(event->y)));
  return TRUE;
}

// An XEmbed client of the socket whose X window id the host gave.
void Plug(uintptr_t socket) {
  GtkWidget* plug = gtk_plug_new(static_cast<Window>(socket));
  GtkWidget* area = gtk_drawing_area_new();
  // A drawing area does not receive button presses unless they are asked for; without this
  // ClickPlug would stay silent.
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(area, "draw", G_CALLBACK(DrawPlug), nullptr);
  g_signal_connect(area, "button-press-event", G_CALLBACK(ClickPlug), nullptr);
  gtk_container_add(GTK_CONTAINER(plug), area);
  gtk_widget_show_all(plug);
  g_state.plugged = true;
}

NPError SetWindow(NPP npp, NPWindow* window) {
  g_state.calls.push_back("setwindow " + std::to_string(window->type) + " " + std::to_string(window->width) + "x" +
                          std::to_string(window->height) + (window->window ? "" : " null"));
  // Copied because the structure belongs to the caller, while Event needs position and size later
  // for painting.
  g_state.window = *window;
  if (window->type == NPWindowTypeWindow && window->window && window->ws_info)
    g_state.windowInfo = *static_cast<NPSetWindowCallbackStruct*>(window->ws_info);
  Instance* in = Of(npp);
  if (in && in->Param("fail") == "setwindow") return NPERR_GENERIC_ERROR;
  // The host may call again for each change of size, so plugged keeps a second window from being
  // put into the socket. It is kept for the whole library, not for each instance.
  if (in && window->type == NPWindowTypeWindow && window->window && in->Param("xembed") == "1" && !g_state.plugged)
    Plug(reinterpret_cast<uintptr_t>(window->window));
  return NPERR_NO_ERROR;
}

NPError NewStream(NPP npp, NPMIMEType, NPStream* stream, NPBool, uint16_t* stype) {
  g_state.calls.push_back("newstream " + std::to_string(stream->end));
  // Without one of the two words the stream type keeps the value the host put there.
  const std::string kind = Of(npp)->Param("stream");
  if (kind == "asfile") *stype = NP_ASFILE;
  if (kind == "asfileonly") *stype = NP_ASFILEONLY;
  g_state.received.clear();
  return NPERR_NO_ERROR;
}

int32_t WriteReady(NPP npp, NPStream*) {
  const std::string ready = Of(npp)->Param("ready");
  // A text that is not a number gives 0, which tells the host that nothing can be taken now.
  return ready.empty() ? 4096 : static_cast<int32_t>(std::strtol(ready.c_str(), nullptr, 10));
}

int32_t Write(NPP npp, NPStream*, int32_t offset, int32_t len, void* buffer) {
  g_state.calls.push_back("write " + std::to_string(offset) + " " + std::to_string(len));
  const std::string how = Of(npp)->Param("write");
  // Stalling and failing return before the data is kept, so received holds only accepted bytes.
  // "over" keeps len bytes but claims twice as many, for example 200 for 100.
  if (how == "stall") return 0;
  if (how == "fail") return -1;
  g_state.received.append(static_cast<const char*>(buffer), static_cast<size_t>(len));
  return how == "over" ? len * 2 : len;
}

void AsFile(NPP, NPStream*, const char* path) {
  g_state.calls.push_back("asfile");
  // A null path is recorded as an empty one.
  g_state.file = path ? path : "";
}

int16_t Event(NPP npp, void* data) {
  auto* event = static_cast<NPEvent*>(data);
  g_state.calls.push_back("event " + std::to_string(event->event));
  Instance* in = Of(npp);
  // Only the paint message goes on; the others are recorded and answered with 0, not handled.
  if (event->event != 0x0F || !in) return 0;
  ++in->paints;
  // Later paints are still answered as handled but draw nothing, so a test can tell whether the
  // host kept the first picture.
  if (in->Param("paint") == "once" && in->paints > 1) return 1;
  auto* cr = reinterpret_cast<cairo_t*>(event->wParam);
  const NPWindow& w = g_state.window;
  // Windowless painting shares the host's surface, so the pattern starts at the window's own
  // position: x 10 and width 40 give red from 10 to 30 and blue from 30 to 50.
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, w.x, w.y, w.width / 2.0, w.height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, w.x + w.width / 2.0, w.y, w.width / 2.0, w.height);
  cairo_fill(cr);
  return 1;
}

NPError GetValue(NPP npp, NPPVariable variable, void* value) {
  if (variable != NPPVpluginScriptableNPObject) return NPERR_GENERIC_ERROR;
  Instance* in = Of(npp);
  if (in->Param("scriptable") == "none") return NPERR_GENERIC_ERROR;
  // Made at the first question and kept, so that script meets the same object, and its value, each
  // time.
  if (!in->object) in->object = B()->createobject(npp, &g_class);
  // The caller receives a reference of its own to release, beside the one the instance keeps.
  B()->retainobject(in->object);
  *static_cast<NPObject**>(value) = in->object;
  return NPERR_NO_ERROR;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) NPError NP_GetEntryPoints(NPPluginFuncs* f) {
  // Read before the table is filled, so tests see the size the host announced. Entries not
  // assigned here stay as the host left them.
  g_state.pluginFuncsSize = f->size;
  f->newp = New;
  f->destroy = Destroy;
  f->setwindow = SetWindow;
  f->newstream = NewStream;
  f->writeready = WriteReady;
  f->write = Write;
  f->asfile = AsFile;
  f->event = Event;
  f->getvalue = GetValue;
  return NPERR_NO_ERROR;
}

extern "C" __attribute__((visibility("default"))) NPError NP_Initialize(NPNetscapeFuncs* b) {
  // The pointer is kept, not a copy, so the host's table has to live as long as the plug-in is
  // used.
  g_state.browser = b;
  ++g_state.initializes;
  return NPERR_NO_ERROR;
}

extern "C" __attribute__((visibility("default"))) NPError NP_Shutdown() {
  ++g_state.shutdowns;
  return NPERR_NO_ERROR;
}

// Looked up by its plain name, hence the C linkage and the visibility. The address belongs to the
// library's own data and holds only while the library stays loaded.
extern "C" __attribute__((visibility("default"))) JxTestNpState* JxTestNpapiState() { return &g_state; }
