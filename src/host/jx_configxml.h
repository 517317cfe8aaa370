// The runtime configuration "drovana_config.xml": whether and how the run
// logs. Root "drovana-config" with "os" = "Windows" (any case); child
// "application" ("file-logging", "loglevel", "tracemode", "traceduration")
// and child "log" ("filepath", "filesize", "backupfilecount"). Nothing
// writes the file. The parsed command line owns the object it is given.
#ifndef JX_CONFIGXML_H
#define JX_CONFIGXML_H

#include "basic/jx_xstring.h"
#include "host/jx_xmldoc.h"

class Jx_ParsedCmd;

class Jx_ConfigXml : public Jx_XmlDoc {
 public:
  Jx_ConfigXml() = default;
  ~Jx_ConfigXml() override;

  // The launcher's form: reads the file, else falls back to the default log
  // file with the caller's level, trace mode and duration. The object is
  // attached to `cmd` only when its trace mode is exactly "new" or
  // "append"; 0 when attached, -1 otherwise.
  static int CreateConfigXml(Jx_ParsedCmd* cmd, int level, Jx_XString& mode, int duration);
  // Reads the file; without one, only the default log file is set. Attached
  // (0) when the file was not read, or when its trace mode is "new" or
  // "append"; else -1.
  static int CreateConfigXml(Jx_ParsedCmd* cmd);
  // Made from the arguments without reading a file; always attached, 0.
  static int CreateConfigXml(Jx_ParsedCmd* cmd, Jx_XString& level, Jx_XString& mode, Jx_XString& path, int size,
                             int count, int duration);
  static void DestroyConfigXml(Jx_ParsedCmd* cmd);

  // Reads the file that `name` ("-NC") chooses: empty, the default one in
  // the configuration folder below the key; a bare file name, that file in
  // the program's folder; otherwise the path itself. 0, or -1 when the file
  // is missing, unreadable, malformed, or not a configuration of this
  // system (values read before a missing "log" stay in the object).
  int Load(const Jx_XString& key, const Jx_XString& bootstrap, const Jx_XString& name);
  // The runtime's own folder, "drovana_" and the bootstrap address without
  // separators, dots, blanks, colons and quotes, ".log". 0.
  int SetDefaultLogFile(const Jx_XString& bootstrap);
  int SetDefaultLogLevel(int level) { m_nLogLevel = level; return 0; }
  int SetDefaultTraceDuration(int days) { m_nTraceDuration = days; return 0; }
  int SetDefaultTraceMode(const Jx_XString& mode) { m_strTraceMode = mode; return 0; }
  int Close() { FreeDoc(); return 0; }

  Jx_XString GetOS() const { return m_strOS; }
  Jx_XString GetFilePath() const { return m_strFilePath; }
  Jx_XString GetLogFilePath() const { return m_strLogFilePath; }
  void SetLogFilePath(const Jx_XString& path) { m_strLogFilePath = path; }
  Jx_XString GetTraceMode() const { return m_strTraceMode; }
  void SetTraceMode(const Jx_XString& mode) { m_strTraceMode = mode; }
  int GetLogTraceDuration() const { return m_nTraceDuration; }
  void SetLogTraceDuration(int days) { m_nTraceDuration = days; }
  int GetLogFileSize() const { return m_nLogFileSize; }
  void SetLogFileSize(int size) { m_nLogFileSize = size; }
  int GetLogFileCount() const { return m_nLogFileCount; }
  void SetLogFileCount(int count) { m_nLogFileCount = count; }
  int GetLogLevel() const { return m_nLogLevel; }
  void SetLogLevel(int level) { m_nLogLevel = level; }
  int GetFileLogging() const { return m_nFileLogging; }
  void SetFileLogging(int on) { m_nFileLogging = on; }

 private:
  // Places the configured log file: an executable extension becomes
  // ".log", and a folder outside the runtime's alias folders (or in the
  // autostart folder) is replaced by the runtime's own folder.
  void PlaceLogFile(const Jx_XString& bootstrap);

  Jx_XString m_strOS;
  Jx_XString m_strFilePath;
  Jx_XString m_strLogFilePath;
  Jx_XString m_strTraceMode;
  int m_nTraceDuration = -1;
  int m_nLogFileSize = -1;
  int m_nLogFileCount = -1;
  int m_nLogLevel = -1;
  // Not read from anywhere but the file: off until a file says otherwise.
  int m_nFileLogging = 0;
};

#endif  // JX_CONFIGXML_H
