// Whatever a server answers: the loopback server replies with the input's
// bytes and closes. The answer's header block is split and queried (status,
// ETag, Last-Modified, the authentication challenge), its Set-Cookie lines
// go into the cookie store, and a second request carries the Cookie header
// the store builds for it. Every answer must end in a result.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/jx_cookiemanager.h"
#include "net/jx_httptransaction.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"

namespace {

std::mutex g_lock;
std::string g_answer;

JxTestReply Answer(const std::string&) {
  std::lock_guard<std::mutex> g(g_lock);
  return {g_answer};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  static JxTestHttpServer server(Answer);
  static JxPortHttpSession session("fuzz/1");
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_answer.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  Jx_CookieManager jar;
  Jx_HttpTransactionRunner runner(&session, &jar, nullptr);
  Jx_HttpLoad load;
  load.url = Jx_XString::FromUtf8(server.Url(data[0] & 1 ? "/app/page" : "/"));
  load.kind = data[0] & 2 ? 8 : 1;  // the script request reads failed answers too
  load.timeoutSeconds = 1;
  load.retries = 0;
  load.maxBodyBytes = 64 * 1024;
  (void)runner.Run(load);
  (void)jar.MakeCookieHeader(load.url, 0);
  (void)runner.Run(load);
  return 0;
}
