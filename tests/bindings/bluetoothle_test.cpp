// Bluetooth LE device objects through the engine with the real plug-in,
// against a fake Bluetooth service (python3-dbusmock's bluez5 template) on
// a private system bus that the test starts: requests go in through
// "__execDeviceAPI", events come back through the device callback.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "common/test_scratch.h"
#include "device_services_fixture.h"
#include "devices/jx_bluetoothle.h"
#include "framework_fixture.h"
#include "window/jx_window.h"

extern char** environ;

namespace {

using framework_fixture::Script;

constexpr uint32_t kWindowNumber = 4242;

std::u16string U16(const std::string& s) { return std::u16string(Jx_XString::FromUtf8(s).View()); }

std::string FakeBluez() { return "/usr/bin/python3 " + JxTestSourcePath("tests/bindings/data/fake_bluez.py"); }

// Output of a command (its exit status must be 0).
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t quiet;  // the fake service logs every call
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  return rc == 0 ? pid : 0;
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

class BluetoothLE : public DeviceServicesTest {
 protected:
  static void SetUpTestSuite() {
    DeviceServicesTest::SetUpTestSuite();
    // A system-like bus of the test's own; the machine's bus is never used.
    Dir() = JxTestMakeScratch("drovana-ble-");
    ASSERT_FALSE(Dir().empty());
    const std::string config = Dir() + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>system</type><listen>unix:dir="
                          << Dir()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    // Its two lines go to a file: the daemon keeps its output open, and it
    // must not hold the test's own.
    const std::string out = Dir() + "/bus.out";
    ASSERT_EQ(std::system(("dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1 >" + out +
                           " 2>/dev/null")
                              .c_str()),
              0);
    std::ifstream lines(out);
    std::string address, pid;
    ASSERT_TRUE(std::getline(lines, address) && std::getline(lines, pid));
    BusPid() = std::stoi(pid);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    Jx_Window::WindowHandleMap().SetHandle(kWindowNumber, Windows()->GetPlatformWindow());
  }
  static void TearDownTestSuite() {
    Jx_Window::WindowHandleMap().RemoveHandle(kWindowNumber);
    Stop(MockPid());
    if (BusPid() > 0) kill(BusPid(), SIGTERM);
    Shell("rm -rf " + Dir());
    DeviceServicesTest::TearDownTestSuite();
  }
  static std::string& Dir() {
    static std::string dir;
    return dir;
  }
  static pid_t& BusPid() {
    static pid_t pid = 0;
    return pid;
  }
  static pid_t& MockPid() {
    static pid_t pid = 0;
    return pid;
  }
  static void StartFakeService() {
    MockPid() = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "bluez5"});
    ASSERT_GT(MockPid(), 0);
    Shell("gdbus wait --system --timeout 60 org.bluez");
    Shell(FakeBluez() + " setup");
  }

  void SetUp() override {
    Script(u"var calls = []; drovana.__initDevice(null, function(id, name, json) { calls.push(id + ' ' + name + ' ' + "
           u"json); }, null);"
           u"var h = drovana.__createBluetoothLEObject(null, null, null, null, null, null);"
           u"function req(method, params, handle) { drovana.__execDeviceAPI(JSON.stringify({windows_platform: "
           u"'WIN32', div: 'BluetoothLE', method: method, objecthandle: handle === undefined ? h : handle, id: 7, "
           u"windowhandle: 4242, params: params || {}})); }");
  }
  void TearDown() override {
    Script(u"drovana.__destroyBluetoothLEObject(h)");
    Calls();
  }
  // Sends a request and takes the `n` events it brings.
  std::vector<std::string> Request(const std::string& method, const std::string& params, int n) {
    Script(U16("req('" + method + "', " + params + ")"));
    // A request of no events is followed by one that answers, so that
    // nothing can come late unseen.
    if (n == 0) Script(u"req('scanStop')");
    WaitForCalls(n == 0 ? 1 : n);
    std::vector<std::string> events = Calls();
    if (n == 0) {
      EXPECT_EQ(events.back(), "7 _onsuccess {\"eventid\":\"onsuccess\",\"reason\":20}");
      events.pop_back();
    }
    return events;
  }
};

const std::string kUart = "6E400001-B5A3-F393-E0A9-E50E24DCCA9E";
std::string Reason(int r) { return "7 _onsuccess {\"eventid\":\"onsuccess\",\"reason\":" + std::to_string(r) + "}"; }

TEST_F(BluetoothLE, WithoutTheServiceConnectFailsAndNothingElseHappens) {
  EXPECT_EQ(Request("scanStart", "", 0), std::vector<std::string>{});
  EXPECT_EQ(Request("connect", "{device_address: '112233AABBCC'}", 1),
            std::vector<std::string>{"7 _onerror {\"eventid\":\"onsuccess\",\"reason\":30,\"errortype\":\"\","
                                     "\"errormessage\":\"Bluetoothle is not supported\"}"});
  // Nothing reaches a device before a connect succeeded.
  EXPECT_EQ(Request("discoverServices", "", 0), std::vector<std::string>{});
}

TEST_F(BluetoothLE, RequestsFromScanToDestroy) {
  StartFakeService();
  ASSERT_FALSE(HasFailure());  // without the fake service no event would come
  const std::string base = "{device_address: '112233AABBCC', service_uuid: '" + kUart + "', ";
  const std::string rx = base + "characteristic_uuid: '6e400003-b5a3-f393-e0a9-e50e24dcca9e'}";
  const struct {
    const char* method;
    std::string params;
    std::vector<std::string> events;
  } steps[] = {
      {"scanStart",
       "",
       {Reason(10),
        "7 _onscanresult {\"eventid\":\"onscanreult\",\"devicename\":\"Tag \\\"one\\\"\",\"deviceaddress\":"
        "\"112233AABBCC\"}",
        "7 _onscanresult {\"eventid\":\"onscanreult\",\"devicename\":\"second\",\"deviceaddress\":\"445566DDEEFF\"}",
        Reason(11)}},
      // Before discovery the service slots are empty.
      {"readCharacteristic", rx, {}},
      {"connect", "{device_address: '112233AABBCC'}", {Reason(30)}},
      // The address in lower case names no device.
      {"discoverServices", "{device_address: '112233aabbcc'}", {}},
      {"discoverServices",
       "{device_address: '112233AABBCC'}",
       {"7 _onsuccess {\"eventid\":\"onsuccess\",\"reason\":51,\"service_uuid\":"
        "\"0000180D-0000-1000-8000-00805F9B34FB\"}",
        "7 _onerror {\"eventid\":\"onerror\",\"errormsg\":\"Not permitted\"}",
        "7 _onsuccess {\"eventid\":\"onsuccess\",\"reason\":51,\"service_uuid\":\"" + kUart + "\"}"}},
      {"readCharacteristic",
       rx,
       {"7 _onsuccess {\"eventid\":\"onsuccess\",\"reason\":80,\"service_uuid\":\"" + kUart +
        "\",\"message\":\"H\\u0000\\\"\xC3\xA9\"}"}},
      // The service is named exactly as the table writes it.
      {"readCharacteristic", "{service_uuid: '6e400001-b5a3-f393-e0a9-e50e24dcca9e'}", {}},
      {"writeCharacteristic",
       base + "characteristic_uuid: '6E400002-B5A3-F393-E0A9-E50E24DCCA9E', value: '2:1,2', valuetype: 'integer'}",
       {Reason(90)}},
      {"writeCharacteristic",
       base + "characteristic_uuid: '6E400002-B5A3-F393-E0A9-E50E24DCCA9E', value: 'AB'}",
       {Reason(90)}},
      // Without a value nothing is written.
      {"writeCharacteristic", base + "characteristic_uuid: '6E400002-B5A3-F393-E0A9-E50E24DCCA9E'}", {}},
      {"unsubscribe", base + "}", {}},
      {"subscribe", rx, {Reason(60)}},
  };
  for (const auto& step : steps)
    EXPECT_EQ(Request(step.method, step.params.empty() ? "undefined" : step.params,
                      static_cast<int>(step.events.size())),
              step.events)
        << step.method << " " << step.params;
  EXPECT_EQ(Shell(FakeBluez() + " writes"),
            "0102 request\n4142000000000000 request\n");

  // Notifications; an empty value sends nothing.
  Shell(FakeBluez() + " notify ''");
  Shell(FakeBluez() + " notify 41002200");
  WaitForCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"7 _onsubscriberesult {\"eventid\":\"onsubscriberesult\","
                                              "\"service_uuid\":\"" + kUart + "\",\"message\":\"A\\u0000\\\"\\u0000\"}"});
  EXPECT_EQ(Request("disconnect", "undefined", 2), (std::vector<std::string>{Reason(70), Reason(40)}));

  // A forged number reaches no object; a destroyed object answers nothing.
  Script(u"req('scanStop', {}, h + 1)");
  EXPECT_EQ(Script(u"String(drovana.__destroyBluetoothLEObject(h))"), "undefined");
  Script(u"req('scanStop')");
  Script(u"var h = drovana.__createBluetoothLEObject()");
  EXPECT_EQ(Request("scanStop", "undefined", 1), std::vector<std::string>{Reason(20)});
}

}  // namespace
