// File upload and download through the script object "drovana" with the
// real plug-in: items chosen through the open dialog (answered by the
// dialog service's back end), the multipart upload to a loopback server
// that records the raw body, progress and completion in the upload's
// callback, and downloads into a file, into a folder, and a failed one
// that leaves the file that was there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_multipart.h"
#include "framework_fixture.h"
#include "port/http_test_server.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_filedialog.h"
#include "script_loads_fixture.h"

namespace {

using framework_fixture::Script;
using namespace jx_multipart_test;

std::deque<std::vector<std::string>>& Choices() {
  static std::deque<std::vector<std::string>> choices;
  return choices;
}

// The user picks the next queued files (none: cancels).
bool Pick(const Jx_PortFileDialogRequest&, Jx_PortFileDialogResult* result) {
  if (!Choices().empty()) {
    result->paths = Choices().front();
    Choices().pop_front();
  }
  result->chosen = !result->paths.empty();
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FileUpDown : public JxScriptLoadsTest {
 protected:
  void SetUp() override {
    JxScriptLoadsTest::SetUp();
    JxPortSetFileDialogBackEnd(Pick);
    JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
      checked = 0;
      return static_cast<int>(JX_CONFIRM_NO);
    });
    platform->m_nFileSecureLevel = 0;
    docs = engine_fixture::HomeFolder() + "/Documents";
    std::filesystem::create_directories(docs + "/in");
    std::filesystem::create_directories(docs + "/out");
    Script(u"var calls = []; function cb() { calls.push(JSON.stringify(Array.from(arguments, a => a === undefined ?"
           u" 'u' : a))); }");
  }
  void TearDown() override {
    Choices().clear();
    JxPortSetFileDialogBackEnd(nullptr);
    JxPortSetConfirmBackEnd(nullptr);
    JxScriptLoadsTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = docs + "/in/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::u16string U16(const std::string& utf8) { return JxTestU16(utf8); }

  std::string docs;
};

TEST_F(FileUpDown, ItemsHoldTheFilesLastChosenForThem) {
  Script(u"var up = drovana.__createFileUploadHandle('form', cb, {}, undefined);"
         u"drovana.__appendFileUploadItem(0, 'a', 0, 0, up); drovana.__appendFileUploadItem(0, 'b', 0, 0, up);"
         u"drovana.__appendFileUploadItem(0, 'a', 0, 0, up);");
  Choices().push_back({"/d/a.txt", "/d/b.txt"});
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__findclickFileUploadHandle(0, 'a', up, true))"),
            "{\"itemvalue\":\"/d/a.txt,/d/b.txt\",\"filelist\":[{\"name\":\"a.txt\",\"fullpath\":\"/d/a.txt\","
            "\"path\":\"/d/\"},{\"name\":\"b.txt\",\"fullpath\":\"/d/b.txt\",\"path\":\"/d/\"}],"
            "\"newvalue\":[\"a.txt\",\"b.txt\"]}");
  // Cancelled: null, and the item keeps its files.
  EXPECT_EQ(Script(u"drovana.__findclickFileUploadHandle(0, 'a', up, true)"), "null");
  EXPECT_EQ(Script(u"drovana.__findclickFileUploadHandle(0, 'missing', up, true)"), "null");
  EXPECT_EQ(Script(u"drovana.__findclickFileUploadHandle(0, 'a', {}, true)"), "null");

  // Four arguments with an index remove one file; three remove the first
  // item of the name; five ignore the index.
  Script(u"drovana.__removeFileUploadItem(0, 'a', up, 0)");
  Choices().push_back({"/d/c.txt"});
  EXPECT_EQ(Script(u"drovana.__findclickFileUploadHandle(0, 'b', up, false).itemvalue"), "/d/c.txt");
  Script(u"drovana.__removeFileUploadItem(0, 'a', up)");
  Choices().push_back({"/d/e.txt"});
  // The second item of the name is the first now, still without files.
  EXPECT_EQ(Script(u"drovana.__findclickFileUploadHandle(0, 'a', up, false).itemvalue"), "/d/e.txt");
  Script(u"drovana.__removeFileUploadItem(0, 'b', up, 0, 0)");
  EXPECT_EQ(Script(u"drovana.__findclickFileUploadHandle(0, 'b', up, false)"), "null");

  Script(u"drovana.__destroyFileUploadHandle(up)");
  EXPECT_EQ(Script(u"drovana.__findclickFileUploadHandle(0, 'a', up, false)"), "null");
  EXPECT_EQ(Script(u"drovana.__submitFileUploadHandle(0, 'http://127.0.0.1:1/', up)"), "null");
}

TEST_F(FileUpDown, ChosenFilesGoOutAsAFormWithProgressThenTheAnswer) {
  const std::string big = RandomBytes(150 * 1024, 7);
  const std::string one = Write("one.png", big);
  const std::string two = Write("two.txt", "second\r\n");
  // The answer waits until script has heard some progress: an answer that
  // arrives first overtakes the progress still queued, and on a busy machine
  // the whole upload can be over before the first report is read.
  std::atomic<bool> progressHeard{false};
  JxTestHttpServer server([&progressHeard](const std::string&) {
    for (int i = 0; i < 1000 && !progressHeard; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return JxTestReply{JxTestAnswer("200 OK", "", "stored")};
  });
  Script(U16("var U = '" + server.Url("/up") + "';"));
  Script(u"var up = drovana.__createFileUploadHandle('form', cb, {}, undefined);"
         u"drovana.__appendFileUploadItem(0, 'files', 0, 0, up);");
  Choices().push_back({one, two});
  ASSERT_NE(Script(u"drovana.__findclickFileUploadHandle(0, 'files', up, true)"), "null");
  const std::string id = Script(u"drovana.__submitFileUploadHandle(0, U, up, '<cmd/>', 0, 'X-Extra:1\\r\\n')");
  ASSERT_NE(id, "null");
  // Progress calls, then the completion.
  PumpUntilCalls(1);
  progressHeard = true;
  Jx_PortMsg msg;
  while (Script(u"calls.length && JSON.parse(calls[calls.length - 1])[0] == 0 ? 'done' : ''") != "done" &&
         JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
    JxPortDispatchMessage(&msg);
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back().substr(0, 13), "[0,\"stored\",\"");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string request = server.Requests()[0];
  const std::string total = std::to_string(BodyOf(request).size());
  EXPECT_EQ(HeaderOf(request, "Content-Length"), total);
  EXPECT_EQ(HeaderOf(request, "X-Extra"), "1");
  double last = 0;
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    // [4, u, u, u, sent, total]: the numbers rise to the total.
    const std::string prefix = "[4,\"u\",\"u\",\"u\",";
    ASSERT_EQ(calls[i].substr(0, prefix.size()), prefix) << calls[i];
    const std::string numbers = calls[i].substr(prefix.size());
    const double sent = std::stod(numbers);
    EXPECT_GE(sent, last);
    last = sent;
    EXPECT_EQ(numbers.substr(numbers.find(',') + 1), total + "]");
  }
  // Progress that the completion overtakes is not reported any more, so
  // the last call may stop short of the total.
  EXPECT_LE(last, std::stod(total));

  TempDir scratch;
  const std::vector<ParsedPart> parts = ParseWithPython(scratch, request);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "upfile0");
  EXPECT_EQ(parts[0].filename, "one.png");
  EXPECT_EQ(parts[0].type, "image/png");
  EXPECT_TRUE(parts[0].content == big);
  EXPECT_EQ(parts[1].name, "upfile1");
  EXPECT_EQ(parts[1].content, "second\r\n");
  EXPECT_EQ(parts[2].name, "ds_command");
  EXPECT_EQ(parts[2].content, "<cmd/>");
}

TEST_F(FileUpDown, ListedFilesAreNamedByTheirIdsAndOnlyAllowedFilesGo) {
  const std::string one = Write("1.bin", "one");
  const std::string two = Write("2.bin", "two");
  JxTestHttpServer server([](const std::string&) { return JxTestReply{JxTestAnswer("200 OK", "", "ok")}; });
  Script(U16("var U = '" + server.Url("/up") + "';"));
  Script(u"var up = drovana.__createFileUploadHandle('form', cb, {});");
  ASSERT_NE(Script(U16("drovana.__submitFileUploadHandle(0, U, up, null, 0, '', [['f1', '" + one +
                       "', {id: 'f2', fullpath: '" + two + "'}]])")),
            "null");
  PumpUntilCalls(1);
  Jx_PortMsg msg;
  while (Script(u"calls.length && JSON.parse(calls[calls.length - 1])[0] == 0 ? 'done' : ''") != "done" &&
         JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
    JxPortDispatchMessage(&msg);
  TempDir scratch;
  const std::vector<ParsedPart> parts = ParseWithPython(scratch, server.Requests().at(0));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "f1");
  EXPECT_EQ(parts[0].content, "one");
  EXPECT_EQ(parts[1].name, "f2");
  EXPECT_EQ(parts[1].content, "two");

  // A file outside the documents folder that the user did not choose, and
  // the user says no: nothing is sent.
  const size_t before = server.Requests().size();
  EXPECT_EQ(Script(u"drovana.__submitFileUploadHandle(0, U, up, null, 0, '', [['x', '/etc/hostname']])"), "null");
  EXPECT_EQ(Script(u"drovana.__submitFileUploadHandle(0, U, up)"), "null");  // nothing to send
  EXPECT_EQ(server.Requests().size(), before);
}

TEST_F(FileUpDown, DownloadsLandInTheirTargetOnlyWhenTheyArrived) {
  JxTestHttpServer server([](const std::string& request) {
    if (request.find(" /broken ") != std::string::npos)
      return JxTestReply{JxTestAnswer("500 Internal Server Error", "", "error page")};
    return JxTestReply{JxTestAnswer("200 OK", "", "downloaded")};
  });
  Script(U16("var U = '" + server.Url("/") + "'; var OUT = '" + docs + "/out';"));
  Script(u"var down = drovana.__createFileDownloadHandle(cb, {});");
  std::ofstream(docs + "/out/keep.txt") << "old";
  struct Row {
    const char16_t* call;
    std::string file;
    std::string content;
    bool started;
  } rows[] = {
      // Into a folder named without its trailing separator.
      {u"drovana.__downloadFileDownloadHandle(U + 'a', down, 'a.txt', OUT)", "/out/a.txt", "downloaded", true},
      // Into a named file.
      {u"drovana.__downloadFileDownloadHandle(U + 'b', down, '', OUT + '//b.txt')", "/out/b.txt", "downloaded", true},
      // A failed download leaves the file that was there.
      {u"drovana.__downloadFileDownloadHandle(U + 'broken', down, 'keep.txt', OUT)", "/out/keep.txt", "old", true},
      // A file name that leaves the checked folder starts nothing.
      {u"drovana.__downloadFileDownloadHandle(U + 'c', down, '../c.txt', OUT)", "/c.txt", "", false},
      // A folder outside the documents folder, and the user says no.
      {u"drovana.__downloadFileDownloadHandle(U + 'd', down, 'd.txt', '/tmp')", "/../d.txt", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Jx_XString(row.call).ToUtf8());
    const std::string id = Script(row.call);
    EXPECT_EQ(id != "null", row.started) << id;
    if (row.started) {
      PumpUntilCalls(1);
      const std::vector<std::string> calls = Calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].substr(0, 3), row.content == "old" ? "[-1" : "[0,");
    }
    EXPECT_EQ(ReadAll(docs + row.file), row.content);
  }
  // No file was left half-written beside the targets.
  size_t count = 0;
  for (const auto& e : std::filesystem::directory_iterator(docs + "/out")) count += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(count, 3u);

  // Without a target the save dialog chooses; cancelling starts nothing.
  Choices().push_back({docs + "/out/saved.csv"});
  EXPECT_NE(Script(u"drovana.__downloadFileDownloadHandle(U + 'e', down, 'data.csv')"), "null");
  PumpUntilCalls(1);
  Calls();
  EXPECT_EQ(ReadAll(docs + "/out/saved.csv"), "downloaded");
  EXPECT_EQ(Script(u"drovana.__downloadFileDownloadHandle(U + 'f', down, 'data.csv')"), "null");
  Script(u"drovana.__destroyFileDownloadHandle(down)");
  EXPECT_EQ(Script(u"drovana.__downloadFileDownloadHandle(U + 'g', down, 'a.txt', OUT)"), "null");
}

}  // namespace
