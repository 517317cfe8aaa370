// The seventeen virtual-file functions through the engine with the real
// plug-in: each request ends in its callback, synchronously before the
// call returns or later through the device queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device_services_fixture.h"
#include "framework_fixture.h"

namespace {

using framework_fixture::Script;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an error here.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test starts with a fresh script-side `calls` log and a new file object `f`, whose two
// callbacks write to that log. A test makes requests through `f` and then compares the log.
class VirtualFileFunctions : public DeviceServicesTest {
 protected:
  void SetUp() override {
    docs = engine_fixture::HomeFolder() + "/Documents";
    std::filesystem::create_directories(docs);
    // Four bytes: a, CR, LF, b. Binary mode keeps the CR LF as written, and the seek to offset 3
    // in a later test counts on landing on the b.
    std::ofstream(docs + "/lines.txt", std::ios::binary) << "a\r\nb";
    // JSON.stringify would turn an undefined array element into null, so `ok` records it as "u" to
    // keep the two apart. `err` writes plain text, which cannot be mistaken for the JSON array of
    // a success.
    Script(u"var calls = []; function ok() { calls.push(JSON.stringify(Array.from(arguments, a => a === undefined ?"
           u" 'u' : a))); } function err(c, t) { calls.push('err ' + c + ' ' + t); }"
           u"var f = drovana.__createVirtualFileObject(null, ok, err);");
  }
  // Plain names such as 'bytes.bin' and the %MYDOCUMENT% prefix both lead to this folder.
  std::string docs;
};

TEST_F(VirtualFileFunctions, RequestsWithoutAFileObjectAnswerFalse) {
  EXPECT_EQ(Script(u"typeof drovana.__createVirtualFileObject()"), "object");
  for (const char16_t* arg : {u"{}", u"1", u"undefined", u"null"}) {
    EXPECT_EQ(Script(std::u16string(u"drovana.__openVirtualFileHandle(") + arg + u", 'lines.txt', 0)"), "false");
    EXPECT_EQ(Script(std::u16string(u"drovana.__setVirtualFileHandleAsync(") + arg + u", false)"), "false");
  }
  // The refusal is the return value alone: neither callback runs.
  EXPECT_TRUE(Calls().empty());
}

// The read is requested before the open has reported back, so this also checks that queued
// requests keep their order. The first element of each entry tells the requests apart: 1 for the
// open, 3 for the read.
TEST_F(VirtualFileFunctions, QueuedRequestsEndInTheirCallbacksLater) {
  EXPECT_EQ(Script(u"drovana.__openVirtualFileHandle(f, 'lines.txt', 0)"), "true");
  EXPECT_EQ(Script(u"drovana.__readVirtualFileHandle(f, 0, 'utf-8')"), "true");
  WaitForCalls(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[1,\"u\",\"u\",\"u\",0,\"u\"]", "[3,\"a\\r\\nb\",\"u\",\"u\",0,\"u\"]"}));
}

// The cases share `f` and the folder, so their order matters. Reading before the open fails with
// 1101, the size asked for 'other' is the 4 bytes of the open lines.txt, and a readline at the end
// gives no text until the seek moves back to 3. The later cases build up the folder d that the
// last ones list and delete.
TEST_F(VirtualFileFunctions, SynchronousRequestsCallBackBeforeTheyReturn) {
  Script(u"drovana.__setVirtualFileHandleAsync(f, false)");
  const struct {
    const char16_t* call;
    const char* callback;
  } cases[] = {
      {u"drovana.__readVirtualFileHandle(f, 0, '')", "err 1101 I/O Error"},
      {u"drovana.__getFileSizeVirtualFileHandle(f, 'lines.txt')", "err 1101 I/O Error"},
      {u"drovana.__openVirtualFileHandle(f, 'lines.txt', 0)", "[1,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__getFileSizeVirtualFileHandle(f, 'other')", "[9,\"u\",\"u\",\"u\",4,\"u\"]"},
      // A missing separator arrives as the text "undefined": one line.
      {u"drovana.__readlineVirtualFileHandle(f)", "[4,\"a\\r\\nb\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__readlineVirtualFileHandle(f, '\\n', 'utf-8')", "[4,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__seekVirtualFileHandle(f, 3, 0)", "[5,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__readlineVirtualFileHandle(f, '\\n', 'utf-8')", "[4,\"b\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__closeVirtualFileHandle(f)", "[2,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__openVirtualFileHandle(f, 'bytes.bin', 3 | 0x200)", "[1,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__writeVirtualFileHandle(f, 'AAEC/w==', '')", "[6,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__writeVirtualFileHandle(f, 'not base64!', '')", "err 1 Parameter error"},
      {u"drovana.__seekVirtualFileHandle(f, 0, 0)", "[5,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__readVirtualFileHandle(f, 0, '')", "[3,\"\",\"AAEC/w==\",\"u\",0,\"u\"]"},
      {u"drovana.__closeVirtualFileHandle(f)", "[2,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__isExistVirtualFileHandle(f, 'bytes.bin')", "[10,\"u\",\"u\",\"u\",0,true]"},
      {u"drovana.__createDirectoryVirtualFileHandle(f, 'd/e', true)", "[11,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__renameDirectoryVirtualFileHandle(f, 'd/e', 'g')", "[13,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__copyVirtualFileHandle(f, 'bytes.bin', '%MYDOCUMENT%d/g/c.bin')", "[14,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__renameVirtualFileHandle(f, 'd/g/c.bin', '%MYDOCUMENT%d/m.bin')", "[15,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__removeVirtualFileHandle(f, 'd/m.bin')", "[7,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__getFileListVirtualFileHandle(f, 'd', '', 0)", "list"},
      {u"drovana.__deleteDirectoryVirtualFileHandle(f, 'd', true)", "[12,\"u\",\"u\",\"u\",0,\"u\"]"},
      {u"drovana.__openVirtualFileHandle(f, '/etc/hostname', 0)", "err 1102 Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Jx_XString(c.call).ToUtf8());
    // True only means that the request was accepted; the cases that end in `err` return it too.
    EXPECT_EQ(Script(c.call), "true");
    // Read with no wait in between, so a request that was still queued would leave the log empty.
    // One entry per case also relies on Calls() handing over just what came since its last
    // reading.
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    // A listing is compared by its beginning only, up to the first entry of the file list.
    if (std::string(c.callback) == "list")
      EXPECT_EQ(calls[0].rfind("[8,\"u\",\"u\",\"{\\\"fileattrlist\\\":[{", 0), 0u) << calls[0];
    else
      EXPECT_EQ(calls[0], c.callback);
  }
  // 'AAEC/w==' decodes to 00 01 02 ff. The length is given because the leading zero byte would
  // otherwise end the literal at once. Four bytes also show that the rejected write added nothing.
  EXPECT_EQ(ReadAll(docs + "/bytes.bin"), std::string("\x00\x01\x02\xff", 4));
  // The folder still held g when it was deleted, so the delete took its contents along.
  EXPECT_FALSE(std::filesystem::exists(docs + "/d"));
}

TEST_F(VirtualFileFunctions, ADestroyedWrapperReachesNothing) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> wrapper =
      isolate->GetCurrentContext()->Global()->Get(isolate->GetCurrentContext(), Jx_XString(u"f").ToV8String(isolate)).ToLocalChecked();
  // Script still holds `f` afterwards, but it now gets the same false as an object that never was
  // a file object.
  Jx_DeviceServiceObject::DetachWrapper(wrapper);
  EXPECT_EQ(Script(u"drovana.__openVirtualFileHandle(f, 'lines.txt', 0)"), "false");
  EXPECT_EQ(Script(u"drovana.__setVirtualFileHandleAsync(f, true)"), "false");
}

}  // namespace
