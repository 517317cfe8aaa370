// The browser engine's check and the setup program an application names
// for it: downloaded with its detached signature into a folder of its own,
// run by its full path as the user once a trusted signer's signature
// verifies, on a thread of its own; the outcome reaches the window as
// message 3348.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "lib/drovanawinrtlib/jx_webview.h"
#include "net/jx_httpproxyfinder.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_http.h"
#include "port/jx_port_process.h"
#include "port/jx_port_webview.h"
#include "sysutil/jx_systemutil_filecheck.h"
#include "window/jx_window.h"

namespace {

// One setup program at a time for the whole process.
std::atomic<bool> g_installerRunning{false};

const char kUserAgent[] = "vuvovovovezuzez17/2017 (compatible; Mozilla/4.0; MSIE 7.0; Device=WIN32)";
constexpr size_t kMaxSetupBytes = size_t(512) << 20;

bool IsWebAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The last part of the address's path when it is a plain file name.
std::string SetupFileName(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return "setup";
  for (char c : name)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return "setup";
  return name;
}

// The whole answer of a 200 into `path` (owner-only); false otherwise.
bool Download(const std::string& url, const std::string& path) {
  JxPortHttpSession session(kUserAgent);
  session.SetTimeouts(30000, 30000, 60000, 60000);
  JxPortHttpRequest request(&session);
  if (request.Open("GET", url) != 0) return false;
  request.SetMaxRedirects(5);
  request.SetMaxBodyBytes(kMaxSetupBytes);
  // The runtime's own proxy settings, as its other connections use them.
  Jx_HttpProxyFinder proxy;
  if (proxy.ResolveProxy(Jx_XString::FromUtf8(url)) == 0) proxy.SetNextProxySetting(&request, 0);
  uint32_t status = 0;
  if (request.Send() != 0 || request.QueryStatus(&status) != 0 || status != 200) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(request.Body().data(), static_cast<std::streamsize>(request.Body().size()));
  out.close();
  return out.good() && chmod(path.c_str(), 0700) == 0;
}

}  // namespace

// The installer thread's own copies: it touches the control only through
// its reference.
struct Jx_WebView::InstallJob {
  Jx_WebView* control;
  std::string url;
  JX_HWND parent;
};

bool Jx_WebView::IsInstallerRunning() { return g_installerRunning; }

int Jx_WebView::StartRuntimeInstaller() {
  if (!m_hParent || g_installerRunning) return -1;
  // The setup program is code from the network: only from a web address
  // the application may reach, as a page would be.
  const std::string url = m_strInstallUrl.ToUtf8();
  if (!IsWebAddress(url) || !CheckTrust(m_strInstallUrl, false, true)) return -2;
  g_installerRunning = true;
  AddRef();
  std::thread(RunRuntimeInstaller, InstallJob{this, url, m_hParent}).detach();
  return 0;
}

int Jx_WebView::RunRuntimeInstaller(InstallJob job) {
  int result = 2;
  Jx_XString temp;
  std::string folder = JxPortGetKnownFolder(Jx_PortFolder::kTemp, temp) == 0 ? temp.ToUtf8() : std::string("/tmp/");
  folder += "drovana-setup-XXXXXX";
  if (mkdtemp(folder.data())) {
    const std::string program = folder + "/" + SetupFileName(job.url);
    if (Download(job.url, program) && Download(job.url + ".sig", program + ".sig")) {
      result = 1;
      if (Jx_SystemUtil::hasCertification(Jx_XString::FromUtf8(program)) == 1) {
        const Jx_XString path = Jx_XString::FromUtf8(program);
        const char16_t* args[] = {u"/install"};
        uint32_t pid = 0;
        int exitCode = 0;
        if (JxPortCreateProcess(path.GetData(), args, 1, false, &pid) == 0 &&
            JxPortWaitProcess(pid, -1, &exitCode) == 0)
          result = 0;
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  g_installerRunning = false;
  // Every web view of the window tries again.
  Jx_Window* window = Jx_Window::GetWindowObject(JxPortGetParent(job.parent));
  if (!window) window = Jx_Window::GetWindowObject(job.parent);
  if (window) {
    Jx_WndMsgParam first, none;
    first.SetValue(result);
    window->PostWindowMessage(3348, first, none, nullptr);
  }
  job.control->Release();
  return result;
}
