// Feeds arbitrary bytes to the SAX iterator, whole and in two pieces, with a
// handler that captures or skips some elements and stops at others.
#include <cstddef>
#include <cstdint>

#include "host/jx_saxiterator.h"

namespace {

class FuzzHandler : public Jx_SAXCtxHandler {
 public:
  int OnStartElement(const Jx_Buffer& name, const char* attrs, int n) override {
    Touch(attrs, n);
    return name.GetLength() % 4 == 3 ? -1 : name.GetLength() % 3;
  }
  int OnEmptyElement(const Jx_Buffer&, const char* attrs, int n) override {
    Touch(attrs, n);
    return 0;
  }
  void OnEndElement(const Jx_Buffer* name, int* stop) override {
    if (name->GetLength() == 7) *stop = 1;
  }
  void OnWhitespace(const char* p, int n) override { Touch(p, n); }
  void OnCharacters(const char* p, int n) override { Touch(p, n); }
  void OnCData(const char* p, int n) override { Touch(p, n); }
  void OnComment(const char* p, int n) override { Touch(p, n); }

  unsigned sum = 0;

 private:
  // Reads every reported byte, so that a report past the input shows up.
  void Touch(const char* p, int n) {
    for (int i = 0; i < n; ++i) sum += static_cast<unsigned char>(p[i]);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  int length = static_cast<int>(size);
  {
    FuzzHandler handler;
    Jx_SAXIterator it(&handler);
    it.Parse(bytes, length);
  }
  {
    FuzzHandler handler;
    Jx_SAXIterator it(&handler);
    int split = length ? static_cast<unsigned char>(bytes[0]) % (length + 1) : 0;
    int incomplete = 0;
    int used = it.Parse2(bytes, split, &incomplete);
    if (used >= 0 && used <= split) it.Parse2(bytes + used, length - used, &incomplete);
  }
  return 0;
}
