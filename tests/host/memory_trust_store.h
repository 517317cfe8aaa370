// An in-memory answer store for the trust and module tests: the rows of
// every user, as the cache database would keep them.
#ifndef TESTS_HOST_MEMORY_TRUST_STORE_H
#define TESTS_HOST_MEMORY_TRUST_STORE_H

#include <string>
#include <vector>

#include "host/jx_truststorelink.h"

// One row shape serves all four tables: a holds the path, domain or object, b is filled for
// certificates alone, and port stays 0 where the table has none.
struct StoredRow {
  std::u16string user, a, b;
  int port = 0;
};

class MemoryStore : public Jx_TrustStoreLink {
 public:
  std::vector<StoredRow> paths, domains, objects, certs;
  // The hashes carry no user: one that is added counts for everybody.
  std::vector<std::u16string> hashes;
  // Counts the rows added to the four user tables, repeats included; hashes are not counted.
  int adds = 0;

  int AddTrustPath(const Jx_XString& u, const Jx_XString& p) override { return Add(paths, u, p, {}, 0); }
  int AddTrustDomain(const Jx_XString& u, const Jx_XString& d, int port) override { return Add(domains, u, d, {}, port); }
  int AddTrustObject(const Jx_XString& u, const Jx_XString& o) override { return Add(objects, u, o, {}, 0); }
  int AddTrustPrivateCert(const Jx_XString& u, const Jx_XString& d, int port, const Jx_XString& s) override {
    return Add(certs, u, d, s, port);
  }
  int GetTrustPath(const Jx_XString& u, Jx_XStrArray& out) override { return Get(paths, u, &out, nullptr, nullptr); }
  int GetTrustDomain(const Jx_XString& u, Jx_XStrArray& out, Jx_ArrayT<int>& ports) override {
    return Get(domains, u, &out, &ports, nullptr);
  }
  int GetTrustObject(const Jx_XString& u, Jx_XStrArray& out) override { return Get(objects, u, &out, nullptr, nullptr); }
  int GetTrustPrivateCert(const Jx_XString& u, Jx_XStrArray& d, Jx_ArrayT<int>& ports, Jx_XStrArray& s) override {
    Get(certs, u, &d, &ports, &s);
    return 0;
  }
  // Unlike the other getters, the result is the answer itself: 1 for a known hash, 0 for an
  // unknown one.
  int GetLoadModuleHash(const Jx_XString& h) override {
    for (const std::u16string& known : hashes)
      if (known == h.View()) return 1;
    return 0;
  }
  int AddLoadModuleHash(const Jx_XString& h) override {
    hashes.emplace_back(h.View());
    return 0;
  }

 private:
  // Duplicates are not looked for, so the same answer given twice makes two rows. The texts are
  // copied into the row.
  int Add(std::vector<StoredRow>& rows, const Jx_XString& u, const Jx_XString& a, const Jx_XString& b, int port) {
    ++adds;
    rows.push_back({std::u16string(u.View()), std::u16string(a.View()), std::u16string(b.View()), port});
    return 0;
  }
  // Appends to the arrays without emptying them. Entry i of each array comes from the same row,
  // and ports and b may be null where a table has no such column.
  static int Get(const std::vector<StoredRow>& rows, const Jx_XString& u, Jx_XStrArray* a, Jx_ArrayT<int>* ports,
                 Jx_XStrArray* b) {
    for (const StoredRow& r : rows) {
      if (r.user != u.View()) continue;
      a->Add(Jx_XString(r.a));
      if (ports) ports->Add(r.port);
      if (b) b->Add(Jx_XString(r.b));
    }
    return 0;
  }
};

#endif  // TESTS_HOST_MEMORY_TRUST_STORE_H
