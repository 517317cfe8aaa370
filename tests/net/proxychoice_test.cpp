// Loads behind a proxy, as a company's network has one: a forward proxy of
// the test's own (it logs every request, tunnels CONNECT and may ask for
// Basic credentials) in front of servers on loopback that are named by
// host names that do not resolve here, so a load that arrives went through
// the proxy and a direct one fails. The desktop's settings are a keyfile in
// a scratch home, which the test and the desktop's proxy resolver both
// read; each case runs in a child process of its own, since the resolver
// and the settings are chosen once per process.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basic/jx_objectptr.h"
#include "basic/jx_socket.h"
#include "common/test_scratch.h"
#include "host/jx_error.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_httpproxyfinder.h"
#include "net/jx_httptransaction.h"
#include "net/jx_websocketclient.h"
#include "net/websocket_testutil.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"

namespace {

// ---- the forward proxy ------------------------------------------------------

// Whatever host a request names, the proxy connects to that port on
// 127.0.0.1: nothing else is ever reached.
class ForwardProxy {
 public:
  // `basic`: the Proxy-Authorization value it asks for ("" asks none).
  explicit ForwardProxy(std::string basic = "") : m_State(std::make_shared<State>()) {
    m_State->basic = std::move(basic);
    std::shared_ptr<State> state = m_State;
    m_Port = JxTestServeEach(16, [state](int fd) { Serve(*state, fd); });
  }
  int port() const { return m_Port; }
  std::vector<std::string> Log() const {
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->log;
  }

 private:
  struct State {
    std::mutex lock;
    std::vector<std::string> log;  // the first line of each request
    std::string basic;
  };

  static int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  static bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Copies both ways until either side ends.
  static void Pipe(int a, int b) {
    char buf[16384];
    for (;;) {
      pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (poll(fds, 2, 30000) <= 0) return;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0 || !SendAll(fds[1 - i].fd, std::string(buf, static_cast<size_t>(n)))) return;
      }
    }
  }

  static void Serve(State& state, int client) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) {
        close(client);
        return;
      }
      head.append(buf, static_cast<size_t>(n));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard<std::mutex> hold(state.lock);
      state.log.push_back(line);
    }
    if (!state.basic.empty() && head.find("\r\nProxy-Authorization: Basic " + state.basic + "\r\n") == std::string::npos) {
      SendAll(client, JxTestAnswer("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"corp\"\r\n", ""));
      close(client);
      return;
    }
    // "GET http://host:port/path HTTP/1.1" or "CONNECT host:port HTTP/1.1".
    const bool tunnel = line.rfind("CONNECT ", 0) == 0;
    const size_t target = line.find(' ') + 1;
    const size_t authority = tunnel ? target : line.find("://", target) + 3;
    const size_t end = line.find_first_of("/ ", authority);
    const std::string hostPort = line.substr(authority, end - authority);
    const int port = atoi(hostPort.substr(hostPort.rfind(':') + 1).c_str());
    const int origin = ConnectLoopback(port);
    if (origin < 0) {
      SendAll(client, JxTestAnswer("502 Bad Gateway", "", ""));
      close(client);
      return;
    }
    if (tunnel) {
      SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
      SendAll(origin, head.substr(head.find("\r\n\r\n") + 4));
    } else {
      // The request goes on in origin form.
      SendAll(origin, line.substr(0, target) + line.substr(end) + head.substr(line.size()));
    }
    Pipe(client, origin);
    close(origin);
    close(client);
  }

  std::shared_ptr<State> m_State;
  int m_Port = 0;
};

// ---- the cases --------------------------------------------------------------

enum class Expect { kProxied, kDirect, kProxyLogin, kTunnelRefused, kScriptNeverAnswers };
// A page load, the live connection, or a request the platform layer makes
// on its own (a code download).
enum class Via { kLoad, kWebSocket, kDownload };

struct ProxyCase {
  const char* name;
  // "env": proxy variables; "manual", "auto": the desktop's settings.
  const char* setting;
  const char* host;  // the load's host name (none of them resolves)
  Via via;
  bool proxyAsksLogin;
  bool credentials;  // the variable carries user:password@
  Expect expect;
};

const ProxyCase kCases[] = {
    {"http_proxy", "env", "app.corp.test", Via::kLoad, false, false, Expect::kProxied},
    {"no_proxy exempts the domain", "env", "app.skip.test", Via::kLoad, false, false, Expect::kDirect},
    {"Basic credentials in the variable", "env", "app.corp.test", Via::kLoad, true, true, Expect::kProxied},
    {"407 without credentials", "env", "app.corp.test", Via::kLoad, true, false, Expect::kProxyLogin},
    {"desktop manual", "manual", "app.corp.test", Via::kLoad, false, false, Expect::kProxied},
    {"code download, desktop manual", "manual", "app.corp.test", Via::kDownload, false, false, Expect::kProxied},
    {"desktop manual, *.domain ignored", "manual", "app.skip.test", Via::kLoad, false, false, Expect::kDirect},
    {"desktop manual, only the HTTP proxy filled in, https", "manual", "secure.corp.test", Via::kLoad, false, false,
     Expect::kProxied},
    {"desktop configuration script", "auto", "app.corp.test", Via::kLoad, false, false, Expect::kProxied},
    {"desktop configuration script answers DIRECT", "auto", "app.skip.test", Via::kLoad, false, false, Expect::kDirect},
    {"desktop configuration script, a list whose first proxy is down", "auto", "list.corp.test", Via::kLoad, false, false,
     Expect::kProxied},
    {"https, the proxy refuses the tunnel", "manual", "refused.corp.test", Via::kLoad, false, false,
     Expect::kTunnelRefused},
    {"desktop configuration script that never comes", "auto", "app.corp.test", Via::kLoad, false, false,
     Expect::kScriptNeverAnswers},
    {"WebSocket through CONNECT, variables", "env", "live.corp.test", Via::kWebSocket, false, false, Expect::kProxied},
    {"WebSocket through CONNECT, configuration script", "auto", "live.corp.test", Via::kWebSocket, false, false,
     Expect::kProxied},
    {"WebSocket, the proxy refuses the tunnel", "manual", "refused.corp.test", Via::kWebSocket, false, false,
     Expect::kTunnelRefused},
};

const char kBasicUserPw[] = "dXNlcjpwdw==";  // "user:pw"

// ---- the child: one load -----------------------------------------------------

std::mutex g_eventsLock;
std::condition_variable g_eventsCond;
std::vector<uint32_t> g_events;

int TakeEvent(Jx_Object*, uint32_t id, Jx_WebSocketClient*, const Jx_XString&) {
  {
    std::lock_guard<std::mutex> hold(g_eventsLock);
    g_events.push_back(id);
  }
  g_eventsCond.notify_all();
  return 0;
}

void RunWebSocket(const ProxyCase& c) {
  Jx_Socket::InitSocketEnv();
  Jx_Socket listener;
  ASSERT_EQ(listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR), 0);
  Jx_WebSocketClient::SetEventPoster(TakeEvent);
  Jx_ObjectPtrT<Jx_Object> window(new Jx_Object);
  Jx_ObjectPtrT<Jx_WebSocketClient> client(new Jx_WebSocketClient);
  client->SetPlatformWindow(window.Get());
  if (c.expect == Expect::kTunnelRefused) {
    // The server's port is down: the proxy answers CONNECT with 502, which
    // the connection's end tells in words.
    const std::string url = std::string("ws://") + c.host + ":" + getenv("JX_TLS_PORT") + "/live";
    ASSERT_EQ(client->Open(Jx_XString::FromUtf8(url), 0, 20, 20, 0, 0, 0, 0), 0);
    {
      std::unique_lock<std::mutex> hold(g_eventsLock);
      ASSERT_TRUE(g_eventsCond.wait_for(hold, std::chrono::seconds(20), [] { return g_events.size() >= 2; }));
      EXPECT_EQ(g_events, (std::vector<uint32_t>{JX_WM_WEBSOCKET_ERROR, JX_WM_WEBSOCKET_CLOSE}));
    }
    EXPECT_EQ(client->GetCloseStatus(), JX_WS_STATUS_CONNECT_FAILED);
    EXPECT_EQ(client->GetCloseReason().ToUtf8(),
              "the proxy refused to open a connection to the server (502 Bad Gateway)");
    Jx_WebSocketClient::StopAllReaders();
    Jx_WebSocketClient::SetEventPoster(nullptr);
    Jx_Socket::CleanUpSocketEnv();
    return;
  }
  const std::string url = std::string("ws://") + c.host + ":" + std::to_string(listener.GetLocalPort()) + "/live";
  ASSERT_EQ(client->Open(Jx_XString::FromUtf8(url), 0, 20, 20, 0, 0, 0, 0), 0);
  Jx_Socket peer;
  ASSERT_EQ(listener.Accept(peer, 20000), 0);
  ASSERT_TRUE(JxTestAnswerWebSocketUpgrade(peer));
  {
    std::unique_lock<std::mutex> hold(g_eventsLock);
    ASSERT_TRUE(g_eventsCond.wait_for(hold, std::chrono::seconds(20), [] { return !g_events.empty(); }));
    EXPECT_EQ(g_events.front(), JX_WM_WEBSOCKET_OPEN);
  }
  Jx_WebSocketClient::StopAllReaders();
  Jx_WebSocketClient::SetEventPoster(nullptr);
  Jx_Socket::CleanUpSocketEnv();
}

void RunLoad(const ProxyCase& c, int originPort, int tlsPort) {
  const bool https = tlsPort != 0;
  const std::string url = std::string(https ? "https://" : "http://") + c.host + ":" +
                          std::to_string(https ? tlsPort : originPort) + "/app";
  JxPortHttpSession session("agent/1");
  Jx_CookieManager jar;
  Jx_HttpTransactionRunner runner(&session, &jar, nullptr);
  Jx_HttpLoad load;
  load.url = Jx_XString::FromUtf8(url);
  load.kind = 1;
  load.timeoutSeconds = 20;
  load.retries = 3;
  load.traceMode = 2;
  const auto start = std::chrono::steady_clock::now();
  const Jx_HttpLoadResult r = runner.Run(load);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  switch (c.expect) {
    case Expect::kProxied:
      EXPECT_EQ(r.closeCode, 0) << r.statusText.ToUtf8();
      EXPECT_EQ(r.body, https ? "secure body" : "hello");
      break;
    case Expect::kDirect:
      EXPECT_EQ(r.error, static_cast<uint32_t>(JX_ERROR_WINHTTP_NAME_NOT_RESOLVED)) << r.statusText.ToUtf8();
      break;
    case Expect::kProxyLogin:
      EXPECT_EQ(r.closeCode, -1);
      EXPECT_EQ(r.statusCode, 407);
      EXPECT_EQ(r.attempts, 1);
      EXPECT_EQ(r.statusText.ToUtf8(), "(407) " + url +
                                           ": the proxy asks for a user name and password (407 Proxy "
                                           "Authentication Required)\n");
      break;
    case Expect::kTunnelRefused:
      // The proxy's answer, in words, asked once.
      EXPECT_EQ(r.closeCode, -1);
      EXPECT_EQ(r.statusCode, 502);
      EXPECT_EQ(r.attempts, 1);
      EXPECT_EQ(r.statusText.ToUtf8(),
                "(502) " + url + ": the proxy refused to open a connection to the server (502 Bad Gateway)\n");
      break;
    case Expect::kScriptNeverAnswers:
      // The resolver is given its time once; the attempts after it go the
      // static way (direct) at once, so the load ends well before a second
      // lookup could.
      EXPECT_EQ(r.error, static_cast<uint32_t>(JX_ERROR_WINHTTP_NAME_NOT_RESOLVED)) << r.statusText.ToUtf8();
      EXPECT_EQ(r.attempts, 4);
      EXPECT_LT(took.count(), 2 * kJxProxyLookupMs);
      break;
  }
}

TEST(ProxyChoice, Case) {
  const char* index = getenv("JX_PROXY_CASE");
  if (index == nullptr) GTEST_SKIP() << "run by ProxyChoice.LoadsGoTheWayTheSettingsSay";
  const ProxyCase& c = kCases[atoi(index)];
  const int originPort = atoi(getenv("JX_ORIGIN_PORT"));
  if (c.via == Via::kWebSocket) {
    RunWebSocket(c);
  } else if (c.via == Via::kDownload) {
    JxPortHttpSession session("agent/1");
    JxPortHttpRequest request(&session);
    const std::string url = std::string("http://") + c.host + ":" + std::to_string(originPort) + "/app";
    ASSERT_EQ(request.Open("GET", url), 0u);
    JxPortHttpChooseProxy(url, &request);
    ASSERT_EQ(request.Send(), 0u);
    EXPECT_EQ(request.Body(), "hello");
  } else {
    RunLoad(c, originPort, atoi(getenv("JX_TLS_PORT")));
  }
}

// ---- the parent: servers, settings, one child per case ----------------------

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// Runs the case in a child with `env` over the inherited environment; its
// exit status (0 when every assertion held).
int RunChild(int index, const std::vector<std::string>& env) {
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    bool drop = false;
    for (const char* d : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                          "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "GIO_USE_PROXY_RESOLVER", "GSETTINGS_BACKEND", "HOME", "XDG_CONFIG_HOME",
                          "DBUS_SESSION_BUS_ADDRESS", "KDE_FULL_SESSION", "GTEST_OUTPUT", "SSL_CERT_FILE", "SSL_CERT_DIR"})
      drop = drop || name == d;
    if (!drop) vars.push_back(v);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  vars.push_back("JX_PROXY_CASE=" + std::to_string(index));
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=ProxyChoice.Case";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProxyChoice, LoadsGoTheWayTheSettingsSay) {
  JxTestHttpServer origin([](const std::string&) { return JxTestReply{JxTestAnswer("200 OK", "", "hello")}; });
  // An https server under a company name, with a certificate from a test CA.
  JxScratchDir certs("proxychoice-certs");
  ASSERT_TRUE(certs.ok());
  ASSERT_TRUE(JxTestMakeCertificates(certs.path()));
  const std::string d = "cd '" + certs.path() + "' && ";
  ASSERT_EQ(JxTestRun(d + "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout corp.key "
                          "-out corp.csr -subj /CN=secure.corp.test >/dev/null 2>&1 && "
                          "printf 'subjectAltName=DNS:secure.corp.test\\n' > corp.ext && "
                          "openssl x509 -req -in corp.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out corp.pem "
                          "-days 2 -extfile corp.ext >/dev/null 2>&1"),
            0);
  JxTestTlsServer tls(certs.path() + "/corp.pem", certs.path() + "/corp.key", certs.path() + "/served.log");
  ASSERT_NE(tls.port(), 0);
  // A port with nothing behind it, for a proxy that is down: bound and not
  // listening, so that a connection is refused at once and no other
  // program can take the port while the test runs.
  const int down = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in downAt{};
  downAt.sin_family = AF_INET;
  downAt.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t downLength = sizeof downAt;
  ASSERT_EQ(bind(down, reinterpret_cast<sockaddr*>(&downAt), sizeof downAt), 0);
  ASSERT_EQ(getsockname(down, reinterpret_cast<sockaddr*>(&downAt), &downLength), 0);
  const int downPort = ntohs(downAt.sin_port);
  // A configuration script whose server takes the connection and never
  // answers.
  int mutePort = 0;
  const int mute = JxTestListen(&mutePort);

  for (size_t i = 0; i < std::size(kCases); ++i) {
    const ProxyCase& c = kCases[i];
    SCOPED_TRACE(c.name);
    ForwardProxy proxy(c.proxyAsksLogin ? kBasicUserPw : "");
    const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.port());
    const std::string pac = "function FindProxyForURL(url, host) {\n"
                            "  if (shExpMatch(host, \"*.skip.test\")) return \"DIRECT\";\n"
                            "  if (host == \"list.corp.test\") return \"PROXY 127.0.0.1:" + std::to_string(downPort) +
                            "; PROXY " + proxyAt + "\";\n"
                            "  return \"PROXY " + proxyAt + "\";\n}\n";
    JxTestHttpServer pacServer([pac](const std::string&) {
      return JxTestReply{JxTestAnswer("200 OK", "Content-Type: application/x-ns-proxy-autoconfig\r\n", pac)};
    });
    const std::string scriptUrl = c.expect == Expect::kScriptNeverAnswers
                                      ? "http://127.0.0.1:" + std::to_string(mutePort) + "/proxy.pac"
                                      : pacServer.Url("/proxy.pac");
    JxScratchDir home("proxychoice");
    ASSERT_TRUE(home.ok());
    const std::string config = home.path() + "/config";
    std::vector<std::string> env = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + config, "GSETTINGS_BACKEND=keyfile",
                                    "JX_ORIGIN_PORT=" + std::to_string(origin.port()),
                                    "JX_TLS_PORT=" + std::string(strncmp(c.host, "secure.", 7) == 0
                                                                      ? std::to_string(tls.port())
                                                                  : c.expect == Expect::kTunnelRefused
                                                                      ? std::to_string(downPort)
                                                                      : "0"),
                                    "SSL_CERT_FILE=" + certs.path() + "/ca.pem"};
    const std::string keyfile = config + "/glib-2.0/settings/keyfile";
    const std::string setting = c.setting;
    if (setting == "env") {
      env.push_back("http_proxy=http://" + std::string(c.credentials ? "user:pw@" : "") + proxyAt);
      env.push_back("no_proxy=localhost,.skip.test");
      WriteFile(keyfile, "[system/proxy]\nmode='none'\n");
    } else if (setting == "manual") {
      // The resolver of a GNOME session reads the settings itself.
      env.push_back("XDG_CURRENT_DESKTOP=GNOME");
      WriteFile(keyfile, "[system/proxy]\nmode='manual'\nignore-hosts=['localhost', '127.0.0.0/8', '*.skip.test']\n\n"
                         "[system/proxy/http]\nhost='127.0.0.1'\nport=" + std::to_string(proxy.port()) + "\n");
    } else {
      // The resolver that runs the script in this process (the session's
      // own would ask a helper on the session bus).
      env.push_back("DESKTOP_SESSION=gnome");
      env.push_back("GIO_USE_PROXY_RESOLVER=libproxy");
      WriteFile(keyfile, "[system/proxy]\nmode='auto'\nautoconfig-url='" + scriptUrl + "'\n");
    }
    EXPECT_EQ(RunChild(static_cast<int>(i), env), 0);

    const std::vector<std::string> log = proxy.Log();
    const std::string hostPort = std::string(c.host) + ":" +
                                 std::to_string(c.via == Via::kWebSocket ? -1 : (strncmp(c.host, "secure.", 7) == 0 ? tls.port() : origin.port()));
    switch (c.expect) {
      case Expect::kDirect:
      case Expect::kScriptNeverAnswers:
        EXPECT_TRUE(log.empty()) << log.front();
        break;
      case Expect::kTunnelRefused:
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], std::string("CONNECT ") + c.host + ":" + std::to_string(downPort) + " HTTP/1.1");
        break;
      case Expect::kProxyLogin:
        // Asked once: nothing to answer the proxy with, no retry.
        EXPECT_EQ(log.size(), 1u);
        break;
      case Expect::kProxied:
        ASSERT_EQ(log.size(), 1u);
        if (c.via == Via::kWebSocket) EXPECT_EQ(log[0].rfind(std::string("CONNECT ") + c.host + ":", 0), 0u) << log[0];
        else if (strncmp(c.host, "secure.", 7) == 0) EXPECT_EQ(log[0], "CONNECT " + hostPort + " HTTP/1.1");
        else EXPECT_EQ(log[0], "GET http://" + hostPort + "/app HTTP/1.1");
        break;
    }
  }
  close(mute);
  close(down);
}

}  // namespace
