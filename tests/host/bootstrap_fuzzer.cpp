// Bootstrap documents of any shape: parsing must end in one of the start-up
// results and leave the platform object usable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/jx_bootstrap.h"
#include "host/jx_platformglobal.h"
#include "host/confirm_no.h"

namespace {

// Loads nothing: the fuzzer only parses.
class NoLoads : public Jx_BootstrapLink {
 public:
  int LoadBootstrap(Jx_PlatformGlobal*, const Jx_XString&, Jx_Buffer&) override { return 0; }
  int SubmitModuleLoad(Jx_PlatformGlobal*, const Jx_XString&, const Jx_XString&, int) override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static NoLoads link;
  // An adaptor library the document names may exist: every question is No.
  JxPortSetConfirmBackEnd(&JxTestAnswerNo);
  Jx_PlatformGlobal platform;
  platform.SetBootstrapLink(&link);
  // The first byte picks the options that steer the parse.
  if (size > 0) {
    if (data[0] & 1) platform.m_strScreenId = u"m";
    if (data[0] & 2) platform.m_strQuickViewUrl = u"q";
    if (data[0] & 4) platform.m_strFrameworkPath = u"/fw\\x";
    if (data[0] & 8) platform.m_strAutoUpdate = u"auto";
    ++data;
    --size;
  }
  const Jx_XString text = Jx_XString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const int code = platform.GetBootstrap()->ParseBootstrap(u"http://srv/app/boot.json", text);
  if (code != 1000 && code != 1004 && code != 1005 && code != 1006 && code != 0 && code != -3) __builtin_trap();
  platform.GetBootstrap()->LoadModules(JX_BOOTSTRAP_FRAMEWORK);
  return 0;
}
