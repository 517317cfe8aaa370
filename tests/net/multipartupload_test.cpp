/*
 * Drives multipart form uploads end to end: an Uploader hands file lists, field names and form
 * fields to a Jx_HttpTransactionRunner, which posts them to a local JxTestHttpServer. The upload
 * tests then look at the Jx_HttpLoadResult and, where the form matters, at the raw requests the
 * server recorded. Complete bodies go through ParseWithPython, so a parser other than the code
 * that built the form judges it. The last test needs no server.
 */
#include "net/jx_multipartupload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/test_multipart.h"
#include "net/jx_httpstatus.h"
#include "net/jx_httptransaction.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"
#include "port/jx_port_mimetype.h"



namespace {

using namespace jx_multipart_test;

// Separates the entries of the item list and of the field-name list; an empty entry between two
// separators still takes up its position.
const std::string kSep = "\x1D";

JxTestReply Accept(const std::string&) { return {JxTestAnswer("200 OK", "", "stored")}; }

// Progress pairs pile up across Upload calls, since nothing here clears them; the tests make a new
// Uploader for each upload.
struct Uploader {
  JxPortHttpSession session{"agent/1"};
  // The runner is given the session's address, so session has to be declared, and thus
  // constructed, before it.
  Jx_HttpTransactionRunner runner{&session, nullptr, nullptr};
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  int timeoutSeconds = 10;
  Jx_HttpLoadResult Upload(const std::string& url, const std::string& items, const std::string& names = {},
                           const std::string& fields = {}) {
    Jx_HttpLoad load;
    load.url = Jx_XString::FromUtf8(url);
    load.kind = 6;
    load.method = "POST";
    load.hasBody = true;
    load.timeoutSeconds = timeoutSeconds;
    load.multipart = true;
    load.uploadItems = items;
    load.uploadFieldNames = names;
    load.uploadFields = fields;
    load.progress = [this](uint64_t sent, uint64_t total) { progress.emplace_back(sent, total); };
    return runner.Run(load);
  }
};

TEST(MultipartUpload, TheFormCarriesEveryFileTheCommandAndTheFieldsWithTheAnnouncedLength) {
  TempDir dir;
  const std::string big = RandomBytes(200 * 1024 + 7, 1);  // four pieces, the last a short one
  const std::string png = dir.Write("picture.png", RandomBytes(300, 2));
  const std::string plain = dir.Write("notes", "no extension\r\n");
  const std::string empty = dir.Write("empty.txt", "");
  const std::string blob = dir.Write("blob.bin", big);
  const std::string quoted = dir.Write("say \"hi\".txt", "quoted");
  JxTestHttpServer server(Accept);
  Uploader u;
  // The entry after **ds_command** is the command's text and not a path; it arrives as the part
  // ds_command of type text/xml.
  const std::string items = png + kSep + plain + kSep + empty + kSep + blob + kSep + quoted + kSep +
                            "**ds_command**" + kSep + "<cmd a=\"1\"/>";
  // Names go to the files by position. The second one is empty, so that file falls back to
  // upfile1; the fourth and fifth files lie past the end of the list and become upfile3 and
  // upfile4, counted from zero. The field y has no equals sign and arrives with empty content.
  const Jx_HttpLoadResult r = u.Upload(server.Url("/up"), items, "pic" + kSep + "" + kSep + "third" + kSep, "x=1&y");
  ASSERT_EQ(r.closeCode, 0);
  EXPECT_EQ(r.body, "stored");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string request = server.Requests()[0];
  EXPECT_EQ(request.rfind("POST /up ", 0), 0u);
  EXPECT_EQ(HeaderOf(request, "Content-Length"), std::to_string(BodyOf(request).size()));

  const std::vector<ParsedPart> parts = ParseWithPython(dir, request);
  struct Expect {
    const char* name;
    const char* filename;
    const char* type;
    std::string content;
  } expected[] = {
      {"pic", "picture.png", "image/png", RandomBytes(300, 2)},
      {"upfile1", "notes", "application/octet-stream", "no extension\r\n"},
      {"third", "empty.txt", "text/plain", ""},
      {"upfile3", "blob.bin", "application/octet-stream", big},
      {"upfile4", "say %22hi%22.txt", "text/plain", "quoted"},
      {"ds_command", "", "text/xml", "<cmd a=\"1\"/>"},
      {"x", "", "text/plain", "1"},
      {"y", "", "text/plain", ""},
  };
  // Has to stop the test on a mismatch, because the loop below indexes expected by the part's
  // number.
  ASSERT_EQ(parts.size(), std::size(expected));
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].name, expected[i].name);
    EXPECT_EQ(parts[i].filename, expected[i].filename);
    // Parts 6 and 7 are the plain fields x and y; the type in their rows is not compared.
    if (i < 6) {
      EXPECT_EQ(parts[i].type, expected[i].type);
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print 200 KiB of random bytes.
    EXPECT_TRUE(parts[i].content == expected[i].content);
  }
  // No local folder reaches the server.
  EXPECT_EQ(request.find(dir.path.string()), std::string::npos);

  // Progress rises with every piece and ends with the total twice.
  ASSERT_GT(u.progress.size(), 8u);
  for (size_t i = 1; i < u.progress.size(); ++i) EXPECT_GT(u.progress[i].first, u.progress[i - 1].first);
  EXPECT_EQ(u.progress.back().first, BodyOf(request).size());
  EXPECT_EQ(u.progress.back().second, BodyOf(request).size());
}

TEST(MultipartUpload, AnAnsweredChallengeSendsTheWholeFormAgain) {
  TempDir dir;
  const std::string file = dir.Write("a.bin", RandomBytes(150 * 1024, 3));
  // Declared before the server, whose handler holds a reference to it, so that it is destroyed
  // after the server.
  int calls = 0;
  JxTestHttpServer server([&calls](const std::string&) {
    if (calls++ == 0) return JxTestReply{JxTestAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", "")};
    return JxTestReply{JxTestAnswer("200 OK", "", "ok")};
  });
  Uploader u;
  // The list ends in a separator here and must still give one part, not a second empty one.
  const Jx_HttpLoadResult r = u.Upload(server.Url("/up"), file + kSep);
  EXPECT_EQ(r.closeCode, 0);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests) {
    EXPECT_EQ(HeaderOf(request, "Content-Length"), std::to_string(BodyOf(request).size()));
    const std::vector<ParsedPart> parts = ParseWithPython(dir, request);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].content == RandomBytes(150 * 1024, 3));
  }
}

TEST(MultipartUpload, FilesThatCannotBeSentFailTheUploadAndBadNamesSendNothing) {
  TempDir dir;
  const std::string gone = (dir.path / "gone.txt").string();
  const std::string fine = dir.Write("fine.txt", "fine");
  JxTestHttpServer server(Accept);
  struct Case {
    const char* label;
    std::string items, names;
    bool reachesServer;  // the refused ones come first: a cut request may be recorded late
    const char16_t* step;
  } cases[] = {
      {"CR LF in a field name", fine + kSep, std::string("a\r\nX-Injected: 1") + kSep, false, u"fileToUpload.Name"},
      {"LF in a path", dir.Write("x", "") + "\n" + kSep, "", false, u"fileToUpload.Name"},
      {"missing file", fine + kSep + gone + kSep, "", true, u"fileToUpload.Open"},
      {"a folder", dir.path.string() + kSep, "", true, u"fileToUpload.Read"},
  };
  // The server is shared by all cases, so this counts the requests already looked at; each case
  // checks only what was recorded since.
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Uploader u;
    const Jx_HttpLoadResult r = u.Upload(server.Url("/up"), c.items, c.names);
    EXPECT_EQ(r.closeCode, -1);
    EXPECT_EQ(r.statusCode, JX_HTTP_STATUS_OTHER);
    EXPECT_NE(r.statusText.Find(c.step), -1) << r.statusText.ToUtf8();
    // Nothing after the failure is attempted again.
    EXPECT_EQ(r.attempts, 1);
    // The server may see the start of a cut request, never a whole one.
    const std::vector<std::string> requests = server.Requests();
    for (size_t i = seen; i < requests.size(); ++i)
      EXPECT_LT(BodyOf(requests[i]).size(), std::stoul(HeaderOf(requests[i], "Content-Length")));
    // Only the refused names give an exact count. For the others reachesServer means that a
    // request may arrive, not that one must.
    if (!c.reachesServer) {
      EXPECT_EQ(requests.size(), seen);
    }
    seen = requests.size();
  }
}

TEST(MultipartUpload, ServersThatRefuseOrStallEndTheUploadAsAFailure) {
  TempDir dir;
  const std::string file = dir.Write("a.bin", RandomBytes(300 * 1024, 4));
  struct Case {
    JxTestReply reply;
    uint32_t httpStatus;
  } cases[] = {
      {{JxTestAnswer("500 Internal Server Error", "", "error page")}, 500},
      {{"", true}, 0},  // takes the body, never answers
  };
  for (const Case& c : cases) {
    JxTestHttpServer server([&c](const std::string&) { return c.reply; });
    Uploader u;
    u.timeoutSeconds = 1;
    const Jx_HttpLoadResult r = u.Upload(server.Url("/up"), file + kSep);
    EXPECT_EQ(r.closeCode, -1);
    // An answered failure keeps its HTTP status, here 500; with no answer at all the status is 0.
    EXPECT_EQ(r.httpStatus, c.httpStatus);
    EXPECT_TRUE(r.body.empty());
  }
}

TEST(MultipartUpload, NamesBoundariesAndContentTypes) {
  std::string quoted;
  EXPECT_TRUE(Jx_MultipartUpload::QuoteName("a\"b\"", &quoted));
  EXPECT_EQ(quoted, "a%22b%22");
  EXPECT_FALSE(Jx_MultipartUpload::QuoteName("a\rb", &quoted));
  EXPECT_FALSE(Jx_MultipartUpload::QuoteName("a\nb", &quoted));

  const std::string boundary = Jx_MultipartUpload::MakeBoundary();
  // 27 dashes and 16 lowercase hexadecimal digits make the 43 characters.
  ASSERT_EQ(boundary.size(), 43u);
  EXPECT_EQ(boundary.substr(0, 27), std::string(27, '-'));
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef", 27), std::string::npos);
  EXPECT_NE(boundary, Jx_MultipartUpload::MakeBoundary());

  // The extension is matched without regard to case (a.PDF), and a dot in a folder name does not
  // start one (/d.x/readme). A missing or unknown extension gives application/octet-stream.
  struct Row {
    const char* name;
    const char* type;
  } rows[] = {
      {"/d/a.png", "image/png"},           {"/d/a.PDF", "application/pdf"}, {"/d/readme", "application/octet-stream"},
      {"/d.x/readme", "application/octet-stream"}, {"/d/a.zz9unknown", "application/octet-stream"},
      {"/d/page.html", "text/html"},
  };
  for (const Row& row : rows) EXPECT_EQ(JxPortContentTypeForFile(row.name), row.type) << row.name;
}

}  // namespace
