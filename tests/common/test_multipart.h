// Multipart forms as the upload tests check them: files in a private
// folder, the raw request a loopback server recorded, and its parts as
// Python's email parser (which knows nothing of this code) reads them.
#ifndef TESTS_COMMON_TEST_MULTIPART_H
#define TESTS_COMMON_TEST_MULTIPART_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/test_scratch.h"
#include "test_files.h"

namespace jx_multipart_test {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = JxTestMakeScratch("jx_upload_");
  }
  ~TempDir() { JxTestRemoveScratch(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

inline std::string BodyOf(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

inline std::string HeaderOf(const std::string& request, const std::string& name) {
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
inline std::vector<ParsedPart> ParseWithPython(const TempDir& dir, const std::string& request) {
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
  const std::string command = std::string(JxTestPython()) + " " + script + " " + in + " " + outPath;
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

}  // namespace jx_multipart_test

#endif  // TESTS_COMMON_TEST_MULTIPART_H
