// Loopback servers for the HTTP tests: a scripted plain server that answers
// each request with whatever the test says (so it can misbehave on purpose),
// and a TLS server in a child python3 process with certificates that the
// test makes with openssl.
#ifndef HTTP_TEST_SERVER_H
#define HTTP_TEST_SERVER_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/test_files.h"
#include "common/test_scratch.h"

extern char** environ;

// What the scripted server does with one request: the bytes to write, then
// close; with `stall`, write nothing and wait until the client goes; with
// `trickleMs`, write the bytes and then one more byte every so many
// milliseconds until the client goes (an answer that never ends).
struct JxTestReply {
  std::string bytes;
  bool stall = false;
  int trickleMs = 0;
};

// A whole HTTP/1.1 answer that closes its connection.
inline std::string JxTestAnswer(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A listening socket on 127.0.0.1 with a port the system chose.
inline int JxTestListen(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 16);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A listener on 127.0.0.1 that serves every connection on a thread of its
// own with `serve` (which closes it), for the life of the process.
inline int JxTestServeEach(int backlog, std::function<void(int)> serve) {
  int port = 0;
  const int fd = JxTestListen(&port);
  listen(fd, backlog);
  std::thread([fd, serve] {
    for (;;) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      std::thread([c, serve] { serve(c); }).detach();
    }
  }).detach();
  return port;
}

class JxTestHttpServer {
 public:
  using Handler = std::function<JxTestReply(const std::string& request)>;

  explicit JxTestHttpServer(Handler handler) : m_Handler(std::move(handler)) {
    m_Fd = JxTestListen(&m_Port);
    m_Thread = std::thread([this] { Run(); });
  }
  ~JxTestHttpServer() {
    m_Stop = true;
    shutdown(m_Fd, SHUT_RDWR);
    close(m_Fd);
    m_Thread.join();
  }
  int port() const { return m_Port; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_Requests;
  }

 private:
  void Run() {
    while (!m_Stop) {
      int c = accept(m_Fd, nullptr, nullptr);
      if (c < 0) return;
      Serve(c);
      close(c);
    }
  }
  void Serve(int c) {
    std::string req;
    char buf[4096];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.append(buf, static_cast<size_t>(n));
      headEnd = req.find("\r\n\r\n");
    }
    size_t want = 0;
    size_t cl = req.find("Content-Length: ");
    if (cl != std::string::npos && cl < headEnd) want = std::strtoul(req.c_str() + cl + 16, nullptr, 10);
    while (req.size() < headEnd + 4 + want) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> g(m_Lock);
      m_Requests.push_back(req);
    }
    JxTestReply r = m_Handler(req);
    if (r.stall) {
      while (recv(c, buf, sizeof buf, 0) > 0) {
      }
      return;
    }
    size_t off = 0;
    while (off < r.bytes.size()) {
      ssize_t n = send(c, r.bytes.data() + off, r.bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    while (r.trickleMs > 0 && !m_Stop && off == r.bytes.size()) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, r.trickleMs) != 0) break;  // the client went (or spoke)
      if (send(c, " ", 1, MSG_NOSIGNAL) != 1) break;
    }
  }

  Handler m_Handler;
  int m_Fd = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
  std::mutex m_Lock;
  std::vector<std::string> m_Requests;
};

// A CONNECT proxy: tunnels each connection to the asked port on 127.0.0.1
// and remembers the CONNECT targets it was asked for.
class JxTestConnectProxy {
 public:
  ~JxTestConnectProxy() {
    m_Stop = true;
    shutdown(m_Fd, SHUT_RDWR);
    close(m_Fd);
    if (m_Thread.joinable()) m_Thread.join();
  }
  void Start() {
    m_Fd = JxTestListen(&m_Port);
    m_Thread = std::thread([this] {
      while (!m_Stop) {
        int c = accept(m_Fd, nullptr, nullptr);
        if (c < 0) return;
        Tunnel(c);
        close(c);
      }
    });
  }
  int port() const { return m_Port; }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_Targets;
  }

 private:
  void Tunnel(int c) {
    std::string head;
    char ch;
    while (head.find("\r\n\r\n") == std::string::npos && recv(c, &ch, 1, 0) == 1) head.push_back(ch);
    if (head.rfind("CONNECT ", 0) != 0) return;
    std::string target = head.substr(8, head.find(' ', 8) - 8);
    {
      std::lock_guard<std::mutex> g(m_Lock);
      m_Targets.push_back(target);
    }
    int up = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::atoi(target.substr(target.rfind(':') + 1).c_str())));
    if (connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(up);
      return;
    }
    const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    send(c, ok, sizeof ok - 1, MSG_NOSIGNAL);
    pollfd p[2] = {{c, POLLIN, 0}, {up, POLLIN, 0}};
    char buf[8192];
    while (poll(p, 2, -1) > 0) {
      int from = (p[0].revents != 0) ? 0 : 1;
      ssize_t n = recv(p[from].fd, buf, sizeof buf, 0);
      if (n <= 0 || send(p[1 - from].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    close(up);
  }

  int m_Fd = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
  std::mutex m_Lock;
  std::vector<std::string> m_Targets;
};

inline int JxTestRun(const std::string& command) { return std::system(command.c_str()); }

// A test CA and server certificates made with openssl in `dir`:
// ca.pem, good.pem (localhost and 127.0.0.1), expired.pem, wronghost.pem,
// self.pem and self2.pem (self-signed, the same names), each with its .key. The keys are P-256: an RSA
// key takes a good part of a second to make, and tests make many.
inline bool JxTestMakeCertificates(const std::string& dir) {
  std::string q = " >/dev/null 2>&1";
  std::string d = "cd '" + dir + "' && ";
  auto leaf = [&](const std::string& name, const std::string& san, const std::string& days) {
    return JxTestRun(d + "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " + name +
                     ".csr -subj /CN=" + name + q + " && printf 'subjectAltName=" + san + "\\n' > " + name +
                     ".ext && openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " +
                     name + ".pem -days " + days + " -extfile " + name + ".ext" + q) == 0;
  };
  auto self = [&](const std::string& name) {
    return JxTestRun(d + "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
                     ".key -out " + name + ".pem -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1"
                     " -days 2" + q) == 0;
  };
  return JxTestRun(d + "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -subj /CN=DrovanaTestCA -days 2" + q) == 0 &&
         leaf("good", "DNS:localhost,IP:127.0.0.1", "2") && leaf("expired", "DNS:localhost,IP:127.0.0.1", "-1") &&
         leaf("wronghost", "DNS:other.invalid", "2") &&
         self("self") && self("self2");
}

// A new scratch folder named from `prefix` (see test_scratch.h) holding the
// test certificates, whose CA the process trusts through SSL_CERT_FILE until
// JxTestForgetCertificates; `made` says whether the certificates were made.
inline std::string JxTestTrustCertificates(const std::string& prefix, bool& made) {
  const std::string dir = JxTestMakeScratch(prefix);
  made = !dir.empty() && JxTestMakeCertificates(dir);
  if (!dir.empty()) setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
  return dir;
}

// The thumbprint text of a certificate file (its SHA-1 as openssl reports
// it, each byte "%x "): what the user's trust table keys on.
inline std::string JxTestThumbprint(const std::string& pem) {
  std::string line;
  if (FILE* f = popen(("openssl x509 -noout -fingerprint -sha1 -in '" + pem + "'").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) line += buf;
    pclose(f);
  }
  std::string hex = line.substr(line.find('=') + 1), text;
  for (size_t i = 0; i + 1 < hex.size(); i += 3) {
    char part[4];
    snprintf(part, sizeof part, "%x ", static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    text += part;
  }
  return text;
}

inline void JxTestForgetCertificates(const std::string& dir) {
  unsetenv("SSL_CERT_FILE");
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

// Starts `python3 -c script args...` and waits for the port it prints on its
// first line once it listens; 0 when none came.
inline int JxTestStartPython(const char* script, std::vector<std::string> args, pid_t& pid) {
  int out[2];
  if (pipe(out) != 0) return 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  args.insert(args.begin(), {JxTestPython(), "-c", script});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string line;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
  close(out[0]);
  return std::atoi(line.c_str());
}

// A python3 HTTPS server with one certificate; each request it serves is
// appended to `log` ("<path> <cookie header>"). It answers "secure body",
// or with `files`, the file of that folder the path names (404 without).
class JxTestTlsServer {
 public:
  JxTestTlsServer(const std::string& cert, const std::string& key, const std::string& log,
                  const std::string& files = "") {
    static const char* kScript = R"PY(
import http.server, os, ssl, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[3], 'a') as f:
            f.write(self.path + ' ' + str(self.headers.get('Cookie')) + '\n')
        b = b'secure body'
        if len(sys.argv) > 4:
            p = os.path.join(sys.argv[4], os.path.basename(self.path))
            if not os.path.isfile(p):
                self.send_error(404)
                return
            b = open(p, 'rb').read()
        self.send_response(200)
        self.send_header('Content-Length', str(len(b)))
        self.end_headers()
        self.wfile.write(b)
    def log_message(self, *a):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.load_cert_chain(sys.argv[1], sys.argv[2])
s.socket = c.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()
)PY";
    std::vector<std::string> args{cert, key, log};
    if (!files.empty()) args.push_back(files);
    m_Port = JxTestStartPython(kScript, args, m_Pid);
  }
  ~JxTestTlsServer() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  int port() const { return m_Port; }
  std::string Url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(m_Port) + path;
  }

 private:
  pid_t m_Pid = -1;
  int m_Port = 0;
};

// An HTTPS server speaking HTTP/2 (nghttpd of the nghttp2 project) that
// serves the files of `folder`, its frames logged to `log`: Connections()
// counts the connections it took, Requests() the paths asked.
class JxTestH2Server {
 public:
  JxTestH2Server(const std::string& cert, const std::string& key, const std::string& folder, const std::string& log)
      : m_Log(log) {
    // A port the system has just given out, free again for the server.
    const int probe = JxTestListen(&m_Port);
    close(probe);
    const std::string port = std::to_string(m_Port);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args{"nghttpd", "-v", "-a", "127.0.0.1", "-d", folder, port, key, cert};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_Pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    // Listening once a connection is taken.
    for (int i = 0; m_Pid > 0 && i < 500; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(m_Port));
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(fd);
      if (up) {
        m_Ready = true;
        break;
      }
      poll(nullptr, 0, 10);
    }
  }
  ~JxTestH2Server() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  bool ready() const { return m_Ready; }
  std::string Url(const std::string& path) const { return "https://localhost:" + std::to_string(m_Port) + path; }
  // The connections that carried a request (the probe above carried none).
  int Connections() const {
    std::vector<std::string> ids;
    for (const std::string& line : Lines())
      if (line.find("recv HEADERS frame") != std::string::npos) {
        const std::string id = line.substr(0, line.find(']'));
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
    return static_cast<int>(ids.size());
  }
  std::vector<std::string> Requests() const {
    std::vector<std::string> paths;
    for (const std::string& line : Lines())
      if (size_t at = line.find(":path: "); at != std::string::npos) paths.push_back(line.substr(at + 7));
    return paths;
  }

 private:
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    FILE* f = fopen(m_Log.c_str(), "r");
    if (!f) return lines;
    std::string line;
    for (int c; (c = fgetc(f)) != EOF;) {
      if (c != '\n') {
        line.push_back(static_cast<char>(c));
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    fclose(f);
    return lines;
  }
  std::string m_Log;
  pid_t m_Pid = -1;
  int m_Port = 0;
  bool m_Ready = false;
};

#endif  // HTTP_TEST_SERVER_H
