#include "net/jx_httptransaction.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "basic/jx_debugmsg.h"
#include "basic/jx_file.h"
#include "host/jx_error.h"
#include "host/jx_logmanager.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_httpproxyfinder.h"
#include "net/jx_multipartupload.h"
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

constexpr int kMaxSetCookieChars = 511;

std::string Trim(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// name=value; attributes... -> the pair and the secure attribute. A cookie
// whose Max-Age is 0 or less, or (without a Max-Age) whose Expires lies in
// the past, is the server's way to delete it: it leaves the jar.
void TakeSetCookie(Jx_CookieManager* jar, const Jx_XString& url, const std::string& line) {
  size_t semi = line.find(';');
  std::string pair = line.substr(0, semi);
  size_t eq = pair.find('=');
  if (eq == std::string::npos) return;
  bool secure = false, hasMaxAge = false, expired = false;
  while (semi != std::string::npos) {
    size_t next = line.find(';', semi + 1);
    std::string attr = line.substr(semi + 1, next == std::string::npos ? next : next - semi - 1);
    semi = next;
    const size_t at = attr.find('=');
    const std::string name = Trim(attr.substr(0, at));
    const std::string value = at == std::string::npos ? std::string() : Trim(attr.substr(at + 1));
    if (strcasecmp(name.c_str(), "secure") == 0) {
      secure = true;
    } else if (strcasecmp(name.c_str(), "max-age") == 0) {
      // A number of seconds, with a minus sign at most; anything else is
      // no Max-Age at all.
      const size_t digits = value.find_first_not_of("0123456789", value.empty() || value[0] != '-' ? 0 : 1);
      if (value.empty() || value == "-" || digits != std::string::npos) continue;
      hasMaxAge = true;
      expired = value[0] == '-' || value.find_first_not_of('0') == std::string::npos;
    } else if (strcasecmp(name.c_str(), "expires") == 0 && !hasMaxAge) {
      // Any date before now deletes, those before 1970 too; a date that
      // cannot be read is no Expires at all.
      int64_t when = 0;
      if (JxPortHttpParseDate(value, when)) expired = when < static_cast<int64_t>(time(nullptr));
    }
  }
  const Jx_XString name = Jx_XString::FromUtf8(pair.substr(0, eq));
  if (expired) {
    jar->ExpireCookie(url, name);
    return;
  }
  jar->AddCookie(url, name, Jx_XString::FromUtf8(pair.substr(eq + 1)), secure ? 1 : 0);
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

// Writes a recorded text where the trace mode sends it: the debugger output
// unless the mode is 0 (never for a plain status line, nor for the codes
// that are no failure: 200, 304, 404), the log unless the mode is 1.
void TraceRecord(uint32_t code, const Jx_XString& text, int format, int traceMode) {
  if (traceMode != 0 && format != 0 && code != 200 && code != 304 && code != 404) JxDebugMsg(u"%s", text.GetData());
  if (traceMode != 1) Jx_LogManager::LogMessage(10000, "HTTP", u"%s", text.GetData());
}

// Records a status or failure in the result as the load request keeps it:
// the stored code and the text "(code) name: message" (formats 0 and 1) or
// "(code) name" (format 2). An empty name stands for the request's
// address. A text with a message also gives the debugger its bracketed
// line.
void Record(Jx_HttpLoadResult& out, const Jx_HttpLoad& load, uint32_t code, const Jx_XString& name, int format) {
  const Jx_XString shown = name.IsEmpty() ? load.url : name;
  const std::string utf8 = shown.ToUtf8();
  if (format == 0) {
    std::string message;
    if (!JxPortHttpFormatMessage(code, &message) && !JxHttpStatusText(code, &message))
      message = "Not Found Error Message";
    std::string clean;
    for (char c : message)
      if (c == '\n') clean.push_back(';');
      else if (c != '\r') clean.push_back(c);
    JxDebugMsg("[(%u) %s::%s]\n", code, utf8.c_str(), clean.c_str());
  }
  out.statusCode = Jx_HttpMapStatus(code, load.kind == JX_HTTP_KIND_SCRIPT_REQUEST);
  out.statusText = JxHttpErrorText(code, utf8.c_str(), format);
  TraceRecord(code, out.statusText, format, load.traceMode);
}

// A load that failed on its status: the host's own wording for a failed
// load (the address when script registered none), recorded with the status
// and its words.
void RecordLoadFailure(Jx_HttpLoadResult& out, const Jx_HttpLoad& load, uint32_t status) {
  Jx_XString wording;
  if (Jx_Error::GetFindMsg(wording, JxCommFailMessageId(static_cast<int>(status))) == 0)
    wording = Jx_Error::GetMsg(JxCommFailMessageId(static_cast<int>(status)), 0);
  Record(out, load, status, wording, 0);
}

// A proxy that would not open the tunnel to the server: recorded in words
// with the proxy's status, as a proxy's request for a login is.
void RecordProxyRefusal(Jx_HttpLoadResult& out, const Jx_HttpLoad& load, uint32_t status) {
  const std::string url = load.url.ToUtf8();
  const std::string words = JxHttpProxyRefusalText(status);
  JxDebugMsg("[(%u) %s::%s]\n", status, url.c_str(), words.c_str());
  out.statusCode = Jx_HttpMapStatus(status, load.kind == JX_HTTP_KIND_SCRIPT_REQUEST);
  out.statusText = Jx_XString::FromUtf8("(" + std::to_string(status) + ") " + url + ": " + words + "\n");
  TraceRecord(status, out.statusText, 0, load.traceMode);
}

void Fail(Jx_HttpLoadResult& out) {
  out.closeCode = -1;
  out.body.clear();
  out.cacheable = false;
}

// The request body: the multipart form of an upload, counted again for
// every attempt since each re-send streams the form anew, or the load's
// own body. False when the form cannot be made (the result says why).
bool AttachBody(JxPortHttpRequest& request, const Jx_HttpLoad& load, Jx_MultipartUpload* upload,
                Jx_HttpLoadResult& out) {
  if (upload) {
    uint64_t total = 0;
    if (!upload->Prepare(&total)) {
      Record(out, load, JX_ERROR_INVALID_PARAMETER, u"fileToUpload.Name", 1);
      out.statusCode = JX_HTTP_STATUS_OTHER;
      Fail(out);
      return false;
    }
    request.AddHeaders("Content-Type: multipart/form-data; boundary=" + upload->Boundary());
    request.SetBodySource(total, upload);
  } else if (load.hasBody) {
    request.SetBody(load.body);
  }
  return true;
}

// A 401 or 407 challenge. No part of the system holds credentials, so an
// answer is the same request sent once more; a second challenge is a
// failed login, and so is a challenge in no scheme the client knows. True
// when the challenge is answered; false when it fails the attempt (the
// result recorded), which the retries repeat.
bool AnswerChallenge(const JxPortHttpRequest& request, const Jx_HttpLoad& load, uint32_t status, bool& answered,
                     uint32_t heldStatus, Jx_HttpLoadResult& out) {
  const char16_t* handler = status == 401 ? u"On401Response" : u"On407Response";
  const std::string scheme =
      answered ? std::string()
               : ChooseAuthScheme(request.QueryHeaders(status == 401 ? "WWW-Authenticate" : "Proxy-Authenticate"));
  if (scheme.empty()) {
    if (answered) Record(out, load, JX_ERROR_WINHTTP_LOGIN_FAILURE, handler, 0);
    else Record(out, load, JX_ERROR_WINHTTP_LOGIN_FAILURE, u"ChooseAuthScheme", 2);
    RecordLoadFailure(out, load, heldStatus);
    Fail(out);
    if (load.kind == JX_HTTP_KIND_SCRIPT_REQUEST) out.body = request.Body();
    return false;
  }
  answered = true;
  return true;
}

// The final answer's status recorded as the load request keeps it: the
// outcome, the close code and whether the answer may be cached.
Jx_HttpFinal RecordFinalStatus(const JxPortHttpRequest& request, const Jx_HttpLoad& load, uint32_t status,
                               Jx_HttpLoadResult& out) {
  const bool script = load.kind == JX_HTTP_KIND_SCRIPT_REQUEST;
  Jx_HttpFinal fin = Jx_HttpFinalForStatus(status, load.kind);
  out.closeCode = fin.closeCode;
  out.cacheable = fin.cacheable;
  switch (fin.outcome) {
    case Jx_HttpOutcome::kSuccess:
    case Jx_HttpOutcome::kNotModified:
    case Jx_HttpOutcome::kDone:
      Record(out, load, status, Jx_XString(), 2);
      break;
    case Jx_HttpOutcome::kNotFound: {
      // Named by where the server says the resource went, or by the
      // address asked for; the host's wording follows.
      std::string location;
      const bool moved = request.QueryHeader("Location", &location) == 0 && !location.empty();
      Record(out, load, status, moved ? Jx_XString::FromUtf8(location) : Jx_XString(), 2);
      RecordLoadFailure(out, load, status);
      break;
    }
    case Jx_HttpOutcome::kFailure:
      // An error page is no resource: the load fails, named by its
      // status and address (a script request gets the host's wording).
      if (script) RecordLoadFailure(out, load, status);
      else Record(out, load, status, Jx_XString(), 2);
      out.closeCode = -1;
      break;
    default:
      RecordLoadFailure(out, load, status);
      out.closeCode = -1;
      break;
  }
  return fin;
}

// A download goes to its file and is not delivered or cached. A link
// planted at the name is replaced, never followed.
void SaveDownload(const std::string& body, const Jx_HttpLoad& load, Jx_HttpLoadResult& out) {
  if (Jx_File::WriteFile(load.downloadPath, body.data(), static_cast<int>(body.size()),
                         JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK) < 0) {
    Record(out, load, static_cast<uint32_t>(JxPortGetLastError()), u"fileToDownload.Write", 1);
    out.statusCode = JX_HTTP_STATUS_OTHER;
    Fail(out);
    return;
  }
  out.body.clear();
  out.cacheable = false;
}

// The validators a later conditional request sends.
void TakeValidators(const JxPortHttpRequest& request, Jx_HttpLoadResult& out) {
  std::string v;
  if (request.QueryHeader("ETag", &v) == 0 && v.size() <= 511) out.etag = v;
  if (request.QueryHeader("Last-Modified", &v) == 0 && v.size() <= 511) out.lastModified = v;
}

// Detaches the request from the cancel slot when the attempt ends.
struct AttachedCancel {
  Jx_HttpCancelSlot* slot;
  ~AttachedCancel() {
    if (slot) slot->Detach();
  }
};

}  // namespace

void Jx_HttpCancelSlot::Cancel() {
  Jx_MutexLock hold(m_Lock);
  m_Canceled = true;
  if (m_Running != nullptr) m_Running->Cancel();
}

bool Jx_HttpCancelSlot::IsCanceled() {
  Jx_MutexLock hold(m_Lock);
  return m_Canceled;
}

bool Jx_HttpCancelSlot::Attach(JxPortHttpRequest* request) {
  Jx_MutexLock hold(m_Lock);
  if (m_Canceled) return false;
  m_Running = request;
  return true;
}

void Jx_HttpCancelSlot::Detach() {
  Jx_MutexLock hold(m_Lock);
  m_Running = nullptr;
}

Jx_HttpLoadResult Jx_HttpTransactionRunner::Run(const Jx_HttpLoad& load, Jx_HttpCancelSlot* cancel) {
  // Each recorded status has gone to the log and the debugger already.
  return RunAttempts(load, cancel);
}

bool Jx_HttpTransactionRunner::PrepareRequest(JxPortHttpRequest& request, const Jx_HttpLoad& load,
                                              const std::string& url, Jx_HttpLoadResult& out) {
  uint32_t rc = request.Open(load.method, url);
  if (rc != 0) {
    out.error = rc;
    Record(out, load, JX_ERROR_INVALID_PARAMETER, u"Request URL invalid.", 0);
    return false;
  }
  int ms = load.timeoutSeconds * 1000;
  request.SetTimeouts(0, ms, ms, ms);
  request.SetMaxBodyBytes(load.maxBodyBytes);
  request.SetMaxRedirects(10);
  if (!load.headers.empty() && request.AddHeaders(load.headers) != 0) {
    Record(out, load, JX_ERROR_INVALID_PARAMETER, u"WinHttpAddRequestHeaders", 0);
    return false;
  }
  if (m_Cookies != nullptr) {
    // Every hop carries the cookies of its own address, those that the
    // redirect answers before it set included (a login's answer, say).
    request.SetCookieSource([this](const std::string& hop) {
      return Jx_HttpMakeRequestCookie(*m_Cookies, Jx_XString::FromUtf8(hop)).ToUtf8();
    });
    request.SetRedirectHook([this, url](const JxPortHttpRequest& answer) { StoreAnswerCookies(answer, url); });
  }
  return true;
}

void Jx_HttpTransactionRunner::StoreAnswerCookies(const JxPortHttpRequest& request, const std::string& url) {
  if (m_Cookies == nullptr) return;
  Jx_XString finalUrl = Jx_XString::FromUtf8(request.EffectiveUrl().empty() ? url : request.EffectiveUrl());
  // Headers are read in order through a 512-character buffer: one
  // longer than 511 characters reads as missing and ends the walk.
  for (const std::string& line : request.QueryHeaders("Set-Cookie")) {
    if (Jx_XString::FromUtf8(line).GetLength() > kMaxSetCookieChars) break;
    TakeSetCookie(m_Cookies, finalUrl, line);
  }
}

Jx_HttpLoadResult Jx_HttpTransactionRunner::RunAttempts(const Jx_HttpLoad& load, Jx_HttpCancelSlot* cancel) {
  Jx_HttpLoadResult out;
  const std::string url = load.url.ToUtf8();
  const bool https = strncasecmp(url.c_str(), "https://", 8) == 0;
  const bool script = load.kind == JX_HTTP_KIND_SCRIPT_REQUEST;
  Jx_HttpProxyFinder finder;
  // The server (401) or proxy (407) challenge answered so far: each once,
  // so that a server alternating the two cannot keep the load going.
  bool answered401 = false, answered407 = false;
  // The last status taken from an answer (a challenge's only once it was
  // answered); a failed load is recorded with it.
  uint32_t heldStatus = 0;
  if (load.dnsPreQuery) (void)JxPortResolveHost(Jx_SystemUtil::GetUrlHost(load.url).ToUtf8());
  std::unique_ptr<Jx_MultipartUpload> upload;
  if (load.multipart) {
    upload = std::make_unique<Jx_MultipartUpload>(load.uploadItems, load.uploadFieldNames, load.uploadFields,
                                                  Jx_MultipartUpload::MakeBoundary());
    if (load.progress) upload->SetProgress(load.progress);
  }
  for (int attempt = 0; attempt <= load.retries; ++attempt) {
    out.attempts = attempt + 1;
    JxPortHttpRequest request(m_Session);
    AttachedCancel attached{nullptr};
    if (cancel != nullptr) {
      if (!cancel->Attach(&request)) {
        out.closeCode = -9;
        return out;
      }
      attached.slot = cancel;
    }
    if (!PrepareRequest(request, load, url, out)) return out;
    if (!AttachBody(request, load, upload.get(), out)) return out;
    if (finder.ResolveProxy(load.url) == 0) {
      finder.ResetProxyCursor();
      finder.SetNextProxySetting(&request, 0);
    }
    Jx_HttpCertResult cert;
    if (https) request.SetCertificateHook(Jx_MakeServerCertHook(PortOf(url, https), m_Allowed, &cert));
    const uint32_t rc = request.Send();
    Jx_FinishServerCertCheck(rc, https, &cert);
    out.cert = cert;
    out.error = rc;
    if (cancel != nullptr && cancel->IsCanceled()) {
      out.closeCode = -9;
      out.body.clear();
      return out;
    }
    if (rc != 0 && upload && !upload->FailedStep().empty()) {
      // A file that could not be read: no attempt would do better.
      Record(out, load, upload->FailedError(), Jx_XString::FromUtf8(upload->FailedStep()), 1);
      out.statusCode = JX_HTTP_STATUS_OTHER;
      Fail(out);
      return out;
    }
    if (rc != 0) {
      if (cert.result == -5) {
        out.statusCode = cert.code;
        out.statusText = cert.text;
        TraceRecord(JX_ERROR_WINHTTP_SECURE_FAILURE, cert.text, 0, load.traceMode);
        return out;
      }
      Record(out, load, rc, Jx_XString(), 0);
      if (Retryable(rc) && attempt < load.retries) continue;
      return out;
    }
    uint32_t status = 0;
    if (request.QueryStatus(&status) != 0) {
      Record(out, load, JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE, u"WinHttpQueryHeaders", 0);
      return out;
    }
    out.httpStatus = status;
    out.rawHeaders = request.RawHeaders();
    if (request.ProxyRefusedTunnel() && status != 407) {
      // The answer is the proxy's, not the server's (nor its cookies):
      // asking again meets the same refusal.
      RecordProxyRefusal(out, load, status);
      out.cert = Jx_HttpCertResult();  // no server was reached to check
      Fail(out);
      return out;
    }
    StoreAnswerCookies(request, url);
    if (status == 407 && !finder.HasProxyCredentials()) {
      // Nothing to answer the proxy with: a re-send or a retry would only
      // meet the same answer.
      RecordLoadFailure(out, load, status);
      Fail(out);
      if (script) out.body = request.Body();
      return out;
    }
    if (status == 401 || status == 407) {
      bool& answered = status == 401 ? answered401 : answered407;
      if (!AnswerChallenge(request, load, status, answered, heldStatus, out)) {
        if (attempt < load.retries) continue;
        return out;
      }
      heldStatus = status;
      --attempt;  // the answer to a challenge is no retry
      continue;
    }
    heldStatus = status;
    const Jx_HttpFinal fin = RecordFinalStatus(request, load, status, out);
    bool deliver = fin.outcome == Jx_HttpOutcome::kSuccess || fin.outcome == Jx_HttpOutcome::kDone || script;
    if (deliver) out.body = request.Body();
    // A script request's failed answer is asked again while retries last.
    if (script && fin.outcome == Jx_HttpOutcome::kFailure && attempt < load.retries) continue;
    if (!load.downloadPath.IsEmpty() && fin.outcome == Jx_HttpOutcome::kSuccess) {
      SaveDownload(request.Body(), load, out);
      return out;
    }
    if (fin.outcome == Jx_HttpOutcome::kSuccess) TakeValidators(request, out);
    return out;
  }
  return out;
}
