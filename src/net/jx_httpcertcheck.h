// The server certificate check of HTTP transactions.
//
// The platform layer verifies every TLS peer during the handshake against
// the system's trusted certificates: chain, host name and dates. A chain
// that fails there only for want of a trusted root may still be let through
// when the server's certificate (every signature up to the top of the chain
// built from it checked) is one the user allowed for that host and port;
// a chain failing for anything else never is. Otherwise the request
// fails before anything of it (cookies, body) is sent, for every load kind.
// The finding is what the load request carries: code 10402; for a missing
// trust the text made for 12175 with the name "SSL VerifyCert failed.", the
// private certificate mark and the server certificate's thumbprint text, so
// the host can ask the user; for another name, a date or a broken chain no
// mark (nothing to ask) and a text that says what is wrong.
#ifndef JX_HTTPCERTCHECK_H
#define JX_HTTPCERTCHECK_H

#include <cstdint>
#include <functional>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_http.h"

enum : int32_t { JX_HTTP_STATUS_CERT_FAILED = 10402 };

// The words for an HTTP status (100 to 599): its reason phrase, or for a
// status without a known one "HTTP status N"; false for any other number.
bool JxHttpStatusText(uint32_t status, std::string* text);
// The words for a proxy's answer other than 2xx to CONNECT: that it asks
// for a login (407), or that it refused to open a connection to the server,
// with the status and its phrase.
std::string JxHttpProxyRefusalText(uint32_t status);

// "(%u) %s: %s\n" with the code, the name and the message of the code (line
// feeds as ";"): an error number's message, or an HTTP status's words; or
// "Error %d while formatting message for %d in %s\n" for a number that has
// neither (format 0 and 1); "(%u) %s\n" in format 2.
Jx_XString JxHttpErrorText(uint32_t code, const char* name, int format);

// The thumbprint text of 20 bytes: each byte as "%x " (so 00 48 F8 gives
// "0 48 f8 "), the key of the user's trust table.
Jx_XString JxCertThumbprintText(const unsigned char thumb[20]);

// What one check found.
struct Jx_HttpCertResult {
  int32_t result = 0;  // 0 not examined, 1 trusted, -5 failure found
  int32_t code = 0;    // 10402 on failure
  Jx_XString text;
  int32_t privateCert = 0;
  Jx_XString thumbprint;
  uint32_t peerError = 0;  // the platform's reason
  Jx_XString problem;      // its words, for a refusal without a question
};

// The user's allowed private certificates (the trust store of the host):
// whether the root with that thumbprint text is allowed for host and port.
using Jx_AllowedCertQuery = std::function<bool(const std::string& host, int port, const Jx_XString& thumbprint)>;

// The hook a transaction gives its request: fills `result` (the thumbprint
// of the server's own certificate) and accepts a chain that only lacks a
// trusted root when `allowed` says so for that certificate, or for the
// chain's top (what earlier answers were stored for); no query: nothing is
// allowed.
JxPortHttpCertHook Jx_MakeServerCertHook(int port, Jx_AllowedCertQuery allowed, Jx_HttpCertResult* result);

// After a send: the check's result from the request's error; -5 with the
// failure fields for a refused peer (the private certificate mark only for
// a missing trust), 1 for a trusted https peer, 0 else.
void Jx_FinishServerCertCheck(uint32_t sendError, bool https, Jx_HttpCertResult* result);

#endif  // JX_HTTPCERTCHECK_H
