// The pixels a picture keeps, packed for drawing them over and over: each
// row as spans of one opaque colour (filled), of opaque pixels (copied)
// and of translucent pixels (blended), with the transparent stretches left
// out and runs of equal rows kept once. A form's kept pixels are mostly a
// box of one colour inside a border, or a few glyphs in empty space: the
// packed form reads a small part of the bytes the whole rectangle would,
// and draws without a compositing set-up per picture.
//
// Immutable once made: threads may draw one at the same time.
#ifndef JX_RENDERKEPTPIXELS_H
#define JX_RENDERKEPTPIXELS_H

#include <cstdint>
#include <memory>

#include "render/jx_rect.h"

class Jx_RenderKeptPixels {
 public:
  Jx_RenderKeptPixels(const Jx_RenderKeptPixels&) = delete;
  Jx_RenderKeptPixels& operator=(const Jx_RenderKeptPixels&) = delete;

  // Packs width x height premultiplied 32-bit pixels (rows `stride` bytes
  // apart) whose top-left lies at (left, top). Null when allocation fails
  // or a side exceeds 65535.
  static std::unique_ptr<Jx_RenderKeptPixels> Pack(const uint8_t* pixels, int stride, int left, int top,
                                                   int width, int height);

  // The rectangle the pixels cover, in the coordinates they were made in.
  Jx_Rect Bounds() const { return {m_nLeft, m_nTop, m_nLeft + m_nWidth, m_nTop + m_nHeight}; }

  // Draws the pixels over (the OVER operator, rounding as the compositor
  // does) premultiplied 32-bit target pixels, with Bounds()'s top-left at
  // target pixel (x, y) and nothing outside `clip` (target pixels, which
  // the caller keeps inside the target).
  void DrawOver(uint8_t* target, int stride, int x, int y, const Jx_Rect& clip) const;

  // Writes the pixels unpacked (transparent where none was kept) into a
  // width x height target of `stride` bytes a row.
  void Unpack(uint8_t* target, int stride) const;

  // Bytes held, this record included.
  size_t ByteSize() const { return m_nBytes; }

  // The record and what it holds are one allocation (one cache line less
  // to wait for on every draw).
  static void operator delete(void* p) { ::operator delete(p); }

 private:
  struct Span;
  struct RowRun;
  Jx_RenderKeptPixels() = default;
  const RowRun* Runs() const;
  const Span* Spans() const;
  const uint32_t* Pixels() const;

  int32_t m_nLeft = 0, m_nTop = 0, m_nWidth = 0, m_nHeight = 0;
  // After the record: the row runs, then the spans, then the copied pixels.
  uint32_t m_nRuns = 0, m_nSpans = 0;
  size_t m_nBytes = 0;
};

#endif  // JX_RENDERKEPTPIXELS_H
