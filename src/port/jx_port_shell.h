// The desktop shell: opening things with the user's chosen applications.
//
// Opening goes through xdg-open, which picks the application for a file,
// folder, mail address or web location by the desktop's associations. The
// default web browser is the desktop entry that `xdg-settings get
// default-web-browser` names (else the handler of the "http" scheme); its
// program is the first word of the entry's Exec line. Started programs are
// not waited for. Any thread may call these functions.
#ifndef JX_PORT_SHELL_H
#define JX_PORT_SHELL_H

#include <cstdint>

class Jx_XString;

// Opens `target` with its associated application. 0, or the Win32 error of
// starting xdg-open (JX_ERROR_FILE_NOT_FOUND when it is not installed).
uint32_t JxPortShellOpen(const char16_t* target);

// The default browser's desktop id without ".desktop" (e.g. "firefox") and
// its program. 0, or JX_ERROR_FILE_NOT_FOUND when none is configured.
uint32_t JxPortGetDefaultBrowser(Jx_XString& name, Jx_XString& program);

#endif  // JX_PORT_SHELL_H
