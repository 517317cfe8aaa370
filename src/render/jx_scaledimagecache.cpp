/*
 * Finds scaled copies of image frames by a text key and builds them on a miss. Each lookup screens
 * the image and zoom, forms its key and tries Find; only then does MakeScaledImage scale the
 * frame, wrap the result in a new image object and store it in the map. A key has to carry every
 * value that shapes the picture, or one request would be answered with the picture of another.
 */
#include "render/jx_scaledimagecache.h"

#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_skiautil.h"

ScaledImageCache::~ScaledImageCache() { m_Map.RemoveAll(); }

bool ScaledImageCache::Cacheable(const Jx_ImageObject* image, int zoom) {
  return image && zoom % 100 == 0 && !image->GetName().IsEmpty();
}

// The cast checks nothing: the entries of the list must really be Jx_RawImage objects.
const Jx_RawImage* ScaledImageCache::FrameAt(const Jx_ImageObject* image, int index) {
  const Jx_ImageLoadInfoList* list = image->GetImageList();
  return list ? static_cast<const Jx_RawImage*>(list->GetImageLoadInfo(index)) : nullptr;
}

// A key whose stored pointer is empty counts as a miss. The answer adds no reference for the
// caller.
Jx_ImageObject* ScaledImageCache::Find(const Jx_XString& key) const {
  Jx_ObjectPtrT<Jx_ImageObject>* value = m_Map.Lookup(key);
  return value && *value ? value->Get() : nullptr;
}

namespace {

// Sizes multiplied by the zoom, truncated toward zero.
int Zoomed(int v, int zoom) { return int(double(v) * (zoom / 100.0)); }

// The format names only the numbers its lookup needs; the rest stay 0 and unused. The serial is
// widened to match %llx.
Jx_XString Key(const Jx_ImageObject* image, const char16_t* format, int a, int b = 0, int c = 0, int d = 0,
               int e = 0, int f = 0) {
  return Jx_XString::Format(format, image->GetName().GetData(), (unsigned long long)image->GetSerial(), a, b, c, d,
                            e, f);
}

}  // namespace

Jx_ImageObject* ScaledImageCache::GetZoomedImage(Jx_ImageObject* image, int zoom) {
  if (!Cacheable(image, zoom) || zoom == 100) return nullptr;
  // For the name "ok", serial 31 and zoom 200 this gives "ok:1f:200". GetZoomedFrame adds the
  // index as a further field, so the two lookups keep separate entries.
  const Jx_XString key = Key(image, u"%s:%llx:%d", zoom);
  if (Jx_ImageObject* hit = Find(key)) return hit;
  // The size is already zoomed here, so 100 goes in as the zoom.
  return MakeScaledImage(key, FrameAt(image, 0), Zoomed(image->GetWidth(0), zoom),
                         Zoomed(image->GetHeight(0), zoom), 0, 0, 100);
}

Jx_ImageObject* ScaledImageCache::GetZoomedFrame(Jx_ImageObject* image, int zoom, int index) {
  if (!Cacheable(image, zoom) || zoom == 100) return nullptr;
  const Jx_XString key = Key(image, u"%s:%llx:%d:%d", zoom, index);
  if (Jx_ImageObject* hit = Find(key)) return hit;
  return MakeScaledImage(key, FrameAt(image, index), Zoomed(image->GetWidth(index), zoom),
                         Zoomed(image->GetHeight(index), zoom), 0, 0, 100);
}

Jx_ImageObject* ScaledImageCache::GetStretchedImage(Jx_ImageObject* image, int zoom, int index, int width,
                                                    int height) {
  if (!Cacheable(image, zoom)) return nullptr;
  if (zoom == 100) {
    if (width == image->GetWidth(0) && height == image->GetHeight(0)) return nullptr;
    // GetEdgeImage without corners forms the same key at zoom 100 and asks for the same picture,
    // so the two share an entry.
    const Jx_XString key = Key(image, u"%s:%llx:%d:%d:%d:%d", 100, index, width, height);
    if (Jx_ImageObject* hit = Find(key)) return hit;
    return MakeScaledImage(key, FrameAt(image, index), width, height, 0, 0, 100);
  }
  // The comma after the serial keeps these entries apart from those GetEdgeImage makes without
  // corners.
  const Jx_XString key = Key(image, u"%s:%llx,%d:%d:%d:%d", zoom, index, width, height);
  if (Jx_ImageObject* hit = Find(key)) return hit;
  return MakeScaledImage(key, FrameAt(image, index), Zoomed(width, zoom), Zoomed(height, zoom), 0, 0, 100);
}

Jx_ImageObject* ScaledImageCache::GetEdgeImage(Jx_ImageObject* image, int zoom, int index, int width, int height,
                                               int cornerWidth, int cornerHeight) {
  if (!Cacheable(image, zoom)) return nullptr;
  if (cornerWidth == 0 && cornerHeight == 0) {
    if (zoom == 100 && width == image->GetWidth(0) && height == image->GetHeight(0)) return nullptr;
    const Jx_XString key = Key(image, u"%s:%llx:%d:%d:%d:%d", zoom, index, width, height);
    if (Jx_ImageObject* hit = Find(key)) return hit;
    return MakeScaledImage(key, FrameAt(image, index), Zoomed(width, zoom), Zoomed(height, zoom), 0, 0, 100);
  }
  // One corner above 0 is enough to go on: 4 by 0 is sliced, -1 by 0 is refused.
  if (cornerWidth <= 0 && cornerHeight <= 0) return nullptr;
  const Jx_XString key =
      Key(image, u"%s:%llx:%d:%d:%d:%d:%d:%d", zoom, index, width, height, cornerWidth, cornerHeight);
  if (Jx_ImageObject* hit = Find(key)) return hit;
  // Size and corners go in unzoomed, with the zoom beside them, so that the corners grow with the
  // picture: 60 by 20 with corners of 4 at zoom 200 is sliced at that size, then scaled to 120 by
  // 40.
  return MakeScaledImage(key, FrameAt(image, index), width, height, cornerWidth, cornerHeight, zoom);
}

Jx_ImageObject* ScaledImageCache::MakeScaledImage(const Jx_XString& key, const Jx_RawImage* frame, int width,
                                                  int height, int cornerWidth, int cornerHeight, int zoom) {
  // Zooms of 0 or below give no picture rather than one of negative size.
  if (!frame || width < 1 || height < 1) return nullptr;
  Jx_ImageLoadInfoList* list = new Jx_ImageLoadInfoList;
  if (!list) return nullptr;
  Jx_ObjectPtrT<Jx_ImageObject> object = new Jx_ImageObject;
  if (!object) {
    delete list;
    return nullptr;
  }
  object->SetImageList(list);
  Jx_RawImage* q = nullptr;
  if (cornerWidth != 0 || cornerHeight != 0) {
    q = frame->StretchNineSlice(width, height, cornerWidth, cornerHeight);
    if (q && zoom != 100) {
      // The zoomed copy is made from the sliced picture before that is deleted; if scaling fails,
      // q becomes null and the check below catches it.
      Jx_RawImage* zoomed = Jx_SkiaUtil::ScaleRawImage(*q, Zoomed(width, zoom), Zoomed(height, zoom));
      delete q;
      q = zoomed;
    }
  } else {
    q = Jx_SkiaUtil::ScaleRawImage(*frame, width, height);
  }
  if (!q || !list->AddImageLoadInfo(q)) {
    // A frame the list did not take is still owned here; deleting null does nothing. The key stays
    // out of the map, so the next request tries again.
    delete q;
    m_LastUncached = object;
    return object;
  }
  const int position = m_Map.Add(key);
  // The finished picture is handed out even when the map does not take the key.
  if (position < 0) {
    m_LastUncached = object;
    return object;
  }
  // The map takes its reference before the local one ends at the return, which keeps the borrowed
  // answer alive.
  m_Map.GetValueAt(position) = object;
  return object;
}
