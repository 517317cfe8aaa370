#include "net/jx_multipartupload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "net/jx_httpstatus.h"
#include "net/jx_httptransaction.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"
#include "port/jx_port_mimetype.h"

namespace fs = std::filesystem;

namespace {

const std::string kSep = "\x1D";

struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/jx_upload_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

std::string BodyOf(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

std::string HeaderOf(const std::string& request, const std::string& name) {
  const size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > request.find("\r\n\r\n")) return {};
  const size_t start = at + name.size() + 4;
  return request.substr(start, request.find("\r\n", start) - start);
}

// One form part as a standard MIME parser reads it.
struct ParsedPart {
  std::string name, filename, type, content;
};

// Parses the request's body with Python's email parser, which knows nothing
// of this code: every part with its name, file name, type and bytes.
std::vector<ParsedPart> ParseWithPython(const TempDir& dir, const std::string& request) {
  const std::string message = "Content-Type: " + HeaderOf(request, "Content-Type") + "\r\n\r\n" + BodyOf(request);
  const std::string in = dir.Write("request.eml", message);
  const std::string script = dir.Write("parse.py",
                                       "import sys, email, email.policy\n"
                                       "m = email.message_from_bytes(open(sys.argv[1],'rb').read(), policy=email.policy.HTTP)\n"
                                       "out = open(sys.argv[2], 'wb')\n"
                                       "for p in m.iter_parts():\n"
                                       "  data = p.get_payload(decode=True) or b''\n"
                                       "  head = '%s\\x1f%s\\x1f%s\\x1f%d\\x1f' % (p.get_param('name', header='content-disposition'),\n"
                                       "        p.get_filename() or '', p.get_content_type() if 'content-type' in p else '', len(data))\n"
                                       "  out.write(head.encode() + data)\n");
  const std::string outPath = (dir.path / "parts.bin").string();
  // The system's interpreter: a user's version manager in the path may
  // take seconds to start.
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = python + " " + script + " " + in + " " + outPath;
  EXPECT_EQ(system(command.c_str()), 0);
  std::ifstream f(outPath, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<ParsedPart> parts;
  for (size_t at = 0; at < all.size();) {
    ParsedPart p;
    std::string* fields[] = {&p.name, &p.filename, &p.type};
    for (std::string* field : fields) {
      const size_t end = all.find('\x1f', at);
      *field = all.substr(at, end - at);
      at = end + 1;
    }
    const size_t end = all.find('\x1f', at);
    const size_t length = std::stoul(all.substr(at, end - at));
    p.content = all.substr(end + 1, length);
    at = end + 1 + length;
    parts.push_back(p);
  }
  return parts;
}

JxTestReply Accept(const std::string&) { return {JxTestAnswer("200 OK", "", "stored")}; }

struct Uploader {
  JxPortHttpSession session{"agent/1"};
  Jx_HttpTransactionRunner runner{&session, nullptr, nullptr};
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  Jx_HttpLoadResult Upload(const std::string& url, const std::string& items, const std::string& names = {},
                           const std::string& fields = {}) {
    Jx_HttpLoad load;
    load.url = Jx_XString::FromUtf8(url);
    load.kind = 6;
    load.method = "POST";
    load.hasBody = true;
    load.timeoutSeconds = 10;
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
  const std::string items = png + kSep + plain + kSep + empty + kSep + blob + kSep + quoted + kSep +
                            "**ds_command**" + kSep + "<cmd a=\"1\"/>";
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
  ASSERT_EQ(parts.size(), std::size(expected));
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].name, expected[i].name);
    EXPECT_EQ(parts[i].filename, expected[i].filename);
    if (i < 6) {
      EXPECT_EQ(parts[i].type, expected[i].type);
    }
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
  int calls = 0;
  JxTestHttpServer server([&calls](const std::string&) {
    if (calls++ == 0) return JxTestReply{JxTestAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", "")};
    return JxTestReply{JxTestAnswer("200 OK", "", "ok")};
  });
  Uploader u;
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
    if (!c.reachesServer) {
      EXPECT_EQ(requests.size(), seen);
    }
    seen = requests.size();
  }
}

TEST(MultipartUpload, NamesBoundariesAndContentTypes) {
  std::string quoted;
  EXPECT_TRUE(Jx_MultipartUpload::QuoteName("a\"b\"", &quoted));
  EXPECT_EQ(quoted, "a%22b%22");
  EXPECT_FALSE(Jx_MultipartUpload::QuoteName("a\rb", &quoted));
  EXPECT_FALSE(Jx_MultipartUpload::QuoteName("a\nb", &quoted));

  const std::string boundary = Jx_MultipartUpload::MakeBoundary();
  ASSERT_EQ(boundary.size(), 43u);
  EXPECT_EQ(boundary.substr(0, 27), std::string(27, '-'));
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef", 27), std::string::npos);
  EXPECT_NE(boundary, Jx_MultipartUpload::MakeBoundary());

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
