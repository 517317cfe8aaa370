// The start-up settings of one run: filled from the launcher's command line,
// then from the profile files, and copied into the platform object by its
// Init. The object also owns the run's configuration object.
//
// The command line is a list of option names, each followed by one value;
// names compare without regard to case and a word that names no option is
// skipped on its own. Paths given with '\' separators have them turned
// into '/'. Used by one thread (the launcher's) at a time.
#ifndef JX_PARSEDCMD_H
#define JX_PARSEDCMD_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_ConfigXml;
class Jx_ProfileXml;

// Indexes of the developer switches, in the order the profiles list them.
enum Jx_DevSwitch : int {
  JX_DEV_SSLUNLOCK,
  JX_DEV_LOADHTTPLOG,
  JX_DEV_CACHEMNGLOG,
  JX_DEV_PERFHTTPLOG,
  JX_DEV_TRACEHTTPLOG,
  JX_DEV_DUMPHTTPLOG,
  JX_DEV_DUMPHTTPCODE,
  JX_DEV_DUMPTIMEOUTLOG,
  JX_DEV_UPDATEENGINE,
  JX_DEV_LOADLOCALFRAMEWORK,
  JX_DEV_USEHTTPKEEPALIVE,
  JX_DEV_COUNT
};

class Jx_ParsedCmd {
 public:
  // Every setting at its default.
  Jx_ParsedCmd();
  // Deletes the owned configuration object.
  ~Jx_ParsedCmd();
  Jx_ParsedCmd(const Jx_ParsedCmd&) = delete;
  Jx_ParsedCmd& operator=(const Jx_ParsedCmd&) = delete;

  // Parses the command line into the settings. Always 1; an empty text
  // changes nothing. Malformed numbers read as the number reader gives them
  // (0 when no digit leads), clamped into 32 bits.
  int ParseCommandLineWithOption(const Jx_XString& text);
  // 1 when the application key and the bootstrap address are both given.
  int IsValid() const;
  // 1 for a normal run, 0 for a run under the development tool ("-Q").
  int IsRunTime() const { return m_nToolWindow == 0 ? 1 : 0; }
  int GetMobileMode() const { return m_nMobileMode; }

  Jx_ConfigXml* GetConfigXml() const { return m_pConfigXml; }
  // Takes ownership; a configuration object held before is deleted.
  void SetConfigXml(Jx_ConfigXml* config);

  // Fills settings from a loaded profile: 0 when the component and cache
  // folders exist afterwards, else -1.
  int UpdateSettingFromProfileXml(Jx_ProfileXml* profile);
  // Records the settings in the profile's key element: 0, or -1 at the
  // first value that cannot be set (or without a component path).
  int UpdateSettingToProfileXml(Jx_ProfileXml* profile);

  // Writes the global value text ("-V") into a new file in the cache folder
  // and records its name as the profile's "globalvalue". 1 when there was
  // nothing to write or all of it was written and recorded, else 0.
  int WriteGlobalValue(Jx_ProfileXml& profile);

  // ---- the settings, with the option or profile value that sets each
  Jx_XString m_strAppKey;          // "-K"
  Jx_XString m_strADLUrl;          // the launcher, after the bootstrap download
  Jx_XString m_strBootstrapUrl;    // "-S"
  Jx_XString m_strComponentPath;   // "-C"; "componentpath"; default folder
  Jx_XString m_strComponentUrl;    // "-CJ"
  Jx_XString m_strFrameworkPath;   // "-FJ"; "FrameworkJSPath"
  Jx_XString m_strPJ;              // "-PJ"
  Jx_XString m_strSplashImage;     // "-SP"; "splashimage"
  int m_nCloseOnError = -1;        // "-NWESP"
  int m_nLeft = -9999;             // "-Lf"; "left"
  int m_nTop = -9999;              // "-Tp"; "top"
  int m_nWidth = -9999;            // "-Wd"; "width"
  int m_nHeight = -9999;           // "-Ht"; "height"
  int m_nCommThreadCount = 3;      // "-THR"; "commthreadcount"
  int m_nCommWaitTime = -1;        // "-TW" (milliseconds); "commthreadwaittime" (seconds)
  int m_nOnlyOne = -1;             // "-OO"; "onlyone"
  int m_nDebugMode = 0;            // "-D"
  int m_nDebugPort = -1;           // "-D"
  Jx_XString m_strCachePath;       // the default cache folder
  Jx_XString m_strErrorFile;       // "-E"; "errfile"
  int64_t m_nToolWindow = 0;       // "-Q"
  int m_nQuickView = 0;            // "-VQ"
  Jx_XString m_strQuickViewUrl;    // "-i"
  Jx_XString m_strGlobalValueFile; // "-gf"; "globalvalue"
  Jx_XString m_strLoadingImage;    // "-LG"; "loadingimage"
  Jx_XString m_strGlobalValue;     // "-V"
  int m_nShowInitError = 1;        // "-SIE"; "showiniterror"
  int m_nMobileMode = 0;           // "-MM"
  int m_nHttpTimeout = 60;         // "-CT"
  Jx_XString m_strSO;              // "-SO"
  Jx_XString m_strScreenId;        // "-SCR"
  Jx_XString m_strSplashMessage;   // "-SM"; "splashmessage"
  Jx_XString m_strAutoUpdate;      // "-AU"; "autoupdate"
  Jx_XString m_strConfigFile;      // "-NC"
  int m_nDevSwitch[JX_DEV_COUNT];  // developer settings of the profiles; -1 each
  int m_nCodeCache = 1;            // "-CC"
  int m_nCodeCacheMode = -1;       // "-CC"
  Jx_XString m_strDevToolsHost;    // "-RPP"
  int m_nDevToolsPort = -1;        // "-RPP"
  int m_nBreakOnStart = 0;         // "-brk"
  // Limits on what a server's answers may make the runtime hold, from the
  // profile's settings; 0 keeps the runtime's default.
  int64_t m_nMaxBootstrapBytes = 0;    // "maxbootstrapmb" (megabytes)
  int64_t m_nMaxBootstrapModules = 0;  // "maxbootstrapmodules"
  int64_t m_nMaxImageBytes = 0;        // "maximagemb": the decoded pixels of one picture
  int64_t m_nImagesInFlightBytes = 0;  // "imagesinflightmb": of every picture being decoded at once

 private:
  void ApplyCodeCache(const Jx_XString& value);
  void ApplyDevToolsAddress(const Jx_XString& value);
  void NormalizeBootstrapUrl();

  Jx_ConfigXml* m_pConfigXml = nullptr;
};

#endif  // JX_PARSEDCMD_H
