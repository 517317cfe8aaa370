// The confirmation dialog on the display: driven from the main loop it
// runs, answered by pressing its buttons.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "port/jx_port_confirm.h"
#include "port/jx_port_display.h"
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

}  // namespace
