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
  Jx_XString m_programName;
  Jx_XString m_installLocation;
  Jx_XString m_applicationKey;
  Jx_XString m_bootstrapJson;
  Jx_XString m_shortcutInstallType;
  Jx_XString m_shortcutIconFile;
  Jx_XString m_splashImagePath;
  Jx_XString m_splashShowMessage;
  Jx_XString m_renameExecutable;
  Jx_XString m_updateBrowser;
  Jx_XString m_installMode;
  Jx_XString m_autoUpdate;
  Jx_XString m_onlyOne;
  Jx_XString m_engineSetupKey;
  Jx_XString m_setupVersion;

  // Derived fields.
  Jx_XString m_optionFolder;
  Jx_XString m_projectFolder;
  Jx_XString m_applicationArchive;
  Jx_XString m_frameworkArchive;
  Jx_XString m_resourceArchive;
  Jx_XString m_startFile;
  int m_bootstrapIsLocal = 0;
  int m_optionsLoaded = 0;
  int m_quiet = 0;
  Jx_XString m_launchText;

 private:
  int BootstrapRule(const Jx_XString& value);
  void ShortcutTypeRule(const Jx_XString& value);
  int FileRule(const Jx_XString& value, bool icon, Jx_XString& field);
  void UpdateBrowserRule(const Jx_XString& value);
};

#endif  // JX_SETUPOPTIONS_H
