// Reading and writing a virtual file's text and bytes: code pages chosen
// by byte-order marks or charsets, lines across the read-ahead, separators
// of every length, the size limit, and the errors of a closed file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_fixture.h"

namespace {

using device_fixture::X;

// Writes known bytes into the documents folder, opens them as a virtual file and compares decoded
// text, lines, written bytes or error codes. The methods are called directly, so results come back
// as return values and output arguments instead of command reports. Table rows reuse one file name
// but rewrite the file and open a new object, so neither position nor code page passes from row to
// row. Within a row the calls share one object and continue where the last one stopped.
std::string Docs() { return device_fixture::Fixture().docs; }

// Opens `name` in the documents folder (written with `bytes` first).
Jx_ObjectPtrT<device_fixture::TestFile> OpenWith(const std::string& name, const std::string& bytes, int flags = 0) {
  device_fixture::WriteBytes(Docs() + "/" + name, bytes);
  auto file = device_fixture::NewFile();
  int ok = 0;
  // ASSERT macros need a function returning void, so a failed open is only recorded here and the
  // caller still receives the object.
  EXPECT_EQ(file->Open(X(name), flags, ok, 1), 0);
  EXPECT_EQ(ok, 1);
  return file;
}

// Stands for hasLine being 0. An empty string could not do this, because an empty line is a valid
// result.
const char* const kEnd = "<end>";

TEST(VirtualFileTextTest, ReadDecodesByMarkOrCharset) {
  const struct {
    const char* name;
    // A std::string with an explicit length keeps the zero bytes of UTF-16; "hi" with its mark is
    // 2 + 4 = 6 bytes.
    std::string bytes;
    const char* charset;
    const char* text;  // UTF-8; null: no text
    int codePage;
  } cases[] = {
      {"mark utf-8", "\xEF\xBB\xBFh\xC3\xA9", "", "h\xC3\xA9", 65001},
      {"mark utf-16", std::string("\xFF\xFEh\0i\0", 6), "", "hi", 1200},
      {"no mark", "plain", "", "plain", 0},
      {"cp949 by name", "\xC7\xD1\xB1\xDB", "cp949", "\xED\x95\x9C\xEA\xB8\x80", 949},
      {"unknown name keeps detection", "\xEF\xBB\xBFok", "undefined", "ok", 65001},
      {"empty file", "", "", nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenWith("read.txt", c.bytes);
    Jx_Buffer bytes;
    Jx_XString text;
    int hasText = 0;
    // A size of 0 reads to the end. The mark selects the code page but is not part of the returned
    // text.
    ASSERT_EQ(file->Read(0, X(c.charset), bytes, text, hasText), 0);
    EXPECT_EQ(hasText, c.text ? 1 : 0);
    // Comparing a std::string with a null pointer is undefined, so the row without text stops at
    // the hasText check.
    if (c.text) {
      EXPECT_EQ(text.ToUtf8(), c.text);
    }
    // A file without a mark reports 0 and an empty one -1, so the two cases stay distinct.
    EXPECT_EQ(file->GetCodePage(), c.codePage);
  }
}

// With 4095 letters before "\r\n", the carriage return is byte 4096 and the line feed byte 4097,
// so the separator straddles the read-ahead boundary and must still match. A separator at the end
// of the file adds no empty line: "b\r\n" gives "b" and then the end. When mark and charset
// disagree the charset wins, and FF FE read as UTF-8 becomes two replacement characters.
TEST(VirtualFileTextTest, ReadLineSplitsAtSeparatorsAcrossTheReadAhead) {
  const std::string longSeparator(5000, '-');
  const struct {
    const char* name;
    // Some literals are split before a letter "a" because a hex escape takes in every hex digit
    // that follows it.
    std::string bytes;
    std::string separator;
    const char* charset;
    std::vector<std::string> lines;  // kEnd: the end of the file
  } cases[] = {
      {"default separator", "a\r\nb", "", "", {"a", "b", kEnd}},
      {"empty lines stay lines", "a\r\n\r\nb\r\n", "", "", {"a", "", "b", kEnd}},
      {"carriage return kept before a line feed separator", "a\r\nb", "\n", "", {"a\r", "b", kEnd}},
      {"utf-8 mark skipped with its charset", "\xEF\xBB\xBFx\ny", "\n", "utf-8", {"x", "y", kEnd}},
      {"utf-16 by its mark", std::string("\xFF\xFE" "a\0\n\0b\0", 8), "\n", "", {"a", "b", kEnd}},
      {"separator of two characters", "a|b||c", "||", "", {"a|b", "c", kEnd}},
      {"cp949", "\xC7\xD1\n\xB1\xDB", "\n", "cp949", {"\xED\x95\x9C", "\xEA\xB8\x80", kEnd}},
      {"line longer than the read-ahead", std::string(5000, 'x') + "\r\ny", "", "", {std::string(5000, 'x'), "y", kEnd}},
      {"separator across the 4096th byte", std::string(4095, 'x') + "\r\nz", "", "", {std::string(4095, 'x'), "z", kEnd}},
      {"separator longer than the read-ahead", "a" + longSeparator + "b", longSeparator, "", {"a", "b", kEnd}},
      {"empty file", "", "\n", "", {kEnd, kEnd}},
      {"a mark that contradicts the charset", "\xFF\xFE" "a\n", "\n", "utf-8", {"\xEF\xBF\xBD\xEF\xBF\xBD" "a", kEnd}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenWith("lines.txt", c.bytes);
    for (const std::string& expected : c.lines) {
      Jx_XString line;
      int hasLine = 0;
      // The end of the file also returns 0 and shows only in hasLine. The empty file is read twice
      // to check that the end can be reported again.
      ASSERT_EQ(file->ReadLine(X(c.separator), X(c.charset), line, hasLine), 0);
      EXPECT_EQ(hasLine ? line.ToUtf8() : kEnd, expected);
    }
  }
}

// All 16 bytes fit into one read-ahead, yet the following Read must start at byte 6, just after
// the line feed, and not where the read-ahead stopped.
TEST(VirtualFileTextTest, ReadAfterReadLineGoesOnWhereTheLineEnded) {
  auto file = OpenWith("mixed.txt", "first\nrest of it");
  Jx_XString line, text;
  int has = 0;
  ASSERT_EQ(file->ReadLine(X("\n"), Jx_XString(), line, has), 0);
  EXPECT_EQ(line.ToUtf8(), "first");
  Jx_Buffer bytes;
  ASSERT_EQ(file->Read(0, Jx_XString(), bytes, text, has), 0);
  EXPECT_EQ(text.ToUtf8(), "rest of it");
}

// The buffer holds UTF-8 and Write converts it. Writing "X" at the start of a marked file lands on
// byte 3 and replaces only the "o" of "old". In the UTF-16 row the mark is written once, and the
// second write, which names no charset, stays in UTF-16.
TEST(VirtualFileTextTest, WriteUsesTheFilesCodePageAndNeverOverwritesAMark) {
  const struct {
    const char* name;
    std::string before;
    std::vector<std::pair<const char*, const char*>> writes;  // text, charset
    std::string after;
  } cases[] = {
      {"after a utf-8 mark", "\xEF\xBB\xBFold", {{"X", ""}}, "\xEF\xBB\xBFXld"},
      {"utf-16 into an empty file", "", {{"a", "utf-16"}, {"b", ""}}, std::string("\xFF\xFE" "a\0b\0", 6)},
      {"the chosen code page", "", {{"\xED\x95\x9C", "cp949"}}, "\xC7\xD1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenWith("write.txt", c.before, JX_FILE_READ | JX_FILE_WRITE);
    for (const auto& [text, charset] : c.writes) {
      int ok = 0;
      const std::string utf8 = text;
      ASSERT_EQ(file->Write(Jx_Buffer(utf8.data(), static_cast<int>(utf8.size())), X(charset), ok), 0);
      EXPECT_EQ(ok, 1);
    }
    int ok = 0;
    // Closed before the comparison, so that the bytes on disk are the finished file.
    file->Close(ok);
    EXPECT_EQ(device_fixture::ReadBytes(Docs() + "/write.txt"), c.after);
  }
}

TEST(VirtualFileTextTest, ClosedBinaryAndOversizedReadsFailWithTheirCodes) {
  auto closed = device_fixture::NewFile();
  Jx_Buffer bytes;
  Jx_XString text;
  int has = 0, ok = 1, code = 0;
  // Starts at 0 so that the -1 checked below must come from the failed call.
  int64_t size = 0;
  EXPECT_EQ(closed->Read(0, Jx_XString(), bytes, text, has), -1);
  EXPECT_EQ(closed->ReadLine(Jx_XString(), Jx_XString(), text, has), -1);
  EXPECT_EQ(closed->Write(Jx_Buffer("x", 1), Jx_XString(), ok), -1);
  EXPECT_EQ(closed->Seek(0, 0, ok), -1);
  EXPECT_EQ(closed->GetFileSize(size), -1);
  EXPECT_EQ(size, -1);
  closed->GetError(code, text);
  EXPECT_EQ(code, 1101);
  EXPECT_EQ(text.ToUtf8(), "I/O Error");

  auto binary = OpenWith("bytes.bin", "0123456789", JX_FILE_READ | JX_FILE_BINARY);
  EXPECT_EQ(binary->ReadLine(Jx_XString(), Jx_XString(), text, has), -1);
  // Five back from the end of ten bytes is position 5, so reading three gives "567" and leaves the
  // position at 8.
  ASSERT_EQ(binary->Seek(-5, 2, ok), 0);
  EXPECT_EQ(ok, 1);
  ASSERT_EQ(binary->Read(3, Jx_XString(), bytes, text, has), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), 3), "567");
  // A position before the start is refused and reported.
  EXPECT_EQ(binary->Seek(-100, 1, ok), 0);
  EXPECT_EQ(ok, 0);

  // The limit is static and holds for every file, so the old value is kept and put back at the
  // end.
  const int saved = Jx_VirtualFile::s_nMaxScriptText;
  Jx_VirtualFile::s_nMaxScriptText = 10;
  ASSERT_EQ(binary->Seek(0, 0, ok), 0);
  // The limit counts encoded text, not raw bytes: ten bytes make four Base64 groups of four
  // characters, 16 against a limit of 10. The result -2 sets this apart from the -1 of a closed
  // file.
  EXPECT_EQ(binary->Read(0, Jx_XString(), bytes, text, has), -2);  // 16 Base64 characters
  auto text40 = OpenWith("long.txt", std::string(40, 'a') + "\n");
  EXPECT_EQ(text40->ReadLine(X("\n"), Jx_XString(), text, has), -2);
  text40->GetError(code, text);
  EXPECT_EQ(code, 1108);
  EXPECT_EQ(text.ToUtf8(), "Can not read big size File");
  Jx_VirtualFile::s_nMaxScriptText = saved;
}

}  // namespace
