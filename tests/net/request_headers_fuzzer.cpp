// Request header text from script: the "name:value" lines are parsed, put
// into a request's header block with the system's own headers, and checked
// by the transport's header rules. Nothing may reach the block that splits
// a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basic/jx_stringmap.h"
#include "net/jx_commrequestbuild.h"
#include "net/jx_loadrequest.h"
#include "port/jx_port_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const Jx_XString text = Jx_XString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  Jx_StringMapT<Jx_XString> headers;
  JxParseRequestHeaders(text, headers);
  Jx_CommHeaderInput in;
  in.kind = data[0] & 0x0F;
  in.keepAlive = (data[0] & 0x10) != 0;
  in.referer = "http://127.0.0.1/app/";
  for (int i = 0, n = headers.GetCount(); i < n; ++i)
    in.callerHeaders.emplace_back(headers.GetKeyAt(i).ToUtf8(), headers.GetValueAt(i).ToUtf8());
  const std::string block = Jx_CommBuildRequestHeaders(in);
  static JxPortHttpSession session("fuzz/1");
  JxPortHttpRequest request(&session);
  if (request.Open("GET", "http://127.0.0.1:9/") != 0) __builtin_trap();
  (void)request.AddHeaders(block);
  return 0;
}
