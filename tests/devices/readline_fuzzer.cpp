// Fuzzes line reading and code-page decoding of a virtual file. The first
// byte picks the charset and the separator; the rest is the file's bytes,
// read line by line to the end, then read whole. Every line must end the
// loop, whatever the bytes, marks and separators.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "basic/jx_objectptr.h"
#include "common/test_scratch.h"
#include "devices/jx_virtualfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char16_t* const kCharsets[] = {u"", u"utf-8", u"utf-16", u"cp949", u"shift_jis", u"undefined"};
  static const char16_t* const kSeparators[] = {u"", u"\n", u"\r\n", u"||", u"\u001d", u"\uD55C"};
  const Jx_XString charset(kCharsets[data[0] % 6]);
  const Jx_XString separator(kSeparators[(data[0] / 6) % 6]);
  static const std::string path = JxTestMakeScratch("readline_fuzzer_") + "/input";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  if (size > 1) std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);

  // A file object without a platform object, for the system's own use:
  // any path is allowed, no window is asked.
  Jx_ObjectPtrT<Jx_VirtualFile> file(new Jx_VirtualFile);
  file->SetInternalAccess(1);
  int ok = 0;
  if (file->Open(Jx_XString::FromUtf8(path), 0, ok, 1) != 0 || !ok) return 0;
  Jx_XString line;
  int hasLine = 1;
  size_t lines = 0;
  while (hasLine) {
    if (file->ReadLine(separator, charset, line, hasLine) != 0) break;
    if (++lines > size + 2) std::abort();  // more lines than bytes: the reader went round
  }
  Jx_Buffer bytes;
  Jx_XString text;
  int hasText = 0;
  file->Seek(0, 0, ok);
  // Asked for a byte more than the file holds: the whole file, without the
  // megabyte buffer of a read to the end, which made each input slow.
  file->Read(static_cast<int>(size), charset, bytes, text, hasText);
  file->Close(ok);
  return 0;
}
