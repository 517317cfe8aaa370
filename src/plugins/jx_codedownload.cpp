/*
 * Returns the class object of a COM class from its installed library when the recorded version is
 * high enough, and otherwise fetches, checks and installs a package first. CoGetClassObjectFromURL
 * makes the early decisions and hands the rest to a Download, whose two FileArrival objects keep
 * it alive and report the end of the package load and of the signature load. The second end runs
 * the check, the unpacking into a staging folder, the move into the programs folder and the
 * registration. The result then reaches the caller through its bind status callback. Every
 * question of policy goes through one replaceable host object.
 */
#include "plugins/jx_codedownload.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basic/jx_path.h"
#include "host/jx_platformglobal.h"
#include "host/jx_loadlink.h"
#include "net/jx_cachemanager.h"
#include "net/jx_httpstatus.h"
#include "net/jx_loadrequest.h"
#include "net/jx_platformloads.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_registry.h"
#include "sysutil/jx_registrykey.h"
#include "sysutil/jx_systemutil_filecheck.h"
#include "sysutil/jx_systemutil_url.h"
#include "sysutil/jx_zipreader.h"

namespace {

namespace fs = std::filesystem;

// Start passes this limit and the next to the loads, one per file: 64 << 20 is 67,108,864 bytes
// for the package, 1 << 20 is 1,048,576 for its signature.
constexpr uint64_t kMaxPackageBytes = 64ull << 20;
constexpr uint64_t kMaxSignatureBytes = 1ull << 20;
// Compared with the manifest's text after it was extracted, before it is parsed.
constexpr uint64_t kMaxManifestBytes = 64ull << 10;
// The modal wait ends with the loads: never later than this per attempt,
// also when the application's own setting has no time-out.
constexpr int kFetchTimeoutSeconds = 30;
// What the entries of one package may unpack to, together.
constexpr uint64_t kMaxUnpackedBytes = 256ull << 20;
constexpr const char16_t* kManifestName = u"unit.manifest";

// Looks the platform object up anew on each call and keeps no state. Without one the base address
// is empty, both questions are answered with 0 and there are no loads.
class PlatformHost : public Jx_CodeDownloadHost {
 public:
  Jx_XString GetBaseAddress() override {
    Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
    return platform ? platform->m_strBootstrapUrl : Jx_XString();
  }
  int AllowAddress(const Jx_XString& url) override {
    Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
    if (!platform) return 0;
    // The rule every load of the application meets.
    auto* loads = dynamic_cast<Jx_LoadHost*>(platform->GetLoadLink());
    if (!loads || loads->GetAppDefinitionAddress().Findi(u"localhost") >= 0 || !loads->IsSandboxActive()) return 1;
    if (loads->CheckValidDomain(url) || loads->IsPreviewMode()) return 1;
    // The order keeps the question to the user last: a trusted domain is let through without it,
    // and when non-private access is refused the user is not asked at all.
    return loads->CanAccessNonPrivate(1) && (loads->IsTrustDomain(url) || loads->CallUserConfirm(url));
  }
  int AllowObject(const Jx_XString& name) override {
    Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
    // Nothing can decide without a platform object: the unit stays out.
    if (!platform) return 0;
    // `name` is the class's ProgID, or the text of its CLSID when the manifest gives none; the
    // user is asked only about names that are not trusted already.
    return platform->IsTrustObject(name) || platform->CallUserConfirmObject(name, 0);
  }
  Jx_PlatformLoads* GetLoads() override {
    Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
    return platform ? dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()) : nullptr;
  }
};

// Hands out a reference so that the setter can write the pointer through it. The pointer is not
// owned, and null selects the platform host.
Jx_CodeDownloadHost*& HostSlot() {
  static Jx_CodeDownloadHost* host = nullptr;
  return host;
}

Jx_CodeDownloadHost& Host() {
  static PlatformHost platformHost;
  return HostSlot() ? *HostSlot() : platformHost;
}

bool IsNameChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' ||
         c == u'_' || c == u'-';
}

// Unit names become a folder and ProgIDs a registry key, so no character that separates path
// levels may pass. Refusing a leading '.' also keeps a unit's folder apart from the ".staging-"
// folders beside it.
bool IsPlainName(const std::u16string& name, size_t maxLength) {
  if (name.empty() || name.size() > maxLength || name[0] == u'.') return false;
  for (char16_t c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

// A file name inside the package: no folder, no control character, not "."
// or "..", no leading '.'.
bool IsPlainFileName(const std::u16string& name) {
  // The length counts UTF-16 units, not the bytes of the UTF-8 name on disk.
  if (name.empty() || name.size() > 255 || name[0] == u'.') return false;
  for (char16_t c : name)
    if (c < 0x20 || c == u'/' || c == u'\\' || c == 0x7F) return false;
  return true;
}

// One "class" line. The library must also appear in a "file" line; progId stays empty when the
// line has two parts only.
struct ManifestClass {
  CLSID clsid;
  std::u16string library;
  std::u16string progId;
};

// `ms` packs the first two version numbers and `ls` the last two, while versionText keeps them as
// written for the folder name and the registry. `files` never holds the manifest itself.
struct Manifest {
  std::u16string unit;
  uint32_t ms = 0, ls = 0;
  std::u16string versionText;
  std::set<std::u16string> files;
  std::vector<ManifestClass> classes;
};

// Empty parts are kept and there is always at least one: "a,,b" gives three parts, and a text
// ending in a line feed gives a last empty line, which ParseManifest skips.
std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start));
    if (at == std::u16string::npos) return parts;
    start = at + 1;
  }
}

// The manifest's text into `out`; false for any line it does not accept.
bool ParseManifest(const Jx_XString& text, Manifest& out) {
  // A flag of its own, because version "0" is valid and leaves ms and ls at 0, just as if no line
  // had come. On refusal `out` may be partly filled, and the callers drop it.
  bool haveVersion = false;
  for (std::u16string line : Split(std::u16string(text.View()), u'\n')) {
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (line.empty() || line[0] == u'#') continue;
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) return false;
    // The first '=' divides the line, so a value may contain more of them. Nothing is trimmed:
    // "unit = x" has the key "unit " with a blank and is refused.
    const std::u16string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == u"unit") {
      // A unit that is not empty means a second "unit" line, since an empty value never gets past
      // IsPlainName.
      if (!out.unit.empty() || !IsPlainName(value, 64)) return false;
      out.unit = value;
    } else if (key == u"version") {
      if (haveVersion || !JxParseVersionText(Jx_XString(value.data(), static_cast<int>(value.size())), out.ms, out.ls))
        return false;
      haveVersion = true;
      out.versionText = value;
    } else if (key == u"file") {
      // A repeated name is refused, and so is the manifest's own: Unpack counts the manifest as
      // one entry on top of this set.
      if (!IsPlainFileName(value) || value == kManifestName || !out.files.insert(value).second) return false;
    } else if (key == u"class") {
      // The form is CLSID,library or CLSID,library,ProgID. The comma divides the parts, so a
      // library whose name holds a comma cannot be given here.
      const std::vector<std::u16string> parts = Split(value, u',');
      if (parts.size() < 2 || parts.size() > 3) return false;
      ManifestClass cls;
      if (FAILED(CLSIDFromString(parts[0].c_str(), &cls.clsid))) return false;
      cls.library = parts[1];
      if (parts.size() == 3) {
        if (!IsPlainName(parts[2], 128)) return false;
        cls.progId = parts[2];
      }
      out.classes.push_back(cls);
    } else {
      return false;
    }
  }
  if (out.unit.empty() || !haveVersion || out.classes.empty()) return false;
  // Checked after the last line, so "class" lines may stand before the "file" lines they refer to.
  for (const ManifestClass& cls : out.classes)
    if (!out.files.count(cls.library)) return false;
  return true;
}

std::string Utf8(const std::u16string& text) { return Jx_XString(text.data(), static_cast<int>(text.size())).ToUtf8(); }

// Writes a string value into the user's store, making the key.
bool SetString(JX_HKEY root, const Jx_XString& path, const char16_t* name, const Jx_XString& value) {
  JX_HKEY key = nullptr;
  if (JxRegCreateKeyEx(root, path.GetData(), JX_KEY_WRITE, &key, nullptr) != 0) return false;
  // The size is in bytes and includes the closing null: "ab" is stored as (2 + 1) * 2 = 6 bytes. A
  // null `name` sets the key's default value.
  const uint32_t rc = JxRegSetValueEx(key, name, JX_REG_SZ, reinterpret_cast<const uint8_t*>(value.GetData()),
                                      static_cast<uint32_t>((value.GetLength() + 1) * sizeof(char16_t)));
  JxRegCloseKey(key);
  return rc == 0;
}

// The class object of a registered class; its library is never unloaded,
// so one loaded already stays in use until the process ends.
HRESULT LoadClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, iid, out);
}

// Errors are ignored, as this is only cleaning up. An empty path does nothing, which lets callers
// pass a folder that was never made or is gone already.
void RemoveTree(const std::string& path) {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

// What a failed load of one of the two files means to the download.
HRESULT FetchFailure(int status) {
  if (status == 404 || status == 410) return INET_E_RESOURCE_NOT_FOUND;
  if (status == JX_HTTP_STATUS_TIMEOUT) return INET_E_CONNECTION_TIMEOUT;
  return INET_E_DOWNLOAD_FAILURE;
}

// Writes a fetched file into the private staging folder (made anew, mode
// 0600, never through a link).
bool WriteNewFile(const std::string& path, const Jx_Buffer& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const uint8_t* at = bytes.GetData();
  size_t left = static_cast<size_t>(bytes.GetLength());
  bool ok = true;
  while (ok && left > 0) {
    // One write may take fewer bytes than asked, hence the loop. An interrupted call is repeated,
    // and a result of 0 counts as a failure, so the loop cannot spin.
    const ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      at += n;
      left -= static_cast<size_t>(n);
    }
  }
  // close stands first so that it runs after a failed write too; its own error also fails the
  // file.
  ok = close(fd) == 0 && ok;
  // A partly written file must not stay: Finish takes a file's existence as proof that it was
  // fetched.
  if (!ok) unlink(path.c_str());
  return ok;
}

// The end of one file's load, handed to the download as that fetch's stop.
class FileArrival : public Jx_LoadCompletion {
 public:
  FileArrival(IBindStatusCallback* download, std::string path) : m_pDownload(download), m_Path(std::move(path)) {
    // After CoGetClassObjectFromURL has let go of the download, these references are what keeps it
    // alive.
    m_pDownload->AddRef();
  }
  ~FileArrival() override {
    if (m_pDownload) m_pDownload->Release();
  }
  void OnLoadEnded(int status, const Jx_XString&, const Jx_Buffer& bytes) override {
    HRESULT hr = status == 0 ? S_OK : FetchFailure(status);
    if (SUCCEEDED(hr) && !WriteNewFile(m_Path, bytes)) hr = INET_E_DOWNLOAD_FAILURE;
    // The member is cleared first so that the destructor does not release again, and the local
    // keeps the download alive through its stop. It follows that this method may run only once per
    // arrival.
    IBindStatusCallback* download = m_pDownload;
    m_pDownload = nullptr;
    download->OnStopBinding(hr, nullptr);
    download->Release();
  }

 private:
  IBindStatusCallback* m_pDownload;
  const std::string m_Path;
};

// One running download: both files, then the check and the installation.
class Download : public Jx_ComObjectT<IBindStatusCallback> {
 public:
  Download(const CLSID& clsid, uint32_t ms, uint32_t ls, const IID& iid, IBindStatusCallback* client)
      : Jx_ComObjectT<IBindStatusCallback>(&IID_IBindStatusCallback),
        m_Clsid(clsid),
        m_nMS(ms),
        m_nLS(ls),
        m_Iid(iid),
        m_pClient(client) {
    // Released in Finish after the last report, or in the destructor when Finish never ran.
    m_pClient->AddRef();
  }

  // Starts both loads through the application's loads; MK_S_ASYNCHRONOUS
  // or a failure (nothing started).
  HRESULT Start(const Jx_XString& url, const Jx_XString& programs, Jx_PlatformLoads& loads) {
    std::error_code ec;
    fs::create_directories(programs.ToUtf8(), ec);
    // The staging folder lies inside the programs folder, so that Place can later move the
    // unpacked folder with a plain rename. mkdtemp writes the final name over the X characters in
    // this string.
    std::string stage = programs.ToUtf8() + ".staging-XXXXXX";
    if (!mkdtemp(stage.data())) return E_FAIL;
    m_Stage = stage + "/";
    m_Programs = programs;
    Jx_XString sigUrl = url;
    sigUrl.Append(u".sig");
    const struct {
      const Jx_XString& url;
      const char* file;
      uint64_t maxBytes;
    } fetches[] = {{url, "package.cab", kMaxPackageBytes}, {sigUrl, "package.cab.sig", kMaxSignatureBytes}};
    m_pClient->OnStartBinding(0, nullptr);
    // Set for both files before either load starts: a load that cannot start ends inside the loop
    // below, and with a count of 1 that end would run Finish too early.
    m_nPending = 2;
    // Each load ends here as one stop; the last one ends the download.
    for (const auto& f : fetches) {
      Jx_ObjectPtrT<Jx_LoadCompletion> arrival(new FileArrival(this, m_Stage + f.file));
      // The address met the loads' sandbox rule before (the user, if asked,
      // is asked once for both files).
      if (!loads.LoadNativeData(f.url, JX_CACHELEVEL_DYNAMIC, static_cast<int64_t>(f.maxBytes), kFetchTimeoutSeconds,
                                true, arrival))
        arrival->OnLoadEnded(JX_LOAD_STATUS_FAILED, Jx_XString(), Jx_Buffer());
    }
    // Also returned when both loads failed to start; the client has then had its OnStopBinding
    // before this call returns.
    return MK_S_ASYNCHRONOUS;
  }

  HRESULT OnStartBinding(uint32_t, IBinding*) override { return S_OK; }
  HRESULT GetPriority(int32_t* priority) override {
    if (priority) *priority = 0;
    return S_OK;
  }
  HRESULT OnLowResource(uint32_t) override { return S_OK; }
  HRESULT OnProgress(uint32_t, uint32_t, uint32_t, const OLECHAR*) override { return S_OK; }
  HRESULT OnStopBinding(HRESULT result, const OLECHAR*) override {
    // The first failure is kept: if the package ends with 404 and the signature then times out,
    // the client is told INET_E_RESOURCE_NOT_FOUND.
    if (FAILED(result) && SUCCEEDED(m_nFetchResult)) m_nFetchResult = result;
    if (--m_nPending > 0) return S_OK;
    AddRef();  // the client's reports may drop the last other reference
    Finish();
    Release();
    return S_OK;
  }
  HRESULT GetBindInfo(uint32_t* bindf, BINDINFO*) override {
    if (bindf) *bindf = 0;
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t, uint32_t, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

 private:
  ~Download() override {
    // After Finish the folder name is empty and the client null, so this does work only for a
    // download that never got there.
    RemoveTree(m_Stage);
    if (m_pClient) m_pClient->Release();
  }

  void Finish() {
    HRESULT hr = m_nFetchResult;
    std::error_code ec;
    // The package came and its signature did not.
    if (FAILED(hr) && fs::exists(m_Stage + "package.cab", ec) && !fs::exists(m_Stage + "package.cab.sig", ec))
      hr = TRUST_E_NOSIGNATURE;
    if (SUCCEEDED(hr)) m_pClient->OnProgress(0, 0, BINDSTATUS_ENDDOWNLOADDATA, nullptr);
    // Can stay null although hr is a success: the package was installed but its class object could
    // not be had. The client then gets its stop without OnObjectAvailable.
    IUnknown* object = nullptr;
    if (SUCCEEDED(hr)) hr = CheckAndInstall(&object);
    if (object) {
      m_pClient->OnObjectAvailable(m_Iid, object);
      object->Release();
    }
    RemoveTree(m_Stage);
    m_Stage.clear();
    // The member is cleared before the last report, so that the destructor cannot release the
    // client a second time.
    IBindStatusCallback* client = m_pClient;
    m_pClient = nullptr;
    client->OnStopBinding(hr, nullptr);
    client->Release();
  }

  HRESULT CheckAndInstall(IUnknown** object) {
    const Jx_XString package = Jx_XString::FromUtf8(m_Stage + "package.cab");
    // Asked before the archive is opened, so nothing is unpacked from a package that gets any
    // answer but 1.
    const int signature = Jx_SystemUtil::hasCertification(package);
    if (signature != 1) return TRUST_E_SUBJECT_NOT_TRUSTED;
    Manifest manifest;
    const std::string unpacked = m_Stage + "unit";
    HRESULT hr = Unpack(package, unpacked, manifest);
    if (FAILED(hr)) return hr;
    const ManifestClass* wanted = nullptr;
    // The search does not stop at a match: if the manifest lists the class twice, the last line
    // wins.
    for (const ManifestClass& cls : manifest.classes)
      if (cls.clsid == m_Clsid) wanted = &cls;
    // Joined into 64 bits, the four numbers compare in order of weight: 2.0 gives
    // 0x0002000000000000, which is above 1.9 with 0x0001000900000000.
    const uint64_t have = (static_cast<uint64_t>(manifest.ms) << 32) | manifest.ls;
    const uint64_t asked = (static_cast<uint64_t>(m_nMS) << 32) | m_nLS;
    if (!wanted || have < asked) return E_FAIL;
    const std::u16string& name = wanted->progId.empty() ? std::u16string(JxClsidText(m_Clsid).View()) : wanted->progId;
    // Asked before Place, so a refusal leaves nothing behind outside the staging folder.
    if (!Host().AllowObject(Jx_XString(name.data(), static_cast<int>(name.size())))) return TRUST_E_SUBJECT_NOT_TRUSTED;
    Jx_XString folder;
    hr = Place(unpacked, manifest, folder);
    if (FAILED(hr)) return hr;
    hr = Register(manifest, folder);
    if (FAILED(hr)) return hr;
    // A failure here is not passed on, because the files and the registration are in place by now.
    void* made = nullptr;
    if (SUCCEEDED(LoadClassObject(m_Clsid, m_Iid, &made)) && made) *object = static_cast<IUnknown*>(made);
    return S_OK;
  }

  // Extracts the manifest, reads it, then every file it lists; every entry
  // must be one of them.
  HRESULT Unpack(const Jx_XString& package, const std::string& folder, Manifest& manifest) {
    std::unique_ptr<Jx_ZipArchive> zip(Jx_ZipArchive::Open(package));
    if (!zip) return E_FAIL;
    std::error_code ec;
    fs::create_directory(folder, ec);
    if (ec) return E_FAIL;
    zip->SetBaseDir(Jx_XString::FromUtf8(folder));
    Jx_ZipEntryInfo count;
    // Index -1 asks for the archive itself, and `index` then holds the number of entries. An empty
    // archive is refused, and so is one with more than 1024.
    if (zip->GetItem(-1, count) != JX_ZR_OK || count.index <= 0 || count.index > 1024) return E_FAIL;
    std::vector<std::u16string> names;
    int manifestIndex = -1;
    std::set<std::u16string> seen;
    uint64_t unpacked = 0;
    for (int i = 0; i < count.index; ++i) {
      Jx_ZipEntryInfo item;
      if (zip->GetItem(i, item) != JX_ZR_OK) return E_FAIL;
      unpacked += item.uncompressedSize;
      // The single size is tested as well as the sum, since a huge size could wrap the 64-bit sum
      // round to a small one. This loop passes over all entries before any file is extracted.
      if (item.uncompressedSize > kMaxUnpackedBytes || unpacked > kMaxUnpackedBytes) return E_FAIL;
      std::u16string name(item.name.View());
      if (!IsPlainFileName(name) || (item.attributes & 0x10) || !seen.insert(name).second) return E_FAIL;
      if (name == kManifestName) manifestIndex = i;
      names.push_back(name);
    }
    if (manifestIndex < 0 || zip->UnzipItem(manifestIndex) != JX_ZR_OK) return E_FAIL;
    const std::string manifestPath = folder + "/" + Utf8(kManifestName);
    std::ifstream in(manifestPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().size() > kMaxManifestBytes) return E_FAIL;
    if (!ParseManifest(Jx_XString::FromUtf8(text.str()), manifest)) return E_FAIL;
    // `seen` includes the manifest and `files` does not: three "file" lines need four entries.
    // With the lookup in the loop below, archive and manifest must name exactly the same files.
    if (seen.size() != manifest.files.size() + 1) return E_FAIL;
    for (int i = 0; i < count.index; ++i) {
      if (i == manifestIndex) continue;
      if (!manifest.files.count(names[i]) || zip->UnzipItem(i) != JX_ZR_OK) return E_FAIL;
    }
    zip->Close();
    for (const std::u16string& file : manifest.files)
      if (!fs::is_regular_file(folder + "/" + Utf8(file), ec)) return E_FAIL;
    return S_OK;
  }

  // Renames the unpacked folder into its place.
  HRESULT Place(const std::string& unpacked, const Manifest& manifest, Jx_XString& folder) {
    std::string version = Utf8(manifest.versionText);
    for (char& c : version)
      if (c == ',') c = '.';
    const std::string unit = m_Programs.ToUtf8() + Utf8(manifest.unit) + "/";
    const std::string target = unit + version;
    std::error_code ec;
    fs::create_directories(unit, ec);
    if (ec) return E_FAIL;
    chmod(unpacked.c_str(), 0755);
    std::string aside;
    // symlink_status looks at the target itself and does not follow a link, so a dangling link
    // counts as existing too.
    if (fs::exists(fs::symlink_status(target, ec))) {
      aside = unit + ".old-XXXXXX";
      // mkdtemp leaves an empty folder, which rename may replace with another folder. A target
      // that is not a folder makes the rename fail, and the installation with it.
      if (!mkdtemp(aside.data()) || rename(target.c_str(), aside.c_str()) != 0) {
        RemoveTree(aside);
        return E_FAIL;
      }
    }
    if (rename(unpacked.c_str(), target.c_str()) != 0) {
      // Puts the earlier version back when the new one could not be moved in; for that reason it
      // is deleted only after the second rename.
      if (!aside.empty()) rename(aside.c_str(), target.c_str());
      return E_FAIL;
    }
    RemoveTree(aside);
    folder = Jx_XString::FromUtf8(target + "/");
    return S_OK;
  }

  HRESULT Register(const Manifest& manifest, const Jx_XString& folder) {
    const Jx_XString version(manifest.versionText.data(), static_cast<int>(manifest.versionText.size()));
    // Once a write has failed, `ok` holds back all later ones; the values written before it stay.
    bool ok = true;
    for (const ManifestClass& cls : manifest.classes) {
      const Jx_XString text = JxClsidText(cls.clsid);
      Jx_XString base = u"Software\\Classes\\CLSID\\";
      base.Append(text);
      Jx_XString server = base;
      server.Append(u"\\InprocServer32");
      Jx_XString library = folder;
      library.Append(cls.library.c_str());
      ok = ok && SetString(JX_HKEY_CURRENT_USER, server, nullptr, library) &&
           SetString(JX_HKEY_CURRENT_USER, server, u"ThreadingModel", u"Apartment");
      if (!cls.progId.empty()) {
        const Jx_XString progId(cls.progId.data(), static_cast<int>(cls.progId.size()));
        Jx_XString progIdKey = base;
        progIdKey.Append(u"\\ProgID");
        Jx_XString classKey = u"Software\\Classes\\";
        classKey.Append(progId);
        classKey.Append(u"\\CLSID");
        ok = ok && SetString(JX_HKEY_CURRENT_USER, progIdKey, nullptr, progId) &&
             SetString(JX_HKEY_CURRENT_USER, classKey, nullptr, text);
      }
      Jx_XString store = u"SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\";
      store.Append(text);
      store.Append(u"\\InstalledVersion");
      // Written last for each class, so a version is recorded only after its library path.
      // CoGetClassObjectFromURL needs both before it uses an installed class.
      ok = ok && SetString(JX_HKEY_LOCAL_MACHINE, store, nullptr, version);
    }
    return ok ? S_OK : E_FAIL;
  }

  const CLSID m_Clsid;
  const uint32_t m_nMS, m_nLS;
  const IID m_Iid;
  IBindStatusCallback* m_pClient;
  std::string m_Stage;
  Jx_XString m_Programs;
  // Loads that have not ended yet; the one that brings it to 0 runs Finish.
  int m_nPending = 0;
  HRESULT m_nFetchResult = S_OK;
};

}  // namespace

// Null brings the platform host back. A running download asks the host again after its files have
// come, so a host set here must outlive the downloads started under it.
void JxCodeDownloadSetHost(Jx_CodeDownloadHost* host) { HostSlot() = host; }

Jx_XString JxClsidText(const CLSID& clsid) {
  // The text with braces and hyphens takes 38 characters and a closing null, which 40 holds.
  OLECHAR text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return Jx_XString(text);
}

bool JxReadInstalledVersion(const Jx_XString& clsidText, Jx_XString& out) {
  // Must stay the same path that Download::Register writes, or an installed class would be fetched
  // again each time.
  Jx_XString path = u"SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\";
  path.Append(clsidText);
  path.Append(u"\\InstalledVersion");
  RegistryKey key;
  if (!key.Open(2, path.GetData(), JX_KEY_READ)) return false;
  char16_t buffer[260] = {};
  // In bytes: 260 characters of two bytes make 520.
  uint32_t size = sizeof(buffer);
  if (!key.GetStringValue(nullptr, buffer, &size)) return false;
  out = buffer;
  return true;
}

// Accepts one to four numbers up to 65535, divided by commas or dots; missing ones count as 0.
// "1.2" gives ms 0x00010002 and ls 0. An empty text, "1." and "1..2" fail, because a separator
// needs a digit before it. The results are written only on success.
bool JxParseVersionText(const Jx_XString& text, uint32_t& ms, uint32_t& ls) {
  uint32_t parts[4] = {};
  int count = 0;
  int digits = 0;
  for (int i = 0; i <= text.GetLength(); ++i) {
    // One round past the end supplies a comma, which closes the last number the same way as the
    // others.
    const char16_t c = i < text.GetLength() ? text.GetAt(i) : u',';
    if (c >= u'0' && c <= u'9') {
      if (count >= 4 || ++digits > 5) return false;
      parts[count] = parts[count] * 10 + static_cast<uint32_t>(c - u'0');
      if (parts[count] > 0xFFFF) return false;
    } else if ((c == u',' || c == u'.') && digits > 0) {
      ++count;
      digits = 0;
    } else {
      return false;
    }
  }
  ms = (parts[0] << 16) | parts[1];
  ls = (parts[2] << 16) | parts[3];
  return count >= 1 && count <= 4;
}

bool JxCheckPackageManifest(const Jx_XString& text) {
  Manifest manifest;
  return ParseManifest(text, manifest);
}

Jx_XString JxDownloadedProgramsFolder() {
  Jx_XString folder;
  if (JxPortGetKnownFolder(Jx_PortFolder::kPrograms, folder) != 0) return Jx_XString();
  // The closing slash is needed: Download appends the staging and unit names directly. An empty
  // result means there is no such folder, and the caller gives up with E_FAIL.
  folder.Append(u"Kwendorf/Drovana N/21/Downloaded Program Files/");
  return folder;
}

Jx_XString JxCodeDownloadResolveAddress(const OLECHAR* name) {
  const Jx_XString base = Host().GetBaseAddress();
  Jx_XString url = name ? name : u"";
  // Without a base address the name is returned as it came.
  if (!base.IsEmpty()) url = Jx_SystemUtil::TransURL(base, url);
  return url;
}

HRESULT CoGetClassObjectFromURL(REFCLSID clsid, const OLECHAR* codebase, uint32_t versionMS, uint32_t versionLS,
                                const OLECHAR* contentType, IBindCtx* context, uint32_t clsContext,
                                void* serverInfo, REFIID iid, void** out) {
  (void)contentType;
  (void)clsContext;
  (void)serverInfo;
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const Jx_XString clsidText = JxClsidText(clsid);
  Jx_XString library, installed;
  uint32_t haveMS = 0, haveLS = 0;
  // The installed library serves only if it is registered and its recorded version can be read and
  // is not below the one asked for. On this path the bind context is not touched, so no callback
  // is needed.
  if (SUCCEEDED(JxPortGetInprocServerPath(clsid, library)) && JxReadInstalledVersion(clsidText, installed) &&
      JxParseVersionText(installed, haveMS, haveLS) &&
      ((static_cast<uint64_t>(haveMS) << 32 | haveLS) >= (static_cast<uint64_t>(versionMS) << 32 | versionLS)))
    return LoadClassObject(clsid, iid, out);

  IBindStatusCallback* client = JxPortGetBindStatusCallback(context);
  if (!client || !codebase || !*codebase) {
    if (client) client->Release();
    return E_INVALIDARG;
  }
  const Jx_XString url = JxCodeDownloadResolveAddress(codebase);
  const Jx_XString programs = JxDownloadedProgramsFolder();
  // Made only to learn whether the address is one a moniker can be created from, and let go at
  // once.
  Jx_PortUrlMoniker* probe = nullptr;
  HRESULT hr = Jx_PortUrlMoniker::Create(url.GetData(), &probe);
  if (probe) probe->Release();
  // The address and the folder are tested before the host is asked, so the user is not bothered
  // with a download that could not start.
  if (FAILED(hr)) hr = INET_E_INVALID_URL;
  else if (programs.IsEmpty()) hr = E_FAIL;
  else if (!Host().AllowAddress(url)) hr = JX_E_ACCESSDENIED;
  Jx_PlatformLoads* loads = SUCCEEDED(hr) ? Host().GetLoads() : nullptr;
  if (SUCCEEDED(hr) && !loads) hr = E_FAIL;  // nothing to fetch with
  if (FAILED(hr)) {
    client->Release();
    return hr;
  }
  auto* download = new Download(clsid, versionMS, versionLS, iid, client);
  // The download took its own reference to the client in its constructor.
  client->Release();
  hr = download->Start(url, programs, *loads);
  // Drops the creator's reference: after a failed Start this destroys the download, otherwise the
  // arrivals hold it. `*out` stays null, and the object comes through the client's
  // OnObjectAvailable.
  download->Release();
  return hr;
}
