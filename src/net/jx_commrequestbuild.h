// How the communication manager turns a load request into an HTTP request:
// the method, and the header lines in their order with replace-by-name.
#ifndef JX_COMMREQUESTBUILD_H
#define JX_COMMREQUESTBUILD_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The method: "GET", or "POST" with a body; a script HTTP request (kind 8)
// takes its own verb when it is one of GET, POST, PUT, DELETE, HEAD, PATCH
// in any case, else "GET".
std::string Jx_CommChooseMethod(int32_t kind, const std::string& methodText, bool hasBody);

struct Jx_CommHeaderInput {
  int32_t kind = 1;
  int32_t subKind = 0;
  bool keepAlive = false;
  std::string referer, etag, cacheDate;
  std::vector<std::pair<std::string, std::string>> callerHeaders;  // in insertion order
};

// "Name: value" lines joined by CR LF. A later header of exactly the same
// name replaces an earlier one in place.
std::string Jx_CommBuildRequestHeaders(const Jx_CommHeaderInput& in);

// The key a worker files its in-flight request under: "CREQ<id><url>".
std::string Jx_CommRequestKey(int32_t id, const std::string& url);

#endif  // JX_COMMREQUESTBUILD_H
