/*
 * Turns a program, its arguments and a few settings into the text of a desktop entry, and parses
 * such a text back. Writing escapes in two layers: each Exec word is quoted first, then the whole
 * line gets the value escapes used for the other strings. Reading undoes the layers in the
 * opposite order, value escapes first and Exec words second. The quoting and splitting rules
 * therefore have to change together, or an entry written here no longer reads back as the same
 * words.
 */
#include "port/jx_port_desktopentry.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"

namespace {

// The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
// negative there, compare below 0x20 and be refused.
bool Refused(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F; }

// A string value: the characters that have an escape get it; a leading
// space is kept by its escape. False for a character without one.
bool EscapeValue(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Comes before the Refused test, which would otherwise turn a carriage return down.
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    if (Refused(c)) return false;
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return true;
}

// One word of Exec, quoted whole.
std::string QuoteWord(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    // These backslashes are doubled later by EscapeValue: the word a$b becomes "a\$b" here and
    // "a\\$b" in the file. UnescapeValue and then SplitExec take the two layers off again.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string DesktopentryUtf8(const Jx_XString& s) { return s.ToUtf8(); }

// The folder part of a path, with its '/'.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char c = value[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += c; break;
    }
  }
  return out;
}

// Exec after its value escapes: words quoted or bare, "%%" a percent sign;
// other field codes are dropped, as no launcher of ours passes any.
bool SplitExec(const std::string& exec, std::vector<Jx_XString>& words) {
  words.clear();
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    // Tested before the quote state because QuoteWord doubles '%' inside quotes too. "50%%" gives
    // 50%, while a bare %U is skipped without starting a word, so it leaves no empty argument
    // behind.
    if (c == '%' && i + 1 < exec.size()) {
      if (exec[i + 1] == '%') word += '%';
      inWord = inWord || exec[i + 1] == '%';
      ++i;
      continue;
    }
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
      else if (c == '"') quoted = false;
      else word += c;
      continue;
    }
    if (c == '"') {
      // Opening a quote already starts a word, so "" comes back as an empty argument instead of
      // vanishing.
      quoted = inWord = true;
    } else if (c == ' ') {
      if (inWord) words.push_back(Jx_XString::FromUtf8(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // An unclosed quote fails the whole line; the words collected so far stay in the list.
  if (quoted) return false;
  if (inWord) words.push_back(Jx_XString::FromUtf8(word));
  return !words.empty();
}

}  // namespace

uint32_t JxPortWriteDesktopEntry(const Jx_XString& file, const Jx_PortDesktopEntry& entry) {
  const std::string path = Jx_Path::ToSystemPath(file);
  if (path.empty() || entry.exec.empty() || entry.exec[0].IsEmpty()) return JX_ERROR_INVALID_PARAMETER;
  std::string name = DesktopentryUtf8(entry.name);
  if (name.empty()) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken.
    name = path.substr(path.rfind('/') + 1);
    const std::string ending = ".desktop";
    // The strict comparison leaves a file called just ".desktop" its full name, since cutting the
    // ending would leave nothing.
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      name.resize(name.size() - ending.size());
  }
  std::string exec;
  for (const Jx_XString& word : entry.exec) {
    if (!exec.empty()) exec += ' ';
    exec += QuoteWord(DesktopentryUtf8(word));
  }
  std::string text = "[Desktop Entry]\nType=Application\n", value;
  const struct {
    const char* key;
    std::string raw;
  } keys[] = {{"Name", name}, {"Exec", exec}, {"Path", DesktopentryUtf8(entry.workingFolder)},
              {"Icon", DesktopentryUtf8(entry.icon)}, {"StartupWMClass", DesktopentryUtf8(entry.windowClass)}};
  for (const auto& k : keys) {
    if (k.raw.empty()) continue;
    // Every value is checked before the file is opened, so a refused character leaves an earlier
    // entry alone.
    if (!EscapeValue(k.raw, value)) return JX_ERROR_INVALID_PARAMETER;
    text += std::string(k.key) + "=" + value + "\n";
  }
  if (entry.startupNotify) text += "StartupNotify=true\n";
  if (Jx_File::WriteFile(file, text.data(), static_cast<int>(text.size()), JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK) < 0)
    return JxPortErrorFromErrno(errno ? errno : EIO);
  Jx_XString desktop;
  mode_t mode = 0644;
  // FolderOf keeps the final slash and the comparison is exact, so only entries directly in the
  // desktop folder match, not those in its subfolders.
  if (JxPortGetKnownFolder(Jx_PortFolder::kDesktop, desktop) == 0 && FolderOf(path) == Jx_Path::ToSystemPath(desktop))
    mode = 0755;
  // The new entry is already in place here; an error from this step does not mean that the earlier
  // one is still there.
  if (chmod(path.c_str(), mode) != 0) return JxPortErrorFromErrno(errno);
  return JX_ERROR_SUCCESS;
}

uint32_t JxPortReadDesktopEntry(const Jx_XString& file, Jx_PortDesktopEntry& out) {
  out = Jx_PortDesktopEntry();
  Jx_Buffer bytes;
  // Entries are small; a larger file is not one of ours.
  if (Jx_File::ReadFile(file, bytes, 1 << 20) != 0) return JxPortErrorFromErrno(errno ? errno : EIO);
  const std::string text(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
  if (text.find('\0') != std::string::npos) return JX_ERROR_BAD_FORMAT;
  bool inGroup = false, sawGroup = false, sawExec = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] == '[') {
      // Only the exact header line opens the group, and the next header of another group closes
      // it, so keys of other groups are passed over.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    size_t eq = line.find('=');
    if (!inGroup || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = UnescapeValue(line.substr(eq + 1));
    // Keys match whole, so a translated "Name[de]" does not replace Name. A repeated key
    // overwrites the earlier value.
    if (key == "Name") out.name = Jx_XString::FromUtf8(value);
    else if (key == "Path") out.workingFolder = Jx_XString::FromUtf8(value);
    else if (key == "Icon") out.icon = Jx_XString::FromUtf8(value);
    else if (key == "StartupWMClass") out.windowClass = Jx_XString::FromUtf8(value);
    else if (key == "StartupNotify") out.startupNotify = value == "true";
    else if (key == "Exec") sawExec = SplitExec(value, out.exec);
  }
  // The last Exec line decides: if it cannot be split, the result is a format error even after a
  // good one.
  return sawGroup && sawExec ? JX_ERROR_SUCCESS : JX_ERROR_BAD_FORMAT;
}
