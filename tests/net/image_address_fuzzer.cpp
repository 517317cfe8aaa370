// Image addresses as script or a style sheet may give them: view keys of
// any address, size and mode, and "data:" addresses decoded anew (Base64
// or text, pictures or SVG documents).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "render/jx_imageloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 64 * 1024) return 0;
  static const bool limited = (Jx_ImageLoader::SetDecodeLimit(int64_t{16} << 20), true);
  (void)limited;
  static Jx_PlatformGlobal* platform = new Jx_PlatformGlobal;
  static Jx_PlatformLoads* loads = new Jx_PlatformLoads(*platform);
  const int width = data[0] - 8, height = data[1] - 8;
  static const char16_t* const kModes[] = {u"fit", u"fixaspectratio", u"stretch", u""};
  const Jx_XString mode(kModes[data[2] & 3]);
  const Jx_XString url = Jx_XString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
  (void)Jx_PlatformLoads::MakeImageViewKey(url, width, height, mode);
  (void)loads->GetImageObject(url, width, height, mode, data[2] & 0x40);
  return 0;
}
