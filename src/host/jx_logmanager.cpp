#include "host/jx_logmanager.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_lock.h"
#include "basic/jx_logapi.h"
#include "basic/jx_path.h"
#include "host/jx_configxml.h"
#include "memalloc/jx_memalloc.h"

namespace {

std::atomic<Jx_LogManager*> g_pInstance{nullptr};

// Callers between taking the singleton and finishing with it, and in the
// top bit whether a destroy is under way. Any thread may log while the UI
// thread destroys the manager: DestroyManager clears the singleton, closes
// the door and retires the manager, and returns. The last call inside (or
// the destroy itself, when nobody is inside) frees what was retired and
// opens the door again. A caller that finds the door closed is not counted
// and goes away, so neither the number of callers nor their rate holds the
// destroy up.
constexpr uint32_t kClosing = 0x80000000u;
std::atomic<uint32_t> g_uses{0};
// Managers retired while calls were inside; guarded by g_retireLock, which
// is also held while the door is closed and while it is opened again.
Jx_Mutex g_retireLock;
std::vector<Jx_LogManager*> g_retired JX_GUARDED_BY(g_retireLock);

// Frees the retired managers and opens the door, when the door is closed
// and nobody is inside (under the lock, that cannot change: counted calls
// only leave, and only this opens the door).
void FreeRetiredIfEmpty() {
  std::vector<Jx_LogManager*> gone;
  {
    Jx_MutexLock hold(g_retireLock);
    if (g_uses.load() != kClosing) return;
    gone.swap(g_retired);
    g_uses.store(0);
  }
  for (Jx_LogManager* manager : gone) Jx_LogManager::FreeManager(manager);
}

class InstanceUse {
 public:
  InstanceUse() {
    uint32_t state = g_uses.load();
    do {
      if (state & kClosing) return;
    } while (!g_uses.compare_exchange_weak(state, state + 1));
    m_bCounted = true;
    m_pManager = g_pInstance.load();
  }
  ~InstanceUse() {
    if (m_bCounted && g_uses.fetch_sub(1) == (kClosing | 1)) FreeRetiredIfEmpty();
  }
  InstanceUse(const InstanceUse&) = delete;
  InstanceUse& operator=(const InstanceUse&) = delete;
  Jx_LogManager* Get() const { return m_pManager; }

 private:
  Jx_LogManager* m_pManager = nullptr;
  bool m_bCounted = false;
};

const int kMinFileSize = 204800;

// The local date of a moment as the number YYYYMMDD; 0 when it cannot be had.
int DateNumber(time_t when) {
  struct tm parts {};
  if (!localtime_r(&when, &parts)) return 0;
  return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

// The YYYYMMDD number of an eight-character stem, or 0 when it is no date.
int ParseDate(const Jx_XString& stem) {
  if (stem.GetLength() != 8) return 0;
  int value = 0;
  for (char16_t c : stem.View()) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
  }
  int month = value / 100 % 100, day = value % 100;
  return (month >= 1 && month <= 12 && day >= 1 && day <= 31) ? value : 0;
}

bool IsDailyMode(const Jx_XString& mode) { return mode == u"new" || mode == u"append"; }

bool StartsWith(const Jx_XString& text, const Jx_XString& prefix) {
  return text.View().substr(0, static_cast<size_t>(prefix.GetLength())) == prefix.View();
}

// A file of the log `name`: the file itself or one of the backups the
// writer rolls it into ("name.1", "name.2", ...). A file that merely begins
// with the name ("app.logbook.txt" beside "app.log") is someone else's.
bool IsOwnLogFile(const Jx_XString& entry, const Jx_XString& name) {
  if (!StartsWith(entry, name)) return false;
  std::u16string_view rest = entry.View().substr(static_cast<size_t>(name.GetLength()));
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != u'.') return false;
  for (char16_t c : rest.substr(1))
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The name a log's dated files begin with: its name without extension and
// without a date that PrepareLogFileName put there.
Jx_XString LogBaseName(const Jx_XString& name) {
  int dot = name.ReverseFind(u'.');
  Jx_XString base = dot > 0 ? name.GetLeft(dot) : name;
  int underscore = base.ReverseFind(u'_');
  if (underscore > 0 && ParseDate(base.GetMid(underscore + 1)) != 0) base = base.GetLeft(underscore);
  return base;
}

}  // namespace

void* Jx_LogManager::operator new(size_t n) noexcept { return _JxMemAlloc(n); }
void Jx_LogManager::operator delete(void* p) noexcept { _JxMemFree(p); }

Jx_LogManager::Jx_LogManager(const char16_t* path, int maxFileSize, int backupCount, bool flag)
    : m_strLogFilePath(path ? path : u""),
      m_nMaxFileSize(maxFileSize < kMinFileSize ? kMinFileSize : maxFileSize),
      m_nBackupCount(backupCount),
      m_bFlag(flag) {}

Jx_LogManager::~Jx_LogManager() { Jx_LogAPI::DestroyAPI(m_pLogAPI.exchange(nullptr)); }

Jx_LogManager* Jx_LogManager::GetInstance() { return g_pInstance.load(std::memory_order_acquire); }

int Jx_LogManager::ThresholdOf(int level) {
  switch (level) {
    case 0: return Jx_LogAPI::LEVEL_FATAL;
    case 1: return Jx_LogAPI::LEVEL_ERROR;
    case 2: return Jx_LogAPI::LEVEL_WARN;
    case 3: return Jx_LogAPI::LEVEL_INFO;
    case 4: return Jx_LogAPI::LEVEL_DEBUG;
    default: return Jx_LogAPI::LEVEL_OFF;
  }
}

// ------------------------------------------------------------- lifecycle

int Jx_LogManager::CreateManager(Jx_ConfigXml* config) {
  if (GetInstance()) return 1;
  if (!config) return -1;
  PrepareLogFileName(config);
  RemoveOldLogFiles(config);
  auto* manager = new Jx_LogManager(config->GetLogFilePath().GetData(), config->GetLogFileSize(),
                                    config->GetLogFileCount(), false);
  if (!manager) return -1;
  g_pInstance.store(manager, std::memory_order_release);
  int level = config->GetLogLevel();
  manager->SetLogLevel(level == -1 ? 4 : level);
  return manager->Start();
}

int Jx_LogManager::CreateManager(const char16_t* path, int maxFileSize, int backupCount, bool flag) {
  if (GetInstance()) return 1;
  auto* manager = new Jx_LogManager(path, maxFileSize, backupCount, flag);
  if (!manager) return -1;
  g_pInstance.store(manager, std::memory_order_release);
  return manager->Start();
}

void Jx_LogManager::DestroyManager() {
  Jx_LogManager* manager = g_pInstance.exchange(nullptr);
  if (!manager) return;
  {
    Jx_MutexLock hold(g_retireLock);
    g_retired.push_back(manager);
    g_uses.fetch_or(kClosing);
  }
  FreeRetiredIfEmpty();
}

void Jx_LogManager::FreeManager(Jx_LogManager* manager) {
  if (Jx_LogAPI* api = manager->m_pLogAPI.load()) api->Shutdown();
  delete manager;
}

int Jx_LogManager::Start() {
  if (!GetInstance()) return -1;
  // Other threads may log through this manager already. A second start
  // reopens the back end they may be using instead of freeing it; a new
  // one is published only once it is open.
  if (Jx_LogAPI* api = m_pLogAPI.load()) {
    api->SetLogLevel(m_nThreshold);
    return api->Initialize(m_strLogFilePath.GetData(), m_nMaxFileSize, m_nBackupCount, true, true);
  }
  Jx_LogAPI* api = Jx_LogAPI::CreateAPI(m_nThreshold, m_bFlag, nullptr);
  if (!api) return -1;
  int rc = api->Initialize(m_strLogFilePath.GetData(), m_nMaxFileSize, m_nBackupCount, true, true);
  m_pLogAPI.store(api);
  return rc;
}

int Jx_LogManager::Stop() {
  if (!GetInstance()) return -1;
  if (Jx_LogAPI* api = m_pLogAPI.load()) api->Shutdown();
  return 1;
}

// --------------------------------------------------------------- setters

int Jx_LogManager::SetLogLevel(int level) {
  m_nThreshold = ThresholdOf(level);
  Jx_LogAPI* api = m_pLogAPI.load();
  if (!api) return -1;
  api->SetLogLevel(m_nThreshold);
  return 0;
}

void Jx_LogManager::SetLogName(const char16_t* name) {
  m_strLogName = name ? name : u"";
  if (Jx_LogAPI* api = m_pLogAPI.load()) api->SetLogName(m_strLogName.GetData());
}

int Jx_LogManager::SetProperties(const char16_t* text) {
  m_strProperties = text ? text : u"";
  Jx_LogAPI* api = m_pLogAPI.load();
  return api ? api->SetProperties(m_strProperties.GetData()) : 0;
}

Jx_XString Jx_LogManager::GetLogFilePath() {
  InstanceUse use;
  Jx_LogAPI* api = use.Get() ? use.Get()->m_pLogAPI.load() : nullptr;
  return api ? api->GetLogFilePath() : Jx_XString();
}

Jx_XString Jx_LogManager::GetLogFullPath() {
  InstanceUse use;
  Jx_LogAPI* api = use.Get() ? use.Get()->m_pLogAPI.load() : nullptr;
  return api ? api->GetLogFullPath() : Jx_XString();
}

// -------------------------------------------------------------- messages

void Jx_LogManager::Write(int level, const char* category, const char16_t* format, va_list args) {
  if (!format || !g_pInstance.load()) return;
  void (Jx_LogAPI::*write)(const char*, const char*) = nullptr;
  switch (level) {
    case Jx_LogAPI::LEVEL_TRACE: write = &Jx_LogAPI::LogTrace; break;
    case Jx_LogAPI::LEVEL_DEBUG: write = &Jx_LogAPI::LogDebug; break;
    case Jx_LogAPI::LEVEL_INFO: write = &Jx_LogAPI::LogInfo; break;
    case Jx_LogAPI::LEVEL_WARN: write = &Jx_LogAPI::LogWarn; break;
    case Jx_LogAPI::LEVEL_ERROR: write = &Jx_LogAPI::LogError; break;
    case Jx_LogAPI::LEVEL_FATAL: write = &Jx_LogAPI::LogFatal; break;
    default: return;
  }
  // The text is made before the manager is taken: a destroy waits only for
  // the writes themselves.
  Jx_XString text = Jx_XString::Adopt(Jx_XStrHeap::FormatV(format, args));
  Jx_AString utf8 = Jx_AString::FromXStr(text, JX_CP_UTF8);
  InstanceUse use;
  Jx_LogAPI* api = use.Get() ? use.Get()->m_pLogAPI.load() : nullptr;
  if (api) (api->*write)(category ? category : "", utf8.GetData());
}

void Jx_LogManager::LogMessage(int level, const char* category, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Write(level, category, format, args);
  va_end(args);
}

void Jx_LogManager::RootMessage(const char* a, const char* b, int c, int d, const char* e, const char16_t* format,
                                ...) {
  InstanceUse use;
  Jx_LogAPI* api = use.Get() ? use.Get()->m_pLogAPI.load() : nullptr;
  if (!api || !format) return;
  va_list args;
  va_start(args, format);
  Jx_XString text = Jx_XString::Adopt(Jx_XStrHeap::FormatV(format, args));
  va_end(args);
  Jx_AString utf8 = Jx_AString::FromXStr(text, JX_CP_UTF8);
  api->RootMessage(a, b, c, d, e, utf8.GetData());
}

// ------------------------------------------------------------- log files

int Jx_LogManager::PrepareLogFileName(Jx_ConfigXml* config) {
  Jx_XString path = Jx_Path::NormalizePath(config->GetLogFilePath());
  const Jx_XString mode = config->GetTraceMode();
  const int days = config->GetLogTraceDuration();
  if (path.GetLength() <= 1 || mode.IsEmpty()) return -1;
  const int slash = path.ReverseFind(u'/');
  if (slash < 0 || slash == path.GetLength() - 1) return 0;
  const Jx_XString folder = path.GetLeft(slash + 1);
  Jx_XString name = path.GetMid(slash + 1);
  if (!IsDailyMode(mode)) return 0;
  if (days >= 1) {
    Jx_XString today = Jx_XString::Format(u"%d", DateNumber(time(nullptr)));
    const int dot = name.ReverseFind(u'.');
    if (dot >= 0) {
      config->SetLogFilePath(Jx_XString::Format(u"%s%s_%s%s", folder.GetData(), name.GetLeft(dot).GetData(),
                                                today.GetData(), name.GetMid(dot).GetData()));
    } else {
      config->SetLogFilePath(
          Jx_XString::Format(u"%s%s_%s.log", folder.GetData(), name.GetData(), today.GetData()));
    }
  } else {
    if (name.Find(u'.') < 0) name.Append(u".log");
    config->SetLogFilePath(Jx_XString::Format(u"%s%s", folder.GetData(), name.GetData()));
  }
  return 0;
}

int Jx_LogManager::RemoveOldLogFiles(Jx_ConfigXml* config) {
  const Jx_XString path = config->GetLogFilePath();
  const Jx_XString mode = config->GetTraceMode();
  const int days = config->GetLogTraceDuration();
  if (path.GetLength() <= 1 || mode.IsEmpty()) return -1;
  const bool fresh = mode.CompareNoCase(u"new") == 0;
  const bool append = mode.CompareNoCase(u"append") == 0;
  if (!fresh && days <= 0) return 0;
  const int slash = path.ReverseFind(u'/');
  if (slash < 0 || slash == path.GetLength() - 1) return 0;
  const Jx_XString folder = path.GetLeft(slash + 1);
  const Jx_XString name = path.GetMid(slash + 1);

  Jx_XStrArray entries;
  Jx_Dir::GetFileList(folder, u"*.*", entries);
  int cutoff = 0;
  if (days >= 1) cutoff = DateNumber(time(nullptr) - static_cast<time_t>(days - 1) * 86400);
  Jx_XString datedPrefix = LogBaseName(name);
  datedPrefix.Append(u"_");

  for (int i = 0; i < entries.GetSize(); ++i) {
    const Jx_XString& entry = entries[i];
    const Jx_XString file = Jx_Path::Join(folder, entry);
    const int logAt = entry.Find(u".log");
    if (days >= 1 && logAt > 0 && StartsWith(entry, datedPrefix)) {
      // Only this log's dated files: the base name, '_', the date, ".log"
      // and perhaps a backup number ("app_x_20261201.log" is another log's).
      const Jx_XString stem = entry.GetMid(datedPrefix.GetLength(), 8);
      const int date = ParseDate(stem);
      Jx_XString dated = datedPrefix;
      dated.Append(stem);
      dated.Append(u".log");
      if (date != 0 && cutoff > date && IsOwnLogFile(entry, dated) && Jx_Dir::IsExist(file)) Jx_File::Delete(file);
    }
    if (!append && logAt > 0 && IsOwnLogFile(entry, name)) Jx_File::Delete(file);
  }
  return 1;
}
