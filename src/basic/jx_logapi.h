// The log writer behind the log manager: one text file that rolls over into
// numbered backups.
//
// Each message becomes one line
//   2026-12-12 08:30:05.123 INFO  [category] (name) message
// ("(name)" only when SetLogName gave one). Control characters in the
// fields are written as escapes ("\n", "\r", "\t", "\x1B", "\u0085",
// "\u2028"), so every message stays one line. A line that would take the file
// past its maximum size first rolls it: path.N-1 -> path.N, ...,
// path -> path.1, and a new file is begun; with a backup count of 0 the
// file is just begun anew. Messages below the level threshold are dropped.
//
// Threads: every operation may be called from any thread; a lock keeps each
// line whole and in order. CreateAPI/DestroyAPI pair up; the object comes
// from BMemLib.
#ifndef JX_LOGAPI_H
#define JX_LOGAPI_H

#include <cstdint>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"

class Jx_LogAPI {
 public:
  // Level thresholds and message levels.
  enum : int {
    LEVEL_TRACE = 0,
    LEVEL_DEBUG = 10000,
    LEVEL_INFO = 20000,
    LEVEL_WARN = 30000,
    LEVEL_ERROR = 40000,
    LEVEL_FATAL = 50000,
    LEVEL_OFF = 60000,
  };

  // A writer with the threshold; `echo` also copies every line to the
  // debugger output (JxDebugMsg); `name` as SetLogName (may be null). Null
  // when memory runs out.
  static Jx_LogAPI* CreateAPI(int threshold, bool echo, const char16_t* name);
  // Shuts the writer down and frees it; null is ignored.
  static void DestroyAPI(Jx_LogAPI* api);

  // Opens the file. maxSize < 4096 is raised to 4096; backups are capped
  // at 99 (negative: 0). `append` keeps an existing file's lines (else the
  // file begins empty); `makeFolder` creates the missing folders of the path.
  // 0, or -1 when the file cannot be opened (messages are then dropped).
  int Initialize(const char16_t* path, int maxSize, int backups, bool append, bool makeFolder);
  // Closes the file; later messages are dropped until Initialize.
  void Shutdown();

  void LogTrace(const char* category, const char* utf8);
  void LogDebug(const char* category, const char* utf8);
  void LogInfo(const char* category, const char* utf8);
  void LogWarn(const char* category, const char* utf8);
  void LogError(const char* category, const char* utf8);
  void LogFatal(const char* category, const char* utf8);
  // A message at any level (written when level >= threshold).
  void LogMessage(int level, const char* category, const char* utf8);
  // A line made of the five caller fields: `level` (c) decides whether it
  // is written like any message; `levelName` (a) and `category` (b) stand
  // in the level and category places, `source` (e) and `code` (d) are put
  // before the message as "source#code: ".
  void RootMessage(const char* levelName, const char* category, int level, int code, const char* source,
                   const char* utf8);

  void SetLogLevel(int threshold);
  int GetLogLevel() const;
  void SetLogName(const char16_t* name);
  // Free text kept with the writer (GetProperties); 0.
  int SetProperties(const char16_t* text);
  Jx_XString GetProperties() const;

  // The path as given to Initialize, and its absolute canonical form.
  Jx_XString GetLogFilePath() const;
  Jx_XString GetLogFullPath() const;

 private:
  Jx_LogAPI(int threshold, bool echo, const char16_t* name);
  ~Jx_LogAPI();
  void WriteLine(int level, const char* levelName, const char* category, const char* prefix, const char* utf8);
  void RollOver() JX_REQUIRES(m_Lock);
  int OpenFile(bool append) JX_REQUIRES(m_Lock);

  mutable Jx_Mutex m_Lock;
  int m_Threshold JX_GUARDED_BY(m_Lock);
  const bool m_Echo;
  Jx_XString m_Name JX_GUARDED_BY(m_Lock);
  Jx_XString m_Properties JX_GUARDED_BY(m_Lock);
  Jx_XString m_Path JX_GUARDED_BY(m_Lock);
  Jx_XString m_FullPath JX_GUARDED_BY(m_Lock);
  int m_Fd JX_GUARDED_BY(m_Lock) = -1;
  int64_t m_Size JX_GUARDED_BY(m_Lock) = 0;
  int m_MaxSize JX_GUARDED_BY(m_Lock) = 0;
  int m_Backups JX_GUARDED_BY(m_Lock) = 0;
};

#endif  // JX_LOGAPI_H
