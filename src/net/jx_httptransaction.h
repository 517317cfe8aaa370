// One HTTP load run to its end on the calling thread (a communication
// worker): the request built from the load, its cookies and proxy, the
// server certificate check before anything is sent, retries of failed
// attempts, the cookies the answer sets, and the final result the load
// request takes.
#ifndef JX_HTTPTRANSACTION_H
#define JX_HTTPTRANSACTION_H

#include <cstdint>
#include <functional>
#include <string>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "net/jx_httpcertcheck.h"
#include "net/jx_httpstatus.h"

class Jx_CookieManager;
class JxPortHttpSession;
class JxPortHttpRequest;

// Lets another thread stop a transaction: Cancel ends the attempt being sent
// and every later one; a transaction that starts after it sends nothing.
class Jx_HttpCancelSlot {
 public:
  void Cancel();
  bool IsCanceled();
  // False (nothing attached) once canceled.
  bool Attach(JxPortHttpRequest* request);
  void Detach();

 private:
  Jx_Mutex m_Lock;
  JxPortHttpRequest* m_Running JX_GUARDED_BY(m_Lock) = nullptr;
  bool m_Canceled JX_GUARDED_BY(m_Lock) = false;
};

struct Jx_HttpLoad {
  Jx_XString url;
  std::string method = "GET";
  std::string headers;  // header lines, CR LF separated (Jx_CommBuildRequestHeaders)
  std::string body;
  bool hasBody = false;
  int32_t kind = 1;
  int timeoutSeconds = 30;
  int retries = 0;  // further attempts after a failed one
  size_t maxBodyBytes = 64u * 1024 * 1024;
  // Kind 7: the file that receives the body (written only for a success).
  Jx_XString downloadPath;
  // Ask the resolver afresh before connecting.
  bool dnsPreQuery = false;
  // Where a failure's text goes: 0 the log, 1 the debugger output, 2 both.
  int traceMode = 2;
  // A file upload (kind 6): the body is the multipart form of these inputs
  // (Jx_MultipartUpload), streamed from the files; `progress` hears of
  // every piece handed over (bytes so far, total). A re-sent request
  // starts the form again from its first file.
  bool multipart = false;
  std::string uploadItems, uploadFieldNames, uploadFields;
  std::function<void(uint64_t sent, uint64_t total)> progress;
};

struct Jx_HttpLoadResult {
  int32_t closeCode = -1;  // 0 done, -1 failure, -3 not found, -9 canceled
  int32_t statusCode = 0;  // the stored status code
  Jx_XString statusText;
  uint32_t httpStatus = 0;
  uint32_t error = 0;  // the platform's error number of the last attempt
  std::string body;    // empty for a failed load (but a script request's)
  std::string rawHeaders;
  std::string etag, lastModified;
  bool cacheable = false;
  Jx_HttpCertResult cert;
  int attempts = 0;
};

class Jx_HttpTransactionRunner {
 public:
  Jx_HttpTransactionRunner(JxPortHttpSession* session, Jx_CookieManager* cookies, Jx_AllowedCertQuery allowed)
      : m_Session(session), m_Cookies(cookies), m_Allowed(std::move(allowed)) {}
  Jx_HttpLoadResult Run(const Jx_HttpLoad& load, Jx_HttpCancelSlot* cancel = nullptr);

 private:
  Jx_HttpLoadResult RunAttempts(const Jx_HttpLoad& load, Jx_HttpCancelSlot* cancel);
  // Opens the request and gives it the load's limits, headers and
  // cookies. False when the attempt cannot be made (the result says why).
  bool PrepareRequest(JxPortHttpRequest& request, const Jx_HttpLoad& load, const std::string& url,
                      Jx_HttpLoadResult& out);
  // The cookies an answer sets (a redirect's as well as the final one's) go
  // to the jar under the address that answered.
  void StoreAnswerCookies(const JxPortHttpRequest& request, const std::string& url);

  JxPortHttpSession* m_Session;
  Jx_CookieManager* m_Cookies;
  Jx_AllowedCertQuery m_Allowed;
};

#endif  // JX_HTTPTRANSACTION_H
