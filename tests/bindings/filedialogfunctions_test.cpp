// Script's file dialogs through the script object "drovana" with the real
// plug-in: the dialog object and its setters, and dialogs opened on the
// device worker whose results reach the dialog's function later, answered
// by the dialog service's back end.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "device_services_fixture.h"
#include "port/jx_port_filedialog.h"

namespace {

using framework_fixture::Script;

// Back end and script meet through two shared lists: a test queues answers in Choices, a dialog
// opened by script makes Pick take the front one, and Pick notes here what it was asked. The
// outcome comes back later as a call of cb, so a test waits for that call before it reads Seen.
struct Asked {
  int kind;
  std::string title, folder, fileName;
  int filterIndex;
  size_t filters;
  bool placed;
};

std::vector<Asked>& Seen() {
  static std::vector<Asked> seen;
  return seen;
}
// One entry answers one dialog, oldest first. An empty entry cancels, and so does an empty queue.
std::deque<std::vector<std::string>>& Choices() {
  static std::deque<std::vector<std::string>> choices;
  return choices;
}

bool Pick(const Jx_PortFileDialogRequest& r, Jx_PortFileDialogResult* result) {
  Seen().push_back({r.kind, r.title, r.folder, r.fileName, r.filterIndex, r.filters.size(), r.placed});
  if (!Choices().empty()) {
    result->paths = Choices().front();
    Choices().pop_front();
  }
  // Chosen follows from the paths alone, so a cancelled dialog still returns true: it was handled,
  // with nothing picked.
  result->chosen = !result->paths.empty();
  result->filterIndex = r.filterIndex;
  return true;
}

class FileDialogFunctions : public DeviceServicesTest {
 protected:
  void SetUp() override {
    Seen().clear();
    JxPortSetFileDialogBackEnd(Pick);
    // JSON would turn an undefined argument into null, so it is written as 'u' to keep the two
    // apart. The '@d' at the end shows that cb ran with the dialog's own object as this.
    Script(u"var calls = []; function cb() { calls.push(JSON.stringify(Array.from(arguments, a => a === undefined ?"
           u" 'u' : a)) + (this.me || '')); }; var d = drovana.__createFileDialogObject({me: '@d'}, cb);");
  }
  void TearDown() override {
    Choices().clear();
    JxPortSetFileDialogBackEnd(nullptr);
  }
};

TEST_F(FileDialogFunctions, SettersAnswerWhetherTheyFoundADialog) {
  EXPECT_EQ(Script(u"typeof d"), "object");
  for (const char16_t* call : {u"drovana.__setFileDialogHandleDefaultExtension(%, false)",
                               u"drovana.__setFileDialogHandleFilter(%, 'Csv|*.csv|')",
                               u"drovana.__setFileDialogHandleFilterIndex(%, 0)",
                               u"drovana.__setFileDialogHandleAsync(%, true)", u"drovana.__openFileDialogHandle(%, 0, 't', 0)"}) {
    std::u16string text(call);
    const size_t at = text.find(u'%');
    // Each replacement works on a fresh copy, so the % is still at the same place for the next
    // two.
    EXPECT_EQ(Script(std::u16string(text).replace(at, 1, u"d")), "true");
    EXPECT_EQ(Script(std::u16string(text).replace(at, 1, u"{}")), "false");
    EXPECT_EQ(Script(std::u16string(text).replace(at, 1, u"null")), "false");
  }
  // The open above had kind 0: no dialog, and reason 0 later.
  WaitForCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"u\",[]]@d"});
  // Kind 0 is reported to cb without the back end being asked.
  EXPECT_TRUE(Seen().empty());
}

TEST_F(FileDialogFunctions, OpenedDialogsReportTheirChoiceToTheDialogsFunction) {
  // Two pairs of label and pattern, which arrive as the 2 filters checked below.
  Script(u"drovana.__setFileDialogHandleFilter(d, 'Text(*.txt)|*.txt|All(*.*)|*.*|')");
  const struct {
    const char16_t* call;
    std::vector<std::string> choice;
    const char* result;
  } rows[] = {
      {u"drovana.__openFileDialogHandle(d, 0, 'Pick', 3)", {"/x/a.txt", "/x/b.txt"},
       "[3,\"u\",[{\"filename\":\"a.txt\",\"path\":\"/x/\",\"fullpath\":\"/x/a.txt\"},"
       "{\"filename\":\"b.txt\",\"path\":\"/x/\",\"fullpath\":\"/x/b.txt\"}]]@d"},
      {u"drovana.__openFileDialogHandle(d, 0, 'Save', 2, '', 'report')", {"/x/report"},
       "[2,\"u\",[{\"filename\":\"report.txt\",\"path\":\"/x/\",\"fullpath\":\"/x/report.txt\"}]]@d"},
      {u"drovana.__openFileDialogHandle(d, 0, 'Folder', 4, '', '', 400, 300)", {"/x/y"}, "[4,\"/x/y\",[]]@d"},
      {u"drovana.__openFileDialogHandle(d, 0, 'Cancel', 1)", {}, "[0,\"u\",[]]@d"},
  };
  for (const auto& row : rows) {
    // Queued before the open, since Pick may run at any time after it. Waiting within each row
    // keeps Seen in row order.
    Choices().push_back(row.choice);
    EXPECT_EQ(Script(row.call), "true");
    WaitForCalls(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{row.result});
  }
  // Stops here on a wrong count, as the indexes below would run past the end.
  ASSERT_EQ(Seen().size(), 4u);
  EXPECT_EQ(Seen()[0].title, "Pick");
  EXPECT_EQ(Seen()[0].filters, 2u);
  EXPECT_EQ(Seen()[1].fileName, "report");
  EXPECT_FALSE(Seen()[1].placed);
  // Only the 'Folder' row passes 400, 300.
  EXPECT_TRUE(Seen()[2].placed);
  EXPECT_EQ(Seen()[3].kind, JX_FILEDLG_OPEN);
}

}  // namespace
