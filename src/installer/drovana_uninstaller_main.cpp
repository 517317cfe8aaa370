// The uninstaller program: removes the runtime its setup installed. With
// "--quiet" it asks nothing; otherwise it asks in a message box, or, with no
// display, says on standard error how to run it quietly.
#include <cstdio>
#include <cstring>

#include "installer/jx_setupoptions.h"
#include "installer/jx_uninstaller.h"
#include "port/jx_port_window.h"

namespace {

class ProgramUi : public Jx_UninstallUi {
 public:
  ProgramUi(bool quiet, bool display) : m_Quiet(quiet), m_Display(display) {}
  bool Ask(const Jx_XString& question) override {
    if (m_Quiet) return true;
    if (!m_Display) {
      std::fprintf(stderr, "DrovanaN_Uninstaller: no display to ask on; start it with --quiet to remove without "
                           "a question.\n");
      return false;
    }
    return JxPortMessageBox(nullptr, question.GetData(), u"DrovanaN_Uninstaller", JX_MB_YESNO | JX_MB_ICONQUESTION) ==
           JX_IDYES;
  }
  void Tell(const Jx_XString& text) override {
    if (m_Quiet || !m_Display)
      std::fprintf(stderr, "DrovanaN_Uninstaller: %s\n", text.ToUtf8().c_str());
    else
      JxPortMessageBox(nullptr, text.GetData(), u"DrovanaN_Uninstaller", JX_MB_OK | JX_MB_ICONINFORMATION);
  }

 private:
  bool m_Quiet;
  bool m_Display;
};

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quiet") == 0) quiet = true;
  const bool display = !quiet && JxPortWndSetBackend(JX_PORT_WND_GTK);
  ProgramUi ui(quiet, display);
  return JxUninstall(JxSetupCustomString(702), quiet, ui);
}
