// The desktop's proxy settings and its proxy resolver (GIO's, which reads
// the settings, detects and runs configuration scripts), and the proxy
// chooser that requests the platform layer makes on its own ask.
#include "port/jx_port_http.h"

#include <gio/gio.h>
#include <strings.h>

#include <cstring>
#include <memory>

namespace {

Jx_Mutex g_desktopProxyLock;
std::unique_ptr<JxPortDesktopProxy> g_desktopProxyOverride JX_GUARDED_BY(g_desktopProxyLock);

std::string HostPort(GSettings* parent, const char* child) {
  GSettings* s = g_settings_get_child(parent, child);
  if (s == nullptr) return {};
  gchar* host = g_settings_get_string(s, "host");
  const int port = g_settings_get_int(s, "port");
  std::string out = host != nullptr && *host != '\0' && port > 0 ? std::string(host) + ":" + std::to_string(port) : "";
  g_free(host);
  g_object_unref(s);
  return out;
}

}  // namespace

void JxPortHttpSetDesktopProxyOverride(const JxPortDesktopProxy* settings) {
  Jx_MutexLock hold(g_desktopProxyLock);
  g_desktopProxyOverride.reset(settings != nullptr ? new JxPortDesktopProxy(*settings) : nullptr);
}

bool JxPortHttpGetDesktopProxy(JxPortDesktopProxy* out) {
  *out = JxPortDesktopProxy();
  {
    Jx_MutexLock hold(g_desktopProxyLock);
    if (g_desktopProxyOverride) {
      *out = *g_desktopProxyOverride;
      return out->found;
    }
  }
  // Only when the schema is installed: GSettings aborts on an unknown one.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (schema == nullptr) return false;
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  gchar* mode = g_settings_get_string(settings, "mode");
  out->found = true;
  if (mode != nullptr && strcmp(mode, "auto") == 0) {
    gchar* script = g_settings_get_string(settings, "autoconfig-url");
    if (script != nullptr && *script != '\0')
      out->configUrl = script;
    else
      out->autoDetect = true;
    g_free(script);
  } else if (mode != nullptr && strcmp(mode, "manual") == 0) {
    out->httpProxy = HostPort(settings, "http");
    out->httpsProxy = HostPort(settings, "https");
    // The desktop's "same proxy for all protocols" covers an https proxy
    // left empty.
    if (out->httpsProxy.empty() && g_settings_get_boolean(settings, "use-same-proxy")) out->httpsProxy = out->httpProxy;
    gchar** hosts = g_settings_get_strv(settings, "ignore-hosts");
    for (gchar** h = hosts; h != nullptr && *h != nullptr; ++h) {
      if (!out->bypass.empty()) out->bypass += ";";
      out->bypass += *h;
    }
    g_strfreev(hosts);
  }
  g_free(mode);
  g_object_unref(settings);
  return true;
}

namespace {

std::atomic<JxPortHttpProxyChooser> g_proxyChooser{nullptr};

bool DesktopOverridden() {
  Jx_MutexLock hold(g_desktopProxyLock);
  return g_desktopProxyOverride != nullptr;
}

// One answer of the resolver in the form libcurl reads, or "" when it names
// nothing a transfer can use. A SOCKS5 proxy is given the host name, as the
// resolver's own connections give it (the name may resolve only there).
std::string CurlProxyOf(const char* answer) {
  static const struct {
    const char* from;
    const char* to;
  } kSchemes[] = {{"direct://", "direct://"}, {"http://", "http://"},     {"https://", "https://"},
                  {"socks://", "socks5h://"}, {"socks5://", "socks5h://"}, {"socks4a://", "socks4a://"},
                  {"socks4://", "socks4://"}};
  for (const auto& k : kSchemes) {
    const size_t n = strlen(k.from);
    if (strncasecmp(answer, k.from, n) != 0) continue;
    if (strcmp(k.to, "direct://") == 0) return k.to;
    const std::string rest = answer + n;
    if (rest.empty() || rest.find_first_of(";, \t\r\n") != std::string::npos) return {};
    return k.to + rest;
  }
  return {};
}

struct ProxyLookup {
  gchar** answer = nullptr;
  GError* error = nullptr;
  bool done = false;
};

}  // namespace

uint32_t JxPortHttpResolveProxy(const std::string& url, int timeoutMs, std::string* proxies) {
  proxies->clear();
  if (DesktopOverridden()) return JX_ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR;
  // Configuration scripts are written for web addresses.
  std::string asked = url;
  if (strncasecmp(asked.c_str(), "ws://", 5) == 0) asked = "http://" + asked.substr(5);
  else if (strncasecmp(asked.c_str(), "wss://", 6) == 0) asked = "https://" + asked.substr(6);
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (resolver == nullptr) return JX_ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR;
  // The lookup may fetch and run a script: it runs on a context of this
  // thread's own, cancelled when the time is up.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancel = g_cancellable_new();
  ProxyLookup lookup;
  g_proxy_resolver_lookup_async(
      resolver, asked.c_str(), cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* l = static_cast<ProxyLookup*>(data);
        l->answer = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &l->error);
        l->done = true;
      },
      &lookup);
  GSource* timer = nullptr;
  if (timeoutMs > 0) {
    timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
    g_source_set_callback(
        timer,
        [](gpointer c) {
          g_cancellable_cancel(static_cast<GCancellable*>(c));
          return G_SOURCE_REMOVE;
        },
        cancel, nullptr);
    g_source_attach(timer, context);
  }
  while (!lookup.done) g_main_context_iteration(context, TRUE);
  if (timer != nullptr) {
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  const bool timedOut = g_cancellable_is_cancelled(cancel);
  g_object_unref(cancel);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  uint32_t rc = 0;
  if (lookup.answer == nullptr) {
    // The resolver's own limit (a helper that did not answer in time) is a
    // time-out as well as ours.
    const bool gaveUp = lookup.error != nullptr && g_error_matches(lookup.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    rc = timedOut || gaveUp ? JX_ERROR_WINHTTP_TIMEOUT : JX_ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR;
  } else {
    for (gchar** a = lookup.answer; *a != nullptr; ++a) {
      const std::string entry = CurlProxyOf(*a);
      if (entry.empty()) continue;
      if (!proxies->empty()) proxies->push_back(';');
      *proxies += entry;
    }
    if (proxies->empty()) rc = JX_ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT;
  }
  if (lookup.error != nullptr) g_error_free(lookup.error);
  g_strfreev(lookup.answer);
  return rc;
}

void JxPortHttpSetProxyChooser(JxPortHttpProxyChooser chooser) { g_proxyChooser.store(chooser); }

void JxPortHttpChooseProxy(const std::string& url, JxPortHttpRequest* request) {
  const JxPortHttpProxyChooser chooser = g_proxyChooser.load();
  if (chooser != nullptr) chooser(url, request);
}
