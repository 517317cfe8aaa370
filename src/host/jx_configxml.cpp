/*
 * Turns an XML settings file, or the caller's own values, into the logging settings that a parsed
 * command line carries. The static creators make the object, let Load pick and check the file, and
 * hand the object over only when a usable trace mode or a permitted fallback exists. Load fills
 * the fields in document order and then has PlaceLogFile settle the final log path. A failed Load
 * can leave some fields already set, and the creators' fallbacks work on top of those.
 */
#include "host/jx_configxml.h"

#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "host/jx_error.h"
#include "host/jx_parsedcmd.h"
#include "host/jx_settingtext.h"
#include "host/jx_xmlnode.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

const char16_t kConfigFileName[] = u"drovana_config.xml";

// Tells whether a mode lets a creator attach its object. An empty mode, the state of an object
// whose file names none, does not pass.
bool IsTraceModeWord(const Jx_XString& mode) { return mode == u"new" || mode == u"append"; }

// The bootstrap address as a file-name part.
Jx_XString CleanAddress(const Jx_XString& bootstrap) {
  // The result goes straight into a log file name, so characters that would split it into folders
  // or add an extension are dropped: "C:/app/start.json" becomes "Cappstartjson".
  Jx_XString name;
  for (char16_t c : bootstrap.View()) {
    if (c == u'\\' || c == u'/' || c == u'.' || c == u' ' || c == u':' || c == u'\'' || c == u'"') continue;
    name.Append(&c, 1);
  }
  return name;
}

// "<app folder>Kwendorf/Drovana N/21", without a final '/'.
Jx_XString RuntimeFolder() {
  Jx_XString app;
  Jx_SystemUtil::GetAppFolderPath(app);
  if (app.IsEmpty() || app.GetAt(app.GetLength() - 1) != u'/') app.Append(u"/", 1);
  return Jx_XString::Format(u"%s%s%c%s%c%s", app.GetData(), u"Kwendorf", u'/', u"Drovana N", u'/', u"21");
}

// `missing` covers only an absent attribute; one that is present goes through JxSettingToInt with
// 0 as its fallback. Both callers pass 0, so a log element without sizes replaces the initial -1
// with 0.
int AttrNumber(const Jx_XmlNode& node, const char16_t* name, int missing) {
  Jx_XString text;
  if (!node.GetAttrStr(name, text)) return missing;
  return JxSettingToInt(text.GetData(), 0);
}

}  // namespace

Jx_ConfigXml::~Jx_ConfigXml() = default;

int Jx_ConfigXml::Load(const Jx_XString& key, const Jx_XString& bootstrap, const Jx_XString& name) {
  // Backslashes are turned first, so the search for '/' below also recognises "conf\a.xml" as a
  // path and not as a bare file name.
  const Jx_XString given = Jx_Path::ToSlashes(name);
  if (given.IsEmpty()) {
    // The key names the application's own sub-folder; a key that is a path
    // or "." / ".." would choose a file outside it.
    if (key == u"." || key == u".." || key.Find(u'/') >= 0 || key.Find(u'\\') >= 0) {
      JxReportUnusableSettingFile(Jx_XString::Format(u"%s/%s", key.GetData(), kConfigFileName),
                                  u"the application key is not a folder name");
      return -1;
    }
    Jx_XString folder;
    Jx_SystemUtil::GetDefaultConfigPath(folder);
    m_strFilePath = Jx_Path::Join(Jx_Path::Join(folder, key), Jx_XString(kConfigFileName));
  } else if (given.Find(u'/') < 0) {
    Jx_XString folder;
    Jx_SystemUtil::GetExecuteFolderPath(folder);
    m_strFilePath = Jx_Path::Join(folder, given);
  } else {
    m_strFilePath = given;
  }

  Jx_Buffer bytes;
  // This check comes before the read so that a missing file stays silent, while a file that exists
  // but is unreadable or empty is reported.
  if (Jx_File::GetFileSize(m_strFilePath) < 0) return -1;  // no file: the defaults apply, quietly
  if (Jx_File::ReadFile(m_strFilePath, bytes) != 0 || bytes.IsEmpty()) {
    JxReportUnusableSettingFile(m_strFilePath, u"it cannot be read");
    return -1;
  }
  if (!LoadXML(bytes) || !GetRootNode()) {
    JxReportUnusableSettingFile(m_strFilePath, u"it is not well-formed XML");
    return -1;
  }
  Jx_XmlNode root(GetRootNode());
  if (root.CompareTag(u"drovana-config") != 0) {
    JxReportUnusableSettingFile(m_strFilePath, u"its root is not drovana-config");
    return -1;
  }
  root.GetAttrStr(u"os", m_strOS);
  if (m_strOS.CompareNoCase(u"Windows") != 0) {
    JxReportUnusableSettingFile(m_strFilePath, u"its os is missing or another system's");
    return -1;
  }
  Jx_XmlNode application(root.GetChild(u"application", 0));
  if (application.IsNull()) {
    JxReportUnusableSettingFile(m_strFilePath, u"it has no application element");
    return -1;
  }
  Jx_XString text;
  // The application attributes are optional: an absent or empty one keeps the field's initial
  // value. They are stored before the log element is looked for, so they survive a -1 returned
  // there.
  if (application.GetAttrStr(u"file-logging", text) && !text.IsEmpty())
    m_nFileLogging = JxSettingToBoolean(text.GetData());
  if (application.GetAttrStr(u"loglevel", text) && !text.IsEmpty()) m_nLogLevel = Jx_Error::GetLogLevel(text);
  if (application.GetAttrStr(u"tracemode", text) && !text.IsEmpty()) m_strTraceMode = text;
  if (application.GetAttrStr(u"traceduration", text) && !text.IsEmpty())
    m_nTraceDuration = JxSettingToInt(text.GetData(), 0);

  Jx_XmlNode log(root.GetChild(u"log", 0));
  if (log.IsNull()) {
    JxReportUnusableSettingFile(m_strFilePath, u"it has no log element");
    return -1;
  }
  Jx_XString path;
  log.GetAttrStr(u"filepath", path);
  Jx_SystemUtil::ConvertRealPath(path, Jx_XString(), m_strLogFilePath, Jx_XString());
  m_nLogFileSize = AttrNumber(log, u"filesize", 0);
  m_nLogFileCount = AttrNumber(log, u"backupfilecount", 0);
  // An empty path is left empty and Load still succeeds; placing it would invent a file name from
  // the bootstrap address.
  if (!m_strLogFilePath.IsEmpty()) PlaceLogFile(bootstrap);
  return 0;
}

void Jx_ConfigXml::PlaceLogFile(const Jx_XString& bootstrap) {
  Jx_XString path = Jx_Path::NormalizePath(m_strLogFilePath);
  const int slash = path.ReverseFind(u'/');
  Jx_XString folder, file;
  // `file` keeps its leading '/', which is why the two parts are joined at the end without a
  // separator: "D:/logs/run.txt" splits into "D:/logs" and "/run.txt". A path that ends in '/' or
  // has none is taken wholly as a folder, and the file is named after the bootstrap address.
  if (slash >= 0 && slash != path.GetLength() - 1) {
    folder = path.GetLeft(slash);
    file = path.GetMid(slash);
    Jx_XString ext;
    if (Jx_SystemUtil::IsExecuteExt(file, ext)) {
      file = file.GetLeft(file.GetLength() - ext.GetLength());
      file.Append(u".log");
    }
  } else {
    folder = path;
    if (slash >= 0) folder = path.GetLeft(slash);  // a folder text: no doubled '/'
    file = Jx_XString::Format(u"/%s.log", CleanAddress(bootstrap).GetData());
  }
  // A log may only be written into the runtime's own folders, never into
  // one that starts programs with the session.
  if (Jx_SystemUtil::IsStartMenuPath(folder) || !Jx_SystemUtil::IsAliasSubPath(folder)) folder = RuntimeFolder();
  m_strLogFilePath = Jx_XString::Format(u"%s%s", folder.GetData(), file.GetData());
}

int Jx_ConfigXml::SetDefaultLogFile(const Jx_XString& bootstrap) {
  m_strLogFilePath = Jx_XString::Format(u"%s%c%s_%s.log", RuntimeFolder().GetData(), u'/', u"drovana",
                                        CleanAddress(bootstrap).GetData());
  return 0;
}

// ------------------------------------------------------------- creation

int Jx_ConfigXml::CreateConfigXml(Jx_ParsedCmd* cmd, int level, Jx_XString& mode, int duration) {
  if (!cmd) return -1;
  auto* config = new Jx_ConfigXml();
  if (!config) return -1;
  if (config->Load(cmd->m_strAppKey, cmd->m_strBootstrapUrl, cmd->m_strConfigFile) != 0) {
    // After a failed Load the caller's mode decides; after a successful one the file's mode does,
    // and the caller's level, mode and duration are ignored. Until SetConfigXml the object belongs
    // to this function, so each refusal deletes it.
    if (!IsTraceModeWord(mode)) {
      delete config;
      return -1;
    }
    config->SetDefaultLogFile(cmd->m_strBootstrapUrl);
    config->SetDefaultLogLevel(level);
    config->SetDefaultTraceMode(mode);
    config->SetDefaultTraceDuration(duration);
  } else if (!IsTraceModeWord(config->m_strTraceMode)) {
    delete config;
    return -1;
  }
  cmd->SetConfigXml(config);
  return 0;
}

int Jx_ConfigXml::CreateConfigXml(Jx_ParsedCmd* cmd) {
  if (!cmd) return -1;
  auto* config = new Jx_ConfigXml();
  if (!config) return -1;
  if (config->Load(cmd->m_strAppKey, cmd->m_strBootstrapUrl, cmd->m_strConfigFile) != 0) {
    // The trace mode is not checked on this path, so the object is attached even with an empty
    // mode, and level and duration keep whatever Load left in them.
    config->SetDefaultLogFile(cmd->m_strBootstrapUrl);
  } else if (!IsTraceModeWord(config->m_strTraceMode)) {
    delete config;
    return -1;
  }
  cmd->SetConfigXml(config);
  return 0;
}

int Jx_ConfigXml::CreateConfigXml(Jx_ParsedCmd* cmd, Jx_XString& level, Jx_XString& mode, Jx_XString& path,
                                  int size, int count, int duration) {
  if (!cmd) return -1;
  auto* config = new Jx_ConfigXml();
  if (!config) return -1;
  // No file is read here, so the file path stays empty and file logging stays 0.
  Jx_SystemUtil::ConvertRealPath(path, Jx_XString(), config->m_strLogFilePath, Jx_XString());
  config->m_nLogLevel = Jx_Error::GetLogLevel(level);
  config->m_strTraceMode = mode;
  config->m_nLogFileSize = size;
  config->m_nLogFileCount = count;
  config->m_nTraceDuration = duration;
  cmd->SetConfigXml(config);
  return 0;
}

void Jx_ConfigXml::DestroyConfigXml(Jx_ParsedCmd* cmd) {
  // The command line owns the object, so it is cleared through its setter; deleting it here would
  // leave the command line with a dangling pointer.
  if (cmd) cmd->SetConfigXml(nullptr);
}
