// Helpers shared by the dataset tests: readable SSV literals, hex bytes and
// fixture files.
#ifndef TESTS_NET_SSV_TESTUTIL_H
#define TESTS_NET_SSV_TESTUTIL_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basic/jx_xstring.h"
#include "common/test_files.h"

// SSV text written with '\n' for the record separator and '|' for the unit
// separator (with the default separators).
inline Jx_XString Ssv(std::u16string_view readable) {
  std::u16string s(readable);
  for (char16_t& c : s) {
    if (c == u'\n') c = u'\x1E';
    else if (c == u'|') c = u'\x1F';
  }
  return Jx_XString(std::u16string_view(s));
}

// The same turned back into the readable form, for failure messages.
inline std::string Readable(const Jx_XString& text) {
  std::u16string s(text.View());
  for (char16_t& c : s) {
    if (c == u'\x1E') c = u'\n';
    else if (c == u'\x1F') c = u'|';
    else if (c == u'\x03') c = u'~';
  }
  return Jx_XString(std::u16string_view(s)).ToUtf8();
}

// Bytes from hex digits; everything else (blanks, line ends, '#' comments to
// the end of the line) is skipped.
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> bytes;
  int half = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (half < 0) {
      half = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(half * 16 + v));
      half = -1;
    }
  }
  return bytes;
}

inline Jx_Buffer Buf(const std::vector<uint8_t>& bytes) {
  return Jx_Buffer(bytes.data(), static_cast<int>(bytes.size()));
}

inline std::vector<uint8_t> Bytes(const Jx_Buffer& b) {
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength());
}

inline std::string Fixture(const std::string& name) { return JxTestFixture("tests/net/fixtures/ssv/" + name); }

inline Jx_XString FixtureText(const std::string& name) { return Jx_XString::FromUtf8(Fixture(name)); }

#endif  // TESTS_NET_SSV_TESTUTIL_H
