/*
 * Reaches Bluetooth LE devices through BlueZ on the system D-Bus, with calls that block the
 * calling thread. A query takes a counted connection, fetches a fresh snapshot of the exported
 * objects and searches it by interface and property; reads, writes and notifications go straight
 * to an object path that an earlier listing gave. Between JxPortBleAcquire and the matching
 * JxPortBleRelease the connection is cached; outside that span each call opens its own. Changed
 * values arrive as D-Bus signals on one background thread, which runs the subscribers' callbacks.
 * The connection, the subscription table and each subscription have their own locks.
 */
#include "port/jx_port_bluetooth.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "basic/jx_lock.h"

namespace {

constexpr const char* kService = "org.bluez";
constexpr const char* kAdapterIface = "org.bluez.Adapter1";
constexpr const char* kDeviceIface = "org.bluez.Device1";
constexpr const char* kServiceIface = "org.bluez.GattService1";
constexpr const char* kCharIface = "org.bluez.GattCharacteristic1";
constexpr const char* kDescIface = "org.bluez.GattDescriptor1";

struct VariantDeleter {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

struct ConnDeleter {
  void operator()(GDBusConnection* c) const {
    if (c) g_object_unref(c);
  }
};
using ConnPtr = std::unique_ptr<GDBusConnection, ConnDeleter>;

// The cached connection, kept while holds are taken.
Jx_Mutex g_ConnLock;
// Owns one reference of its own. It is filled only while g_holds is above 0 and emptied when the
// last hold goes or the connection is found closed.
GDBusConnection* g_conn JX_GUARDED_BY(g_ConnLock) = nullptr;
int g_holds JX_GUARDED_BY(g_ConnLock) = 0;

GDBusConnection* OpenConnection() {
  GError* err = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
  if (!address) {
    g_clear_error(&err);
    return nullptr;
  }
  // Not g_bus_get: its shared connection ends the process when the bus goes.
  GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  g_free(address);
  g_clear_error(&err);
  if (conn) g_dbus_connection_set_exit_on_close(conn, FALSE);
  return conn;
}

// A counted connection: the cached one, or a new one for this call.
ConnPtr Connection() {
  // The lock stays held while a connection is opened, so two threads cannot both open one and
  // overwrite the cached pointer.
  Jx_MutexLock lock(g_ConnLock);
  // A connection closed by the bus does not come back, so it is dropped here and the next step
  // opens another.
  if (g_conn && g_dbus_connection_is_closed(g_conn)) {
    g_object_unref(g_conn);
    g_conn = nullptr;
  }
  if (g_conn) return ConnPtr(static_cast<GDBusConnection*>(g_object_ref(g_conn)));
  GDBusConnection* conn = OpenConnection();
  // The cache takes a second reference beside the caller's. With no hold taken the caller's is the
  // only one, and the connection ends with the returned pointer unless a subscription keeps it.
  if (conn && g_holds > 0) g_conn = static_cast<GDBusConnection*>(g_object_ref(conn));
  return ConnPtr(conn);
}

bool IsNoService(const GError* err) {
  // These errors mean that nobody answers at the other end: the name has no owner on the bus, or
  // the connection itself is closed. A null error matches none of them.
  return g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

// Runs a call; on failure fills `error` and gives the result code.
int Call(GDBusConnection* conn, const std::string& path, const char* iface, const char* method, GVariant* args,
         const char* replyType, VariantPtr& reply, std::string& error) {
  if (!conn) {
    // The arguments come in as a floating variant that the D-Bus call would have consumed. Without
    // a call they must be sunk and released here, or they leak.
    if (args) g_variant_unref(g_variant_ref_sink(args));
    error = "Bluetooth service not available";
    return JX_PORT_BLE_NO_SERVICE;
  }
  GError* err = nullptr;
  // When a reply type is given, a reply of another type comes back as an error, so callers can
  // unpack the reply without checking it. A null type accepts whatever the method returns.
  GVariant* r = g_dbus_connection_call_sync(conn, kService, path.c_str(), iface, method, args,
                                            replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                            kJxPortBleTimeoutMs, nullptr, &err);
  if (!r) {
    // The code is picked before the error is cleared below. Whatever is neither a missing service
    // nor a timeout, including an error that BlueZ itself returns, counts as JX_PORT_BLE_FAILED.
    const int code = IsNoService(err)                                    ? JX_PORT_BLE_NO_SERVICE
                     : g_error_matches(err, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? JX_PORT_BLE_TIMEOUT
                                                                              : JX_PORT_BLE_FAILED;
    // Cuts the "GDBus.Error:name: " prefix that GLib puts before a remote error, so that the
    // caller gets only the message text.
    g_dbus_error_strip_remote_error(err);
    error = err ? err->message : "";
    g_clear_error(&err);
    return code;
  }
  reply.reset(r);
  return JX_PORT_BLE_OK;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "aa:bb:..." as 12 upper-case digits.
std::string PlainAddress(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p)
    if (*p != ':') out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return out;
}

// The objects the service exports: path → interface → properties.
using Props = std::map<std::string, VariantPtr>;
using Objects = std::map<std::string, std::map<std::string, Props>>;

int GetObjects(GDBusConnection* conn, Objects& objects, std::string& error) {
  VariantPtr reply;
  const int rc = Call(conn, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
                      "(a{oa{sa{sv}}})", reply, error);
  if (rc != JX_PORT_BLE_OK) return rc;
  GVariantIter* paths = nullptr;
  g_variant_get(reply.get(), "(a{oa{sa{sv}}})", &paths);
  const gchar* path = nullptr;
  GVariantIter* ifaces = nullptr;
  // The loop form of the iterator frees the inner iterator of the previous round by itself, so
  // only the outer one is freed by hand. Leaving either loop early would leak the current inner
  // iterator.
  while (g_variant_iter_loop(paths, "{&oa{sa{sv}}}", &path, &ifaces)) {
    const gchar* iface = nullptr;
    GVariantIter* props = nullptr;
    while (g_variant_iter_loop(ifaces, "{&sa{sv}}", &iface, &props)) {
      // Creates the entry even for an interface without properties, so a search by interface still
      // finds it.
      Props& out = objects[path][iface];
      const gchar* name = nullptr;
      // The name is borrowed from the reply and copied into the key. The value arrives with a
      // reference that the map's VariantPtr takes over, so the properties outlive the reply.
      GVariant* value = nullptr;
      while (g_variant_iter_next(props, "{&sv}", &name, &value)) out[name].reset(value);
    }
  }
  g_variant_iter_free(paths);
  return JX_PORT_BLE_OK;
}

// The result belongs to the map and is valid only as long as the snapshot it came from.
const GVariant* Prop(const Props& props, const char* name) {
  auto it = props.find(name);
  return it == props.end() ? nullptr : it->second.get();
}

std::string TextProp(const Props& props, const char* name) {
  const GVariant* v = Prop(props, name);
  if (!v) return {};
  GVariant* mv = const_cast<GVariant*>(v);
  // BlueZ gives links between objects (Adapter, Device, Service, Characteristic) as object paths
  // and names as strings; both are read here. A missing property or another type gives an empty
  // text.
  if (!g_variant_is_of_type(mv, G_VARIANT_TYPE_STRING) && !g_variant_is_of_type(mv, G_VARIANT_TYPE_OBJECT_PATH))
    return {};
  return g_variant_get_string(mv, nullptr);
}

const Props* Iface(const Objects& objects, const std::string& path, const char* iface) {
  auto o = objects.find(path);
  if (o == objects.end()) return nullptr;
  auto i = o->second.find(iface);
  return i == o->second.end() ? nullptr : &i->second;
}

std::string FirstAdapter(const Objects& objects) {
  // The map is sorted by path, so the choice is the same on each call: with /org/bluez/hci0 and
  // /org/bluez/hci1 present, hci0 is taken.
  for (const auto& [path, ifaces] : objects)
    if (ifaces.count(kAdapterIface)) return path;
  return {};
}

// The device path of `address` on the first adapter, or empty.
std::string DevicePath(const Objects& objects, const std::string& address) {
  const std::string adapter = FirstAdapter(objects);
  if (adapter.empty()) return {};
  for (const auto& [path, ifaces] : objects) {
    const Props* d = Iface(objects, path, kDeviceIface);
    // Only the service's address is normalized. The caller's must already be 12 upper-case digits:
    // "AA:BB:CC:00:11:22" from BlueZ matches "AABBCC001122", while an address passed with colons
    // or in lower case finds no device.
    if (d && TextProp(*d, "Adapter") == adapter && PlainAddress(TextProp(*d, "Address").c_str()) == address)
      return path;
  }
  return {};
}

// The objects and the device's path, or a failure.
int FindDevice(GDBusConnection* conn, const std::string& address, Objects& objects, std::string& path,
               std::string& error) {
  const int rc = conn ? GetObjects(conn, objects, error) : JX_PORT_BLE_NO_SERVICE;
  if (rc != JX_PORT_BLE_OK) return rc;
  // A path found here carries the device interface in this same snapshot; JxPortBleIsConnected
  // relies on that.
  path = DevicePath(objects, address);
  if (path.empty()) {
    error = "Device not found";
    return JX_PORT_BLE_NO_DEVICE;
  }
  return JX_PORT_BLE_OK;
}

uint32_t FlagsOf(const Props& props) {
  const GVariant* v = Prop(props, "Flags");
  uint32_t flags = 0;
  if (!v || !g_variant_is_of_type(const_cast<GVariant*>(v), G_VARIANT_TYPE_STRING_ARRAY)) return 0;
  gsize n = 0;
  // Only the array is allocated; the strings in it belong to the variant. That is why g_free is
  // used below and not g_strfreev.
  const gchar** names = g_variant_get_strv(const_cast<GVariant*>(v), &n);
  for (gsize i = 0; i < n; ++i) {
    const std::string f = names[i];
    if (f == "read") flags |= JX_PORT_BLE_READ;
    if (f == "write") flags |= JX_PORT_BLE_WRITE;
    if (f == "write-without-response") flags |= JX_PORT_BLE_WRITE_NO_RESPONSE;
    // Both ways of pushing values share one bit, since StartNotify serves either. Flags "read" and
    // "indicate" give JX_PORT_BLE_READ | JX_PORT_BLE_NOTIFY; names not listed here are ignored.
    if (f == "notify" || f == "indicate") flags |= JX_PORT_BLE_NOTIFY;
  }
  g_free(names);
  return flags;
}

std::string Bytes(GVariant* ay) {
  gsize n = 0;
  const void* data = g_variant_get_fixed_array(ay, &n, 1);
  // An empty array may come with a null pointer, so the data is touched only when there is a
  // length. Zero bytes inside the value are kept.
  return n ? std::string(static_cast<const char*>(data), n) : std::string();
}

GVariant* ByteArray(const std::string& bytes) {
  // Copies the bytes and returns a floating variant, which the "@ay" in the write call's arguments
  // takes over.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

bool IsDescriptor(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Looks only at the last path component: ".../char000b/desc000d" is a descriptor, ".../char000b"
  // is not.
  return path.compare(slash == std::string::npos ? 0 : slash + 1, 4, "desc") == 0;
}

// Notification subscriptions, delivered on the layer's own thread.
struct Subscription {
  // Also held while the callback runs, so that ending the subscription
  // waits for a running one.
  Jx_Mutex m_Lock;
  // Once false, a signal already queued for the layer's thread is dropped when it arrives. As the
  // callback runs under m_Lock, it must not end its own subscription, which needs the same lock.
  bool alive JX_GUARDED_BY(m_Lock) = true;
  Jx_PortBleValueCallback onValue;
  // A reference of its own, so the signal match and the notify session outlive the last
  // JxPortBleRelease. BlueZ ties a session to the bus client that started it, so StopNotify has to
  // go out on this same connection.
  GDBusConnection* conn = nullptr;
  guint id = 0;
  std::string path;
};

Jx_Mutex g_SubsLock;
std::map<uint64_t, std::shared_ptr<Subscription>> g_subs JX_GUARDED_BY(g_SubsLock);
// Starts at 1, because JxPortBleSubscribe reports 0 when it made no subscription.
uint64_t g_nextToken JX_GUARDED_BY(g_SubsLock) = 1;

// The context of the layer's thread, made with it on first use. The
// thread lives as long as the process, with the context as its default.
GMainContext* LoopContext() {
  // The static initializer runs once even when several threads come first together. Work handed to
  // the context before the loop starts stays queued until it does.
  static GMainContext* context = [] {
    GMainContext* c = g_main_context_new();
    std::thread([c] {
      g_main_context_push_thread_default(c);
      GMainLoop* loop = g_main_loop_new(c, FALSE);
      g_main_loop_run(loop);
    }).detach();
    return c;
  }();
  return context;
}

// Runs `work` on the layer's thread and waits for it. Signal subscriptions
// are made there: their callbacks run in the default context of the thread
// that subscribes, and another thread cannot make the loop's context its
// default while the loop runs it.
void OnLoopThread(const std::function<void()>& work) {
  // The job lives on the caller's stack and is shared by pointer, which holds only because this
  // function does not return before done is set.
  struct Job {
    const std::function<void()>* work = nullptr;
    Jx_Mutex m_Lock;
    std::condition_variable cv;
    bool done JX_GUARDED_BY(m_Lock) = false;
  } job;
  job.work = &work;
  // On the layer's own thread the job runs at once inside this call, so subscribing from a value
  // callback does not wait for itself. From another thread it is queued for the loop.
  g_main_context_invoke(
      LoopContext(),
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        (*j->work)();
        // Setting the flag and notifying under the lock keeps the job alive: the waiter cannot see
        // done and leave its stack frame until the lock is let go.
        Jx_MutexLock lock(j->m_Lock);
        j->done = true;
        j->cv.notify_all();
        return G_SOURCE_REMOVE;
      },
      &job);
  Jx_MutexLock lock(job.m_Lock);
  while (!job.done) lock.Wait(job.cv);
}

void OnPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
  auto& sub = *static_cast<std::shared_ptr<Subscription>*>(data);
  // The signal carries the interface name, the changed properties and the names of invalidated
  // ones. Child 1 is the changed set, and the check makes sure that it is there.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  // Gives null when the change is about another property, such as Notifying, or when the value is
  // no byte array; such signals are passed over.
  GVariant* value = g_variant_lookup_value(changed, "Value", G_VARIANT_TYPE_BYTESTRING);
  g_variant_unref(changed);
  if (!value) return;
  const std::string bytes = Bytes(value);
  g_variant_unref(value);
  Jx_MutexLock lock(sub->m_Lock);
  if (sub->alive && sub->onValue) sub->onValue(bytes);
}

// GLib calls this when it lets go of the signal subscription, which can be after
// JxPortBleUnsubscribe has returned. The heap-held shared_ptr keeps the Subscription valid for the
// handler until then.
void FreeSubscriptionRef(gpointer data) { delete static_cast<std::shared_ptr<Subscription>*>(data); }

}  // namespace

int JxPortBleAcquire() {
  {
    Jx_MutexLock lock(g_ConnLock);
    // The hold is counted before connecting, since Connection caches what it opens only while a
    // hold is taken.
    ++g_holds;
  }
  ConnPtr conn = Connection();
  VariantPtr reply;
  std::string error;
  // Asking for the objects shows that BlueZ answers and not merely that the bus is there; the
  // reply is not used. On failure the hold is given back, so the caller must not release it again.
  const int rc = conn ? Call(conn.get(), "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
                             nullptr, reply, error)
                      : JX_PORT_BLE_NO_SERVICE;
  if (rc == JX_PORT_BLE_OK) return 0;
  JxPortBleRelease();
  return JX_PORT_BLE_NO_SERVICE;
}

void JxPortBleRelease() {
  GDBusConnection* drop = nullptr;
  {
    Jx_MutexLock lock(g_ConnLock);
    // The last hold moves the cached pointer out, and the reference is dropped after the lock is
    // released, so closing the connection does not hold up other threads. A release without a hold
    // changes nothing.
    if (g_holds > 0 && --g_holds == 0) std::swap(drop, g_conn);
  }
  if (drop) g_object_unref(drop);
}

int JxPortBleListDevices(std::vector<Jx_PortBleDevice>& devices, std::string& error) {
  devices.clear();
  ConnPtr conn = Connection();
  Objects objects;
  const int rc = conn ? GetObjects(conn.get(), objects, error) : JX_PORT_BLE_NO_SERVICE;
  if (rc != JX_PORT_BLE_OK) return rc;
  const std::string adapter = FirstAdapter(objects);
  for (const auto& [path, ifaces] : objects) {
    const Props* d = Iface(objects, path, kDeviceIface);
    // The test for an empty adapter keeps out devices that lack an Adapter property, whose empty
    // text would otherwise match. With no adapter the result is an empty list and JX_PORT_BLE_OK.
    if (!d || adapter.empty() || TextProp(*d, "Adapter") != adapter) continue;
    std::string name = TextProp(*d, "Alias");
    if (name.empty()) name = TextProp(*d, "Name");
    devices.push_back({name, PlainAddress(TextProp(*d, "Address").c_str())});
  }
  return JX_PORT_BLE_OK;
}

static int LoadDevice(const std::string& address, Objects& objects, std::string& path, std::string& error) {
  // The connection may go at return: the snapshot and the path are copies that do not depend on
  // it.
  ConnPtr conn = Connection();
  return FindDevice(conn.get(), address, objects, path, error);
}

static int DeviceCall(const std::string& address, const char* method, std::string& error) {
  ConnPtr conn = Connection();
  Objects objects;
  std::string path;
  const int rc = FindDevice(conn.get(), address, objects, path, error);
  if (rc != JX_PORT_BLE_OK) return rc;
  VariantPtr reply;
  return Call(conn.get(), path, kDeviceIface, method, nullptr, nullptr, reply, error);
}

int JxPortBleConnect(const std::string& address, std::string& error) {
  // The search below leaves out the first letter so that both "Already" and "already" match. The
  // error text stays filled in that case, so callers should go by the result code.
  const int rc = DeviceCall(address, "Connect", error);
  // Connected already is what the caller asked for.
  if (rc == JX_PORT_BLE_FAILED && error.find("lready") != std::string::npos) return JX_PORT_BLE_OK;
  return rc;
}

int JxPortBleDisconnect(const std::string& address, std::string& error) {
  return DeviceCall(address, "Disconnect", error);
}

int JxPortBleIsConnected(const std::string& address, int& connected, std::string& error) {
  connected = 0;
  Objects objects;
  std::string path;
  const int rc = LoadDevice(address, objects, path, error);
  if (rc != JX_PORT_BLE_OK) return rc;
  // The interface pointer cannot be null here, because the path was chosen from this snapshot by
  // that very interface.
  const GVariant* v = Prop(*Iface(objects, path, kDeviceIface), "Connected");
  if (v && g_variant_is_of_type(const_cast<GVariant*>(v), G_VARIANT_TYPE_BOOLEAN))
    connected = g_variant_get_boolean(const_cast<GVariant*>(v)) ? 1 : 0;
  return JX_PORT_BLE_OK;
}

int JxPortBleListServices(const std::string& address, std::vector<Jx_PortBleService>& services, std::string& error) {
  services.clear();
  Objects objects;
  std::string device;
  const int rc = LoadDevice(address, objects, device, error);
  if (rc != JX_PORT_BLE_OK) return rc;
  // Paths order by handle: BlueZ names them with fixed-width hex numbers.
  for (const auto& [path, ifaces] : objects) {
    const Props* s = Iface(objects, path, kServiceIface);
    // Objects are joined by the paths in their properties, not by path prefixes: a service names
    // its device, a characteristic its service, a descriptor its characteristic. All three levels
    // come from one snapshot, so they agree with each other.
    if (!s || TextProp(*s, "Device") != device) continue;
    Jx_PortBleService service{Upper(TextProp(*s, "UUID")), path, {}};
    for (const auto& [cpath, cifaces] : objects) {
      const Props* c = Iface(objects, cpath, kCharIface);
      if (!c || TextProp(*c, "Service") != path) continue;
      Jx_PortBleCharacteristic ch{Upper(TextProp(*c, "UUID")), cpath, FlagsOf(*c), {}};
      for (const auto& [dpath, difaces] : objects) {
        const Props* d = Iface(objects, dpath, kDescIface);
        if (d && TextProp(*d, "Characteristic") == cpath) ch.descriptors.push_back(dpath);
      }
      service.characteristics.push_back(std::move(ch));
    }
    services.push_back(std::move(service));
  }
  return JX_PORT_BLE_OK;
}

int JxPortBleReadValue(const std::string& path, std::string& value, std::string& error) {
  value.clear();
  ConnPtr conn = Connection();
  VariantPtr reply;
  // The method requires an options dictionary even when there are no options. An empty array has
  // no element to take its type from, so the type is spelled out.
  const int rc = Call(conn.get(), path, IsDescriptor(path) ? kDescIface : kCharIface, "ReadValue",
                      g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)), "(ay)",
                      reply, error);
  if (rc != JX_PORT_BLE_OK) return rc;
  // Taking the child adds a reference, released once the bytes are copied.
  GVariant* ay = g_variant_get_child_value(reply.get(), 0);
  value = Bytes(ay);
  g_variant_unref(ay);
  return JX_PORT_BLE_OK;
}

int JxPortBleWriteValue(const std::string& path, const std::string& value, bool request, std::string& error) {
  ConnPtr conn = Connection();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  // "request" asks the device to confirm the write, "command" sends it without a response.
  // Building the arguments below consumes the builder, so it needs no clearing.
  g_variant_builder_add(&options, "{sv}", "type", g_variant_new_string(request ? "request" : "command"));
  VariantPtr reply;
  return Call(conn.get(), path, kCharIface, "WriteValue", g_variant_new("(@aya{sv})", ByteArray(value), &options),
              nullptr, reply, error);
}

int JxPortBleSubscribe(const std::string& path, Jx_PortBleValueCallback onValue, uint64_t& token, std::string& error) {
  token = 0;
  ConnPtr conn = Connection();
  if (!conn) {
    error = "Bluetooth service not available";
    return JX_PORT_BLE_NO_SERVICE;
  }
  auto sub = std::make_shared<Subscription>();
  sub->onValue = std::move(onValue);
  sub->path = path;
  sub->conn = static_cast<GDBusConnection*>(g_object_ref(conn.get()));
  // The signal handler is in place before StartNotify, so a value sent right after it is not
  // missed. It also means that onValue can run before this function returns and while token is
  // still 0.
  OnLoopThread([&] {
    sub->id = g_dbus_connection_signal_subscribe(conn.get(), kService, "org.freedesktop.DBus.Properties",
                                                 "PropertiesChanged", path.c_str(), kCharIface,
                                                 G_DBUS_SIGNAL_FLAGS_NONE, OnPropertiesChanged,
                                                 new std::shared_ptr<Subscription>(sub), FreeSubscriptionRef);
  });
  VariantPtr reply;
  const int rc = Call(conn.get(), path, kCharIface, "StartNotify", nullptr, nullptr, reply, error);
  if (rc != JX_PORT_BLE_OK) {
    {
      Jx_MutexLock lock(sub->m_Lock);
      // Undoes the handler in the same order as JxPortBleUnsubscribe: first stop delivery, then
      // drop the signal match, then the connection reference.
      sub->alive = false;
    }
    g_dbus_connection_signal_unsubscribe(sub->conn, sub->id);
    g_object_unref(sub->conn);
    sub->conn = nullptr;
    return rc;
  }
  Jx_MutexLock lock(g_SubsLock);
  // The table gets the subscription only after StartNotify succeeded, so a token stands for a
  // session that BlueZ accepted.
  token = g_nextToken++;
  g_subs[token] = sub;
  return JX_PORT_BLE_OK;
}

int JxPortBleUnsubscribe(uint64_t token, std::string& error) {
  std::shared_ptr<Subscription> sub;
  {
    Jx_MutexLock lock(g_SubsLock);
    auto it = g_subs.find(token);
    if (it == g_subs.end()) {
      error = "No subscription";
      return JX_PORT_BLE_FAILED;
    }
    sub = it->second;
    // Removing the entry under the lock makes one caller the owner of the teardown; a second call
    // with the same token ends with "No subscription".
    g_subs.erase(it);
  }
  {
    // Waits for a running callback; none runs after this.
    Jx_MutexLock lock(sub->m_Lock);
    sub->alive = false;
  }
  g_dbus_connection_signal_unsubscribe(sub->conn, sub->id);
  VariantPtr reply;
  // The local side has ended by now whatever BlueZ answers. A failure here is reported, but the
  // token is used up and the call cannot be repeated.
  const int rc = Call(sub->conn, sub->path, kCharIface, "StopNotify", nullptr, nullptr, reply, error);
  g_object_unref(sub->conn);
  sub->conn = nullptr;
  return rc;
}
