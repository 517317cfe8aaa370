// A bootstrap as a server may send it: the body is decoded (the compressed
// form, gzip, or plain), held to the size limit, read as UTF-8 and parsed,
// and its modules pass the address rule of a remote bootstrap. Every body
// must end in one of the start-up results.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/jx_bootstrap.h"
#include "host/jx_platformglobal.h"
#include "host/confirm_no.h"

namespace {

// Serves the input as the bootstrap; submits every module load.
class Served : public Jx_BootstrapLink {
 public:
  int LoadBootstrap(Jx_PlatformGlobal*, const Jx_XString&, Jx_Buffer& data) override {
    data.SetData(body, static_cast<int>(length));
    return length > 0 ? 1 : 0;
  }
  int SubmitModuleLoad(Jx_PlatformGlobal*, const Jx_XString&, const Jx_XString&, int) override { return 1; }
  const uint8_t* body = nullptr;
  size_t length = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static Served link;
  JxPortSetConfirmBackEnd(&JxTestAnswerNo);
  Jx_PlatformGlobal platform;
  platform.SetBootstrapLink(&link);
  platform.m_strSplashMessage = u"none";
  // Small limits, so that the refusals are reached too.
  platform.m_nMaxBootstrapBytes = 64 * 1024;
  platform.m_nMaxBootstrapModules = 64;
  link.body = data;
  link.length = size;
  const unsigned code = platform.GetBootstrap()->Download(u"http://srv/app/boot.json");
  if (code != 1000 && code != 1003 && code != 1004 && code != 1005 && code != 1006 && code != 4294967293u)
    __builtin_trap();
  if (code == 1000)
    for (int kind = JX_BOOTSTRAP_FRAMEWORK; kind <= JX_BOOTSTRAP_APPLICATION; ++kind)
      platform.GetBootstrap()->LoadModules(kind);
  platform.SetBootstrapLink(nullptr);
  return 0;
}
