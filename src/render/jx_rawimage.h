// A frame that can also be resampled: the form in which every decoded
// picture and every off-screen render is held. Frame lists store their
// frames as Jx_RawImage through the Jx_ImageLoadInfo base.
#ifndef JX_RAWIMAGE_H
#define JX_RAWIMAGE_H

#include "render/jx_bilinearstretch.h"
#include "render/jx_imageloadinfo.h"
#include "render/jx_renderforward.h"

class Jx_RawImage : public Jx_ImageLoadInfo {
 public:
  Jx_RawImage();
  ~Jx_RawImage();

  // SetFormat; when that answers false, false (the present pixels stay, or
  // the size was refused and there are none). Else allocates the pixels and,
  // when fill is below 256, sets every byte to it. Answers false too when the
  // pixels cannot be allocated (the frame is then empty). Pass 256 to leave
  // the pixels unwritten.
  bool Create(int width, int height, int format, int fill);
  // A new format-4 image made by Create (fill as there); null when the image
  // or its pixels cannot be allocated.
  static Jx_RawImage* NewPacked(int width, int height, int fill);

  // A new format-4 image of the given size (0 becomes 1) resampled by this
  // image's stretch routine. Null when this image is not a packed format-4
  // image, or the new image or its pixels cannot be allocated.
  Jx_RawImage* Scale(int width, int height) const;

  // A new format-4 image of W x H whose corners keep their size (up to cw x
  // ch) and whose edges and centre are stretched. Corner sizes below 0 count
  // as 0. Null as for Scale.
  Jx_RawImage* StretchNineSlice(int width, int height, int cornerWidth, int cornerHeight) const;

  void SetDefaultStretchProc() { m_pStretchProc = BilinearStretch; }
  Jx_StretchProc GetStretchProc() const { return m_pStretchProc; }
  void SetStretchProc(Jx_StretchProc proc) { m_pStretchProc = proc ? proc : BilinearStretch; }

  // Optional part of the frame to draw as the picture; owned (null: all).
  const Jx_Rect* GetSourceSlice() const { return m_pSourceSlice; }
  void SetSourceSlice(const Jx_Rect* slice);
  // Left and top of the slice; 0 without one.
  int GetSliceLeft() const;
  int GetSliceTop() const;

  // An ARGB32 premultiplied Cairo image of this frame (a copy), replacing
  // the output; the output is left empty for a frame without pixels or with
  // an inconsistent layout. Format 3 keeps the first byte of each source
  // pixel as red; formats 1 and 2 and 3 come out opaque.
  void MakeSkImage(Jx_RenderSurface& image) const;

 private:
  Jx_Rect* m_pSourceSlice = nullptr;
  Jx_StretchProc m_pStretchProc = BilinearStretch;
};

#endif  // JX_RAWIMAGE_H
