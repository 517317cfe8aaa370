// Shortcuts to the installed launcher: desktop entries ("<name>.desktop";
// a name that does not end with ".desktop", in any letter case, gets it).
#ifndef JX_SHORTCUT_H
#define JX_SHORTCUT_H

#include <cstdint>

#include "basic/jx_xstring.h"

// The link path with ".desktop" added unless it already ends so.
Jx_XString JxShortcutFileName(const Jx_XString& link);

// The shortcut script for a script host: the folder lines for each folder
// from the top of the link's folder down, then the link's values; every
// text is escaped for the quotes that enclose it, so that no value can
// change the script.
Jx_XString JxShortcutScriptText(const Jx_XString& link, const Jx_XString& target, const Jx_XString& arguments,
                                const Jx_XString& icon, const Jx_XString& workingFolder,
                                const Jx_XString& description);

// Makes the shortcut through the script host: writes the script into the
// setup's private temporary folder, starts the host and removes the script.
// No script host exists on this system, so this ends as a host that cannot
// be started does: 0x80070000 | the error. 0x80070005 when the script
// cannot be written.
int CreateShortcutThroughScriptHost(const Jx_XString& link, const Jx_XString& target, const Jx_XString& arguments,
                                    const Jx_XString& icon, const Jx_XString& workingFolder,
                                    const Jx_XString& description, int elevate);

// The link path is used as it is (nothing appended, no folder made); the
// arguments are a command text, split like the setup's command line. The
// entry names the window class of `applicationKey`, or without one of the
// key that a "-k" argument gives, and says that the launcher completes its
// startup sequence. 0, or an error in the HRESULT form.
int CreateShellLink(const Jx_XString& link, const Jx_XString& target, const Jx_XString& arguments,
                    const Jx_XString& workingFolder, const Jx_XString& icon, const Jx_XString& description,
                    const Jx_XString& applicationKey = Jx_XString());

// The PNG picture that desktop entries show for an installed icon file:
// "<data home>/icons/hicolor/<w>x<h>/apps/drovana-<name>.png", the name
// made of the icon file's name and a check sum of its path, so that two
// installs never share one. JxInstallDesktopIcon writes the largest image
// of the icon file there (when it is PNG-compressed) and gives its path,
// or the icon path as it is when it has none; JxRemoveDesktopIcon removes
// it in every size, and the icon folders that it leaves empty.
Jx_XString JxInstallDesktopIcon(const Jx_XString& iconFile);
void JxRemoveDesktopIcon(const Jx_XString& iconFile);

// 1 when the shortcut file (".desktop" added as above) can be opened for
// reading.
int ShortcutExists(const Jx_XString& link);

#endif  // JX_SHORTCUT_H
