// The setup-info step: shortcuts recorded for the setup's own application
// key and bootstrap address are made again, pointing at the installed
// launcher.
#include "basic/jx_path.h"
#include "installer/jx_installerdlg.h"
#include "installer/jx_installproc.h"
#include "installer/jx_setupoptions.h"
#include "installer/jx_shortcut.h"
#include "installer/jx_xml.h"

namespace {

// Compares the keys without case, so "-k" is found as well as "-K".
bool HasSwitch(const Jx_InstallSwitchMap& switches, const char16_t* name) {
  for (const auto& entry : switches)
    if (Jx_XString(entry.first).CompareNoCase(name) == 0) return true;
  return false;
}

// A missing switch and one with an empty value both give empty text; HasSwitch tells them apart.
Jx_XString SwitchValue(const Jx_InstallSwitchMap& switches, const char16_t* name) {
  for (const auto& [key, value] : switches)
    if (Jx_XString(key).CompareNoCase(name) == 0) return Jx_XString(value);
  return Jx_XString();
}

// The file comes from outside the setup: a shortcut may only be a plain
// name in the user's own desktop or applications folder.
bool IsPlainId(const Jx_XString& id) {
  // ".." is refused anywhere in the name, so "a..b" fails too.
  return !id.IsEmpty() && id.Find(u'/') < 0 && id.Find(u'\\') < 0 && id.Find(u"..") < 0 && id.CompareNoCase(u".") != 0;
}

bool IsShortcutFolder(BQEngineInstallUtil& util, const Jx_XString& location) {
  if (location.IsEmpty()) return false;
  for (int csidl : {JX_CSIDL_DESKTOP, JX_CSIDL_PROGRAMS}) {
    Jx_XString folder;
    // A folder that cannot be looked up is skipped, so it never matches.
    if (util.GetSpecialFolder(csidl, folder) == 0 && Jx_Path::IsSamePath(folder, Jx_Path::ToSlashes(location)))
      return true;
  }
  return false;
}

}  // namespace

Jx_XString JxSetupInfoLauncherPath(BQEngineInstallUtil& util) {
  Jx_XString folder = util.GetProgramFilesFolder();
  BQEngineInstallUtil::AddBackslash(folder);
  // String 501 names the runtime's folder once a packaged copy set it.
  folder.Append(JxSetupCustomStringIsSet(501) ? Jx_Path::ToSlashes(JxSetupCustomString(501))
                                              : Jx_XString(JX_INSTALL_PRODUCT_FOLDER JX_INSTALL_VERSION_FOLDER));
  BQEngineInstallUtil::AddBackslash(folder);
  folder.Append(u"drovana");
  return folder;
}

void JxCreateShortcutsFromSetupInfo(const std::vector<Jx_XString>& args, const Jx_XString& launcherPath) {
  Jx_InstallSwitchMap own;
  // The first argument is the program itself and is left out; with no arguments at all the list is
  // empty.
  ParseCommandLineArgs(std::vector<Jx_XString>(args.size() > 1 ? args.begin() + 1 : args.end(), args.end()), own);
  if (SwitchValue(own, u"-US").CompareNoCase(u"true") != 0) return;
  const Jx_XString key = SwitchValue(own, u"-K"), address = SwitchValue(own, u"-S");
  BQEngineInstallUtil util;
  Jx_XString file = GetLocalLowFolder();
  BQEngineInstallUtil::AddBackslash(file);
  file.Append(JX_INSTALL_PRODUCT_FOLDER JX_INSTALL_VERSION_FOLDER u"/drovanasetupinfo.xml");
  Jx_Xml xml;
  if (!xml.LoadFile(file, true)) return;
  // The node only ends the loop: the attributes are read from the element that the last find left
  // xml on.
  for (_xmlNode* node = xml.FindElement(u"shortcut"); node; node = xml.FindNextElement(u"shortcut")) {
    const Jx_XString id = xml.GetAttribute(u"id"), location = xml.GetAttribute(u"location"),
                     icon = xml.GetAttribute(u"icon"), target = xml.GetAttribute(u"target"),
                     command = xml.GetAttribute(u"command");
    Jx_InstallSwitchMap theirs;
    // The recorded command holds only arguments, so a program name goes in front to give
    // ParseCommandLine a full line.
    Jx_XString line = u"drovana.exe ";
    line.Append(command);
    ParseCommandLine(line, theirs);
    // Both switches must be present. Without this test an entry that lacks them would read as
    // empty and match a setup started without -K and -S.
    if (!HasSwitch(theirs, u"-K") || !HasSwitch(theirs, u"-S")) continue;
    const Jx_XString theirKey = SwitchValue(theirs, u"-K"), theirAddress = SwitchValue(theirs, u"-S");
    if (theirKey.CompareNoCase(key.GetData()) != 0 || theirAddress.CompareNoCase(address.GetData()) != 0)
      continue;
    // Checked before the path is built, because id and location become the path that is written.
    if (!IsPlainId(id) || !IsShortcutFolder(util, location)) continue;
    Jx_XString link = Jx_Path::ToSlashes(location);
    BQEngineInstallUtil::AddBackslash(link);
    link.Append(id);
    link = JxShortcutFileName(link);
    // Where the old link points is taken from the recorded target, not from the link file. A link
    // that is gone is made again even if that target matches.
    if (ShortcutExists(link) && Jx_Path::ToSlashes(target).CompareNoCase(launcherPath.GetData()) == 0) continue;
    CreateShellLink(link, launcherPath, command, Jx_Path::ToSlashes(location), icon, id);
  }
}
