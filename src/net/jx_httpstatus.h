// What an HTTP transaction records and how it ends: the status code stored
// in the load request for an HTTP status or an error number, the final
// action for a response status, the request address and the Cookie header.
#ifndef JX_HTTPSTATUS_H
#define JX_HTTPSTATUS_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_CookieManager;

enum : int32_t {
  JX_HTTP_KIND_SCRIPT_REQUEST = 8,  // the script HTTP request
  JX_HTTP_STATUS_TIMEOUT = 10408,
  JX_HTTP_STATUS_SECURE = 10402,
  JX_HTTP_STATUS_FORBIDDEN_SERVICE = 10403,
  JX_HTTP_STATUS_OTHER = 10499,
};

// The status code a load request stores for an HTTP status or error number.
int32_t Jx_HttpMapStatus(uint32_t code, bool scriptRequest);

// The id of the host's message text for a failed load with the status
// code (script looks the wording up by it).
Jx_XString JxCommFailMessageId(int statusCode);

enum class Jx_HttpOutcome {
  kSuccess,       // the body is the resource (and may be cached)
  kNotModified,   // the cached copy is delivered
  kAuthenticate,  // 401/407: answer the challenge once, else failure
  kNotFound,      // failure, close code -3
  kFailure,       // failure, close code -1
  kLoadFailure,   // reported as a failure, closed as done (201 of non-script kinds)
  kDone,          // other 2xx of non-script kinds: done, not cached
};
struct Jx_HttpFinal {
  Jx_HttpOutcome outcome;
  int32_t closeCode;  // the final response: 0 done, -1 failure, -3 not found
  bool cacheable;
};
// The final action for a response status and a load kind. A status outside
// 2xx other than 304 always fails, so no error page becomes a resource.
Jx_HttpFinal Jx_HttpFinalForStatus(uint32_t status, int32_t kind);

// scheme://host[:port]object, the port left out when it is the scheme's own.
Jx_XString Jx_HttpGetRequestUrl(const Jx_XString& scheme, const Jx_XString& host, int port,
                                const Jx_XString& object);

// The Cookie header value for a request address: its own host's cookies,
// secure ones only on https; empty when there are none.
Jx_XString Jx_HttpMakeRequestCookie(Jx_CookieManager& cookies, const Jx_XString& requestUrl);

#endif  // JX_HTTPSTATUS_H
