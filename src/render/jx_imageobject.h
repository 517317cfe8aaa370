// One loaded picture, shared by counted reference (Jx_ObjectPtrT) between
// image, icon-text and canvas nodes, backgrounds, icons and exports: either
// an SVG document or a decoded frame list, with the name of its source.
//
// Made and loaded on the UI thread, then read by the pre-render thread;
// after loading only GetIconHandle (UI thread) changes it.
#ifndef JX_IMAGEOBJECT_H
#define JX_IMAGEOBJECT_H

#include <cstdint>

#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "render/jx_svgdocument.h"
#include "render/jx_renderforward.h"

// The icon made from an image object's first frame: its size and a
// premultiplied copy of its pixels. The image object owns it.
struct Jx_IconRecord {
  int32_t width = 0;
  int32_t height = 0;
  Jx_RawImage* image = nullptr;
};
typedef Jx_IconRecord* JX_HICON;

class Jx_ImageObject : public Jx_Object {
 public:
  Jx_ImageObject();
  ~Jx_ImageObject() override;

  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }

  // Decode the bytes (Jx_ImageLoader::LoadImageW / LoadImageRatio) or take
  // raw pixels (LoadRawBitmapData). 0, or -1 when nothing could be made;
  // a list held before is freed.
  int LoadImage(const Jx_Buffer& data, int width, int height, int stretch);
  int LoadImageRatio(const Jx_Buffer& data, int width, int height);
  int LoadRawBitmap(const uint8_t* pixels, int width, int height, int premultiplied);

  // With an SVG document its container size rounded half away from zero;
  // else the frame's size, 0 without such a frame.
  int GetWidth(int index) const;
  int GetHeight(int index) const;

  // A new icon of frame 0, replacing (and freeing) the one made before;
  // null without a frame. Valid until the next call or the object's end.
  JX_HICON GetIconHandle();

  Jx_SvgDocument* GetSvgDocument() const { return m_pSvg; }
  void SetSvgDocument(Jx_SvgDocument* document) { m_pSvg = document; }
  Jx_ImageLoadInfoList* GetImageList() const { return m_pFrames; }
  // Takes over the list; a list held before is freed.
  void SetImageList(Jx_ImageLoadInfoList* list);
  bool GetNoCache() const { return m_bNoCache != 0; }
  void SetNoCache(bool noCache) { m_bNoCache = noCache ? 1 : 0; }

  // A number no other image object of this process has had: the
  // identity the scaled-image cache keys by (an address may come back).
  uint64_t GetSerial() const { return m_nSerial; }

 private:
  Jx_ObjectPtrT<Jx_SvgDocument> m_pSvg;
  Jx_XString m_strName;
  Jx_ImageLoadInfoList* m_pFrames = nullptr;
  uint8_t m_bNoCache = 0;
  JX_HICON m_hIcon = nullptr;
  uint64_t m_nSerial;
};

#endif  // JX_IMAGEOBJECT_H
