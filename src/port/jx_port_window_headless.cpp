// The headless back end: no display, nothing native. Windows live in the
// table only, paints come from InvalidateRect through the queue, and input
// is what the caller posts, so that every run gives the same messages.
#include "basic/jx_lock.h"
#include "port/jx_port_window_backend.h"

namespace {

// The monitor a test gave the back end.
Jx_Mutex g_monitorMu;
bool g_hasMonitor JX_GUARDED_BY(g_monitorMu) = false;
Jx_PortWndRect g_headlessMonitor JX_GUARDED_BY(g_monitorMu);
Jx_PortWndRect g_work JX_GUARDED_BY(g_monitorMu);

class HeadlessBackend final : public Jx_PortWndBackend {
 public:
  bool RunsToolkitOnThisThread() const override { return false; }
  void* CreateNative(JX_HWND, const Jx_PortNativeInfo&) override { return nullptr; }
  void DestroyNative(void*) override {}
  void Show(void*, bool, bool) override {}
  void SetGeometry(void*, int, int, int, int) override {}
  void SetTitle(void*, const std::u16string&) override {}
  void SetFocus(void*) override {}
  void Invalidate(void*, const Jx_PortWndRect&) override {}
  void Update(void*) override {}
  bool Pump(bool, int) override { return false; }
  void Wake() override {}
  void Flush() override {}
  bool Capture(void*, std::vector<uint32_t>*, int*, int*) override { return false; }
  void SetCursor(void*, uint32_t) override {}
  void SetShape(void*, const std::vector<Jx_PortWndRect>&) override {}
  int MessageBox(void*, const std::u16string&, const std::u16string&, uint32_t) override { return -1; }
  void Presented(JX_HWND, const Jx_PortWndRect&) override {}
  void SetLayered(void*, bool) override {}
  bool MonitorAt(int, int, Jx_PortWndRect* monitor, Jx_PortWndRect* work) override {
    Jx_MutexLock g(g_monitorMu);
    if (!g_hasMonitor) return false;
    *monitor = g_headlessMonitor;
    *work = g_work;
    return true;
  }
};

}  // namespace

Jx_PortWndBackend* JxPortMakeHeadlessBackend() {
  static HeadlessBackend backend;
  return &backend;
}

void JxPortSetHeadlessMonitor(const Jx_PortWndRect* monitor, const Jx_PortWndRect* work) {
  Jx_MutexLock g(g_monitorMu);
  g_hasMonitor = monitor && work;
  if (g_hasMonitor) {
    g_headlessMonitor = *monitor;
    g_work = *work;
  }
}
