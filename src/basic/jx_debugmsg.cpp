/*
 * Formats a message, turns "\r\n" into "\n" and passes the whole text to standard error; a null
 * format writes nothing.
 */
#include "basic/jx_debugmsg.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "basic/jx_file.h"
#include "basic/jx_xstring.h"

namespace {

// One write per message keeps lines of several threads from interleaving.
void WriteDebugText(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '\r' directly before '\n' is dropped: "a\r\r\nb" becomes "a\r\nb".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  Jx_File::WriteToDescriptor(STDERR_FILENO, out.data(), out.size());
}

}  // namespace

void JxDebugMsg(const char16_t* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  Jx_XString text = Jx_XString::Adopt(Jx_XStrHeap::FormatV(format, args));
  va_end(args);
  WriteDebugText(text.ToUtf8());
}

void JxDebugMsg(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  // Measuring uses up an argument list, so it runs on a copy and leaves args for the real pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    // The extra place holds vsnprintf's terminating NUL and is cut off again.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);
  WriteDebugText(std::move(text));
}
