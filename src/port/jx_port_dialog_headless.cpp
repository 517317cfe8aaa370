// The headless dialog back end: no drawing; the dialog keeps its control
// states for tests. The template font always measures the same, so control
// rectangles do not depend on the fonts installed.
#include "port/jx_port_dialog_backend.h"

namespace {

class HeadlessDlgBackend final : public Jx_PortDlgBackend {
 public:
  void BaseUnits(const std::u16string&, int, int* cx, int* cy) override {
    *cx = 7;
    *cy = 16;
  }
  void Attach(Jx_PortDialog&) override {}
  void Render(Jx_PortDialog&) override {}
  void Minimize(Jx_PortDialog&, bool) override {}
  void BeginMove(Jx_PortDialog&, int, int) override {}
  void SetIcon(Jx_PortDialog&) override {}
  void PopupMenu(Jx_PortDialog&) override {}
};

}  // namespace

Jx_PortDlgBackend* JxPortMakeHeadlessDlgBackend() {
  static HeadlessDlgBackend backend;
  return &backend;
}
