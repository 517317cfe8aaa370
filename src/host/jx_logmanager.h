// The process's one logging front. Every part of the system logs through
// LogMessage (level, category, format); the manager formats the message
// and hands it, as UTF-8, to its back end (Jx_LogAPI), which drops what is
// below the threshold, writes the line and rolls full files into backups.
//
// Levels: 0 trace, 10000 debug, 20000 info, 30000 warn, 40000 error, 50000
// fatal; any other level writes nothing. Configured levels 0 (fatal) to 4
// (debug) become the thresholds 50000 to 10000 (anything else 60000).
//
// Threads: LogMessage and RootMessage may be called from any thread, also
// before the manager exists or after it is gone (the message is dropped).
// CreateManager, DestroyManager, Start and the setters run on the UI
// thread. DestroyManager does not wait: the last log call already inside
// frees the manager (and closes its file) when it leaves; calls that begin
// after it started find no manager and return at once.
#ifndef JX_LOGMANAGER_H
#define JX_LOGMANAGER_H

#include <atomic>
#include <cstdarg>
#include <cstddef>

#include "basic/jx_xstring.h"

class Jx_ConfigXml;
class Jx_LogAPI;

class Jx_LogManager {
 public:
  // From the configuration: the log file gets its dated name, expired and
  // replaced logs of this file are deleted, then the manager is made and
  // started. 1 when a manager exists already, -1 when none could be made,
  // otherwise the result of Start.
  static int CreateManager(Jx_ConfigXml* config);
  // A manager on a path as given, threshold 10000; no file is renamed or
  // deleted. Results as above.
  static int CreateManager(const char16_t* path, int maxFileSize, int backupCount, bool flag);
  static void DestroyManager();
  // Closes the back end and deletes the manager: the end of a destroyed
  // manager, once no call uses it. Not for other callers.
  static void FreeManager(Jx_LogManager* manager);
  static Jx_LogManager* GetInstance();
  // The back end's paths; empty without a manager or back end.
  static Jx_XString GetLogFilePath();
  static Jx_XString GetLogFullPath();

  // printf-style with the system's formatter (%s takes a UTF-16 text).
  static void LogMessage(int level, const char* category, const char16_t* format, ...);
  static void RootMessage(const char* a, const char* b, int c, int d, const char* e, const char16_t* format, ...);

  // Maps a configured level to the threshold, keeps it and hands it to the
  // back end: 0, or -1 when there is no back end yet.
  int SetLogLevel(int level);
  void SetLogName(const char16_t* name);
  int SetProperties(const char16_t* text);
  int SetTraceDuration(int days) {
    m_nTraceDuration = days;
    return 0;
  }
  // Creates the back end and opens the file: its Initialize result, or -1.
  int Start();
  // Closes the back end's file: 1, or -1 without a manager.
  int Stop();

  int GetThreshold() const { return m_nThreshold; }
  int GetMaxFileSize() const { return m_nMaxFileSize; }
  int GetBackupCount() const { return m_nBackupCount; }
  int GetTraceDuration() const { return m_nTraceDuration; }

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // The configured level's threshold.
  static int ThresholdOf(int level);

 private:
  Jx_LogManager(const char16_t* path, int maxFileSize, int backupCount, bool flag);
  virtual ~Jx_LogManager();

  // The configured log file with today's date in its name, for the trace
  // modes "new" and "append" with a duration of a day or more.
  static int PrepareLogFileName(Jx_ConfigXml* config);
  // Deletes this log's dated files older than the duration, and for the
  // mode "new" its earlier files of the same name. Only files named after
  // this log are touched: the folder may be shared.
  static int RemoveOldLogFiles(Jx_ConfigXml* config);
  static void Write(int level, const char* category, const char16_t* format, va_list args);

  // Set once by Start, read by every logging thread.
  std::atomic<Jx_LogAPI*> m_pLogAPI{nullptr};
  Jx_XString m_strLogFilePath;
  Jx_XString m_strLogName;
  Jx_XString m_strProperties;
  int m_nMaxFileSize;
  int m_nThreshold = 10000;
  int m_nTraceDuration = -1;
  int m_nBackupCount;
  bool m_bFlag;
};

#endif  // JX_LOGMANAGER_H
