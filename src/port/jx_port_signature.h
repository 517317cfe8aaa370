// Detached signatures of files, checked against pinned signers.
//
// A signature is a detached CMS (PKCS #7) signed-data structure, DER or
// PEM. It passes only when every signer used SHA-256, each signer's
// certificate is one of the trusted signer certificates (taken from the
// signature file is not enough), and the signature covers the file's exact
// bytes. The signer certificates are pinned, so no chain is built: a
// certificate issued by the same authority as a trusted signer is still not
// trusted.
//
// Any thread; no state is kept.
#ifndef JX_PORT_SIGNATURE_H
#define JX_PORT_SIGNATURE_H

#include <string>
#include <vector>

// The certificates of every "*.pem" file in the folders (missing folders
// are skipped), as PEM text, one entry per certificate.
std::vector<std::string> JxPortReadSignerCertificates(const std::vector<std::string>& folders);

// 1 when `signaturePath` holds a valid detached signature of the bytes of
// `filePath` by one of `signers` (PEM certificates); 0 otherwise, also
// when `signers` is empty or a file cannot be read.
int JxPortVerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                                  const std::vector<std::string>& signers);

#endif  // JX_PORT_SIGNATURE_H
