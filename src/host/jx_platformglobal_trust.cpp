// The trust and sandbox rules: own domain, stored domains, folders,
// objects and private certificates, the folders an update may write, and
// the name cache behind them.
#include <cstdint>
#include <string>
#include <vector>

#include "basic/jx_hashbuckets.h"
#include "basic/jx_path.h"
#include "host/jx_owndomain.h"
#include "host/jx_platformglobal.h"
#include "host/jx_truststorelink.h"
#include "port/jx_port_resolver.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

// Only sorts a host into "numeric" or "name" by its first character; whoever goes on to compare
// parts must confirm the form with IsDottedAddress.
bool StartsWithDigit(const Jx_XString& s) { return !s.IsEmpty() && s.GetAt(0) >= u'0' && s.GetAt(0) <= u'9'; }

bool IsLoopback(const Jx_XString& host) { return host.CompareNoCase(u"localhost") == 0 || host == u"127.0.0.1"; }

// Empty parts are kept, so the count shows malformed text: "a..b" gives three parts, and an empty
// text gives one empty part, never an empty vector.
std::vector<Jx_XString> SplitDots(const Jx_XString& text) {
  std::vector<Jx_XString> parts;
  int start = 0;
  for (;;) {
    const int dot = text.Find(u'.', start);
    if (dot < 0) {
      parts.push_back(text.GetMid(start));
      return parts;
    }
    parts.push_back(text.GetMid(start, dot - start));
    start = dot + 1;
  }
}

// Four parts of one to three decimal digits each.
bool IsDottedAddress(const std::vector<Jx_XString>& parts) {
  if (parts.size() != 4) return false;
  for (const Jx_XString& p : parts) {
    // An empty part comes from a doubled, leading or trailing dot, so "1.2.3." is refused although
    // it splits into four.
    if (p.IsEmpty() || p.GetLength() > 3) return false;
    for (char16_t c : p.View())
      if (c < u'0' || c > u'9') return false;
  }
  return true;
}

bool EndsWithLabel(const Jx_XString& host, const Jx_XString& base) {
  const int n = host.GetLength(), m = base.GetLength();
  // The length test demands at least one character before the dot and keeps the index in range.
  // For "a.b.com" and "b.com", 7 > 6 and the character at index 1 is the dot; ".b.com" fails with
  // 6 > 6.
  return n > m + 1 && host.GetAt(n - m - 1) == u'.' && host.GetRight(m) == base;
}

// Host names, both lower case: the same name, a subdomain of `base` on a
// label boundary, or a sibling of `base` (equal labels from the second on)
// under a parent of at least two labels, so that "a.company.com" and
// "b.company.com" meet while "company.com" and "attacker.com" do not.
bool NamesMatch(const Jx_XString& host, const Jx_XString& base) {
  if (host.IsEmpty() || base.IsEmpty()) return false;
  if (host == base || EndsWithLabel(host, base)) return true;
  const int dotHost = host.Find(u'.'), dotBase = base.Find(u'.');
  // A name without a dot, or with one in front, has no first label to swap for a sibling's.
  if (dotHost <= 0 || dotBase <= 0) return false;
  const Jx_XString parent = base.GetMid(dotBase + 1);
  // The parent needs a dot that is neither first nor last. Base "company.com" leaves "com" and
  // stops here, and "com." must not pass as two labels.
  if (parent.Find(u'.') <= 0 || parent.GetAt(parent.GetLength() - 1) == u'.') return false;
  return host.GetMid(dotHost + 1) == parent;
}

Jx_XString Lower(const Jx_XString& text) {
  Jx_XString out = text;
  out.MakeLower();
  return out;
}

}  // namespace

int Jx_PlatformGlobal::CanAccessNonPrivate(int kind) const {
  // Only level 1 closes the access; every other level value leaves it open, and so does a kind
  // other than 0 and 1.
  if (kind == 0) return m_nFileSecureLevel == 1 ? 0 : 1;
  if (kind == 1) return m_nNetworkSecureLevel == 1 ? 0 : 1;
  return 1;
}

// Every trust store query in these rules goes through this name, so a failed or empty login lookup
// still yields a usable key.
Jx_XString Jx_PlatformGlobal::GetTrustUserName() {
  Jx_XString user;
  if (Jx_SystemUtil::GetLoginUserName(user) != 0 || user.IsEmpty()) user = u"__Guest__";
  return user;
}

// Lower-casing first makes the hash independent of case. The result is decimal text, the form
// IsTrustObject compares against.
Jx_XString Jx_PlatformGlobal::TrustTextHash(const Jx_XString& text) {
  return Jx_XString::FromUtf8(std::to_string(JxStringHash(Lower(text).View())));
}

// Appends to `out` in the resolver's order and skips texts already there, including those the
// caller put in.
void Jx_PlatformGlobal::ResolveHostAddresses(const Jx_XString& name, Jx_XStrArray& out) {
  for (const std::string& address : JxPortResolveHost(name.ToUtf8())) {
    const Jx_XString text = Jx_XString::FromUtf8(address);
    bool present = false;
    for (int i = 0; i < out.GetSize() && !present; ++i) present = out[i] == text;
    if (!present) out.Add(text);
  }
}

int Jx_PlatformGlobal::MatchHostAddress(const Jx_XString& name, const Jx_XString& address) {
  const std::vector<Jx_XString> target = SplitDots(address);
  if (!IsDottedAddress(target) || name.IsEmpty()) return 0;
  const Jx_XString key = Lower(name);
  Jx_XStrArray addresses;
  bool cached = false;
  {
    // The list is copied out under the lock, so the comparison below needs no lock.
    Jx_AutoLock lock(m_NameCacheLock);
    if (const Jx_XStrArray* found = m_NameCache.Lookup(key)) {
      addresses = *found;
      cached = true;
    }
  }
  if (!cached) {
    // Resolving can block for long, so it runs with the lock released; two threads may therefore
    // resolve the same name at once.
    ResolveHostAddresses(key, addresses);
    Jx_AutoLock lock(m_NameCacheLock);
    m_NameCache.Add(key, addresses);  // an empty answer is kept too
  }
  for (int i = 0; i < addresses.GetSize(); ++i) {
    const std::vector<Jx_XString> parts = SplitDots(addresses[i]);
    // The size test must come first, since it guards the indexing and passes over answers of
    // another form.
    if (parts.size() == 4 && parts[0] == target[0] && parts[1] == target[1] && parts[2] == target[2]) return 1;
  }
  return 0;
}

int Jx_PlatformGlobal::CheckValidDomain(const Jx_XString& url) {
  return JxCheckValidDomainOf(*this, url, m_strBootstrapUrl);
}

// The order of the tests matters: a local `own` allows everything, then come the local copy,
// loopback and the host comparison. `own` is a parameter so that the same rules can be applied to
// an address other than the bootstrap one.
int JxCheckValidDomainOf(Jx_PlatformGlobal& platform, const Jx_XString& url, const Jx_XString& own) {
  // A locally started application may reach every address.
  if (own.Findi(u"file://") == 0 || (!own.IsEmpty() && (own.GetAt(0) == u'/' || own.GetAt(0) == u'\\'))) return 1;
  // The application's local copy of its own files (what its module set
  // brought) stands for its own address: a file below that folder is its own.
  if (platform.m_nLocalCopyMode && !platform.m_strLocalProjectPath.IsEmpty() &&
      url.GetLeft(7).CompareNoCase(u"file://") == 0) {
    const Jx_XString path = Jx_Path::NormalizePath(Jx_Path::FromFileUrl(url));
    const int n = platform.m_strLocalProjectPath.GetLength();
    // The strict length test leaves out the project folder itself; only a longer path counts.
    if (path.GetLength() > n && path.GetLeft(n) == platform.m_strLocalProjectPath) return 1;
  }
  const Jx_XString host = Lower(Jx_SystemUtil::GetUrlHost(url));
  if (host.IsEmpty()) return 0;
  // Stands before the own host is looked at, so loopback is reachable even when `own` has no host.
  if (IsLoopback(host)) return 1;
  const Jx_XString ownHost = Lower(Jx_SystemUtil::GetUrlHost(own));
  if (ownHost.IsEmpty()) return 0;
  const bool hostNumeric = StartsWithDigit(host), ownNumeric = StartsWithDigit(ownHost);
  // One side is an address and the other a name: the name is resolved and goes first, the address
  // second.
  if (hostNumeric != ownNumeric)
    return hostNumeric ? platform.MatchHostAddress(ownHost, host) : platform.MatchHostAddress(host, ownHost);
  const std::vector<Jx_XString> ownParts = SplitDots(ownHost);
  // Two addresses must be equal in full here, unlike in MatchHostList without hashes.
  if (ownNumeric) return IsDottedAddress(ownParts) && host == ownHost ? 1 : 0;
  return NamesMatch(host, ownHost) ? 1 : 0;
}

// 1 when `host` matches one of the stored hosts; with `sha1s`, the entry's
// SHA-1 must equal `sha1` too and stored addresses match in all four parts,
// else in the first three.
int Jx_PlatformGlobal::MatchHostList(const Jx_XString& rawHost, const Jx_XStrArray& stored, const Jx_XStrArray* sha1s,
                                     const Jx_XString& sha1) {
  const Jx_XString host = Lower(rawHost);
  if (host.IsEmpty() || stored.GetSize() == 0) return 0;
  for (int i = 0; i < stored.GetSize(); ++i) {
    // `sha1s` runs parallel to `stored` by index. An entry with no hash or another hash is skipped
    // before the loopback test, so loopback too needs an entry with the right hash.
    if (sha1s && (i >= sha1s->GetSize() || (*sha1s)[i].IsEmpty() || (*sha1s)[i].CompareNoCase(sha1) != 0)) continue;
    if (IsLoopback(host)) return 1;
    const Jx_XString entry = Lower(stored[i]);
    if (entry.IsEmpty()) continue;
    const bool hostNumeric = StartsWithDigit(host), entryNumeric = StartsWithDigit(entry);
    if (hostNumeric != entryNumeric) {
      if (hostNumeric ? MatchHostAddress(entry, host) : MatchHostAddress(host, entry)) return 1;
      continue;
    }
    if (entryNumeric) {
      const std::vector<Jx_XString> a = SplitDots(host), b = SplitDots(entry);
      if (IsDottedAddress(a) && IsDottedAddress(b) && a[0] == b[0] && a[1] == b[1] && a[2] == b[2] &&
          (!sha1s || a[3] == b[3]))
        return 1;
      continue;
    }
    if (NamesMatch(host, entry)) return 1;
  }
  return 0;
}

Jx_XString Jx_PlatformGlobal::RunCertKey(const Jx_XString& url, const Jx_XString& sha1) {
  Jx_XString port = Jx_SystemUtil::GetUrlPort(url);
  if (!port.IsEmpty() && port.GetAt(0) == u':') port.Delete(0, 1);
  // Certificates are asked about for https and wss addresses only.
  if (port.IsEmpty()) port = u"443";
  Jx_XString key = Jx_SystemUtil::GetUrlHost(url);
  key.Append(u":");
  key.Append(port);
  key.Append(u" ");
  key.Append(sha1);
  key.MakeLower();
  return key;
}

void Jx_PlatformGlobal::AllowPrivateCertForRun(const Jx_XString& url, const Jx_XString& sha1) {
  if (sha1.IsEmpty() || Jx_SystemUtil::GetUrlHost(url).IsEmpty()) return;
  const Jx_XString key = RunCertKey(url, sha1);
  // Held from the search through the Add, so two threads cannot both enter the same key.
  Jx_MutexLock hold(m_RunCertLock);
  for (int i = 0; i < m_RunAllowedCerts.GetSize(); ++i)
    if (m_RunAllowedCerts[i] == key) return;
  m_RunAllowedCerts.Add(key);
}

int Jx_PlatformGlobal::IsTrustDomain(const Jx_XString& url) {
  if (!m_pTrustStore) return 0;
  Jx_XStrArray domains;
  Jx_ArrayT<int> ports;
  m_pTrustStore->GetTrustDomain(GetTrustUserName(), domains, ports);
  return MatchHostList(Jx_SystemUtil::GetUrlHost(url), domains, nullptr, Jx_XString());
}

// Asks the run's own list first, by exact host, port and hash, then the trust store through the
// wider host rules of MatchHostList.
int Jx_PlatformGlobal::IsTrustPrivateCert(const Jx_XString& url, const Jx_XString& sha1) {
  if (sha1.IsEmpty()) return 0;
  {
    // The block ends the lock before the store is read and before MatchHostList, which may resolve
    // names.
    const Jx_XString key = RunCertKey(url, sha1);
    Jx_MutexLock hold(m_RunCertLock);
    for (int i = 0; i < m_RunAllowedCerts.GetSize(); ++i)
      if (m_RunAllowedCerts[i] == key) return 1;
  }
  if (!m_pTrustStore) return 0;
  Jx_XStrArray domains, sha1s;
  Jx_ArrayT<int> ports;
  m_pTrustStore->GetTrustPrivateCert(GetTrustUserName(), domains, ports, sha1s);
  return MatchHostList(Jx_SystemUtil::GetUrlHost(url), domains, &sha1s, sha1);
}

int Jx_PlatformGlobal::IsTrustPath(const Jx_XString& folder) {
  if (!m_pTrustStore || folder.IsEmpty()) return 0;
  Jx_XString canonical;
  // A folder that cannot be made canonical is not trusted, because the stored folders are compared
  // in canonical form.
  if (Jx_Path::GetCanonicalPath(folder, canonical) != 0) return 0;
  Jx_XStrArray stored;
  m_pTrustStore->GetTrustPath(GetTrustUserName(), stored);
  for (int i = 0; i < stored.GetSize(); ++i) {
    // Only canonical folders are stored; anything else (a relative text
    // would resolve against the working folder) is ignored.
    if (!Jx_Path::IsAbsolute(stored[i])) continue;
    if (Jx_Path::IsPathUnder(stored[i], canonical)) return 1;
  }
  return 0;
}

int Jx_PlatformGlobal::IsUpdateTargetAllowed(const Jx_XString& folderIn) {
  Jx_XString folder = folderIn;
  if (folder.GetLeft(7).CompareNoCase(u"file://") == 0) folder = folder.GetMid(7);
  Jx_XString canonical;
  if (folder.IsEmpty() || Jx_Path::GetCanonicalPath(folder, canonical) != 0) return 0;
  Jx_XString base;
  int (*const folders[])(Jx_XString&) = {&Jx_SystemUtil::GetAppFolderPath, &Jx_SystemUtil::GetAppLocalFolderPath,
                                         &Jx_SystemUtil::GetExecuteFolderPath, &Jx_SystemUtil::GetMyDocumentPath};
  for (auto get : folders) {
    // Cleared on each round so that a folder left by the previous getter cannot stand in for this
    // one's answer.
    base.Empty();
    if (get(base) == 0 && !base.IsEmpty() && Jx_Path::IsPathUnder(base, canonical)) return 1;
  }
  // Outside the four standard folders, only a folder the user's trust store covers is allowed.
  return IsTrustPath(canonical);
}

int Jx_PlatformGlobal::IsTrustObject(const Jx_XString& id) {
  if (!m_pTrustStore || id.IsEmpty()) return 0;
  Jx_XStrArray stored;
  m_pTrustStore->GetTrustObject(GetTrustUserName(), stored);
  const Jx_XString hash = TrustTextHash(id);
  for (int i = 0; i < stored.GetSize(); ++i) {
    int end = 0;
    const int64_t value = Jx_XStrHeap::StrToLongEx(stored[i].GetData(), &end, 0);
    // The number must take up the whole stored text and fit 32 bits before the cast; otherwise
    // 4294967296 would wrap to 0. Printing it again lets another spelling of the same number equal
    // the decimal hash.
    if (end == stored[i].GetLength() && value >= 0 && value <= UINT32_MAX &&
        Jx_XString::FromUtf8(std::to_string(static_cast<uint32_t>(value))) == hash)
      return 1;
  }
  return 0;
}
