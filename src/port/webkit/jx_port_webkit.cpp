// The browser engine's module: web views on the toolkit's web engine, one
// web context shared by every view of the process.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/jx_port_webview.h"

namespace {

// The page's window.chrome.webview.postMessage hands its text to the
// bridge as an event of the document. The bridge itself lives in a script
// world of its own, in the top frame only: no page script (and no frame of
// another site inside the page) can reach its message handler, and the
// address it sends with each message is its document's own, which the page
// cannot change. Primitive values cross between the worlds as they are.
const char kWorld[] = "drovana-bridge";
// Strings go over as they are, other values as JSON: 5 becomes the text 5. Null, undefined and
// whatever stringify throws on (a cycle) end as the empty string. The last typeof test catches a
// function, for which stringify returns undefined without throwing.
const char kPageSide[] =
    "window.chrome = window.chrome || {};"
    "window.chrome.webview = {postMessage: function (m) {"
    " var text = '';"
    " if (typeof m === 'string') text = m;"
    " else if (m !== undefined && m !== null) { try { text = JSON.stringify(m); } catch (e) {} }"
    " document.dispatchEvent(new CustomEvent('drovana-bridge-message', {detail: typeof text === 'string' ? text : ''}));"
    "}};";
// The array order, address then text, is what OnMessage reads back by index, and the handler's
// name has to match the one Create registers and connects to.
const char kBridgeSide[] =
    "document.addEventListener('drovana-bridge-message', function (e) {"
    " if (typeof e.detail === 'string')"
    "  window.webkit.messageHandlers.drovana.postMessage([String(document.location.href), e.detail]);"
    "}, true);";

WebKitWebContext* g_context = nullptr;

struct Pending;

}  // namespace

struct Jx_PortWebView {
  GtkWidget* widget = nullptr;  // the web view, held by this record too
  Jx_PortWebViewEvents events;
  // Calls still to be answered. The list does not own them: each record is freed by its engine
  // completion, which may come after the view is gone.
  std::vector<Pending*> pending;
};

namespace {

// A script or picture call on its way: finished once, by its completion,
// by the page's process ending, or dropped when the view goes.
struct Pending {
  Jx_PortWebView* view;
  Jx_PortScriptDone script = nullptr;
  Jx_PortSnapshotDone snapshot = nullptr;
  void* context = nullptr;
  bool done = false;
  GCancellable* cancel = g_cancellable_new();
};

Pending* AddPending(Jx_PortWebView* view) {
  auto* p = new Pending{view};
  view->pending.push_back(p);
  return p;
}

// The completion's turn: true when the caller still waits for it.
bool Finish(Pending* p) {
  // The call leaves the list before its caller is told, so a caller that then closes the view is
  // not answered again by Destroy. A null view means FailPending has already emptied the list.
  if (p->view) {
    auto& list = p->view->pending;
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
  }
  const bool waited = !p->done;
  p->done = true;
  return waited;
}

// Called from the two completions alone. The engine holds the pointer as their data until they
// run, so freeing it in FailPending would hand them a dead record.
void FreePending(Pending* p) {
  g_object_unref(p->cancel);
  delete p;
}

// The hosts of a bypass list: names (matching their sub-domains too),
// addresses and address ranges, as the engine reads them.
std::vector<std::string> BypassHosts(const char* bypass) {
  std::vector<std::string> hosts;
  std::string item;
  // The end of the text counts as a separator, so the last host is stored too. With "a.test;
  // b.test" the semicolon stores a.test, the blank finds item empty, and the end stores b.test.
  for (const char* c = bypass ? bypass : ""; ; ++c) {
    if (*c == '\0' || *c == ';' || *c == ',' || *c == ' ' || *c == '\t') {
      if (!item.empty()) hosts.push_back(item);
      item.clear();
      if (*c == '\0') break;
    } else {
      item += *c;
    }
  }
  return hosts;
}

// The shared context's proxy: the given one with its bypass list, or the
// system's settings without one.
void ApplyProxy(const char* proxy, const char* bypass) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(g_context);
  if (!proxy || !*proxy) {
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    return;
  }
  const std::vector<std::string> hosts = BypassHosts(bypass);
  std::vector<const char*> list;
  // These pointers borrow the text of hosts, which has to stay unchanged until the settings are
  // made; the null pushed last ends the list for the engine.
  for (const std::string& h : hosts) list.push_back(h.c_str());
  list.push_back(nullptr);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, list.data());
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

WebKitWebContext* Context(const char* dataDir, const char* cacheDir, const char* proxy, const char* bypass) {
  // The directories count for the first view only, since the context exists after that. The proxy
  // is set anew on each call and so also changes for the views already open.
  if (!g_context) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", dataDir && *dataDir ? dataDir : nullptr, "base-cache-directory",
        cacheDir && *cacheDir ? cacheDir : nullptr, nullptr);
    g_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
  }
  ApplyProxy(proxy, bypass);
  return g_context;
}

void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto* view = static_cast<Jx_PortWebView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && view->events.committed) {
    const char* uri = webkit_web_view_get_uri(web);
    view->events.committed(view->events.user, uri ? uri : "");
  } else if (event == WEBKIT_LOAD_FINISHED && view->events.finished) {
    view->events.finished(view->events.user, 0);
  }
}

void FailPending(Jx_PortWebView* view, const char* why);

// FALSE leaves the failure unhandled, so the engine shows its own error page.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) { return FALSE; }

// A message of the bridge: (sending document's address, text).
void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<Jx_PortWebView*>(data);
  if (!view->events.message) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_array(value)) return;
  // Both getters return new references, dropped at the end whatever the types are. A missing
  // element comes back as undefined and fails the string test.
  JSCValue* uri = jsc_value_object_get_property_at_index(value, 0);
  JSCValue* text = jsc_value_object_get_property_at_index(value, 1);
  if (jsc_value_is_string(uri) && jsc_value_is_string(text)) {
    gchar* from = jsc_value_to_string(uri);
    gchar* said = jsc_value_to_string(text);
    // The receiver gets text first, then address, the reverse of the array. Both strings are freed
    // right after, so it has to copy what it keeps.
    view->events.message(view->events.user, said, from);
    g_free(from);
    g_free(said);
  }
  g_object_unref(uri);
  g_object_unref(text);
}

void OnCrashed(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* view = static_cast<Jx_PortWebView*>(data);
  FailPending(view, "the page's process ended");
  if (view->events.crashed) view->events.crashed(view->events.user);
}

// The engine hands the keyboard on when the user tabs past the page's last
// (or first) element: the toolkit then asks the view's container to move
// its focus while the view holds it. Left alone, the container would take
// the keyboard itself (or wrap round into the page).
gboolean OnFocusMove(GtkWidget* holder, GtkDirectionType direction, gpointer data) {
  auto* view = static_cast<Jx_PortWebView*>(data);
  // Arrow directions, a sibling with the focus or no receiver return FALSE, which leaves the move
  // to the container's own handler.
  if ((direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) || !view->events.focusLeft ||
      gtk_container_get_focus_child(GTK_CONTAINER(holder)) != view->widget || !gtk_widget_has_focus(view->widget))
    return FALSE;
  if (!view->events.focusLeft(view->events.user)) return FALSE;
  // If the receiver gave no other widget of this window the focus, the web view would still get
  // the keys, so the window's focus is cleared.
  GtkWidget* top = gtk_widget_get_toplevel(view->widget);
  if (GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == view->widget)
    gtk_window_set_focus(GTK_WINDOW(top), nullptr);
  return TRUE;
}

Jx_PortWebView* Create(void* holder, const char* dataDir, const char* cacheDir, const char* proxy, const char* bypass,
                       const char* const* scripts, int scriptCount, const Jx_PortWebViewEvents* events) {
  // Scripts and handler go into the content manager before the view is built on it, so the first
  // document already has them.
  if (!holder || !GTK_IS_CONTAINER(holder)) return nullptr;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* bridge =
      webkit_user_script_new_for_world(kBridgeSide, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  // First in the list, so that window.chrome.webview is there when the caller's scripts run.
  std::vector<const char*> all = {kPageSide};
  for (int i = 0; i < scriptCount; ++i)
    if (scripts[i] && *scripts[i]) all.push_back(scripts[i]);
  for (const char* source : all) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // Registered for kWorld alone, so the handler object does not exist in the page's world.
  webkit_user_content_manager_register_script_message_handler_in_world(content, "drovana", kWorld);
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(dataDir, cacheDir, proxy, bypass),
                                              "user-content-manager", content, nullptr));
  g_object_unref(content);
  auto* view = new Jx_PortWebView;
  // A new widget's reference is floating; sinking it makes this record an owner. The widget then
  // outlives its removal from the holder, until Destroy lets go.
  view->widget = GTK_WIDGET(g_object_ref_sink(widget));
  if (events) view->events = *events;
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoadChanged), view);
  g_signal_connect(widget, "load-failed", G_CALLBACK(OnLoadFailed), view);
  g_signal_connect(widget, "web-process-terminated", G_CALLBACK(OnCrashed), view);
  g_signal_connect(content, "script-message-received::drovana", G_CALLBACK(OnMessage), view);
  if (GTK_IS_LAYOUT(holder))
    gtk_layout_put(GTK_LAYOUT(holder), widget, 0, 0);
  else
    gtk_container_add(GTK_CONTAINER(holder), widget);
  gtk_widget_show(widget);
  // The holder is not ours and can outlive the view, so Destroy has to take this handler off
  // again.
  g_signal_connect(holder, "focus", G_CALLBACK(OnFocusMove), view);
  return view;
}

// Every waiting call fails now; their completions come later and do
// nothing more.
void FailPending(Jx_PortWebView* view, const char* why) {
  std::vector<Pending*> failed;
  // Taking the list away first keeps the loop's iterators valid when a callback starts another
  // call: that one goes into the view's emptied list, not the one being walked.
  failed.swap(view->pending);
  for (Pending* p : failed) {
    p->view = nullptr;
    p->done = true;
    g_cancellable_cancel(p->cancel);
    // Status -1 tells that the view or its process ended, as against 1 for a failure the
    // completion reports. The record is still valid here, since its completion is yet to come.
    if (p->script) p->script(p->context, -1, nullptr, why);
    if (p->snapshot) p->snapshot(p->context, -1, nullptr, 0);
  }
}

void Destroy(Jx_PortWebView* view) {
  if (!view) return;
  // Callers are answered while the view is still whole. The handlers go next, before the widget is
  // destroyed, so that no signal of the teardown reaches the record.
  FailPending(view, "the view was closed");
  g_signal_handlers_disconnect_by_data(view->widget, view);
  if (GtkWidget* holder = gtk_widget_get_parent(view->widget)) g_signal_handlers_disconnect_by_data(holder, view);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view->widget));
  g_signal_handlers_disconnect_by_data(content, view);
  gtk_widget_destroy(view->widget);
  g_object_unref(view->widget);
  delete view;
}

WebKitWebView* Web(Jx_PortWebView* view) { return WEBKIT_WEB_VIEW(view->widget); }

void SetBounds(Jx_PortWebView* view, int x, int y, int width, int height) {
  GtkWidget* parent = gtk_widget_get_parent(view->widget);
  if (parent && GTK_IS_LAYOUT(parent)) gtk_layout_move(GTK_LAYOUT(parent), view->widget, x, y);
  // A negative size becomes 0: for -20 the request is 0. Passed on, -1 would tell the toolkit to
  // use the widget's natural size.
  gtk_widget_set_size_request(view->widget, std::max(width, 0), std::max(height, 0));
}

void Show(Jx_PortWebView* view, int show) { gtk_widget_set_visible(view->widget, show != 0); }
int IsVisible(Jx_PortWebView* view) { return gtk_widget_get_visible(view->widget) ? 1 : 0; }
void Focus(Jx_PortWebView* view) { gtk_widget_grab_focus(view->widget); }
// Zero, negative and NaN all fail the test and give 1.0; 1.5 stays 1.5.
void SetZoom(Jx_PortWebView* view, double zoom) { webkit_web_view_set_zoom_level(Web(view), zoom > 0 ? zoom : 1.0); }
void Navigate(Jx_PortWebView* view, const char* uri) { webkit_web_view_load_uri(Web(view), uri ? uri : ""); }
void Reload(Jx_PortWebView* view) { webkit_web_view_reload(Web(view)); }
int CanGoBack(Jx_PortWebView* view) { return webkit_web_view_can_go_back(Web(view)) ? 1 : 0; }
void GoBack(Jx_PortWebView* view) { webkit_web_view_go_back(Web(view)); }
int CanGoForward(Jx_PortWebView* view) { return webkit_web_view_can_go_forward(Web(view)) ? 1 : 0; }
void GoForward(Jx_PortWebView* view) { webkit_web_view_go_forward(Web(view)); }

void OnEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (Finish(p)) {
    if (error) {
      p->script(p->context, 1, nullptr, error->message);
    } else {
      // Undefined, and values with no JSON form, are reported as the text null; a script of 1 + 1
      // gives 2. The text lives only for the callback.
      gchar* json = value && !jsc_value_is_undefined(value) ? jsc_value_to_json(value, 0) : nullptr;
      p->script(p->context, 0, json ? json : "null", nullptr);
      g_free(json);
    }
  }
  if (error) g_error_free(error);
  if (value) g_object_unref(value);
  FreePending(p);
}

void Evaluate(Jx_PortWebView* view, const char* script, Jx_PortScriptDone done, void* context) {
  Pending* p = AddPending(view);
  p->script = done;
  p->context = context;
  // The length -1 means the text ends at its null. With no world named, the script runs among the
  // page's own globals. From here the completion owns p.
  webkit_web_view_evaluate_javascript(Web(view), script ? script : "", -1, nullptr, nullptr, p->cancel, OnEvaluated, p);
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void OnSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (Finish(p)) {
    std::string png;
    // A null surface or a failed encoding gives status 1. The bytes belong to png and are gone
    // after the callback.
    if (surface && cairo_surface_write_to_png_stream(surface, AppendPng, &png) == CAIRO_STATUS_SUCCESS)
      p->snapshot(p->context, 0, reinterpret_cast<const unsigned char*>(png.data()), png.size());
    else
      p->snapshot(p->context, 1, nullptr, 0);
  }
  if (error) g_error_free(error);
  if (surface) cairo_surface_destroy(surface);
  FreePending(p);
}

void Snapshot(Jx_PortWebView* view, Jx_PortSnapshotDone done, void* context) {
  Pending* p = AddPending(view);
  p->snapshot = done;
  p->context = context;
  webkit_web_view_get_snapshot(Web(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, p->cancel,
                               OnSnapshot, p);
}

void* Widget(Jx_PortWebView* view) { return view->widget; }

}  // namespace

extern "C" __attribute__((visibility("default"))) const Jx_PortWebViewApi* JxWebKitGetApi() {
  // Filled by position, so the order has to follow the fields of Jx_PortWebViewApi. The version is
  // one number: parts 2, 3 and 4 give 20000 + 300 + 4 = 20304. The table is static, so the pointer
  // stays good after the call.
  static const Jx_PortWebViewApi api = {
      webkit_get_major_version() * 10000 + webkit_get_minor_version() * 100 + webkit_get_micro_version(),
      Create, Destroy, SetBounds, Show, IsVisible, Focus, SetZoom, Navigate, Reload, CanGoBack, GoBack,
      CanGoForward, GoForward, Evaluate, Snapshot, Widget};
  return &api;
}
