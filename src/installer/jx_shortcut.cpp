/*
 * Makes, finds and cleans up shortcuts. CreateShortcutByScript picks the route: a protected-mode
 * process goes through a script text, others get a desktop entry from CreateShellLink. That
 * function also copies the icon's picture into the user's icon theme, under a name derived from
 * the icon path. Removal derives the same name again, so it must be given the same path spelling
 * as the installation.
 */
#include "installer/jx_shortcut.h"

#include <dirent.h>
#include <fcntl.h>
#include <zlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "basic/jx_buffer.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "installer/jx_installproc.h"
#include "installer/jx_installutil.h"
#include "port/jx_port_desktopentry.h"
#include "port/jx_port_dialog.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_window.h"

namespace {

constexpr uint32_t kHresultWin32 = 0x80070000u;
constexpr int kEFail = static_cast<int>(0x80004005u);

// Zero stays zero; any other code keeps its low 16 bits under 0x8007, so 5 becomes 0x80070005.
int FromWin32(uint32_t error) { return error == 0 ? 0 : static_cast<int>(kHresultWin32 | (error & 0xFFFF)); }

// Escapes for a script text between `quote` characters.
Jx_XString Escaped(const Jx_XString& text, char16_t quote) {
  // The result includes the enclosing quotes. With a single quote as `quote`, it's becomes 'it\'s'
  // and c:\a becomes 'c:\\a'.
  std::u16string out(1, quote);
  for (char16_t c : text.View()) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      // U+2028 and U+2029 can end a line in JavaScript, which would break the string literal, so
      // they are written as escapes.
      case 0x2028: out += u"\\u2028"; break;
      case 0x2029: out += u"\\u2029"; break;
      default:
        // Only the enclosing quote needs a backslash; the other kind passes through unchanged.
        if (c == quote) out += u'\\';
        out += c;
    }
  }
  out += quote;
  return Jx_XString(std::u16string_view(out));
}

Jx_XString Quoted(const Jx_XString& text) { return Escaped(text, u'\''); }

// The value is passed as an argument, not as part of the format, so a percent sign in a path stays
// plain text.
Jx_XString Line(const char16_t* format, const Jx_XString& value) { return Jx_XString::Format(format, value.GetData()); }

}  // namespace

Jx_XString JxShortcutFileName(const Jx_XString& link) {
  Jx_XString path = Jx_Path::ToSlashes(link);
  // The length test comes first because ".desktop" has 8 characters and a shorter path cannot end
  // with it.
  if (path.GetLength() >= 8 && path.GetRight(8).CompareNoCase(u".desktop") == 0) return path;
  path.Append(u".desktop");
  return path;
}

Jx_XString JxShortcutScriptText(const Jx_XString& link, const Jx_XString& target, const Jx_XString& arguments,
                                const Jx_XString& icon, const Jx_XString& workingFolder,
                                const Jx_XString& description) {
  Jx_XString text = u"var fso;\r\nfso = new ActiveXObject(\"Scripting.FileSystemObject\");\r\n";
  // The folders from the top down to the link's own; the root is no folder
  // to make.
  std::vector<Jx_XString> folders;
  Jx_XString folder = Jx_Path::ToSlashes(link);
  // For "/a/b/c.desktop" the loop finds "/a/b", then "/a", and stops at the slash at index 0.
  // Inserting at the front puts parents first, which matters because CreateFolder makes one level
  // at a time.
  for (int slash = folder.ReverseFind(u'/'); slash > 0; slash = folder.ReverseFind(u'/')) {
    folder = folder.GetLeft(slash);
    folders.insert(folders.begin(), folder);
  }
  for (const Jx_XString& f : folders) {
    text.Append(Line(u"if(! fso.FolderExists(%s))\r\n", Quoted(f)));
    text.Append(Line(u"\tfso.CreateFolder(%s);\r\n", Quoted(f)));
  }
  text.Append(u"var WshShell = WScript.CreateObject(\"WScript.Shell\");\r\n");
  text.Append(Line(u"var oShellLink = WshShell.CreateShortcut(%s);\r\n", Quoted(link)));
  text.Append(Line(u"oShellLink.TargetPath = %s;\r\n", Quoted(target)));
  // Arguments often hold double quotes themselves; Escaped puts a backslash before each. Empty
  // optional values get no line, so the link keeps its defaults.
  if (!arguments.IsEmpty()) text.Append(Line(u"oShellLink.Arguments = %s;\r\n", Escaped(arguments, u'"')));
  if (!icon.IsEmpty()) text.Append(Line(u"oShellLink.IconLocation = %s;\r\n", Quoted(icon)));
  if (!workingFolder.IsEmpty()) text.Append(Line(u"oShellLink.WorkingDirectory = %s;\r\n", Quoted(workingFolder)));
  if (!description.IsEmpty()) text.Append(Line(u"oShellLink.Description = %s;\r\n", Quoted(description)));
  text.Append(u"oShellLink.Save();\r\n");
  return text;
}

int CreateShortcutThroughScriptHost(const Jx_XString& link, const Jx_XString& target, const Jx_XString& arguments,
                                    const Jx_XString& icon, const Jx_XString& workingFolder,
                                    const Jx_XString& description, int /*elevate*/) {
  const Jx_XString script = JxShortcutScriptText(JxShortcutFileName(link), target, arguments, icon, workingFolder,
                                                 description);
  // The private folder: no other user can swap the script before it runs.
  const Jx_XString temp = GetTempFolder();
  if (temp.IsEmpty()) return static_cast<int>(kHresultWin32 | JX_ERROR_ACCESS_DENIED);
  Jx_XString path = temp;
  path.Append(u"_ShortcutJS.js");
  if (Jx_File::WriteFile(path, script, JX_CP_ACP, JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK) < 0)
    return static_cast<int>(kHresultWin32 | JX_ERROR_ACCESS_DENIED);
  // No script host exists on this system: starting it fails as for a
  // missing program.
  const int result = FromWin32(JX_ERROR_FILE_NOT_FOUND);
  Jx_File::Delete(path);
  return result;
}

int CreateShellLink(const Jx_XString& link, const Jx_XString& target, const Jx_XString& arguments,
                    const Jx_XString& workingFolder, const Jx_XString& icon, const Jx_XString& description,
                    const Jx_XString& applicationKey) {
  Jx_XString program = Jx_Path::ToSlashes(target);
  if (program.IsEmpty()) return kEFail;
  // A desktop entry may be started from any folder, so a relative target is fixed to the current
  // one: "bin/run" in "/home/u" becomes "/home/u/bin/run".
  if (program.GetAt(0) != u'/') {
    char here[4096];
    if (!getcwd(here, sizeof here)) return kEFail;
    program = Jx_Path::Join(Jx_XString::FromUtf8(here), program);
  }
  Jx_PortDesktopEntry entry;
  entry.name = description;
  entry.exec.push_back(program);
  for (const Jx_XString& word : SplitCommandText(arguments)) entry.exec.push_back(word);
  // The program's windows carry the class its application key gives them:
  // the desktop matches them to this entry by it. A launcher started
  // without arguments takes its key from its argument file.
  Jx_XString key = applicationKey;
  // Searched only when the caller gave no key. The search starts after the program and stops
  // before the last word, so a trailing "-k" without a value is ignored; "-k shop" gives "shop".
  for (size_t i = 1; key.IsEmpty() && i + 1 < entry.exec.size(); ++i)
    if (entry.exec[i].CompareNoCase(u"-k") == 0) key = entry.exec[i + 1];
  // The launcher takes every "./" and then every "..\\" out of the key
  // before it names the class.
  key.Replace(u"./", u"");
  // The order matters: "../.\shop" first becomes "..\shop" and then "shop", while the reverse
  // order would leave "..\shop". The result must equal the launcher's, or the window class will
  // not match.
  key.Replace(u"..\\", u"");
  if (!key.IsEmpty())
    entry.windowClass = Jx_XString::FromUtf8(JxPortWindowClassOfApplication(std::u16string(key.View())));
  // The launcher ends the startup sequence its environment names.
  entry.startupNotify = true;
  entry.workingFolder = Jx_Path::ToSlashes(workingFolder);
  // This also writes the picture into the icon theme; when that is not possible, the entry names
  // the icon file itself.
  entry.icon = icon.IsEmpty() ? Jx_XString() : JxInstallDesktopIcon(Jx_Path::ToSlashes(icon));
  return FromWin32(JxPortWriteDesktopEntry(link, entry));
}

namespace {

// The folder of the user's icon theme fallback, ending with '/'.
Jx_XString IconThemeFolder() {
  // The subfolder is appended without a separator, so the known folder's path has to end with '/'.
  // An empty result tells callers that there is no theme folder.
  Jx_XString folder;
  if (JxPortGetKnownFolder(Jx_PortFolder::kRoamingAppData, folder) != 0) return Jx_XString();
  folder.Append(u"icons/hicolor/");
  return folder;
}

Jx_XString DesktopIconName(const Jx_XString& iconFile) {
  const std::string path = iconFile.ToUtf8();
  // The sum covers the whole path as UTF-8, not the file's content, so a replaced icon at the same
  // path keeps its name. "/opt/a/app.ico" gives "drovana-app-", eight hex digits and ".png".
  const uint32_t sum = static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(path.data()), static_cast<uInt>(path.size())));
  Jx_XString name = Jx_Path::GetFileName(iconFile);
  const int dot = name.ReverseFind(u'.');
  // A dot at index 0 is kept, so a name such as ".ico" does not become empty.
  if (dot > 0) name = name.GetLeft(dot);
  return Jx_XString::Format(u"drovana-%s-%08x.png", name.GetData(), sum);
}

}  // namespace

Jx_XString JxInstallDesktopIcon(const Jx_XString& iconFile) {
  Jx_Buffer bytes;
  Jx_PortIconImage image;
  const Jx_XString theme = IconThemeFolder();
  // The image bytes are written out unchanged as a .png file, so only an image already stored as
  // PNG will do. Each failure here or below falls back to the icon file's own path.
  if (theme.IsEmpty() || Jx_File::ReadFile(iconFile, bytes, 1 << 22) != 0 ||
      !JxPortLargestIconImage(bytes.GetData(), static_cast<size_t>(bytes.GetLength()), &image) || !image.isPng)
    return iconFile;
  Jx_XString folder = theme;
  // The theme sorts pictures by size: a 256 by 256 image goes into "256x256/apps".
  folder.Append(Jx_XString::Format(u"%dx%d/apps", image.width, image.height));
  if (BQEngineInstallUtil::CreateDirectoryTree(folder) != 0) return iconFile;
  const Jx_XString png = Jx_Path::Join(folder, DesktopIconName(iconFile));
  return Jx_File::WriteFile(png, image.bytes.data(), static_cast<int>(image.bytes.size())) >= 0 ? png : iconFile;
}

void JxRemoveDesktopIcon(const Jx_XString& iconFile) {
  const Jx_XString theme = IconThemeFolder();
  if (theme.IsEmpty() || iconFile.IsEmpty()) return;
  const std::string name = DesktopIconName(iconFile).ToUtf8();
  const std::string top = Jx_Path::ToSystemPath(theme);
  DIR* dir = opendir(top.c_str());
  if (!dir) return;
  // The size folders are collected and the directory closed before anything is removed, so the
  // deletions cannot disturb the listing.
  std::vector<std::string> sizes;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') sizes.push_back(top + entry->d_name);
  closedir(dir);
  for (const std::string& size : sizes) {
    // A size without this picture is left alone. Where it was removed, rmdir goes from the inside
    // out and succeeds only on empty folders, so other programs' icons keep theirs.
    if (unlink((size + "/apps/" + name).c_str()) != 0) continue;
    rmdir((size + "/apps").c_str());
    rmdir(size.c_str());
  }
  // The theme folders, when the install made them and they hold nothing
  // else.
  rmdir(top.c_str());
  // sizeof counts the terminating null, so this cuts 9 - 1 = 8 characters: "/d/icons/hicolor/"
  // becomes "/d/icons/". It relies on `top` ending with '/'.
  rmdir(top.substr(0, top.size() - sizeof "hicolor/" + 1).c_str());
}

int ShortcutExists(const Jx_XString& link) {
  const std::string path = Jx_Path::ToSystemPath(JxShortcutFileName(link));
  int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int BQEngineInstallUtil::CreateShortcutByScript(const Jx_XString& link, const Jx_XString& target,
                                                const Jx_XString& arguments, const Jx_XString& icon,
                                                const Jx_XString& workingFolder, const Jx_XString& description,
                                                int elevate, const Jx_XString& applicationKey) {
  // The script creates the link's folders itself, so none are made on this route. `applicationKey`
  // has no use here; it serves only the desktop entry.
  if (IsProtectedModeProcess())
    return CreateShortcutThroughScriptHost(link, target, arguments, icon, workingFolder, description, elevate);
  Jx_XString path = Jx_Path::ToSlashes(link);
  const int slash = path.ReverseFind(u'/');
  // CreateShellLink makes no folder, so the parent is made first. A bare name or a link directly
  // under the root has none to make.
  if (slash > 0) {
    int made = CreateDirectoryTree(path.GetLeft(slash));
    if (made != 0) return made;
  }
  return CreateShellLink(JxShortcutFileName(path), target, arguments, workingFolder, icon, description,
                         applicationKey);
}
