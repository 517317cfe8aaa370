// Digests on OpenSSL.
#include "port/jx_port_digest.h"

#include <openssl/evp.h>

std::string JxPortSha256Hex(const void* data, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr)) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

bool JxPortSha1(const void* data, size_t length, unsigned char out[20]) {
  unsigned int size = 0;
  return EVP_Digest(data, length, out, &size, EVP_sha1(), nullptr) == 1 && size == 20;
}
