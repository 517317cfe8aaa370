/*
 * Chooses the method and builds the header text of an HTTP request from plain values, without any
 * shared state. Defaults are added first and the caller's headers last, which lets the caller
 * override them.
 */
#include "net/jx_commrequestbuild.h"

#include <strings.h>

std::string Jx_CommChooseMethod(int32_t kind, const std::string& methodText, bool hasBody) {
  if (kind == 8) {
    for (const char* verb : {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH"}) {
      // The table's spelling is returned, so "post" becomes "POST". For this kind hasBody plays no
      // part.
      if (strcasecmp(methodText.c_str(), verb) == 0) return verb;
    }
    return "GET";
  }
  return hasBody ? "POST" : "GET";
}

std::string Jx_CommBuildRequestHeaders(const Jx_CommHeaderInput& in) {
  std::vector<std::pair<std::string, std::string>> list;
  auto add = [&](const std::string& name, const std::string& value) {
    for (auto& [n, v] : list) {
      if (n == name) {
        // The replaced header keeps its earlier position; just the value changes.
        v = value;
        return;
      }
    }
    list.emplace_back(name, value);
  };
  add("Cache-Control", "no-cache");
  if (!in.keepAlive) add("Connection", "Close");
  add("Accept-Encoding", "gzip, deflate");
  // Kind 6 (multipart upload) makes its own Content-Type with its boundary;
  // kind 7 (download to a file) sends none.
  if (in.kind != 6 && in.kind != 7) {
    const char* type = in.subKind == 2   ? "application/octet-stream"
                       : in.subKind == 4 ? "text/plain"
                       : in.subKind == 5 ? "application/json"
                                         : "text/xml";
    add("Content-Type", type);
  }
  if (!in.referer.empty()) add("Referer", in.referer);
  if (!in.etag.empty()) add("If-None-Match", in.etag);
  if (!in.cacheDate.empty()) add("If-Modified-Since", in.cacheDate);
  // Must stay last: a caller's "Content-Type" then takes the place of the default.
  for (const auto& [n, v] : in.callerHeaders) add(n, v);
  std::string out;
  for (const auto& [n, v] : list) {
    // The separator goes between lines, so the text has no CR LF at its end.
    if (!out.empty()) out += "\r\n";
    out += n + ": " + v;
  }
  return out;
}

std::string Jx_CommRequestKey(int32_t id, const std::string& url) { return "CREQ" + std::to_string(id) + url; }
