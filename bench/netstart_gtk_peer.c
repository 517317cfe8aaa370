/* The network start benchmark's peer: what a GTK 3 program with libsoup 3
 * would do to start the sample application from its server. One window is
 * shown at once (grey, as a splash); the files come with one SoupSession
 * (keep-alive, its default connection limit), asynchronously, in the order
 * the files name each other:
 *
 *   bootstrap.json            names the modules ("./..." strings; a
 *                             folder, ending in "/", is no file)
 *   the modules, together     framework, application definition, icon
 *   what the definition names its style sheets, its start form and its
 *                             data (".json"), together
 *   what the form names       its pictures
 *
 * and then the window shows the form's header colour (COLOUR, #2457a6
 * when not given) across its top, which the harness waits for. A warm start
 * (CACHE_DIR holding what the start before kept) revalidates everything it
 * holds at once, with the bootstrap's own request, and uses a 304's cached
 * body. With PROXY ("http://host:port") every request goes through that
 * proxy.
 *
 *   netstart_gtk_peer BASE_URL CACHE_DIR [COLOUR [PROXY]]
 *
 * BASE_URL ends in "/" (the bootstrap's folder). Exits 0 after the window
 * painted the header and was closed, 1 when a file could not be loaded.
 */
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <string.h>

typedef void (*Then)(const char* path, GBytes* body);

typedef struct {
  GBytes* body;
  gboolean done;
  GSList* waiters; /* Then, as pointers */
} Entry;

static SoupSession* g_session;
static GHashTable* g_entries; /* path -> Entry* */
static char* g_base;
static char* g_cache;
static GtkWidget* g_window;
static gboolean g_ready;
static int g_modulesLeft = -1;
static int g_formFilesLeft = -1;
static int g_picturesLeft = -1;
static char* g_formPath;
static guint32 g_colour = 0x2457a6;

static char* CacheFile(const char* path, const char* suffix) {
  char* flat = g_strdup(path);
  for (char* p = flat; *p; ++p)
    if (*p == '/') *p = '_';
  char* file = g_strdup_printf("%s/%s%s", g_cache, flat, suffix);
  g_free(flat);
  return file;
}

static void Done(const char* path, GBytes* body) {
  Entry* e = g_hash_table_lookup(g_entries, path);
  e->body = g_bytes_ref(body);
  e->done = TRUE;
  GSList* waiters = g_slist_reverse(e->waiters);
  e->waiters = NULL;
  for (GSList* w = waiters; w; w = w->next) ((Then)w->data)(path, body);
  g_slist_free(waiters);
}

static void Arrived(GObject* source, GAsyncResult* result, gpointer data) {
  char* path = data;
  SoupMessage* msg = soup_session_get_async_result_message(SOUP_SESSION(source), result);
  GError* error = NULL;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  const guint status = msg ? soup_message_get_status(msg) : 0;
  if (status == SOUP_STATUS_NOT_MODIFIED) {
    char* file = CacheFile(path, "");
    gchar* text = NULL;
    gsize length = 0;
    if (g_file_get_contents(file, &text, &length, NULL)) {
      if (body) g_bytes_unref(body);
      body = g_bytes_new_take(text, length);
    }
    g_free(file);
  } else if (status == SOUP_STATUS_OK && body) {
    char* file = CacheFile(path, "");
    gsize length = 0;
    const void* bytes = g_bytes_get_data(body, &length);
    g_file_set_contents(file, bytes, (gssize)length, NULL);
    g_free(file);
    const char* modified = soup_message_headers_get_one(soup_message_get_response_headers(msg), "Last-Modified");
    if (modified) {
      char* meta = CacheFile(path, ".modified");
      g_file_set_contents(meta, modified, -1, NULL);
      g_free(meta);
    }
  } else {
    g_printerr("netstart_gtk_peer: %s: status %u %s\n", path, status, error ? error->message : "");
    exit(1);
  }
  if (error) g_error_free(error);
  Done(path, body);
  g_bytes_unref(body);
  g_free(path);
}

/* Asks for the path once; every caller hears of it when it comes. */
static void Need(const char* path, Then then) {
  Entry* e = g_hash_table_lookup(g_entries, path);
  if (!e) {
    e = g_new0(Entry, 1);
    g_hash_table_insert(g_entries, g_strdup(path), e);
    char* url = g_strconcat(g_base, path, NULL);
    SoupMessage* msg = soup_message_new("GET", url);
    g_free(url);
    char* meta = CacheFile(path, ".modified");
    gchar* modified = NULL;
    if (g_file_get_contents(meta, &modified, NULL, NULL))
      soup_message_headers_replace(soup_message_get_request_headers(msg), "If-Modified-Since", modified);
    g_free(modified);
    g_free(meta);
    soup_session_send_and_read_async(g_session, msg, G_PRIORITY_DEFAULT, NULL, Arrived, g_strdup(path));
    g_object_unref(msg);
  }
  if (!then) return;
  if (e->done)
    then(path, e->body);
  else
    e->waiters = g_slist_prepend(e->waiters, (gpointer)then);
}

/* The texts the file names with the pattern's first group, as paths
 * relative to the folder of `from`. */
static GPtrArray* Named(const char* from, GBytes* body, const char* pattern) {
  GPtrArray* out = g_ptr_array_new_with_free_func(g_free);
  gsize length = 0;
  const char* text = g_bytes_get_data(body, &length);
  char* copy = g_strndup(text, length);
  GRegex* re = g_regex_new(pattern, 0, 0, NULL);
  GMatchInfo* match = NULL;
  const char* slash = strrchr(from, '/');
  char* folder = slash ? g_strndup(from, (gsize)(slash - from + 1)) : g_strdup("");
  g_regex_match(re, copy, 0, &match);
  while (g_match_info_matches(match)) {
    char* name = g_match_info_fetch(match, 1);
    char* joined = g_strconcat(folder, name, NULL);
    /* "a/./b" and "a/../b" steps */
    GPtrArray* parts = g_ptr_array_new();
    char** steps = g_strsplit(joined, "/", -1);
    for (char** s = steps; *s; ++s) {
      if (strcmp(*s, ".") == 0 || **s == 0) continue;
      if (strcmp(*s, "..") == 0) {
        if (parts->len) g_ptr_array_remove_index(parts, parts->len - 1);
        continue;
      }
      g_ptr_array_add(parts, *s);
    }
    g_ptr_array_add(parts, NULL);
    g_ptr_array_add(out, g_strjoinv("/", (char**)parts->pdata));
    g_ptr_array_free(parts, TRUE);
    g_strfreev(steps);
    g_free(joined);
    g_free(name);
    g_match_info_next(match, NULL);
  }
  g_match_info_free(match);
  g_regex_unref(re);
  g_free(folder);
  g_free(copy);
  return out;
}

static void PictureArrived(const char* path, GBytes* body) {
  (void)path;
  (void)body;
  if (--g_picturesLeft > 0) return;
  g_ready = TRUE;
  gtk_widget_queue_draw(g_window);
}

static void FormFileArrived(const char* path, GBytes* body) {
  (void)path;
  (void)body;
  if (--g_formFilesLeft > 0) return;
  Entry* form = g_hash_table_lookup(g_entries, g_formPath);
  GPtrArray* pictures = Named(g_formPath, form->body, "src: '([^']+)'");
  g_picturesLeft = (int)pictures->len;
  if (g_picturesLeft == 0) PictureArrived(NULL, NULL);
  for (guint i = 0; i < pictures->len; ++i) Need(pictures->pdata[i], PictureArrived);
  g_ptr_array_unref(pictures);
}

static void ModuleArrived(const char* path, GBytes* body) {
  (void)path;
  (void)body;
  if (--g_modulesLeft > 0) return;
  /* The application definition: the one module that ends in ".vadl.js". */
  const char* definition = NULL;
  GHashTableIter it;
  gpointer key, value;
  g_hash_table_iter_init(&it, g_entries);
  while (g_hash_table_iter_next(&it, &key, &value))
    if (g_str_has_suffix(key, ".vadl.js")) definition = key;
  Entry* e = g_hash_table_lookup(g_entries, definition);
  GPtrArray* styles = Named(definition, e->body, "'([^']+\\.css)'");
  GPtrArray* data = Named(definition, e->body, "'([^']+\\.json)'");
  GPtrArray* start = Named(definition, e->body, "main: '([^']+)'");
  g_formPath = g_strdup(start->pdata[0]);
  g_formFilesLeft = (int)(styles->len + data->len + 1);
  for (guint i = 0; i < styles->len; ++i) Need(styles->pdata[i], FormFileArrived);
  for (guint i = 0; i < data->len; ++i) Need(data->pdata[i], FormFileArrived);
  Need(g_formPath, FormFileArrived);
  g_ptr_array_unref(styles);
  g_ptr_array_unref(data);
  g_ptr_array_unref(start);
}

static void BootstrapArrived(const char* path, GBytes* body) {
  GPtrArray* modules = Named(path, body, "\"(\\./[^\"]*[^/\"])\"");
  g_modulesLeft = (int)modules->len;
  for (guint i = 0; i < modules->len; ++i) Need(modules->pdata[i], ModuleArrived);
  g_ptr_array_unref(modules);
}

static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)data;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
  cairo_paint(cr);
  if (g_ready) {
    cairo_set_source_rgb(cr, (g_colour >> 16) / 255.0, ((g_colour >> 8) & 0xff) / 255.0, (g_colour & 0xff) / 255.0);
    cairo_rectangle(cr, 0, 0, width, height < 64 ? height : 64);
    cairo_fill(cr);
  }
  return TRUE;
}

/* What the start before kept, revalidated at once. */
static void RevalidateHeld(void) {
  char* index = g_strdup_printf("%s/held.txt", g_cache);
  gchar* text = NULL;
  if (g_file_get_contents(index, &text, NULL, NULL)) {
    char** paths = g_strsplit(text, "\n", -1);
    for (char** p = paths; *p; ++p)
      if (**p && strcmp(*p, "bootstrap.json") != 0) Need(*p, NULL);
    g_strfreev(paths);
  }
  g_free(text);
  g_free(index);
}

static void KeepIndex(void) {
  GString* list = g_string_new("");
  GHashTableIter it;
  gpointer key, value;
  g_hash_table_iter_init(&it, g_entries);
  while (g_hash_table_iter_next(&it, &key, &value)) g_string_append_printf(list, "%s\n", (const char*)key);
  char* index = g_strdup_printf("%s/held.txt", g_cache);
  g_file_set_contents(index, list->str, -1, NULL);
  g_free(index);
  g_string_free(list, TRUE);
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    g_printerr("usage: netstart_gtk_peer BASE_URL CACHE_DIR [COLOUR [PROXY]]\n");
    return 64;
  }
  gtk_init(&argc, &argv);
  g_base = argv[1];
  g_cache = argv[2];
  if (argc > 3) g_colour = (guint32)g_ascii_strtoull(argv[3], NULL, 16);
  g_mkdir_with_parents(g_cache, 0700);
  if (argc > 4) {
    GProxyResolver* proxy = g_simple_proxy_resolver_new(argv[4], NULL);
    g_session = soup_session_new_with_options("proxy-resolver", proxy, NULL);
    g_object_unref(proxy);
  } else {
    g_session = soup_session_new();
  }
  // An https base is trusted through the certificate authority the
  // benchmark made for its run, as the runtime trusts it (SSL_CERT_FILE).
  const char* authority = g_getenv("NETSTART_PEER_CA");
  if (authority != NULL && *authority != '\0') {
    GError* error = NULL;
    GTlsDatabase* database = g_tls_file_database_new(authority, &error);
    if (database == NULL) {
      g_printerr("netstart_gtk_peer: %s\n", error->message);
      return 1;
    }
    soup_session_set_tls_database(g_session, database);
    g_object_unref(database);
  }
  g_entries = g_hash_table_new(g_str_hash, g_str_equal);
  g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(g_window), "netstart peer");
  gtk_window_set_default_size(GTK_WINDOW(g_window), 640, 400);
  gtk_widget_set_app_paintable(g_window, TRUE);
  g_signal_connect(g_window, "draw", G_CALLBACK(Draw), NULL);
  g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show(g_window);
  Need("bootstrap.json", BootstrapArrived);
  RevalidateHeld();
  gtk_main();
  KeepIndex();
  return g_ready ? 0 : 1;
}
