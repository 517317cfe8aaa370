/*
 * Starts xdg-open for a target and works out the default browser, asking xdg-settings first and
 * GIO's http handler when that yields no usable entry.
 */
#include "port/jx_port_shell.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstring>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_error.h"
#include "port/jx_port_process.h"

uint32_t JxPortShellOpen(const char16_t* target) {
  if (!target || !*target) return JX_ERROR_INVALID_PARAMETER;
  const char16_t* args[] = {target};
  uint32_t pid = 0;
  return JxPortCreateProcess(u"xdg-open", args, 1, true, &pid);
}

uint32_t JxPortGetDefaultBrowser(Jx_XString& name, Jx_XString& program) {
  name.Empty();
  program.Empty();
  char out[1024];
  const char16_t* args[] = {u"get", u"default-web-browser"};
  GAppInfo* info = nullptr;
  if (JxPortRunForOutput(u"xdg-settings", args, 2, 5000, out, sizeof(out)) == 0) {
    std::string id(out);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    // Only a plain desktop-entry name is looked up.
    if (!id.empty() && id.find('/') == std::string::npos)
      info = G_APP_INFO(g_desktop_app_info_new(id.c_str()));
  }
  // Also reached when the named desktop entry does not exist, since the lookup then gives null.
  if (!info) info = g_app_info_get_default_for_uri_scheme("http");
  if (!info) return JX_ERROR_FILE_NOT_FOUND;
  const char* idText = g_app_info_get_id(info);
  const char* exe = g_app_info_get_executable(info);
  std::string id = idText ? idText : "";
  // An id that is nothing but the suffix is kept whole; "firefox.desktop" has 15 characters and is
  // cut to 7.
  if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0) id.resize(id.size() - 8);
  name = Jx_XString::FromUtf8(id);
  program = Jx_XString::FromUtf8(exe ? exe : "");
  // The id and executable texts belong to info, so both are copied before this.
  g_object_unref(info);
  return program.IsEmpty() ? JX_ERROR_FILE_NOT_FOUND : JX_ERROR_SUCCESS;
}
