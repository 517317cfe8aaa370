// A window's back buffer and its presentation, and the window image
// bitmap: both hold 32-bit top-down pixels behind a 40-byte bitmap info
// header (size 40, width, height negated, 1 plane, 32 bits, no
// compression, the rest 0), which is also what a saved bitmap file holds.
//
// The back buffer is used on the pre-render thread only; the window that
// owns it deletes it after the destroy hand-shake. Its window shows its
// pixels where they are (it lends them, see port/jx_port_present.h) rather
// than a copy: whoever draws into them holds PresentedLock.
#ifndef JX_WINDOWCONTEXT_H
#define JX_WINDOWCONTEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "basic/jx_lock.h"
#include "port/jx_port_window.h"
#include "render/jx_pixelsurface.h"
#include "render/jx_rect.h"
#include "render/jx_rendersurface.h"

class Jx_XString;
struct Jx_PortPresented;

// The header in front of the pixels.
struct Jx_BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows run top down
  uint16_t planes = 1;
  uint16_t bitCount = 32;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
static_assert(sizeof(Jx_BitmapInfoHeader) == 40, "the header is 40 bytes");

// The largest side a back buffer or bitmap takes (that of every image).
constexpr int JX_WINDOW_BITMAP_MAX_SIDE = 32767;

// What a back buffer is made with. Windows use colour type 6 (32-bit
// BGRA), one sample, no colour space.
struct Jx_DisplayParams {
  int32_t colorType = 6;
  int32_t sampleCount = 1;
  uint8_t layered = 0;
};

class Jx_RasterWindowContext {
 public:
  // A back buffer for the window: size 0, no surface. Null without a window.
  static Jx_RasterWindowContext* Make(JX_HWND hwnd, const Jx_DisplayParams& params);

  virtual ~Jx_RasterWindowContext();
  Jx_RasterWindowContext(const Jx_RasterWindowContext&) = delete;
  Jx_RasterWindowContext& operator=(const Jx_RasterWindowContext&) = delete;

  // The surface over the pixels (shared); empty while the size is empty.
  virtual Jx_RenderSurface GetBackbufferSurface() { return m_Surface; }
  // Presents: an ordinary window the rectangle (x, y, width, height), a
  // layered window its whole picture with per-pixel alpha. The window then
  // shows the pixels in place until the next frame presented, a Resize to
  // an empty size (which leaves it a copy of the last frame) or the end of
  // the back buffer.
  virtual void SwapBuffers(int x, int y, int width, int height);
  // Held while the pixels are drawn into, which the window may be showing
  // (a lock of nothing for a window without picture).
  Jx_Mutex& PresentedLock();
  virtual bool IsValid() { return m_hWnd != nullptr; }
  // Takes the size. A new size leaves the block the window shows as it is
  // (the window shows the last frame until the next is presented) and
  // draws into another: the one of the frame before, kept until the sizes
  // rest (Settle), when the size fits it and uses a quarter of it at
  // least, else a new one with room to grow. Its pixels are undefined
  // until drawn: the frame after a resize is drawn whole. The same size
  // keeps the block and its pixels. A side of 0 (or below 0, or above the
  // largest side, or memory that runs out) leaves no block and no
  // surface, and nothing is presented until a usable size comes.
  // GetMemorySize is what the size uses.
  virtual void Resize(int width, int height);
  virtual void SetSize(int width, int height) { Resize(width, height); }
  // The size rests (no new one came for a while): the block of the frame
  // before goes (the window keeps a copy if it still shows it), and the
  // block drawn into keeps only what the size uses, its pixels where they
  // are, to the page (a small block stays as it is).
  void Settle();
  // Replaces the parameters without resizing; the new layered flag.
  virtual int SetDisplayParams(const Jx_DisplayParams& params);
  virtual bool IsGpuContext() { return false; }

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  size_t GetMemorySize() const { return m_nMemorySize; }
  // The bytes the back buffer holds: its block's and the spare's; and the
  // blocks made so far.
  size_t GetCapacity() const { return m_Block.capacity + m_Spare.capacity; }
  int GetBlocksMade() const { return m_nBlocksMade; }
  const uint8_t* GetMemory() const { return m_nMemorySize ? m_Block.memory : nullptr; }
  const Jx_DisplayParams& GetDisplayParams() const { return m_Params; }

 protected:
  Jx_RasterWindowContext(JX_HWND hwnd, const Jx_DisplayParams& params);

 private:
  // A block of header and pixels, and its bytes.
  struct Block {
    uint8_t* memory = nullptr;
    size_t capacity = 0;
  };
  // `keep`: the window goes on showing a copy of the block's pixels if it
  // showed them.
  void TakeBack(const Block& block, bool keep);
  // Whether the window shows the block's pixels now.
  bool Shows(const Block& block);
  void FreeBlock(Block& block);

  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  Jx_DisplayParams m_Params;
  // The block drawn into, and the one the window may still show after a
  // resize (which the next resize may take).
  Block m_Block;
  Block m_Spare;
  // The bytes the size uses (header and pixels).
  size_t m_nMemorySize = 0;
  int m_nBlocksMade = 0;
  Jx_RenderSurface m_Surface;
  JX_HWND m_hWnd;
  std::shared_ptr<Jx_PortPresented> m_pShown;
  // PresentedLock of a context whose window has no picture: it guards
  // nothing.
  Jx_Mutex m_NoPictureLock;
};

// A bitmap of its own that a picture can be copied into (design tools
// keep one per window), shown in a window or saved as a bitmap file.
class Jx_WindowImageBitmap {
 public:
  Jx_WindowImageBitmap() = default;
  ~Jx_WindowImageBitmap() { Finalize(); }
  Jx_WindowImageBitmap(const Jx_WindowImageBitmap&) = delete;
  Jx_WindowImageBitmap& operator=(const Jx_WindowImageBitmap&) = delete;

  // 1 without change when the bitmap is made already or a side is below
  // 1 (or above the largest side); 1 once made; 0 when memory runs out
  // (the bitmap is then empty).
  int Init(int width, int height);
  int Resize(int width, int height);
  void Finalize();
  // Takes the other's size and pixels; nothing for null.
  void Copy(const Jx_WindowImageBitmap* other);
  // Shows the rectangle of the bitmap in the window. 1; 0 for an empty
  // bitmap or no window.
  int Draw(JX_HWND hwnd, const Jx_Rect& rect);
  // Shows the whole bitmap in a layered window. 1; 0 as above.
  int DrawLayeredWnd(JX_HWND hwnd, const Jx_Rect& rect);
  int DrawLayeredWnd(JX_HWND hwnd, int x, int y, int width, int height);
  // A bitmap file: the 14-byte file header, the info header as held (rows
  // top down), the pixels. 1; 0 for an empty bitmap or a file that cannot
  // be written (nothing is left behind).
  int Save(const Jx_XString& path);

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  uint32_t GetByteSize() const { return m_nByteSize; }
  const Jx_BitmapInfoHeader& GetHeader() const { return m_Header; }
  // The pixels as a surface record (invalid when empty).
  Jx_PixelSurface GetPixelSurface() const;

 private:
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  Jx_BitmapInfoHeader m_Header{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t* m_pPixels = nullptr;
  uint32_t m_nByteSize = 0;
};

// Writes the header for a top-down 32-bit bitmap of the size.
void JxFillBitmapInfoHeader(Jx_BitmapInfoHeader& header, int width, int height);

#endif  // JX_WINDOWCONTEXT_H
