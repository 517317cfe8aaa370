// Zoomed, stretched and nine-slice copies of image objects, made once per
// distinct key and kept while the owning scrollable container lives. A
// cached value is a nameless image object holding one format-4 frame.
//
// Keys are built from the image's name, its serial number (never reused,
// unlike an address) and the integer parameters, so that any change of
// picture, size, zoom, frame or corners makes a new entry. Nothing is
// evicted. Used only by the painting code on the pre-render thread; no lock.
//
// Answers are borrowed: the cache keeps the reference. A null answer tells
// the caller to draw the source frame without the cache.
#ifndef JX_SCALEDIMAGECACHE_H
#define JX_SCALEDIMAGECACHE_H

#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"
#include "render/jx_imageobject.h"
#include "render/jx_renderforward.h"

class ScaledImageCache {
 public:
  ScaledImageCache() = default;
  virtual ~ScaledImageCache();
  ScaledImageCache(const ScaledImageCache&) = delete;
  ScaledImageCache& operator=(const ScaledImageCache&) = delete;

  // Zoom must be a multiple of 100 (and, for the two zoom lookups, not
  // 100 itself); images without a name are never cached.
  Jx_ImageObject* GetZoomedImage(Jx_ImageObject* image, int zoom);
  Jx_ImageObject* GetZoomedFrame(Jx_ImageObject* image, int zoom, int index);
  Jx_ImageObject* GetStretchedImage(Jx_ImageObject* image, int zoom, int index, int width, int height);
  // Corners of 0 stretch plainly; a corner above 0 builds a nine-slice
  // image; other corners answer null.
  Jx_ImageObject* GetEdgeImage(Jx_ImageObject* image, int zoom, int index, int width, int height,
                               int cornerWidth, int cornerHeight);

  // Builds one value from the frame and caches it under the key; an empty,
  // uncached image object when the frame cannot be scaled. Null without a
  // frame, or for a size below 1.
  Jx_ImageObject* MakeScaledImage(const Jx_XString& key, const Jx_RawImage* frame, int width, int height,
                                  int cornerWidth, int cornerHeight, int zoom);

  int GetCount() const { return m_Map.GetCount(); }

 private:
  // Steps shared by the lookups: null for a zoom that is not a multiple of
  // 100, no image or no name; else the frame at the index (or null).
  static bool Cacheable(const Jx_ImageObject* image, int zoom);
  static const Jx_RawImage* FrameAt(const Jx_ImageObject* image, int index);
  Jx_ImageObject* Find(const Jx_XString& key) const;
  Jx_StringMapT<Jx_ObjectPtrT<Jx_ImageObject>> m_Map;
  // The last image object made but not cached (its key was present, or
  // the frame could not be scaled): kept so that the borrowed answer stays
  // valid until the next such object.
  Jx_ObjectPtrT<Jx_ImageObject> m_LastUncached;
};

#endif  // JX_SCALEDIMAGECACHE_H
