/*
 * Turns HTTP results into stored codes and final actions, and builds request addresses and Cookie
 * values, keeping no state between calls. A status takes two independent paths, one to the code
 * that is stored and one to how the load ends, so a newly handled status has to be considered in
 * both. Cookies come from the jar the caller passes in.
 */
#include "net/jx_httpstatus.h"

#include <string>

#include "net/jx_cookiemanager.h"

// Codes outside the lists collapse to 10499, even 206, which still ends as a success below.
int32_t Jx_HttpMapStatus(uint32_t code, bool scriptRequest) {
  if (code == 200) return 200;
  if (code == 201) return scriptRequest ? 201 : JX_HTTP_STATUS_OTHER;
  if (code == 301 || code == 302 || code == 304 || code == 305 || code == 307) return static_cast<int32_t>(code);
  if ((code >= 400 && code <= 417) || code == 449) return static_cast<int32_t>(code);
  if ((code >= 500 && code <= 505) || code == 511) return static_cast<int32_t>(code);
  if (code == 12002) return JX_HTTP_STATUS_TIMEOUT;
  if (code == 12175) return JX_HTTP_STATUS_SECURE;
  if (code == 0x803D0015u) return JX_HTTP_STATUS_FORBIDDEN_SERVICE;
  return JX_HTTP_STATUS_OTHER;
}

Jx_XString JxCommFailMessageId(int statusCode) {
  if (statusCode == 10402) return u"comm_fail_verifycert";
  if (statusCode == 10403) return u"comm_fail_proxyinfo";
  return u"comm_fail_loaddetail";
}

Jx_HttpFinal Jx_HttpFinalForStatus(uint32_t status, int32_t kind) {
  bool script = kind == JX_HTTP_KIND_SCRIPT_REQUEST;
  switch (status) {
    case 200:
    case 206:
      return {Jx_HttpOutcome::kSuccess, 0, true};
    case 201:
      return script ? Jx_HttpFinal{Jx_HttpOutcome::kSuccess, 0, true}
                    : Jx_HttpFinal{Jx_HttpOutcome::kLoadFailure, 0, false};
    case 304:
      return {Jx_HttpOutcome::kNotModified, 0, false};
    case 401:
    case 407:
      return {Jx_HttpOutcome::kAuthenticate, -1, false};
    case 404:
      return {Jx_HttpOutcome::kNotFound, -3, false};
    default:
      // 200, 201 and 206 were taken above, so 204 ends a page load as done but fails a script
      // request.
      if (!script && status >= 200 && status < 300) return {Jx_HttpOutcome::kDone, 0, false};
      return {Jx_HttpOutcome::kFailure, -1, false};
  }
}

Jx_XString Jx_HttpGetRequestUrl(const Jx_XString& scheme, const Jx_XString& host, int port,
                                const Jx_XString& object) {
  std::string s = scheme.ToUtf8();
  if (s == "file") return Jx_XString();
  // Schemes other than https and wss count as port 80: http with 8080 gains ":8080", https with
  // 443 gains nothing.
  int standard = (s == "https" || s == "wss") ? 443 : 80;
  std::string url = s + "://" + host.ToUtf8();
  if (port != standard) url += ":" + std::to_string(port);
  return Jx_XString::FromUtf8(url + object.ToUtf8());
}

Jx_XString Jx_HttpMakeRequestCookie(Jx_CookieManager& cookies, const Jx_XString& requestUrl) {
  std::u16string header(cookies.MakeCookieHeader(requestUrl, 0).View());
  std::u16string_view url = requestUrl.View();
  if (url.size() >= 8 && url.substr(0, 8) == u"https://") {
    // Plain cookies come first: "a=1" and a secure "b=2" give "a=1;b=2", and with no plain ones
    // the secure part stands alone.
    std::u16string secure(cookies.MakeCookieHeader(requestUrl, 1).View());
    // The secure part follows a bare ';' (none doubled).
    if (!secure.empty()) header = header.empty() ? secure : header + (header.back() == u';' ? u"" : u";") + secure;
  }
  return Jx_XString(header);
}
