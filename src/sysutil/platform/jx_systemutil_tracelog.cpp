/*
 * Turns the platform object's bootstrap address into a file name key, picks the trace file for the
 * mode and the local day, and appends UTF-8 lines to it. In daily mode, making a trace file and
 * writing a line both fetch folder, key and time, prune the key's old files and then name the
 * current one. Each append opens and closes the file, so only the path and the replaceable clock
 * last between calls. Outside daily mode a line goes to the path passed in, so that path has to be
 * made first.
 */
#include "sysutil/platform/jx_systemutil_tracelog.h"

#include <sys/time.h>

#include <cmath>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_datetime.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "port/jx_port_digest.h"
#include "sysutil/jx_systemutil_path.h"

namespace Jx_SystemUtil {

namespace {

Jx_TraceClockProc g_clock = nullptr;

// A key's file names stay well inside the 255 bytes a file name may hold:
// "drovana_" + key + "_YYYYMMDD.log".
constexpr size_t kMaxKeyBytes = 200;
// Hex digits of the whole key's digest that end a cut key.
constexpr size_t kKeyDigestDigits = 16;

// The replacement clock fills both outputs itself. The system path cuts microseconds down, so
// 987654 gives 987 and the result stays within 0 to 999.
void LocalNow(struct tm& local, int& milliseconds) {
  if (g_clock) {
    g_clock(local, milliseconds);
    return;
  }
  struct timeval now;
  gettimeofday(&now, nullptr);
  localtime_r(&now.tv_sec, &local);
  milliseconds = static_cast<int>(now.tv_usec / 1000);
}

bool IsDaily(const Jx_XString& mode, int days) { return mode == u"append" && days > 0; }

Jx_XString DayText(const struct tm& local) {
  char text[16];
  if (!strftime(text, sizeof(text), "%Y%m%d", &local)) text[0] = 0;
  return Jx_XString::FromUtf8(text);
}

Jx_DateTime DateOf(const struct tm& local) {
  Jx_DateTime date;
  date.SetVarDateTime(local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return date;
}

Jx_XString NameWithoutDay(const Jx_XString& key) { return Jx_XString::Format(u"drovana_%s.log", key.GetData()); }

Jx_XString NameOfDay(const Jx_XString& key, const Jx_XString& day) {
  return Jx_XString::Format(u"drovana_%s_%s.log", key.GetData(), day.GetData());
}

// Whether `name` is one of this key's own trace file names.
bool IsTraceFileOf(const Jx_XString& name, const Jx_XString& key) {
  if (name == NameWithoutDay(key)) return true;
  const Jx_XString prefix = Jx_XString::Format(u"drovana_%s_", key.GetData());
  // The 12 are eight digits and ".log". With key "a" the prefix "drovana_a_" has 10 units, so a
  // name must have 22; "drovana_a_b_20240305.log" of key "a_b" has 24 and is left alone.
  if (name.GetLength() != prefix.GetLength() + 12) return false;
  if (name.GetLeft(prefix.GetLength()) != prefix || name.GetRight(4) != u".log") return false;
  for (int i = prefix.GetLength(); i < prefix.GetLength() + 8; ++i) {
    if (name.GetAt(i) < u'0' || name.GetAt(i) > u'9') return false;
  }
  return true;
}

// UTF-16 code units one by one; a prefix counts as less.
bool NotAfter(const Jx_XString& name, const Jx_XString& reference) {
  // Among the dated names of one key only the digits differ, so text order is date order. The
  // undated name has '.' where the dated ones have '_', and '.' sorts lower, so each prune deletes
  // that file too.
  return name.View().compare(reference.View()) <= 0;
}

void AppendUtf8(const Jx_XString& path, const Jx_XString& text) {
  Jx_File file;
  if (file.Open(path, JX_FILE_WRITE | JX_FILE_APPEND | JX_FILE_PRIVATE) != JX_FILE_OK) return;
  const std::string utf8 = text.ToUtf8();
  file.Write(utf8.data(), static_cast<int>(utf8.size()));
  file.Close();
}

Jx_XString StartLine(Jx_PlatformGlobal* platform) {
  struct tm local;
  int milliseconds = 0;
  LocalNow(local, milliseconds);
  char clock[32];
  if (!strftime(clock, sizeof(clock), "%Y/%m/%d %H:%M:%S", &local)) clock[0] = 0;
  Jx_StartupLink* link = platform ? platform->GetStartupLink() : nullptr;
  const uint64_t window = link ? link->GetPlatformWindowHandle() : 0;
  return Jx_XString::Format(u"%hs:%03hu start drovana:%0x\r\n", clock, static_cast<unsigned short>(milliseconds),
                            static_cast<unsigned>(window));
}

// The trace folder (made when missing), the key and the local time.
void PrepareTrace(Jx_PlatformGlobal* platform, Jx_XString& folder, Jx_XString& key, struct tm& local) {
  GetTraceLogFile(folder, key, platform);
  Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE);
  int milliseconds = 0;
  LocalNow(local, milliseconds);
}

}  // namespace

void SetTraceLogClock(Jx_TraceClockProc proc) { g_clock = proc; }

Jx_XString MakeAddressKey(const Jx_XString& address) {
  Jx_XString key;
  for (int i = 0; i < address.GetLength(); ++i) {
    const char16_t c = address.GetAt(i);
    if (c == u'\\' || c == u'/' || c == u'.' || c == u' ' || c == u':' || c == u'\'' || c == u'"') continue;
    key.Append(&c, 1);
  }
  const std::string whole = key.ToUtf8();
  // The limit counts UTF-8 bytes, not UTF-16 units. A cut key has up to 183 bytes, "_" and 16
  // digits, 200 at most; a three-byte character starting at byte 182 would be split, so the cut
  // steps back to 182.
  if (whole.size() <= kMaxKeyBytes) return key;
  // Cut at a character boundary, then name the whole key by its digest so
  // that two long addresses with the same beginning keep apart.
  size_t cut = kMaxKeyBytes - kKeyDigestDigits - 1;
  while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) --cut;
  const std::string digest = JxPortSha256Hex(whole.data(), whole.size()).substr(0, kKeyDigestDigits);
  return Jx_XString::FromUtf8(whole.substr(0, cut) + "_" + digest);
}

int GetTraceLogFile(Jx_XString& folder, Jx_XString& key, Jx_PlatformGlobal* platform) {
  GetSettingXmlPath(folder);
  if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) != u'/') folder.Append(u"/", 1);
  key = platform ? MakeAddressKey(platform->m_strCmdBootstrapUrl) : Jx_XString(u"");
  return 0;
}

int DeleteTraceLogFile(const Jx_XString& folder, const Jx_XString& key, const Jx_DateTime& date, int days) {
  Jx_XStrArray names;
  if (Jx_Dir::GetFileList(folder, nullptr, names) <= 0) return 0;
  const double value = date.GetDateValue() - Jx_DateTime::kVariantEpoch;
  // The value is taken as days since 30 December 1899 and truncated to drop the time of day. 45356
  // is 5 March 2024; with days 3 the reference becomes 2 March, so files of the 3rd, 4th and 5th
  // stay and the kept number includes the current day.
  int64_t since1970 = static_cast<int64_t>(std::trunc(value)) + JxDaysFromCivil(1899, 12, 30);
  if (days > 0) since1970 -= days;
  int year = 0, month = 0, day = 0;
  JxCivilFromDays(since1970, year, month, day);
  const Jx_XString reference = NameOfDay(key, Jx_XString::Format(u"%04d%02d%02d", year, month, day));
  for (int i = 0; i < names.GetSize(); ++i) {
    const Jx_XString& name = names[i];
    if (IsTraceFileOf(name, key) && NotAfter(name, reference)) {
      Jx_XString path = folder;
      path.Append(name);
      Jx_File::Delete(path);
    }
  }
  return 0;
}

int DeleteTraceLogFile(Jx_PlatformGlobal* platform, int) {
  Jx_XString folder, key;
  struct tm local;
  PrepareTrace(platform, folder, key, local);
  return DeleteTraceLogFile(folder, key, DateOf(local), 0);
}

int MakeTraceLogFile(Jx_XString& path, Jx_PlatformGlobal* platform, const Jx_XString& mode, int days) {
  Jx_XString folder, key;
  struct tm local;
  PrepareTrace(platform, folder, key, local);
  const bool daily = IsDaily(mode, days);
  path = folder;
  if (daily) {
    DeleteTraceLogFile(folder, key, DateOf(local), days);
    path.Append(NameOfDay(key, DayText(local)));
  } else {
    path.Append(NameWithoutDay(key));
  }
  if (platform) platform->m_strTraceLogFile = path;
  // A single file gets the start line only on creation, while a daily file gets one at each call.
  if (!Jx_Dir::IsExist(path) || daily) AppendUtf8(path, StartLine(platform));
  return 0;
}

// In daily mode the path is worked out again for every line, so the first line after midnight
// starts a new file, without a start line, and prunes the old ones. Only the caller's path moves
// on; the platform object's trace path is not set here.
int WriteTraceLogFile(Jx_XString& path, const Jx_XString& line, Jx_PlatformGlobal* platform,
                      const Jx_XString& mode, int days) {
  if (IsDaily(mode, days)) {
    Jx_XString folder, key;
    struct tm local;
    PrepareTrace(platform, folder, key, local);
    DeleteTraceLogFile(folder, key, DateOf(local), days);
    path = folder;
    path.Append(NameOfDay(key, DayText(local)));
  }
  if (path.IsEmpty()) return 0;
  Jx_XString text = line;
  text.Append(u"\r\n", 2);
  AppendUtf8(path, text);
  return 0;
}

int GetTraceLogFilePath(Jx_XString& out) {
  out = Jx_LogManager::GetLogFilePath();
  if (!out.HasBlock()) out = u"";
  return 0;
}

int WriteLogTraceMessage(int level, const Jx_XString& text) {
  static const int kLevels[] = {50000, 40000, 30000, 20000, 10000};
  if (level < 0 || level > 4) return 0;
  // The text goes in as an argument of "%s", so a percent sign written by script is not read as a
  // format.
  Jx_LogManager::LogMessage(kLevels[level], "trace", u"%s", text.GetData());
  return 0;
}

}  // namespace Jx_SystemUtil
