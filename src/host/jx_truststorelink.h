// What the trust rules and the user confirmation ask of the cache database:
// the login user's always-allow answers and the accepted module digests.
//
// The cache manager lives above the host; it implements this interface and
// installs itself on the platform object (Jx_PlatformGlobal::SetTrustStore),
// which only holds the pointer. The Get* calls append to the arrays; with
// the database closed they append nothing. The Add* calls return 0 or -1.
#ifndef JX_TRUSTSTORELINK_H
#define JX_TRUSTSTORELINK_H

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

class Jx_TrustStoreLink {
 public:
  virtual ~Jx_TrustStoreLink() = default;

  virtual int AddTrustPath(const Jx_XString& user, const Jx_XString& path) = 0;
  virtual int AddTrustDomain(const Jx_XString& user, const Jx_XString& domain, int port) = 0;
  virtual int AddTrustObject(const Jx_XString& user, const Jx_XString& object) = 0;
  virtual int AddTrustPrivateCert(const Jx_XString& user, const Jx_XString& domain, int port,
                                  const Jx_XString& sha1) = 0;
  virtual int GetTrustPath(const Jx_XString& user, Jx_XStrArray& paths) = 0;
  virtual int GetTrustDomain(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports) = 0;
  virtual int GetTrustObject(const Jx_XString& user, Jx_XStrArray& objects) = 0;
  virtual int GetTrustPrivateCert(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports,
                                  Jx_XStrArray& sha1s) = 0;
  // The module-digest table: 1 when the digest text is there, else 0.
  virtual int GetLoadModuleHash(const Jx_XString& hash) = 0;
  virtual int AddLoadModuleHash(const Jx_XString& hash) = 0;
};

#endif  // JX_TRUSTSTORELINK_H
