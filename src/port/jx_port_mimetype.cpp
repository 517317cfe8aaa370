// Content types through GIO's view of the shared MIME database.
#include "port/jx_port_mimetype.h"

#include <gio/gio.h>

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
