// Detached signatures and signer certificates of any content: the input is
// split into a signed file, its signature and a signer certificate in the
// trusted folder; the check must answer, never accept what it cannot verify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "common/test_scratch.h"
#include "port/jx_port_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 64 * 1024) return 0;
  static const std::string dir = JxTestMakeScratch("signature_fuzz");
  // Two length bytes cut the rest into the file, the signature and the
  // certificate.
  const size_t rest = size - 2;
  const size_t a = std::min<size_t>(data[0] * rest / 255, rest), b = std::min<size_t>(a + data[1] * (rest - a) / 255, rest);
  const uint8_t* p = data + 2;
  JxTestWriteFile(dir + "/file", p, a);
  JxTestWriteFile(dir + "/file.sig", p + a, b - a);
  JxTestWriteFile(dir + "/signer.pem", p + b, rest - b);
  const std::vector<std::string> certs = JxPortReadSignerCertificates({dir});
  (void)JxPortVerifyDetachedSignature(dir + "/file", dir + "/file.sig", certs);
  return 0;
}
