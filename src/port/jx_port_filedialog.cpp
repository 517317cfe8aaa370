// File dialogs on GTK's file chooser.
#include "port/jx_port_filedialog.h"

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>

#include "basic/jx_lock.h"
#include "port/jx_port_display.h"
#include "port/jx_port_gtkdialog.h"
#include "port/jx_port_window_backend.h"

namespace {

// Null selects GTK. Each request loads this once, so a change made while a dialog is open affects
// later requests only.
std::atomic<JxPortFileDialogBackEnd> g_filedialogBackEnd{nullptr};

// The turn: taken by the thread whose dialog is open (or about to open).
// A flag under a lock rather than a held lock, so that the toolkit's
// thread can try for it and pump events while another thread has it.
Jx_Mutex g_TurnLock;
std::condition_variable g_TurnFree;
bool g_bTurnTaken JX_GUARDED_BY(g_TurnLock) = false;

// Does not wait for the turn, so the toolkit's thread can run events between attempts. After true
// the caller owes a GiveTurn.
bool TryTakeTurn() {
  Jx_MutexLock hold(g_TurnLock);
  if (g_bTurnTaken) return false;
  g_bTurnTaken = true;
  return true;
}

// Sleeps until the turn is free. The flag is tested again after each wakeup, since another thread
// may have taken the turn first.
void TakeTurn() {
  Jx_MutexLock hold(g_TurnLock);
  while (g_bTurnTaken) hold.Wait(g_TurnFree);
  g_bTurnTaken = true;
}

void GiveTurn() {
  {
    Jx_MutexLock hold(g_TurnLock);
    g_bTurnTaken = false;
  }
  // This reaches only the threads asleep in TakeTurn. The toolkit's thread waits in its main
  // context instead and needs the separate wakeup at the end of JxPortRunFileDialog.
  g_TurnFree.notify_all();
}

// A dialog asked for by another thread, run on the toolkit's thread.
struct Handed {
  Handed(const Jx_PortFileDialogRequest* r, Jx_PortFileDialogResult* out) : request(r), result(out) {}
  // Both pointers refer to objects of the waiting caller, which stay alive because it does not
  // return before done is set.
  const Jx_PortFileDialogRequest* request;
  Jx_PortFileDialogResult* result;
  Jx_Mutex m_Lock;
  bool shown JX_GUARDED_BY(m_Lock) = false;
  bool done JX_GUARDED_BY(m_Lock) = false;
  std::condition_variable cv;
};

// GTK matches a pattern against the whole name, so "*.*" would hide a file called README; "*"
// shows it. Other patterns such as "*.txt" pass unchanged.
std::string Pattern(const std::string& pattern) { return pattern == "*.*" ? "*" : pattern; }

// Builds, runs and destroys one chooser; must run on the toolkit's thread. True means that a
// dialog was shown, also after a cancel; result->chosen tells whether something was picked.
bool RunGtk(const Jx_PortFileDialogRequest& request, Jx_PortFileDialogResult* result) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (request.kind == JX_FILEDLG_SAVE) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  } else if (request.kind == JX_FILEDLG_FOLDER) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  }
  auto* parent = static_cast<GtkWidget*>(JxPortWndDialogParent(request.owner));
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), parent ? GTK_WINDOW(parent) : nullptr,
                                                  action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // The answer is read back as file system paths, so places that have only a URI are kept out.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.kind == JX_FILEDLG_OPENMULTI);
  if (request.kind == JX_FILEDLG_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Holds the filters in the order of the request, so that the one shown at the end can be turned
  // back into an index. The pointers are borrowed and end with the chooser.
  std::vector<GtkFileFilter*> filters;
  if (request.kind != JX_FILEDLG_FOLDER) {
    for (const Jx_PortFileFilter& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& p : f.patterns) gtk_file_filter_add_pattern(filter, Pattern(p).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the reference
      filters.push_back(filter);
    }
    // An index outside the list selects nothing, which leaves the initial filter to the chooser.
    if (request.filterIndex >= 0 && request.filterIndex < static_cast<int>(filters.size()))
      gtk_file_chooser_set_filter(chooser, filters[static_cast<size_t>(request.filterIndex)]);
  }
  if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
  if (request.kind == JX_FILEDLG_SAVE && !request.fileName.empty())
    gtk_file_chooser_set_current_name(chooser, request.fileName.c_str());
  if (request.placed) {
    // The request counts in CSS pixels and GTK in its own: at a CSS scale of 1.25 a width of 800
    // becomes 1000.
    gtk_window_set_default_size(GTK_WINDOW(dialog), JxPortCssToToolkit(request.width),
                                JxPortCssToToolkit(request.height));
    gtk_window_move(GTK_WINDOW(dialog), JxPortCssToToolkit(request.x), JxPortCssToToolkit(request.y));
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  }

  const int response = JxPortRunGtkDialog(GTK_DIALOG(dialog));
  // Must come before the destroy, which releases the filters. The index is recorded after a cancel
  // too, and stays -1 when no filter matches.
  GtkFileFilter* shown = gtk_file_chooser_get_filter(chooser);
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i] == shown) result->filterIndex = static_cast<int>(i);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) {
      result->paths.emplace_back(static_cast<const char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
    result->chosen = !result->paths.empty();
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return true;
}

gboolean RunHanded(gpointer data) {
  auto* h = static_cast<Handed*>(data);
  const bool shown = RunGtk(*h->request, h->result);
  Jx_MutexLock g(h->m_Lock);
  h->shown = shown;
  h->done = true;
  // Notified with the lock still held: the waiting thread destroys this record, cv included, once
  // it sees done, and it cannot see that before the lock is released.
  h->cv.notify_all();
  return G_SOURCE_REMOVE;
}

}  // namespace

bool JxPortRunFileDialog(const Jx_PortFileDialogRequest& request, Jx_PortFileDialogResult* result) {
  *result = Jx_PortFileDialogResult();
  if (request.kind < JX_FILEDLG_OPEN || request.kind > JX_FILEDLG_FOLDER) return false;
  // Looked up before the toolkit is tested, so a back end also answers on a machine without a
  // display.
  if (JxPortFileDialogBackEnd backEnd = g_filedialogBackEnd.load()) {
    TakeTurn();
    const bool shown = backEnd(request, result);
    GiveTurn();
    return shown;
  }
  if (!JxPortWndHasToolkit()) return false;
  if (JxPortWndOnToolkitThread()) {
    // Waiting here must not stop the dialog of the thread that holds the
    // turn: it is shown by this very thread, from the toolkit's events.
    while (!TryTakeTurn()) g_main_context_iteration(nullptr, TRUE);
    const bool shown = RunGtk(request, result);
    GiveTurn();
    return shown;
  }
  TakeTurn();
  // Lives on this thread's stack, so the wait below must last until RunHanded has set done. The
  // turn is already held here, so no other dialog opens meanwhile.
  Handed handed(&request, result);
  g_main_context_invoke(nullptr, RunHanded, &handed);
  bool shown;
  {
    Jx_MutexLock g(handed.m_Lock);
    while (!handed.done) g.Wait(handed.cv);
    shown = handed.shown;
  }
  GiveTurn();
  // The toolkit's thread may be waiting for the turn.
  g_main_context_wakeup(nullptr);
  return shown;
}

void JxPortSetFileDialogBackEnd(JxPortFileDialogBackEnd backEnd) { g_filedialogBackEnd.store(backEnd); }
