// A private session bus for a test process, with mock desktop services:
// dbus-daemon on its own address (DBUS_SESSION_BUS_ADDRESS points at it,
// never at the desktop's bus) and python3-dbusmock services run by the
// system's own python3. The test acts as the desktop through its own bus
// connection; calls are made asynchronously and the default main context is
// run until their answer, so objects the code under test exports on the
// same thread keep answering.
#ifndef TEST_SESSIONBUS_H
#define TEST_SESSIONBUS_H

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

class TestSessionBus {
 public:
  // Starts the daemon; ok() tells whether it runs.
  TestSessionBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string printFd = "--print-address=" + std::to_string(fds[1]);
    pid_t pid = Spawn({"dbus-daemon", "--session", "--nofork", printFd}, fds[0]);
    close(fds[1]);
    std::string address;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    if (pid <= 0 || address.empty()) return;
    m_Pids.push_back(pid);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    m_Address = address;
    m_Conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (m_Conn) g_dbus_connection_set_exit_on_close(m_Conn, FALSE);
  }
  ~TestSessionBus() {
    if (m_Conn) {
      g_dbus_connection_close_sync(m_Conn, nullptr, nullptr);
      g_object_unref(m_Conn);
    }
    for (auto it = m_Pids.rbegin(); it != m_Pids.rend(); ++it) Stop(*it);
  }
  bool ok() const { return m_Conn != nullptr; }
  GDBusConnection* conn() const { return m_Conn; }

  // Starts a dbusmock service and waits until its name is on the bus; the
  // service's pid, or 0.
  pid_t StartMock(const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-m", "dbusmock", "--session"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = Spawn(argv, -1, true);
    if (pid <= 0) return 0;
    m_Pids.push_back(pid);
    if (!WaitForName(name, pid)) {
      for (auto& p : m_Pids)
        if (p == pid) p = 0;  // reaped already
      return 0;
    }
    return pid;
  }
  // Ends one service (its name leaves the bus).
  void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    for (auto& p : m_Pids)
      if (p == pid) p = 0;
  }

  // Waits (running the main context) until `name` has an owner; false when
  // the process `owner` (when given) ends first.
  bool WaitForName(const std::string& name, pid_t owner = 0) {
    struct State {
      bool seen = false, died = false;
    } s;
    guint w = g_bus_watch_name_on_connection(
        m_Conn, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer d) { static_cast<State*>(d)->seen = true; },
        nullptr, &s, nullptr);
    guint child = owner ? g_child_watch_add(
                              owner, [](GPid, gint, gpointer d) { static_cast<State*>(d)->died = true; }, &s)
                        : 0;
    while (!s.seen && !s.died) g_main_context_iteration(nullptr, TRUE);
    g_bus_unwatch_name(w);
    if (child && !s.died) g_source_remove(child);
    return s.seen;
  }
  // A file beside the test sources (the build may run from anywhere).
  static std::string SourceFile(const std::string& relative) {
    const char* root = getenv("DROVANA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/" + relative;
  }

  // A call answered while the main context runs; null on error (the
  // message in *error when asked).
  GVariant* Call(const std::string& dest, const std::string& path, const std::string& iface,
                 const std::string& method, GVariant* params, std::string* error = nullptr) {
    struct State {
      bool done = false;
      GVariant* result = nullptr;
      std::string error;
    } s;
    g_dbus_connection_call(
        m_Conn, dest.c_str(), path.c_str(), iface.c_str(), method.c_str(), params, nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
          auto* st = static_cast<State*>(d);
          GError* err = nullptr;
          st->result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
          if (err) {
            st->error = err->message;
            g_error_free(err);
          }
          st->done = true;
        },
        &s);
    while (!s.done) g_main_context_iteration(nullptr, TRUE);
    if (error) *error = s.error;
    return s.result;
  }
  // A property of an object.
  GVariant* Property(const std::string& dest, const std::string& path, const std::string& iface,
                     const std::string& name) {
    GVariant* r = Call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", iface.c_str(), name.c_str()));
    if (!r) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
  }
  // The mock's recorded calls of one method: their argument tuples.
  std::vector<GVariant*> MockCalls(const std::string& dest, const std::string& path, const std::string& method) {
    std::vector<GVariant*> out;
    GVariant* r = Call(dest, path, "org.freedesktop.DBus.Mock", "GetMethodCalls", g_variant_new("(s)", method.c_str()));
    if (!r) return out;
    GVariant* calls = g_variant_get_child_value(r, 0);
    for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
      GVariant* call = g_variant_get_child_value(calls, i);
      out.push_back(g_variant_get_child_value(call, 1));  // (t timestamp, av args)
      g_variant_unref(call);
    }
    g_variant_unref(calls);
    g_variant_unref(r);
    return out;
  }

 private:
  static pid_t Spawn(const std::vector<std::string>& args, int closeInChild, bool quiet = false) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (closeInChild >= 0) posix_spawn_file_actions_addclose(&fa, closeInChild);
    // A mock logs every call on its output; the test reads its call log.
    if (quiet) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : 0;
  }

  std::string m_Address;
  GDBusConnection* m_Conn = nullptr;
  std::vector<pid_t> m_Pids;
};

#endif  // TEST_SESSIONBUS_H
