// Path aliases and the runtime's folders.
//
// Folder texts end with '/'. The per-user folders are computed once per
// process, created on disk and cached:
//   app folder          the user's local application-data folder
//   settings folder     <app folder>Kwendorf/Drovana N/21/
//   its sub-folders     Cache/ (with Cache/Temp/), Component/, Config/, Content/
// Path aliases are names between two percent signs ("%USERAPP%data/a.txt");
// ConvertRealPath resolves them. Any thread may call these functions.
#ifndef JX_SYSTEMUTIL_PATH_H
#define JX_SYSTEMUTIL_PATH_H

#include "basic/jx_xstring.h"

class Jx_PlatformGlobal;
class Jx_Window;

namespace Jx_SystemUtil {

// out = path with every alias resolved and '\' turned into '/'. Always 0.
// Passing Jx_XString::_JxNullString itself as componentName makes
// COMPONENTHOME use the application key of the current platform object.
int ConvertRealPath(const Jx_XString& path, const Jx_XString& componentPath, Jx_XString& out,
                    const Jx_XString& componentName, int unused = 0);

// 1 when the path contains the folder of USERAPP, MYDOCUMENT, EXECUTE or
// USERAPPLOCAL.
int IsAliasSubPath(const Jx_XString& path);
// 1 when path equals base or lies below it (normalised, whole components).
int IsPathUnderOf(Jx_XString path, Jx_XString base);
// 1 when the path begins with the documents folder.
int IsPersonalPath(const Jx_XString& path);
// 1 when the path lies in the user's Startup (autostart) folder.
int IsStartMenuPath(const Jx_XString& path);

// The absolute path of a script's file name, checked against the trust rules
// when it lies outside the documents folder. 1 with out set, 0 when refused.
int GetPersonalPathForFileName(const Jx_XString& fileName, Jx_Window* window, Jx_XString& out);
// The same with the window's platform object (null: no rules to apply).
int GetPersonalPathForPlatform(const Jx_XString& fileName, Jx_PlatformGlobal* platform, Jx_XString& out);
// Absolute, normalised path; relative names are taken in the documents folder.
Jx_XString MakeFileName(const char16_t* fileName);

int GetAppFolderPath(Jx_XString& out);
int GetAppLocalFolderPath(Jx_XString& out);
int GetExecuteFolderPath(Jx_XString& out);
int GetMyDocumentPath(Jx_XString& out);
// CSIDL numbers: 0 desktop, 2 start-menu programs, 5 documents, 7 Startup,
// 26 application data, 28 local application data, 40 user profile. Others
// (38, program files, among them) have no folder here and give -1.
int GetFolderPath(int csidl, Jx_XString& out);
int GetSpacialFolderPath(int csidl, Jx_XString& out);
// The settings folder below the local application data (the cache folder):
// what can be made or fetched again (caches, components, logs).
int GetSettingXmlPath(Jx_XString& out);
// The same folder below the roaming application data ($XDG_DATA_HOME): what
// the application keeps and cannot fetch again (the profile files), so that
// clearing caches does not lose it. Made when missing; ends with '/'.
int GetProfileFolderPath(Jx_XString& out);
int GetDefaultCachePath(Jx_XString& out);
int GetDefaultComponentPath(Jx_XString& out);
int GetDefaultConfigPath(Jx_XString& out);
int GetDefaultContentPath(Jx_XString& out);
int GetResourceFolderPath(Jx_XString& out);

// out = "DV" and ten upper-case hex digits of the text's djb2 hash.
int GetRandomFileName(const Jx_XString& unused, const Jx_XString& source, Jx_XString* out);
// 1 when the name ends with an executable extension (out = that ending as
// written in the name), else 0.
int IsExecuteExt(const Jx_XString& fileName, Jx_XString& out);
// Puts the folder in front of the program search path (PATH). 1 on success.
int SetEnvironmentPath(const Jx_XString& folder);
// Writes the buffer as the whole file (replacing it atomically). 0 or -1.
int SaveFileFromBuffer(const Jx_XString& path, const Jx_Buffer& buffer, int unused = 0);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_PATH_H
