// The setup's options: what it installs for which application. They come
// from an option file ("SetupResource.ini" or "SetupResource.json") inside
// the option archive "SetupResource.zip", with an optional project archive
// "ProjectResource.zip", else from the setup's customisation strings, else
// from fixed fallbacks.
#ifndef JX_SETUPOPTIONS_H
#define JX_SETUPOPTIONS_H

#include <vector>

#include "basic/jx_xstring.h"

class BQEngineInstallUtil;

// The setup's customisation string `id`: the text a packaged copy put in,
// else its placeholder. Empty for an id without one.
Jx_XString JxSetupCustomString(int id);
// The placeholder of customisation string `id`; null for an id without one.
const char16_t* JxSetupPlaceholder(int id);
// True when string `id` no longer holds its placeholder.
bool JxSetupCustomStringIsSet(int id);
// Whether an option or string value is `value`, in any case (option files
// and packaged strings are written by hand).
inline bool JxSetupIs(const Jx_XString& text, const char16_t* value) { return text.CompareNoCase(value) == 0; }

class Jx_SetupOptions {
 public:
  // 1 when an option file was read, 0 when there was none or it was
  // rejected, -1 when its icon or splash image failed its rule.
  int FindSetupResource(BQEngineInstallUtil& util);
  int LoadSetupResourceIni(const Jx_XString& path);
  int LoadSetupResourceJson(const Jx_XString& path);
  // `args` as the program received them, its own name first.
  void ReadCommandLine(const std::vector<Jx_XString>& args);

  // The option record.
  Jx_XString m_ProgramName;
  Jx_XString m_InstallLocation;
  Jx_XString m_ApplicationKey;
  Jx_XString m_BootstrapJson;
  Jx_XString m_ShortcutInstallType;
  Jx_XString m_ShortcutIconFile;
  Jx_XString m_SplashImagePath;
  Jx_XString m_SplashShowMessage;
  Jx_XString m_RenameExecutable;
  Jx_XString m_UpdateBrowser;
  Jx_XString m_InstallMode;
  Jx_XString m_AutoUpdate;
  Jx_XString m_OnlyOne;
  Jx_XString m_EngineSetupKey;
  Jx_XString m_SetupVersion;

  // Derived fields.
  Jx_XString m_OptionFolder;
  Jx_XString m_ProjectFolder;
  Jx_XString m_ApplicationArchive;
  Jx_XString m_FrameworkArchive;
  Jx_XString m_ResourceArchive;
  Jx_XString m_StartFile;
  int m_BootstrapIsLocal = 0;
  int m_OptionsLoaded = 0;
  int m_Quiet = 0;
  Jx_XString m_LaunchText;

 private:
  int BootstrapRule(const Jx_XString& value);
  void ShortcutTypeRule(const Jx_XString& value);
  int FileRule(const Jx_XString& value, bool icon, Jx_XString& field);
  void UpdateBrowserRule(const Jx_XString& value);
};

#endif  // JX_SETUPOPTIONS_H
