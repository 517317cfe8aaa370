// The confirmation dialog on the display: driven from the main loop it
// runs, answered by pressing its buttons.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/test_hang_limit.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_display.h"
#include "port/jx_port_window.h"
#include "port/port_gui_loop.h"
#include "port/port_test_env.h"

namespace {

struct Seen {
  bool toggle = false;       // press the check box first
  const char* press = "Yes";  // then this button
  std::string title, text;
  bool boxVisible = false;
  int dialogWidth = 0, boxCentre = 0, pairCentre = 0, yesY = -1, noY = -2;
};

void Collect(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) Collect(GTK_WIDGET(c->data), out);
    g_list_free(children);
  }
}

GtkWidget* OpenDialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

// Runs inside the dialog's own loop until the dialog is on the screen.
gboolean Drive(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  GtkWidget* dialog = OpenDialog();
  if (!dialog) return G_SOURCE_CONTINUE;
  seen->title = gtk_window_get_title(GTK_WINDOW(dialog));
  seen->dialogWidth = gtk_widget_get_allocated_width(dialog);
  std::vector<GtkWidget*> all;
  Collect(dialog, all);
  GtkWidget *yes = nullptr, *no = nullptr, *box = nullptr;
  GtkAllocation a;
  for (GtkWidget* w : all) {
    if (GTK_IS_CHECK_BUTTON(w)) {
      box = w;
    } else if (GTK_IS_BUTTON(w)) {
      const char* label = gtk_button_get_label(GTK_BUTTON(w));
      if (label && std::string(label) == "Yes") yes = w;
      if (label && std::string(label) == "No") no = w;
    } else if (GTK_IS_LABEL(w) && !gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON)) {
      seen->text = gtk_label_get_text(GTK_LABEL(w));
    }
  }
  if (!yes || !no || !box) return G_SOURCE_REMOVE;
  int x0, y0, x1, y1, bx, by;
  gtk_widget_translate_coordinates(yes, dialog, 0, 0, &x0, &y0);
  gtk_widget_translate_coordinates(no, dialog, 0, 0, &x1, &y1);
  gtk_widget_get_allocation(no, &a);
  seen->pairCentre = (x0 + x1 + a.width) / 2;
  seen->yesY = y0;
  seen->noY = y1;
  seen->boxVisible = gtk_widget_get_visible(box);
  if (seen->boxVisible) {
    gtk_widget_translate_coordinates(box, dialog, 0, 0, &bx, &by);
    gtk_widget_get_allocation(box, &a);
    seen->boxCentre = bx + a.width / 2;
    if (seen->toggle) gtk_button_clicked(GTK_BUTTON(box));
  }
  gtk_button_clicked(GTK_BUTTON(std::string(seen->press) == "Yes" ? yes : no));
  return G_SOURCE_REMOVE;
}

class ConfirmDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!JxPortDisplayAvailable()) GTEST_SKIP() << "no display could be opened (run under xvfb-run)";
  }
};

TEST_F(ConfirmDialogTest, ButtonsCentredAsAPairAndTheBoxStateReturned) {
  struct Case {
    bool initiallyChecked, toggle;
    const char* press;
    const char* label;
    int answer, checked;
  } cases[] = {
      {false, true, "Yes", "Always allow this.", JX_CONFIRM_YES, 1},
      {true, false, "Yes", "Always allow this.", JX_CONFIRM_YES, 1},
      {true, true, "No", "Always allow this.", JX_CONFIRM_NO, 0},
      {false, false, "Yes", "", JX_CONFIRM_YES, 0},  // a plain question: no box
  };
  for (const Case& c : cases) {
    Jx_ConfirmRequest request;
    request.message = u"Try to Access Unsafe Domain.\r\nDo you Want to continue?\r\n\r\nhttps://example.org/";
    request.label = Jx_XString::FromUtf8(c.label);
    request.checked = c.initiallyChecked ? 1 : 0;
    request.topmost = 1;
    Seen seen;
    seen.toggle = c.toggle;
    seen.press = c.press;
    g_idle_add(&Drive, &seen);
    int checked = -1;
    EXPECT_EQ(JxPortRunConfirmDialog(request, checked), c.answer) << c.press;
    if (std::string(c.press) == "Yes") {
      EXPECT_EQ(checked, c.checked) << c.label;
    }
    EXPECT_EQ(seen.title, "Confirm");
    EXPECT_EQ(seen.text, "Try to Access Unsafe Domain.\nDo you Want to continue?\n\nhttps://example.org/");
    EXPECT_EQ(seen.yesY, seen.noY);
    EXPECT_NEAR(seen.pairCentre, seen.dialogWidth / 2, 3);
    EXPECT_EQ(seen.boxVisible, c.label[0] != 0);
    if (seen.boxVisible) {
      EXPECT_NEAR(seen.boxCentre, seen.dialogWidth / 2, 3);
    }
  }
}

// An application window behind the dialog: what reaches it while the
// dialog is up.
constexpr uint32_t kRepaint = JX_WM_USER + 1, kFromWorker = JX_WM_USER + 2;
struct Behind {
  bool repaintAsked = false;  // the posted message ran
  int paintsAfter = 0;        // paints after it asked for one
  int timerTicks = 0;
  std::atomic<bool> dialogUp{false}, workerAnswered{false}, workerDone{false};
  // The dialog's own picture, once it shows: its pixels that are not
  // black, and the dark ones (its text).
  int shown = 0, lit = 0, dark = 0;
  bool pressed = false;
} g_behind;

int64_t BehindProc(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  if (msg == kRepaint) {
    g_behind.repaintAsked = true;
    JxPortInvalidateRect(hwnd, nullptr);
    return 0;
  }
  if (msg == kFromWorker) return 7;
  if (msg == JX_WM_PAINT && g_behind.repaintAsked) ++g_behind.paintsAfter;
  if (msg == JX_WM_TIMER) ++g_behind.timerTicks;
  return JxPortDefWindowProc(hwnd, msg, w, l);
}

// Inside the dialog's wait: once the dialog is on the screen, looks at its
// pixels, and answers "Yes" when the window behind got its messages (or
// after a bound, so that a broken wait still ends).
gboolean WatchBehind(gpointer data) {
  const auto* limit = static_cast<const JxTestHangLimit*>(data);
  GtkWidget* dialog = OpenDialog();
  if (!dialog) return G_SOURCE_CONTINUE;
  g_behind.dialogUp = true;
  GdkWindow* gw = gtk_widget_get_window(dialog);
  const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
  if (GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, w, h)) {
    const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    g_behind.shown = w * h;
    g_behind.lit = g_behind.dark = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar* p = px + y * stride + x * n;
        const int sum = p[0] + p[1] + p[2];
        if (sum > 0) ++g_behind.lit;
        if (sum > 0 && sum < 3 * 96) ++g_behind.dark;
      }
    g_object_unref(pb);
  }
  const bool reached = g_behind.paintsAfter > 0 && g_behind.timerTicks > 0 && g_behind.workerAnswered;
  const bool painted = g_behind.lit > g_behind.shown * 9 / 10 && g_behind.dark > 0;
  if ((reached && painted) || limit->Passed()) {
    g_behind.pressed = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// While the dialog waits for the user, the application's windows on the
// same thread keep running: a message posted to a form (as the renderer
// and the services post theirs) runs and the repaint it asks for happens,
// its timer fires, a worker's sent message is answered; the dialog itself
// is drawn (not a black box) with its text; and the answer comes back.
TEST_F(ConfirmDialogTest, TheWindowsBehindKeepRunningWhileTheDialogWaits) {
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
  Jx_PortWndClass cls;
  cls.name = u"ConfirmBehind";
  cls.proc = BehindProc;
  cls.hasBackground = true;
  cls.background = 0xFF2080C0;
  ASSERT_TRUE(JxPortRegisterClass(cls));
  JX_HWND form = JxPortCreateWindow(0, u"ConfirmBehind", u"behind the dialog", 0, 20, 20, 240, 160, nullptr);
  ASSERT_NE(form, nullptr);
  JxPortShowWindow(form, JX_SW_SHOW);
  int paints = 0;
  ASSERT_TRUE(JxPortRunUntil(form, [&] { return ++paints > 5 && JxPortIsWindowVisible(form); }));

  ASSERT_TRUE(JxPortPostMessage(form, kRepaint, 0, 0));
  ASSERT_NE(JxPortSetTimer(form, 1, 50, nullptr), 0u);
  const JxTestHangLimit limit;
  std::thread worker([form, &limit] {
    while (!g_behind.dialogUp && !limit.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_behind.workerAnswered = JxPortSendMessage(form, kFromWorker, 0, 0) == 7;
    g_behind.workerDone = true;
  });
  const guint watch = g_timeout_add(50, &WatchBehind, const_cast<JxTestHangLimit*>(&limit));

  Jx_ConfirmRequest request;
  request.message = u"Try to Access Unsafe file.\r\nDo you Want to continue?";
  request.label = u"Always allow this.";
  int checked = -1;
  const int answer = JxPortRunConfirmDialog(request, checked);
  // What the window behind got while the dialog was up.
  const bool repaintAsked = g_behind.repaintAsked, answeredDuringTheDialog = g_behind.workerAnswered;
  const int paintsAfter = g_behind.paintsAfter, timerTicks = g_behind.timerTicks;
  // A worker left waiting is answered now.
  JxPortRunUntil(form, [] { return g_behind.workerDone.load(); });
  worker.join();
  if (!g_behind.pressed) g_source_remove(watch);
  JxPortKillTimer(form, 1);
  JxPortDestroyWindow(form);

  EXPECT_EQ(answer, JX_CONFIRM_YES);
  EXPECT_EQ(checked, 0);
  EXPECT_TRUE(repaintAsked) << "the posted message waited for the answer";
  EXPECT_GT(paintsAfter, 0) << "the form was not repainted while the dialog was up";
  EXPECT_GT(timerTicks, 0) << "the form's timer waited for the answer";
  EXPECT_TRUE(answeredDuringTheDialog) << "the worker's sent message waited for the answer";
  EXPECT_GT(g_behind.lit, g_behind.shown * 9 / 10) << "the dialog is black";
  EXPECT_GT(g_behind.dark, 0) << "the dialog's text is not drawn";
}

}  // namespace
