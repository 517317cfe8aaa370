#include "net/jx_httpcertcheck.h"

#include <cstdio>

#include "port/jx_port_digest.h"

Jx_XString JxHttpErrorText(uint32_t code, const char* name, int format) {
  char buf[1024];
  if (format == 2) {
    snprintf(buf, sizeof buf, "(%u) %s\n", code, name);
    return Jx_XString::FromUtf8(buf);
  }
  std::string message;
  if ((format == 0 || format == 1) && JxPortHttpFormatMessage(code, &message)) {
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

JxPortHttpCertHook Jx_MakeServerCertHook(int port, Jx_AllowedCertQuery allowed, Jx_HttpCertResult* result) {
  return [port, allowed = std::move(allowed), result](const JxPortHttpPeerCheck& check) {
    result->peerError = check.error;
    if (check.chainDer.empty()) return false;
    // The root is the top of the chain built from the leaf (the leaf
    // itself when nothing above it was found), not what the server sent
    // last: a copy of an allowed root proves nothing.
    const std::string& root = check.chainDer.back();
    unsigned char thumb[20] = {};
    if (!JxPortSha1(root.data(), root.size(), thumb)) return false;
    result->thumbprint = JxCertThumbprintText(thumb);
    // Only an untrusted root can be a private certificate; a broken chain,
    // a wrong host or dates stay failures.
    if (check.error != JX_ERROR_WINHTTP_SECURE_INVALID_CA || !allowed) return false;
    return allowed(check.host, port, result->thumbprint);
  };
}

void Jx_FinishServerCertCheck(uint32_t sendError, bool https, Jx_HttpCertResult* result) {
  switch (sendError) {
    case JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case JX_ERROR_WINHTTP_SECURE_INVALID_CA:
    case JX_ERROR_WINHTTP_SECURE_FAILURE:
      result->result = -5;
      result->code = JX_HTTP_STATUS_CERT_FAILED;
      result->text = JxHttpErrorText(JX_ERROR_WINHTTP_SECURE_FAILURE, "SSL VerifyCert failed.", 0);
      result->privateCert = 1;
      if (result->peerError == 0) result->peerError = sendError;
      return;
    default:
      if (https && sendError == 0 && result->result == 0) result->result = 1;
  }
}
