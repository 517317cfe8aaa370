#include "net/jx_httptransaction.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "basic/jx_debugmsg.h"
#include "basic/jx_file.h"
#include "host/jx_logmanager.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_httpproxyfinder.h"
#include "port/jx_port_error.h"
#include "port/jx_port_http.h"
#include "port/jx_port_resolver.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

// Failures worth another attempt: the peer or the path to it, never a
// refused certificate or a bad address.
bool Retryable(uint32_t error) {
  switch (error) {
    case JX_ERROR_WINHTTP_TIMEOUT:
    case JX_ERROR_WINHTTP_CANNOT_CONNECT:
    case JX_ERROR_WINHTTP_CONNECTION_ERROR:
    case JX_ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return true;
    default:
      return false;
  }
}

// name=value; attributes... -> the pair and the secure attribute.
void TakeSetCookie(Jx_CookieManager* jar, const Jx_XString& url, const std::string& line) {
  size_t semi = line.find(';');
  std::string pair = line.substr(0, semi);
  size_t eq = pair.find('=');
  if (eq == std::string::npos) return;
  bool secure = false;
  while (semi != std::string::npos) {
    size_t next = line.find(';', semi + 1);
    std::string attr = line.substr(semi + 1, next == std::string::npos ? next : next - semi - 1);
    size_t b = attr.find_first_not_of(" \t");
    if (b != std::string::npos && strcasecmp(attr.c_str() + b, "secure") == 0) secure = true;
    semi = next;
  }
  jar->AddCookie(url, Jx_XString::FromUtf8(pair.substr(0, eq)), Jx_XString::FromUtf8(pair.substr(eq + 1)),
                 secure ? 1 : 0);
}

int PortOf(const std::string& url, bool https) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos && colon + 1 < authority.size()) {
    return std::atoi(authority.c_str() + colon + 1);
  }
  return https ? 443 : 80;
}

// The first scheme the server offers in the order Negotiate, NTLM,
// Passport, Digest, Basic; empty when it offers none of them.
std::string ChooseAuthScheme(const std::vector<std::string>& challenges) {
  for (const char* scheme : {"Negotiate", "NTLM", "Passport1.4", "Digest", "Basic"}) {
    const size_t n = strlen(scheme);
    for (const std::string& c : challenges) {
      const size_t b = c.find_first_not_of(" \t");
      if (b != std::string::npos && strncasecmp(c.c_str() + b, scheme, n) == 0 &&
          (c.size() == b + n || c[b + n] == ' ' || c[b + n] == ','))
        return scheme;
    }
  }
  return {};
}

void Fail(Jx_HttpLoadResult& out, int32_t code, Jx_XString text) {
  out.closeCode = -1;
  out.statusCode = code;
  out.statusText = std::move(text);
  out.body.clear();
  out.cacheable = false;
}

}  // namespace

void Jx_HttpCancelSlot::Cancel() {
  std::lock_guard<std::mutex> hold(lock_);
  canceled_ = true;
  if (running_ != nullptr) running_->Cancel();
}

bool Jx_HttpCancelSlot::IsCanceled() {
  std::lock_guard<std::mutex> hold(lock_);
  return canceled_;
}

bool Jx_HttpCancelSlot::Attach(JxPortHttpRequest* request) {
  std::lock_guard<std::mutex> hold(lock_);
  if (canceled_) return false;
  running_ = request;
  return true;
}

void Jx_HttpCancelSlot::Detach() {
  std::lock_guard<std::mutex> hold(lock_);
  running_ = nullptr;
}

Jx_HttpLoadResult Jx_HttpTransactionRunner::Run(const Jx_HttpLoad& load, Jx_HttpCancelSlot* cancel) {
  Jx_HttpLoadResult out = RunAttempts(load, cancel);
  if (out.closeCode != 0 && out.closeCode != -9 && !out.statusText.IsEmpty()) {
    if (load.traceMode != 1)
      Jx_LogManager::LogMessage(10000, "HTTP", u"%s url(%s)", out.statusText.GetData(), load.url.GetData());
    if (load.traceMode != 0) JxDebugMsg(u"%s", out.statusText.GetData());
  }
  return out;
}

Jx_HttpLoadResult Jx_HttpTransactionRunner::RunAttempts(const Jx_HttpLoad& load, Jx_HttpCancelSlot* cancel) {
  Jx_HttpLoadResult out;
  const std::string url = load.url.ToUtf8();
  const bool https = strncasecmp(url.c_str(), "https://", 8) == 0;
  const bool script = load.kind == JX_HTTP_KIND_SCRIPT_REQUEST;
  Jx_HttpProxyFinder finder;
  // The server (401) or proxy (407) challenge answered so far: each once.
  bool answered401 = false, answered407 = false;
  if (load.dnsPreQuery) (void)JxPortResolveHost(Jx_SystemUtil::GetUrlHost(load.url).ToUtf8());
  for (int attempt = 0; attempt <= load.retries; ++attempt) {
    out.attempts = attempt + 1;
    JxPortHttpRequest request(session_);
    struct Attached {
      Jx_HttpCancelSlot* slot;
      ~Attached() {
        if (slot) slot->Detach();
      }
    } attached{nullptr};
    if (cancel != nullptr) {
      if (!cancel->Attach(&request)) {
        out.closeCode = -9;
        return out;
      }
      attached.slot = cancel;
    }
    uint32_t rc = request.Open(load.method, url);
    if (rc != 0) {
      out.error = rc;
      out.statusCode = JX_HTTP_STATUS_OTHER;
      out.statusText = JxHttpErrorText(JX_ERROR_INVALID_PARAMETER, "Request URL invalid.", 0);
      return out;
    }
    int ms = load.timeoutSeconds * 1000;
    request.SetTimeouts(0, ms, ms, ms);
    request.SetMaxBodyBytes(load.maxBodyBytes);
    request.SetMaxRedirects(10);
    if (!load.headers.empty() && request.AddHeaders(load.headers) != 0) {
      out.statusCode = JX_HTTP_STATUS_OTHER;
      out.statusText = JxHttpErrorText(JX_ERROR_INVALID_PARAMETER, "WinHttpAddRequestHeaders", 0);
      return out;
    }
    if (cookies_ != nullptr) {
      std::string cookie = Jx_HttpMakeRequestCookie(*cookies_, load.url).ToUtf8();
      if (!cookie.empty()) request.AddHeaders("Cookie: " + cookie);
    }
    if (load.hasBody) request.SetBody(load.body);
    if (finder.ResolveProxy(load.url) == 0) {
      finder.ResetProxyCursor();
      finder.SetNextProxySetting(&request, 0);
    }
    Jx_HttpCertResult cert;
    if (https) request.SetCertificateHook(Jx_MakeServerCertHook(PortOf(url, https), allowed_, &cert));
    rc = request.Send();
    Jx_FinishServerCertCheck(rc, https, &cert);
    out.cert = cert;
    out.error = rc;
    if (cancel != nullptr && cancel->IsCanceled()) {
      out.closeCode = -9;
      out.body.clear();
      return out;
    }
    if (rc != 0) {
      if (cert.result == -5) {
        out.statusCode = cert.code;
        out.statusText = cert.text;
        return out;
      }
      out.statusCode = Jx_HttpMapStatus(rc, script);
      out.statusText = JxHttpErrorText(rc, "WinHttpReceiveResponse", 0);
      if (Retryable(rc) && attempt < load.retries) continue;
      return out;
    }
    uint32_t status = 0;
    if (request.QueryStatus(&status) != 0) {
      out.statusCode = JX_HTTP_STATUS_OTHER;
      out.statusText = JxHttpErrorText(JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "WinHttpQueryHeaders", 0);
      return out;
    }
    out.httpStatus = status;
    out.rawHeaders = request.RawHeaders();
    if (cookies_ != nullptr) {
      Jx_XString finalUrl = Jx_XString::FromUtf8(request.EffectiveUrl().empty() ? url : request.EffectiveUrl());
      for (const std::string& line : request.QueryHeaders("Set-Cookie")) TakeSetCookie(cookies_, finalUrl, line);
    }
    if (status == 401 || status == 407) {
      // No part of the system holds credentials, so an answer is the same
      // request sent once more; a second challenge is a failed login.
      const char* handler = status == 401 ? "On401Response" : "On407Response";
      bool& answered = status == 401 ? answered401 : answered407;
      if (answered) {
        Fail(out, JX_HTTP_STATUS_OTHER, JxHttpErrorText(JX_ERROR_WINHTTP_LOGIN_FAILURE, handler, 0));
        return out;
      }
      const std::string scheme =
          ChooseAuthScheme(request.QueryHeaders(status == 401 ? "WWW-Authenticate" : "Proxy-Authenticate"));
      if (scheme.empty()) {
        Fail(out, JX_HTTP_STATUS_OTHER, JxHttpErrorText(JX_ERROR_WINHTTP_LOGIN_FAILURE, "ChooseAuthScheme", 2));
        return out;
      }
      answered = true;
      --attempt;  // the answer to a challenge is no retry
      continue;
    }
    Jx_HttpFinal fin = Jx_HttpFinalForStatus(status, load.kind);
    out.closeCode = fin.closeCode;
    out.cacheable = fin.cacheable;
    out.statusCode = Jx_HttpMapStatus(status, script);
    out.statusText = JxHttpErrorText(status, "", 2);
    if (fin.outcome == Jx_HttpOutcome::kLoadFailure) out.closeCode = -1;
    bool deliver = fin.outcome == Jx_HttpOutcome::kSuccess || fin.outcome == Jx_HttpOutcome::kDone || script;
    if (deliver) out.body = request.Body();
    if (!load.downloadPath.IsEmpty() && fin.outcome == Jx_HttpOutcome::kSuccess) {
      // A download goes to its file and is not delivered or cached.
      const std::string& body = request.Body();
      // A link planted at the name is replaced, never followed.
      if (Jx_File::WriteFile(load.downloadPath, body.data(), static_cast<int>(body.size()),
                             JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK) < 0) {
        Fail(out, JX_HTTP_STATUS_OTHER,
             JxHttpErrorText(static_cast<uint32_t>(JxPortGetLastError()), "fileToDownload.Write", 1));
        return out;
      }
      out.body.clear();
      out.cacheable = false;
      return out;
    }
    if (fin.outcome == Jx_HttpOutcome::kSuccess) {
      std::string v;
      if (request.QueryHeader("ETag", &v) == 0 && v.size() <= 511) out.etag = v;
      if (request.QueryHeader("Last-Modified", &v) == 0 && v.size() <= 511) out.lastModified = v;
    }
    return out;
  }
  return out;
}
