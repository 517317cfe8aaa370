// A protocol-adaptor library built only for the adaptor tests. Requests:
// Init refuses addresses holding "refuse"; two headers; Encode reverses the
// body, gives a set pointer of length 0 for the body "keep", and fails for
// "bad"; the wire scheme is "http". Answers: Decode upper-cases, and fails
// for "garbage".
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/jx_protocoladaptor.h"

namespace {

class TestAdaptor final : public Jx_ProtocolAdaptorBase {
 public:
  int Init(const char16_t* url) override {
    std::u16string text(url ? url : u"");
    return text.find(u"refuse") == std::u16string::npos ? 1 : 0;
  }
  int SetParam(const char16_t*, const char16_t*) override { return 1; }
  const Jx_ProtocolHeaderMap* GetHTTPHeader() override { return &m_Map; }
  int Encode(const uint8_t* in, uint64_t n, uint8_t*& out, uint64_t& outLength) override {
    const std::string body(reinterpret_cast<const char*>(in ? in : reinterpret_cast<const uint8_t*>("")), n);
    if (body == "bad") return 0;
    out = new uint8_t[n + 1];
    outLength = body == "keep" ? 0 : n;
    for (uint64_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
    return 1;
  }
  int Decode(const uint8_t* in, uint64_t n, uint8_t*& out, uint64_t& outLength) override {
    const std::string body(reinterpret_cast<const char*>(in ? in : reinterpret_cast<const uint8_t*>("")), n);
    if (body == "garbage") return 0;
    out = new uint8_t[n + 1];
    outLength = n;
    for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(std::toupper(in[i]));
    return 1;
  }
  int FreeEncodeBuff(uint8_t*& buffer) override {
    delete[] buffer;
    buffer = nullptr;
    return 1;
  }
  int FreeDecodeBuff(uint8_t*& buffer) override { return FreeEncodeBuff(buffer); }

 private:
  const Jx_ProtocolHeader m_Items[2] = {{u"X-Adaptor", u"test"}, {u"Content-Type", u"application/x-test"}};
  const Jx_ProtocolHeaderMap m_Map = {2, m_Items};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) Jx_ProtocolAdaptor* CreateProtocolAdaptor() {
  return new TestAdaptor;
}

extern "C" __attribute__((visibility("default"))) void FreeProtocolAdaptor(Jx_ProtocolAdaptor* adaptor) {
  delete static_cast<TestAdaptor*>(adaptor);
}
