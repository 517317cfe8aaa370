// Detached signatures on OpenSSL's CMS.
#include "port/jx_port_signature.h"

// pem.h first: cms.h declares its PEM readers only when pem.h came before.
#include <openssl/pem.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// The free function is a template argument, so these pointers carry no extra state and a handle is
// freed on each return path.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;

// Frees the certificates along with the stack, so whatever is pushed belongs to the stack.
void FreeCertStack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertStack>>;

// OpenSSL takes paths as C strings: one with an embedded NUL would be cut there and name another
// file.
bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

CmsPtr ReadSignature(const std::string& path) {
  BioPtr in(BIO_new_file(path.c_str(), "rb"));
  if (!in) return CmsPtr();
  CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
  if (cms) return cms;
  // The DER attempt has consumed bytes, so the PEM attempt starts on a freshly opened file.
  in.reset(BIO_new_file(path.c_str(), "rb"));
  if (!in) return CmsPtr();
  return CmsPtr(PEM_read_bio_CMS(in.get(), nullptr, nullptr, nullptr));
}

// Every signer used SHA-256 (and there is at least one).
bool AllSignersUseSha256(CMS_ContentInfo* cms) {
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
  const int count = infos ? sk_CMS_SignerInfo_num(infos) : 0;
  // Without this a structure with no signers would pass the loop unchecked.
  if (count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, nullptr, &digest, nullptr);
    if (!digest || OBJ_obj2nid(digest->algorithm) != NID_sha256) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> JxPortReadSignerCertificates(const std::vector<std::string>& folders) {
  std::vector<std::string> out;
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (folder.empty() || HasNul(folder) || !std::filesystem::is_directory(folder, ec)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().extension() == ".pem" && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    // Directory iteration has no fixed order; sorting makes the result repeatable within each
    // folder.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      BioPtr in(BIO_new_file(file.c_str(), "r"));
      if (!in) continue;
      // Ends at the first failed read, be it the end of the file or a damaged certificate; those
      // read before it stay.
      while (X509* raw = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
        X509Ptr cert(raw);
        BioPtr mem(BIO_new(BIO_s_mem()));
        // Writing the certificate anew drops any text around it in the file and gives one entry
        // per certificate.
        if (!mem || !PEM_write_bio_X509(mem.get(), cert.get())) continue;
        char* data = nullptr;
        const long size = BIO_get_mem_data(mem.get(), &data);
        if (size > 0) out.emplace_back(data, static_cast<size_t>(size));
      }
    }
  }
  return out;
}

int JxPortVerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                                  const std::vector<std::string>& signers) {
  if (signers.empty() || filePath.empty() || signaturePath.empty() || HasNul(filePath) || HasNul(signaturePath))
    return 0;
  CertStackPtr certs(sk_X509_new_null());
  if (!certs) return 0;
  for (const std::string& pem : signers) {
    BioPtr mem(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509* cert = mem ? PEM_read_bio_X509(mem.get(), nullptr, nullptr, nullptr) : nullptr;
    // A successful push hands the certificate to the stack; after a failed one it is still owned
    // here.
    if (cert && !sk_X509_push(certs.get(), cert)) X509_free(cert);
  }
  // Entries that do not parse were skipped; with none left no signer could match.
  if (sk_X509_num(certs.get()) == 0) return 0;

  CmsPtr cms = ReadSignature(signaturePath);
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1 ||
      !AllSignersUseSha256(cms.get()))
    return 0;
  BioPtr data(BIO_new_file(filePath.c_str(), "rb"));
  StorePtr store(X509_STORE_new());
  if (!data || !store) return 0;
  // NOINTERN: signers are looked up among the pinned certificates only,
  // never among those the signature carries.
  const unsigned flags = CMS_BINARY | CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY;
  // The detached content comes from data, and CMS_BINARY keeps its line ends untranslated. The
  // store stays empty because CMS_NO_SIGNER_CERT_VERIFY skips the chain check; trust rests on
  // finding each signer in certs.
  return CMS_verify(cms.get(), certs.get(), store.get(), data.get(), nullptr, flags) == 1 ? 1 : 0;
}
