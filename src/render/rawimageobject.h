// The script-visible holder of one raw image, kept by the raw-image
// resource items of the loader. Counted like every Jx_Object; the last
// release deletes the raw image with it.
#ifndef RAWIMAGEOBJECT_H
#define RAWIMAGEOBJECT_H

#include "basic/jx_object.h"
#include "basic/jx_xstring.h"
#include "render/jx_renderforward.h"

class RawImageObject : public Jx_Object {
 public:
  RawImageObject() = default;
  ~RawImageObject() override;

  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }

  Jx_RawImage* GetRawImage() const { return m_pRawImage; }
  // Takes over the image; a previous one is deleted.
  void SetRawImage(Jx_RawImage* image);

 private:
  Jx_XString m_strName;
  Jx_RawImage* m_pRawImage = nullptr;
};

#endif  // RAWIMAGEOBJECT_H
