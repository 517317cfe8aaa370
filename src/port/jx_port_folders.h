// Known folders of the user and of the running program.
//
// The Windows folders that callers ask for map to the XDG folders, read from
// the environment at every call (nothing is cached here, so a changed HOME or
// XDG_* variable takes effect at once):
//   roaming application data      $XDG_DATA_HOME   (~/.local/share)
//   local application data (also  $XDG_CACHE_HOME  (~/.cache)
//     the low-integrity one)
//   settings                      $XDG_CONFIG_HOME (~/.config)
//   documents, desktop            XDG_DOCUMENTS_DIR / XDG_DESKTOP_DIR of
//                                 $XDG_CONFIG_HOME/user-dirs.dirs, else
//                                 ~/Documents, ~/Desktop
//   user profile                  $HOME
//   Startup folder                $XDG_CONFIG_HOME/autostart
//   start-menu programs           $XDG_DATA_HOME/applications
//   temporary folder              $TMPDIR, else /tmp
//   programs folder               $HOME/.local/opt (the runtime installs per
//                                 user, never elevated)
//   all users' application data   first entry of $XDG_DATA_DIRS
//                                 (/usr/local/share)
//   all users' start-menu programs  that entry with applications/
//   all users' Startup folder     first entry of $XDG_CONFIG_DIRS
//                                 (/etc/xdg) with autostart/
// There is no all-users desktop: callers use the user's.
// Without an absolute HOME the account's home folder from the user database
// stands for it. A relative XDG_* value is ignored, as the XDG rules ask. Every folder text
// ends with '/'. The folders are not created here.
#ifndef JX_PORT_FOLDERS_H
#define JX_PORT_FOLDERS_H

class Jx_XString;

enum class Jx_PortFolder {
  kRoamingAppData,
  kLocalAppData,
  kLocalAppDataLow,
  kConfig,
  kDocuments,
  kDesktop,
  kProfile,
  kStartup,
  kStartMenuPrograms,
  kTemp,
  kPrograms,
  kCommonAppData,
  kCommonStartMenuPrograms,
  kCommonStartup,
};

// 0 with `out` set, or -1 (out emptied) when the folder cannot be found
// (no home folder for a folder that needs it).
int JxPortGetKnownFolder(Jx_PortFolder folder, Jx_XString& out);

// The folder of the running program (from /proc/self/exe), ending with '/'.
// -1 when it cannot be read.
int JxPortGetExecutableFolder(Jx_XString& out);

// The full path of the running program; -1 when it cannot be read.
int JxPortGetExecutablePath(Jx_XString& out);

#endif  // JX_PORT_FOLDERS_H
