/*
 * Holds the decoded frames of a picture, answers its size and makes an icon from its first frame.
 * The three load methods get a new list from the image loader and pass it to SetImageList, which
 * frees the old one. The size comes from the SVG document when there is one, otherwise from the
 * frames. The icon is a separate pixel copy, so a later load does not refresh it; the next
 * GetIconHandle does.
 */
#include "render/jx_imageobject.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skiautil.h"

namespace {

std::atomic<uint64_t> s_nextSerial{1};

void DestroyIcon(JX_HICON icon) {
  if (!icon) return;
  // The image goes first, because its only pointer lives in the record.
  delete icon->image;
  delete icon;
}

}  // namespace

Jx_ImageObject::Jx_ImageObject() : m_nSerial(s_nextSerial.fetch_add(1)) {}

Jx_ImageObject::~Jx_ImageObject() {
  Jx_ImageLoader::UnLoadImage(m_pFrames);
  DestroyIcon(m_hIcon);
}

void Jx_ImageObject::SetImageList(Jx_ImageLoadInfoList* list) {
  // Setting the list already held must do nothing; otherwise it would be freed and then kept as a
  // dangling pointer.
  if (list == m_pFrames) return;
  Jx_ImageLoader::UnLoadImage(m_pFrames);
  m_pFrames = list;
}

int Jx_ImageObject::LoadImage(const Jx_Buffer& data, int width, int height, int stretch) {
  int success = 0;
  Jx_ImageLoader::Startup();
  Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadImageW(data, success, width, height, stretch);
  Jx_ImageLoader::Shutdown();
  // Runs after a failed decode too, so the previous frames are gone even when the answer is -1.
  SetImageList(list);
  return success && list ? 0 : -1;
}

int Jx_ImageObject::LoadImageRatio(const Jx_Buffer& data, int width, int height) {
  int success = 0;
  Jx_ImageLoader::Startup();
  Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadImageRatio(data, success, width, height);
  Jx_ImageLoader::Shutdown();
  SetImageList(list);
  return success && list ? 0 : -1;
}

int Jx_ImageObject::LoadRawBitmap(const uint8_t* pixels, int width, int height, int premultiplied) {
  Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadRawBitmapData(pixels, width, height, premultiplied);
  SetImageList(list);
  return list ? 0 : -1;
}

int Jx_ImageObject::GetWidth(int index) const {
  // An SVG document has one size, so the index plays no part here.
  if (m_pSvg) {
    double w, h;
    m_pSvg->GetContainerSize(w, h);
    return int(std::lround(w));
  }
  int w = 0, h = 0;
  return Jx_ImageLoader::GetImageSize(m_pFrames, w, h, index) == 0 ? w : 0;
}

int Jx_ImageObject::GetHeight(int index) const {
  if (m_pSvg) {
    double w, h;
    m_pSvg->GetContainerSize(w, h);
    return int(std::lround(h));
  }
  int w = 0, h = 0;
  return Jx_ImageLoader::GetImageSize(m_pFrames, w, h, index) == 0 ? h : 0;
}

JX_HICON Jx_ImageObject::GetIconHandle() {
  // The previous icon goes first, so that repeated calls hold one icon.
  DestroyIcon(m_hIcon);
  // The returns below would otherwise leave a freed icon in the field, to be freed again by the
  // next call or the destructor.
  m_hIcon = nullptr;
  const Jx_ImageLoadInfo* first = m_pFrames ? m_pFrames->GetImageLoadInfo(0) : nullptr;
  if (!first || !first->GetPixels()) return nullptr;
  Jx_RenderSurface image;
  static_cast<const Jx_RawImage*>(first)->MakeSkImage(image);
  if (image.IsEmpty()) return nullptr;
  JX_HICON icon = new (std::nothrow) Jx_IconRecord;
  Jx_RawImage* copy = new Jx_RawImage;
  // Either allocation may have failed alone; deleting a null pointer does nothing, so both can be
  // deleted unconditionally.
  if (!icon || !copy) {
    delete icon;
    delete copy;
    return nullptr;
  }
  Jx_SkiaUtil::ReadSkImageToRawImage(image, *copy, true);
  icon->width = copy->GetWidth();
  icon->height = copy->GetHeight();
  icon->image = copy;
  m_hIcon = icon;
  return m_hIcon;
}
