#include "net/jx_httpcertcheck.h"

#include <cstdio>
#include <string>

#include "port/jx_port_digest.h"

bool JxHttpStatusText(uint32_t status, std::string* text) {
  if (status < 100 || status > 599) return false;
  static const struct {
    uint32_t status;
    const char* phrase;
  } kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      // What a user behind a proxy needs to read: the way out wants a login.
      {407, "the proxy asks for a user name and password (407 Proxy Authentication Required)"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {511, "Network Authentication Required"},
  };
  for (const auto& p : kPhrases) {
    if (p.status == status) {
      *text = p.phrase;
      return true;
    }
  }
  *text = "HTTP status " + std::to_string(status);
  return true;
}

std::string JxHttpProxyRefusalText(uint32_t status) {
  std::string phrase;
  JxHttpStatusText(status, &phrase);
  if (status == 407) return phrase;
  return "the proxy refused to open a connection to the server (" + std::to_string(status) + " " + phrase + ")";
}

Jx_XString JxHttpErrorText(uint32_t code, const char* name, int format) {
  char buf[1024];
  if (format == 2) {
    snprintf(buf, sizeof buf, "(%u) %s\n", code, name);
    return Jx_XString::FromUtf8(buf);
  }
  std::string message;
  if ((format == 0 || format == 1) && (JxPortHttpFormatMessage(code, &message) || JxHttpStatusText(code, &message))) {
    std::string clean;
    for (char c : message) {
      if (c == '\n') clean.push_back(';');
      else if (c != '\r') clean.push_back(c);
    }
    snprintf(buf, sizeof buf, "(%u) %s: %s\n", code, name, clean.c_str());
  } else {
    snprintf(buf, sizeof buf, "Error %d while formatting message for %d in %s\n", 1815, static_cast<int>(code), name);
  }
  return Jx_XString::FromUtf8(buf);
}

Jx_XString JxCertThumbprintText(const unsigned char thumb[20]) {
  std::string text;
  char part[4];
  for (int i = 0; i < 20; ++i) {
    snprintf(part, sizeof part, "%x ", thumb[i]);
    text += part;
  }
  return Jx_XString::FromUtf8(text);
}

namespace {

bool ThumbprintOf(const std::string& der, Jx_XString* text) {
  unsigned char thumb[20] = {};
  if (!JxPortSha1(der.data(), der.size(), thumb)) return false;
  *text = JxCertThumbprintText(thumb);
  return true;
}

}  // namespace

JxPortHttpCertHook Jx_MakeServerCertHook(int port, Jx_AllowedCertQuery allowed, Jx_HttpCertResult* result) {
  return [port, allowed = std::move(allowed), result](const JxPortHttpPeerCheck& check) {
    result->peerError = check.error;
    result->problem = Jx_XString::FromUtf8(check.problem);
    if (check.chainDer.empty()) return false;
    // The user decides on the server's own certificate: an answer holds
    // for exactly that certificate, not for whatever else its signer signs.
    if (!ThumbprintOf(check.chainDer.front(), &result->thumbprint)) return false;
    // Only an untrusted root can be a private certificate; a broken chain,
    // a wrong host or dates stay failures.
    if (check.error != JX_ERROR_WINHTTP_SECURE_INVALID_CA || !allowed) return false;
    if (allowed(check.host, port, result->thumbprint)) return true;
    // Answers stored before were given for the top of the chain (the root
    // built from the leaf, not what the server sent last): they still hold.
    Jx_XString root;
    return check.chainDer.size() > 1 && ThumbprintOf(check.chainDer.back(), &root) &&
           allowed(check.host, port, root);
  };
}

void Jx_FinishServerCertCheck(uint32_t sendError, bool https, Jx_HttpCertResult* result) {
  switch (sendError) {
    case JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case JX_ERROR_WINHTTP_SECURE_INVALID_CA:
    case JX_ERROR_WINHTTP_SECURE_FAILURE: {
      result->result = -5;
      result->code = JX_HTTP_STATUS_CERT_FAILED;
      const bool judged = result->peerError != 0;  // the hook saw the chain
      if (!judged) result->peerError = sendError;
      // Only a certificate nobody vouches for goes to the user; a secure
      // channel that failed before any certificate was judged (a protocol
      // the server does not share) has nothing to ask about either, nor a
      // certificate to blame.
      const bool ask = result->peerError == JX_ERROR_WINHTTP_SECURE_INVALID_CA;
      if (ask || (!judged && sendError == JX_ERROR_WINHTTP_SECURE_FAILURE)) {
        result->text = JxHttpErrorText(JX_ERROR_WINHTTP_SECURE_FAILURE, "SSL VerifyCert failed.", 0);
        result->privateCert = ask ? 1 : 0;
        return;
      }
      // Another name, a date or a broken chain is refused without a
      // question, and the text says which.
      if (result->problem.IsEmpty()) {
        std::string message;
        JxPortHttpFormatMessage(result->peerError, &message);
        result->problem = Jx_XString::FromUtf8(message);
      }
      result->text = Jx_XString::Format(u"(%u) SSL VerifyCert failed.: %s\n", result->peerError,
                                        result->problem.GetData());
      result->privateCert = 0;
      return;
    }
    default:
      if (https && sendError == 0 && result->result == 0) result->result = 1;
  }
}
