// Digests of byte strings.
//
// Any thread may call these functions.
#ifndef JX_PORT_DIGEST_H
#define JX_PORT_DIGEST_H

#include <cstddef>
#include <string>

// The SHA-256 digest of the bytes as 64 upper-case hexadecimal digits; an
// empty string only when the digest cannot be made.
std::string JxPortSha256Hex(const void* data, size_t length);

enum class Jx_PortDigest { kMd5, kSha256 };

// The digest of a file's bytes (read in blocks of 1024 bytes) as lower-case
// hexadecimal digits, first byte first; empty when the file cannot be read
// or the digest cannot be made.
std::string JxPortFileDigestHex(const std::string& path, Jx_PortDigest kind);

// The 20-byte SHA-1 digest of the bytes (a certificate's thumbprint); false
// when it cannot be made.
bool JxPortSha1(const void* data, size_t length, unsigned char out[20]);

#endif  // JX_PORT_DIGEST_H
