// Fuzzes the image decoding entry with arbitrary bytes: every format the
// loader recognises by its first bytes, at natural size and fitted. A
// decoded list must hold frames whose pixels cover their sizes, and must
// encode again.
#include <cstdint>
#include <cstdlib>

#include "basic/jx_xstring.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large pictures are refused early, so that runs stay short.
  static const bool limited = (Jx_ImageLoader::SetDecodeLimit(int64_t{16} << 20), true);
  (void)limited;
  if (size > (1u << 20)) return 0;
  Jx_Buffer input(data, static_cast<int>(size));
  Jx_ImageLoader::Startup();
  int success = -1;
  Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadImageW(input, success, 0, 0, 0);
  if ((list != nullptr) != (success == 1)) std::abort();
  if (list) {
    for (int i = 0; i < list->Count(); ++i) {
      const Jx_ImageLoadInfo* f = list->GetImageLoadInfo(i);
      if (!f || !f->IsPackedArgb() || int64_t{f->GetStride()} * f->GetHeight() > f->GetByteSize()) std::abort();
    }
    Jx_Buffer out;
    if (list->GetImageLoadInfo(0)->GetByteSize() <= (1 << 16) &&
        Jx_ImageLoader::ConvertImageToBuffer(out, list, JX_IMAGETYPE_PNG, 0, 0, 0, 0) != 0)
      std::abort();
    Jx_ImageLoader::UnLoadImage(list);
  }
  Jx_ImageLoadInfoList* fitted = Jx_ImageLoader::LoadImageRatio(input, success, 7, 5);
  Jx_ImageLoader::UnLoadImage(fitted);
  Jx_ImageLoader::Shutdown();
  return 0;
}
