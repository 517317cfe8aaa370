// The program the user starts.
#include <clocale>
#include <new>

#include "basic/jx_threadrole.h"
#include "launcher/jx_launcherapp.h"
#include "port/jx_port_endsignal.h"

namespace {

// How long the program may take to end once the session asked it to: the
// windows' closing, the workers' ends and the writes of the cache.
constexpr int kEndLimitMs = 10000;

}  // namespace

int main(int argc, char** argv) {
  JxKeepHeapTopsSmall();
  setlocale(LC_ALL, "");
  // This thread runs the message loop: the windows and script live here.
  g_UiThread.Bind();
  // Before any thread starts: a logout or a closed terminal ends the run as
  // closing its last window does.
  JxPortWatchEndSignals(kEndLimitMs);
  // The arguments as one command line, each quoted as the parser reads it.
  Jx_XString commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine.Append(u" ");
    const Jx_XString arg = Jx_XString::FromUtf8(argv[i]);
    const bool quote = arg.IsEmpty() || arg.FindOneOf(u" \t") >= 0;
    if (quote) commandLine.Append(u"\"");
    commandLine.Append(arg);
    if (quote) commandLine.Append(u"\"");
  }
  auto* app = new (std::nothrow) Jx_LauncherApp;
  if (!app) return -1;
  if (!app->InitInstance(1, commandLine)) {
    delete app;
    return kJxExitStartFailed;
  }
  const int code = app->ExitCode(app->Run());
  delete app;
  return code;
}
