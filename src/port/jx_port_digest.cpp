// Digests on OpenSSL.
#include "port/jx_port_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace {

// The digest bytes as hexadecimal digits, first byte first.
std::string ToHex(const unsigned char* digest, unsigned int size, const char* digits) {
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high half comes first: 0xA7 gives digits[10], then digits[7]. The table must hold 16
    // characters.
    out.push_back(digits[digest[i] >> 4]);
    out.push_back(digits[digest[i] & 15]);
  }
  return out;
}

}  // namespace

std::string JxPortSha256Hex(const void* data, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr)) return {};
  return ToHex(digest, size, "0123456789ABCDEF");
}

std::string JxPortFileDigestHex(const std::string& path, Jx_PortDigest kind) {
  // A NUL inside the path would end it early for fopen, and a different file would be read.
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  // Closes the file on every return path; the deleter is not run for null.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return {};
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  const EVP_MD* md = kind == Jx_PortDigest::kMd5 ? EVP_md5() : EVP_sha256();
  if (!ctx || !EVP_DigestInit_ex(ctx.get(), md, nullptr)) return {};
  unsigned char block[1024];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, file.get());
    if (n > 0 && !EVP_DigestUpdate(ctx.get(), block, n)) return {};
    // A short block means the end or an error, and ferror tells which, so a partly read file gives
    // no digest. A file of 2048 bytes ends on a third read of 0 bytes.
    if (n < sizeof block) {
      if (std::ferror(file.get())) return {};
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_DigestFinal_ex(ctx.get(), digest, &size)) return {};
  // Lower case here, upper case in JxPortSha256Hex: comparing the two needs to ignore case.
  return ToHex(digest, size, "0123456789abcdef");
}

bool JxPortSha1(const void* data, size_t length, unsigned char out[20]) {
  unsigned int size = 0;
  return EVP_Digest(data, length, out, &size, EVP_sha1(), nullptr) == 1 && size == 20;
}
