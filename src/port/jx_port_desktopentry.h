// Shortcuts: desktop entries ("<name>.desktop" files) that start a program.
//
// Every value is escaped as desktop entries require (backslashes, line
// breaks, tabs), and each word of Exec is quoted with its quote, backslash,
// dollar and backquote characters escaped and '%' doubled, so that no text
// can add a key or change the command. Control characters other than line
// breaks and tabs have no escape and are refused.
#ifndef JX_PORT_DESKTOPENTRY_H
#define JX_PORT_DESKTOPENTRY_H

#include <cstdint>
#include <vector>

#include "basic/jx_xstring.h"

struct Jx_PortDesktopEntry {
  // Name; the file's name when empty. A Comment equal to it would only
  // repeat it, so none is written.
  Jx_XString name;
  std::vector<Jx_XString> exec;  // the program, then its arguments
  Jx_XString workingFolder;      // Path (left out when empty)
  Jx_XString icon;               // Icon (left out when empty)
  // StartupWMClass: the class of the windows the program shows, with which
  // the desktop matches them to this entry (left out when empty).
  Jx_XString windowClass;
  // StartupNotify=true: the program completes the startup sequence that
  // the desktop gives it, so the desktop may show it starting.
  bool startupNotify = false;
};

// Writes an application entry to `file`: a new file beside it, renamed over
// it, so an earlier entry is replaced whole or not at all and a link at that
// name is replaced, never written through. An entry in the user's desktop
// folder is made executable, as desktops require before they start it. 0,
// or a Win32 error (JX_ERROR_INVALID_PARAMETER for an empty program or a
// refused character; the file is then untouched).
uint32_t JxPortWriteDesktopEntry(const Jx_XString& file, const Jx_PortDesktopEntry& entry);

// Reads back the Name, Exec (split into its words), Path, Icon,
// StartupWMClass and StartupNotify of the file's "Desktop Entry" group. 0, or a Win32 error (JX_ERROR_BAD_FORMAT
// when the group or its Exec is missing).
uint32_t JxPortReadDesktopEntry(const Jx_XString& file, Jx_PortDesktopEntry& out);

#endif  // JX_PORT_DESKTOPENTRY_H
