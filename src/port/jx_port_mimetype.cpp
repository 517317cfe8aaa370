// Content types through GIO's view of the shared MIME database.
#include "port/jx_port_mimetype.h"

#include <gio/gio.h>
#include <sys/stat.h>

namespace {
constexpr char kOctetStream[] = "application/octet-stream";
}  // namespace

std::string JxPortContentTypeForFile(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kOctetStream;
  // Only the extension counts: "x" stands for whatever came before it.
  const std::string probe = "x" + name.substr(dot);
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(probe.c_str(), nullptr, 0, &uncertain);
  std::string out = kOctetStream;
  // A type known by its extension alone still counts as "uncertain" when
  // its bytes could tell more: the name is all this answer may use.
  (void)uncertain;
  if (type != nullptr) {
    gchar* mime = g_content_type_get_mime_type(type);
    if (mime != nullptr && *mime != '\0') out = mime;
    g_free(mime);
  }
  g_free(type);
  return out;
}

namespace {

// What xdg-open would run rather than show. Scripts of every language
// descend from application/x-executable in the database; the others are
// listed by name.
bool IsRunnableType(const char* type) {
  static const char* const kRunnable[] = {
      "application/x-executable", "application/x-sharedlib",   "application/x-desktop",
      "application/x-shellscript", "application/x-ms-dos-executable", "application/x-msdownload",
      "application/x-java-archive", "application/vnd.appimage", "application/x-perl",
      "text/x-python",            "application/x-ruby",        "application/javascript",
  };
  for (const char* r : kRunnable) {
    gchar* content = g_content_type_from_mime_type(r);
    const bool is = content && g_content_type_is_a(type, content);
    g_free(content);
    if (is) return true;
  }
  return false;
}

}  // namespace

bool JxPortIsRunnableFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  // By name alone, as a file manager might decide.
  gchar* byName = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  const bool nameRuns = byName && IsRunnableType(byName);
  g_free(byName);
  if (nameRuns) return true;
  // By name and bytes, as the desktop's own file information gives it.
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                      nullptr);
  const char* type = info ? g_file_info_get_content_type(info) : nullptr;
  const bool runs = !type || IsRunnableType(type);
  if (info) g_object_unref(info);
  g_object_unref(file);
  return runs;
}
