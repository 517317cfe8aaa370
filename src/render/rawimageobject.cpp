/*
 * Owns one raw image; setting the pointer already held must not delete it.
 */
#include "render/rawimageobject.h"

#include "render/jx_rawimage.h"

RawImageObject::~RawImageObject() { delete m_pRawImage; }

void RawImageObject::SetRawImage(Jx_RawImage* image) {
  if (image == m_pRawImage) return;
  delete m_pRawImage;
  m_pRawImage = image;
}
