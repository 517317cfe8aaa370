/*
 * Checks the dialog layer on the headless backend, with no display needed: layout, creation,
 * input, messages across threads and the modal loop. Each test builds its dialog from the same
 * template and passes the fixture's record as user data, where the procedure logs the messages of
 * interest. Sent messages are handled during the call, while posted ones wait until a test or the
 * modal loop pumps the queue, and several expectations rest on that difference. Teardown destroys
 * a dialog left open and empties the queue for the next test.
 */
#include "port/jx_port_dialog.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Ids 1 and 2 matter beyond naming the buttons: Return gives command 1, Escape and the close box
// give command 2. Coordinates are dialog units.
const Jx_PortDlgItem kItems[] = {
    {10, JX_DLGITEM_WHITERECT, 0, 0, 100, 20, nullptr},
    {11, JX_DLGITEM_TEXT, 8, 4, 40, 8, u"Title"},
    {12, JX_DLGITEM_CHECKBOX, 8, 30, 60, 10, u"Box"},
    {13, JX_DLGITEM_PROGRESS, 8, 44, 80, 8, nullptr},
    {1, JX_DLGITEM_DEFBUTTON, 50, 60, 20, 12, u"OK"},
    {2, JX_DLGITEM_BUTTON, 74, 60, 20, 12, u"Cancel"},
};

// Shared between a test and the procedure through the user pointer, so it must outlive the dialog.
// A createAnswer of -1 refuses creation; endOnCommand makes any command end the dialog.
struct Record {
  std::vector<std::pair<uint32_t, uint64_t>> seen;
  int64_t createAnswer = 0;
  bool endOnCommand = false;
};

// Creation is answered before anything is logged, so a refused dialog leaves the log empty. Just
// four messages are recorded, which keeps painting and other traffic out of the exact comparisons.
// Commands end the dialog with their id plus 100, so the result cannot be mistaken for the bare
// id.
int64_t Proc(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t, void* user) {
  auto* r = static_cast<Record*>(user);
  if (msg == JX_WM_CREATE) return r->createAnswer;
  if (msg == JX_WM_COMMAND || msg == JX_WM_INITDIALOG || msg == JX_WM_LBUTTONDOWN || msg == JX_WM_USER + 1)
    r->seen.emplace_back(msg, wParam);
  if (msg == JX_WM_COMMAND && r->endOnCommand) JxPortEndDialog(dialog, static_cast<int64_t>(wParam) + 100);
  if (msg == JX_WM_USER + 1) JxPortClickDlgItem(dialog, static_cast<int>(wParam));
  return 0;
}

// Returned by value, but its items pointer refers to the static table and so stays valid.
Jx_PortDlgTemplate Template() {
  Jx_PortDlgTemplate t;
  t.caption = u"Test";
  t.cx = 100;
  t.cy = 80;
  t.fontFace = u"Sans";
  t.items = kItems;
  t.itemCount = static_cast<int>(sizeof kItems / sizeof kItems[0]);
  return t;
}

// Handles what is queued and returns without waiting once nothing is left.
void Drain() {
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
}

// Puts y in the upper 16 bits and x in the lower, as mouse messages expect. Narrowing x to 16 bits
// first stops a negative x from spilling into y. Pack(16, 62) is 62 * 65536 + 16 = 4063248.
int64_t Pack(int x, int y) { return static_cast<int64_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x)); }

class PortDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS)); }
  void TearDown() override {
    // The refused and modal tests leave this handle null, and a dialog may already be gone.
    if (JxPortIsWindow(dialog)) JxPortDestroyWindow(dialog);
    Drain();
  }
  JX_HWND dialog = nullptr;
  Record record;
};

TEST_F(PortDialogTest, ControlsSitAtTheirDialogUnitsAndInitialiseAfterCreation) {
  dialog = JxPortCreateDialog(Template(), nullptr, Proc, &record);
  ASSERT_NE(dialog, nullptr);
  Jx_PortDlgState state;
  ASSERT_TRUE(JxPortGetDlgState(dialog, &state));
  // Base units of the headless font: 7 x 16.
  Jx_PortWndRect client;
  // 100 units wide is 100 * 7 / 4 = 175 pixels, and 80 high is 80 * 16 / 8 = 160. The check box's
  // right edge is likewise (8 + 60) * 7 / 4 = 119.
  JxPortGetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 175);
  EXPECT_EQ(client.bottom, 160);
  Jx_PortDlgItemState item;
  ASSERT_TRUE(JxPortGetDlgItemState(dialog, 12, &item));
  EXPECT_EQ(item.rect.left, 14);
  EXPECT_EQ(item.rect.top, 60);
  EXPECT_EQ(item.rect.right, 119);
  EXPECT_EQ(item.rect.bottom, 80);
  EXPECT_EQ(item.text, u"Box");
  // No message was pumped, so initialisation has to happen within the create call itself.
  ASSERT_EQ(record.seen.size(), 1u);
  EXPECT_EQ(record.seen[0].first, JX_WM_INITDIALOG);
  EXPECT_FALSE(JxPortGetDlgItemState(dialog, 99, &item));
}

TEST_F(PortDialogTest, RefusedCreationGivesNoDialog) {
  record.createAnswer = -1;
  EXPECT_EQ(JxPortCreateDialog(Template(), nullptr, Proc, &record), nullptr);
  EXPECT_TRUE(record.seen.empty());
  // The modal call reports the same refusal as -1 instead of entering its loop.
  EXPECT_EQ(JxPortDialogBox(Template(), nullptr, Proc, &record), -1);
}

TEST_F(PortDialogTest, ClicksKeysAndCloseBecomeCommands) {
  dialog = JxPortCreateDialog(Template(), nullptr, Proc, &record);
  ASSERT_NE(dialog, nullptr);
  // Drops the initialisation entry so that the final comparison starts with the first click.
  record.seen.clear();
  // A press and release on the check box toggles it and sends its command.
  Jx_PortDlgItemState box;
  JxPortGetDlgItemState(dialog, 12, &box);
  JxPortSendMessage(dialog, JX_WM_LBUTTONDOWN, JX_MK_LBUTTON, Pack(box.rect.left + 2, box.rect.top + 2));
  JxPortSendMessage(dialog, JX_WM_LBUTTONUP, 0, Pack(box.rect.left + 2, box.rect.top + 2));
  Drain();
  EXPECT_EQ(JxPortSendDlgItemMessage(dialog, 12, JX_BM_GETCHECK, 0, 0), JX_BST_CHECKED);
  // A press outside the controls reaches the procedure.
  JxPortSendMessage(dialog, JX_WM_LBUTTONDOWN, JX_MK_LBUTTON, Pack(170, 150));
  // The point pressed above, (170, 150), is inside the 175 by 160 client area but past Cancel,
  // whose bottom edge is at 72 * 16 / 8 = 144.
  JxPortSendMessage(dialog, JX_WM_KEYDOWN, 0x1B, 0);
  JxPortSendMessage(dialog, JX_WM_KEYDOWN, 0x0D, 0);
  // Sent last yet logged first: its command 2 runs inside this call, while those of the two keys
  // wait for the drain. The log therefore reads 2 (close), 2 (Escape), 1 (Return).
  JxPortSendMessage(dialog, JX_WM_CLOSE, 0, 0);
  Drain();
  // Hidden or disabled buttons do nothing.
  JxPortShowDlgItem(dialog, 1, false);
  JxPortEnableDlgItem(dialog, 2, false);
  EXPECT_FALSE(JxPortClickDlgItem(dialog, 1));
  EXPECT_FALSE(JxPortClickDlgItem(dialog, 2));
  JxPortSendMessage(dialog, JX_WM_KEYDOWN, 0x0D, 0);
  Drain();
  // The close box's command runs at once, Escape's and Return's are posted.
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {JX_WM_COMMAND, 12}, {JX_WM_LBUTTONDOWN, JX_MK_LBUTTON}, {JX_WM_COMMAND, 2}, {JX_WM_COMMAND, 2},
      {JX_WM_COMMAND, 1}};
  EXPECT_EQ(record.seen, expected);
}

TEST_F(PortDialogTest, ProgressBarMessagesFromAnotherThread) {
  dialog = JxPortCreateDialog(Template(), nullptr, Proc, &record);
  ASSERT_NE(dialog, nullptr);
  std::vector<int64_t> answers;
  // The worker's sends wait for this thread to answer, so the loop below must pump before the
  // join; joining first would deadlock. The message posted last marks that the earlier sends were
  // answered, and ends the loop.
  std::thread worker([&] {
    answers.push_back(JxPortSendDlgItemMessage(dialog, 13, JX_PBM_SETRANGE32, 0, 9));
    answers.push_back(JxPortSendDlgItemMessage(dialog, 13, JX_PBM_SETPOS, 4, 0));
    answers.push_back(JxPortSendDlgItemMessage(dialog, 13, JX_PBM_SETPOS, 20, 0));  // clamped to 9
    answers.push_back(JxPortSendDlgItemMessage(dialog, 13, JX_PBM_SETSTATE, JX_PBST_PAUSED, 0));
    answers.push_back(JxPortSendDlgItemMessage(dialog, 11, JX_WM_SETTEXT, 0, reinterpret_cast<int64_t>(u"Now")));
    JxPortPostMessage(dialog, JX_WM_USER + 2, 0, 0);
  });
  Jx_PortMsg m;
  while (JxPortGetMessage(&m, nullptr, 0, 0) > 0 && m.message != JX_WM_USER + 2) JxPortDispatchMessage(&m);
  worker.join();
  // Most answers give the value being replaced: the old range with its high end 100 in the upper
  // half, then positions 0 and 4, then the normal state. The closing 1 is the text's success.
  EXPECT_EQ(answers, (std::vector<int64_t>{100 << 16, 0, 4, JX_PBST_NORMAL, 1}));
  Jx_PortDlgItemState bar, text;
  JxPortGetDlgItemState(dialog, 13, &bar);
  JxPortGetDlgItemState(dialog, 11, &text);
  EXPECT_EQ(bar.position, 9);
  EXPECT_EQ(bar.rangeHigh, 9);
  EXPECT_EQ(bar.barState, JX_PBST_PAUSED);
  EXPECT_EQ(text.text, u"Now");
}

TEST_F(PortDialogTest, ModalLoopEndsWithTheResultGiven) {
  record.endOnCommand = true;
  // The click is made from inside the loop.
  struct Clicker {
    static int64_t Click(JX_HWND d, uint32_t msg, uint64_t w, int64_t l, void* user) {
      // Posted, not clicked here, so that it is handled once the modal loop runs. The procedure
      // then clicks Cancel, whose command 2 ends the dialog with 2 + 100 = 102.
      if (msg == JX_WM_INITDIALOG) JxPortPostMessage(d, JX_WM_USER + 1, 2, 0);
      return Proc(d, msg, w, l, user);
    }
  };
  EXPECT_EQ(JxPortDialogBox(Template(), nullptr, Clicker::Click, &record), 102);
}

}  // namespace
