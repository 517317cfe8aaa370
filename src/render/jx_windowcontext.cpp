#include "render/jx_windowcontext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "basic/jx_file.h"
#include "basic/jx_xstring.h"
#include "memalloc/jx_memalloc.h"
#include "port/jx_port_bitmaphandle.h"
#include "port/jx_port_pixelmem.h"
#include "port/jx_port_present.h"

namespace {

constexpr size_t kHeaderSize = sizeof(Jx_BitmapInfoHeader);

bool UsableSize(int width, int height) {
  return width > 0 && height > 0 && width <= JX_WINDOW_BITMAP_MAX_SIDE && height <= JX_WINDOW_BITMAP_MAX_SIDE;
}

Jx_PortPixels PortPixels(const uint8_t* pixels, int width, int height) {
  Jx_PortPixels p;
  p.pixels = pixels;
  p.width = width;
  p.height = height;
  p.stride = width * 4;
  return p;
}

void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void JxFillBitmapInfoHeader(Jx_BitmapInfoHeader& header, int width, int height) {
  header = Jx_BitmapInfoHeader{};
  header.width = width;
  header.height = -height;
}

// ------------------------------------------------------------ back buffer

Jx_RasterWindowContext* Jx_RasterWindowContext::Make(JX_HWND hwnd, const Jx_DisplayParams& params) {
  Jx_RasterWindowContext* context = new (std::nothrow) Jx_RasterWindowContext(hwnd, params);
  if (context && !context->IsValid()) {
    delete context;
    return nullptr;
  }
  return context;
}

Jx_RasterWindowContext::Jx_RasterWindowContext(JX_HWND hwnd, const Jx_DisplayParams& params)
    : m_Params(params), m_hWnd(hwnd), m_pShown(hwnd ? JxPortPresentedOf(hwnd) : nullptr) {
  // An ordinary window's frames follow its size: a draw at a new size may
  // wait a moment for the frame of it.
  if (m_pShown && !params.layered) JxPortPresentFollowsSize(*m_pShown);
}

Jx_RasterWindowContext::~Jx_RasterWindowContext() {
  m_Surface = Jx_RenderSurface();
  TakeBack(m_Block, false);
  TakeBack(m_Spare, false);
  FreeBlock(m_Block);
  FreeBlock(m_Spare);
}

void Jx_RasterWindowContext::TakeBack(const Block& block, bool keep) {
  if (m_pShown && block.memory) JxPortPresentTakeBack(*m_pShown, block.memory + kHeaderSize, keep);
}

bool Jx_RasterWindowContext::Shows(const Block& block) {
  return m_pShown && block.memory && JxPortPresentShows(*m_pShown, block.memory + kHeaderSize);
}

Jx_Mutex& Jx_RasterWindowContext::PresentedLock() {
  return m_pShown ? JxPortPresentedLock(*m_pShown) : m_NoPictureLock;
}

void Jx_RasterWindowContext::FreeBlock(Block& block) {
  JxPortFreePixelMemory(block.memory, block.capacity);
  block = Block();
}

void Jx_RasterWindowContext::Resize(int width, int height) {
  const bool resized = width != m_nWidth || height != m_nHeight;
  m_nWidth = width;
  m_nHeight = height;
  // The surface goes first: it draws into the block.
  m_Surface = Jx_RenderSurface();
  if (!UsableSize(width, height)) {
    // Nothing is drawn at this size: the window keeps a copy of its last
    // frame, and no block stays.
    TakeBack(m_Block, true);
    TakeBack(m_Spare, true);
    FreeBlock(m_Block);
    FreeBlock(m_Spare);
    m_nMemorySize = 0;
    return;
  }
  const size_t size = kHeaderSize + size_t(width) * size_t(height) * 4;
  if (resized) {
    // The window goes on showing the last frame where it is until the
    // frame of the new size is presented: the new size takes the other
    // block, and nothing is copied for the window.
    if (Shows(m_Block)) std::swap(m_Block, m_Spare);
    // A block stays while the new size fits it and uses a quarter of it at
    // least: a window that goes back and forth between two sizes (restored
    // and maximised) does not make its pixels again each time.
    const bool fits = m_Block.memory && size <= m_Block.capacity && size >= m_Block.capacity / 4;
    if (!fits) {
      // Made with room to grow: the sizes of a drag of the border each
      // take a block of their own otherwise.
      const bool resizing = m_Block.memory || m_Spare.memory;
      FreeBlock(m_Block);
      const size_t capacity = resizing ? JxPortPixelMemoryRoom(size + size / 4) : size;
      m_Block.memory = static_cast<uint8_t*>(JxPortAllocPixelMemory(capacity));
      if (!m_Block.memory) {
        m_nMemorySize = 0;
        return;
      }
      m_Block.capacity = capacity;
      ++m_nBlocksMade;
    }
  }
  if (!m_Block.memory) return;
  m_nMemorySize = size;
  Jx_BitmapInfoHeader header;
  JxFillBitmapInfoHeader(header, width, height);
  std::memcpy(m_Block.memory, &header, kHeaderSize);
  Jx_PixelSurface pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.stride = width * 4;
  pixels.pixels = m_Block.memory + kHeaderSize;
  m_Surface = Jx_RenderSurface::WrapPixels(pixels);
}

void Jx_RasterWindowContext::SwapBuffers(int x, int y, int width, int height) {
  if (m_Surface.IsEmpty() || !m_pShown) return;
  // Finishes pending drawing before the pixels are read.
  const uint8_t* pixels = m_Surface.LockPixels();
  const Jx_PortPixels from = PortPixels(pixels, m_nWidth, m_nHeight);
  const Jx_PortWndRect changed =
      m_Params.layered ? Jx_PortWndRect{0, 0, m_nWidth, m_nHeight} : Jx_PortWndRect{x, y, x + width, y + height};
  JxPortPresentLent(m_hWnd, *m_pShown, from, changed);
}

void Jx_RasterWindowContext::Settle() {
  if (m_Spare.memory) {
    TakeBack(m_Spare, true);
    FreeBlock(m_Spare);
  }
  // The window reads no further than the size: the rest goes while it
  // shows the pixels.
  if (m_Block.memory && m_nMemorySize)
    m_Block.capacity = JxPortShrinkPixelMemory(m_Block.memory, m_Block.capacity, m_nMemorySize);
}

int Jx_RasterWindowContext::SetDisplayParams(const Jx_DisplayParams& params) {
  m_Params = params;
  return m_Params.layered;
}

// ------------------------------------------------------------ window image bitmap

int Jx_WindowImageBitmap::Init(int width, int height) {
  if (m_pPixels || !UsableSize(width, height)) return 1;
  m_nWidth = width;
  m_nHeight = height;
  JxFillBitmapInfoHeader(m_Header, width, height);
  m_nByteSize = uint32_t(width) * uint32_t(height) * 4;
  if (uint64_t{m_nByteSize} != uint64_t(width) * uint64_t(height) * 4) {
    Finalize();
    return 0;
  }
  m_pPixels = static_cast<uint8_t*>(JxPortAllocPixelMemory(m_nByteSize));
  if (!m_pPixels) {
    Finalize();
    return 0;
  }
  return 1;
}

int Jx_WindowImageBitmap::Resize(int width, int height) {
  Finalize();
  return Init(width, height);
}

void Jx_WindowImageBitmap::Finalize() {
  // A handle given out for this image names nothing once it goes.
  JxPortBitmapHandleDetach(this);
  JxPortFreePixelMemory(m_pPixels, m_nByteSize);
  m_pPixels = nullptr;
  m_nWidth = m_nHeight = 0;
}

void Jx_WindowImageBitmap::Copy(const Jx_WindowImageBitmap* other) {
  if (!other) return;
  if (other->m_nWidth != m_nWidth || other->m_nHeight != m_nHeight) Resize(other->m_nWidth, other->m_nHeight);
  m_Header = other->m_Header;
  if (m_pPixels && other->m_pPixels && m_nByteSize == other->m_nByteSize)
    std::memcpy(m_pPixels, other->m_pPixels, m_nByteSize);
}

Jx_PixelSurface Jx_WindowImageBitmap::GetPixelSurface() const {
  Jx_PixelSurface p;
  if (!m_pPixels) return p;
  p.width = m_nWidth;
  p.height = m_nHeight;
  p.stride = m_nWidth * 4;
  p.pixels = m_pPixels;
  return p;
}

int Jx_WindowImageBitmap::Draw(JX_HWND hwnd, const Jx_Rect& rect) {
  if (!m_pPixels) return 0;
  return JxPortPresentWindow(hwnd, PortPixels(m_pPixels, m_nWidth, m_nHeight),
                             Jx_PortWndRect{rect.left, rect.top, rect.right, rect.bottom})
             ? 1
             : 0;
}

int Jx_WindowImageBitmap::DrawLayeredWnd(JX_HWND hwnd, const Jx_Rect& rect) {
  return DrawLayeredWnd(hwnd, rect.left, rect.top, rect.Width(), rect.Height());
}

// The window's position is the window's own business here: the whole
// picture is shown wherever the window is.
int Jx_WindowImageBitmap::DrawLayeredWnd(JX_HWND hwnd, int, int, int, int) {
  if (!m_pPixels) return 0;
  return JxPortPresentLayeredWindow(hwnd, PortPixels(m_pPixels, m_nWidth, m_nHeight)) ? 1 : 0;
}

int Jx_WindowImageBitmap::Save(const Jx_XString& path) {
  if (!m_pPixels || !m_Header.width || !m_Header.height) return 0;
  constexpr uint32_t kFileHeader = 14;
  const uint64_t total = uint64_t{m_nByteSize} + kFileHeader + kHeaderSize;
  if (total > 0x7FFFFFFF) return 0;
  uint8_t* file = static_cast<uint8_t*>(_JxMemAlloc(total));
  if (!file) return 0;
  StoreLe16(file, 0x4D42);
  StoreLe32(file + 2, static_cast<uint32_t>(total));
  StoreLe32(file + 6, 0);
  StoreLe32(file + 10, kFileHeader + kHeaderSize);
  std::memcpy(file + kFileHeader, &m_Header, kHeaderSize);
  std::memcpy(file + kFileHeader + kHeaderSize, m_pPixels, m_nByteSize);
  const int written = Jx_File::WriteFile(path, file, static_cast<int>(total));
  _JxMemFree(file);
  return written == static_cast<int>(total) ? 1 : 0;
}
