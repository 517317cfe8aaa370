// GIF through giflib, record by record, so that every frame's size is
// checked before anything is allocated for it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "port/jx_port_imagelibs.h"
#include "render/jx_imagecodec.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

namespace {

// giflib, loaded by the first GIF; the codec's entry points check that it
// loaded before anything here runs.
const Jx_PortGif& Gif() { return *JxPortGif(); }

// Read position that giflib hands back through UserData. The bytes are borrowed and must outlive
// the open file; pos stays at or below size, so the subtraction in ReadFromMemory cannot wrap.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // At the end of the data this returns fewer bytes than asked for, which giflib takes as a read
  // error.
  const size_t n = std::min(size_t(length < 0 ? 0 : length), r->size - r->pos);
  std::memcpy(buffer, r->data + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

// Composes the frames of one file onto the logical screen.
class GifComposer {
 public:
  GifComposer(GifFileType* gif, Jx_ImageLoadInfoList& out, DecodeBudget& budget)
      : m_Gif(gif), m_Out(out), m_Budget(budget) {}
  ~GifComposer() { delete m_Canvas; }

  // False when the file ends badly or a size is refused; the frames made
  // so far stay in the list.
  bool Run() {
    // A control block describes the one image that follows it, so its values are gathered here,
    // passed to Frame and then reset; otherwise an image without a block would inherit the last
    // delay, disposal and transparent index.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (;;) {
      GifRecordType type;
      if (Gif().DGifGetRecordType(m_Gif, &type) == GIF_ERROR) return false;
      if (type == TERMINATE_RECORD_TYPE) return true;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (Gif().DGifGetExtension(m_Gif, &code, &ext) == GIF_ERROR) return false;
        // The first byte of an extension block is its length, and the control data after it needs
        // 4 bytes.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) Gif().DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        // The remaining sub-blocks must be read until giflib returns null, or the next record
        // would be looked for in the middle of this one.
        while (ext)
          if (Gif().DGifGetExtensionNext(m_Gif, &ext) == GIF_ERROR) return false;
      } else if (type == IMAGE_DESC_RECORD_TYPE) {
        if (Gif().DGifGetImageDesc(m_Gif) == GIF_ERROR) return false;
        if (!Frame(gcb)) return false;
        gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
      } else {
        return false;
      }
    }
  }

 private:
  bool Frame(const GraphicsControlBlock& gcb) {
    const GifImageDesc& d = m_Gif->Image;
    if (d.Width <= 0 || d.Height <= 0) return false;
    // The canvas is made once and lives through all frames, since a later frame may cover only
    // part of the screen. Zeroed pixels are fully transparent.
    if (!m_Canvas) {
      int64_t w = m_Gif->SWidth, h = m_Gif->SHeight;
      // A screen of no size takes the first frame's extent.
      if (w <= 0 || h <= 0) w = int64_t{d.Left} + d.Width, h = int64_t{d.Top} + d.Height;
      m_Canvas = NewFrame(w, h, m_Budget);
      if (!m_Canvas) return false;
      std::memset(m_Canvas->GetPixels(), 0, size_t(m_Canvas->GetByteSize()));
    }
    const int cw = m_Canvas->GetWidth(), ch = m_Canvas->GetHeight();
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : m_Gif->SColorMap;
    // What "restore to previous" brings back.
    std::vector<uint8_t> previous;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS)
      previous.assign(m_Canvas->GetPixels(), m_Canvas->GetPixels() + m_Canvas->GetByteSize());

    std::vector<GifPixelType> line(size_t(d.Width));
    // An interlaced image stores its rows in four passes: at a height of 10 they arrive as 0, 8,
    // then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    bool complete = true;
    for (int pass = 0; pass < passes && complete; ++pass) {
      const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
      for (int row = start; row < d.Height; row += step) {
        if (Gif().DGifGetLine(m_Gif, line.data(), d.Width) == GIF_ERROR) {
          // The rows drawn so far still become a frame below; the false result then ends Run.
          complete = false;
          break;
        }
        const int64_t y = int64_t{d.Top} + row;
        // A row below the canvas is skipped only after it was read, because the decoder has to
        // consume the lines in order.
        if (y >= ch) continue;
        uint8_t* dest = m_Canvas->GetPixels() + y * m_Canvas->GetStride();
        for (int i = 0; i < d.Width; ++i) {
          const int64_t x = int64_t{d.Left} + i;
          if (x >= cw) break;
          const int index = line[i];
          // Leaves what earlier frames drew. Without a transparent colour the value is -1, which
          // no index equals.
          if (index == gcb.TransparentColor) continue;
          uint8_t* p = dest + 4 * x;
          // Pixels are stored blue first. An index outside the colour map, or a file with no map,
          // becomes a grey of the index's own value.
          if (map && index < map->ColorCount) {
            p[0] = map->Colors[index].Blue;
            p[1] = map->Colors[index].Green;
            p[2] = map->Colors[index].Red;
          } else {
            p[0] = p[1] = p[2] = static_cast<uint8_t>(index);
          }
          p[3] = 255;
        }
      }
    }
    Jx_RawImage* frame = NewFrame(cw, ch, m_Budget);
    if (!frame) return false;
    std::memcpy(frame->GetPixels(), m_Canvas->GetPixels(), size_t(m_Canvas->GetByteSize()));
    // GIF counts delays in hundredths of a second, so 7 becomes 70 milliseconds.
    frame->SetFrameDelay(gcb.DelayTime * 10);
    if (!AppendFrame(m_Out, frame)) return false;

    // Disposal prepares the canvas for the next frame, so it must come after the copy above.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int64_t y = d.Top; y < std::min<int64_t>(ch, int64_t{d.Top} + d.Height); ++y) {
        // Both ends are clamped to the canvas: at a width of 100, a frame at 90 that is 20 wide
        // clears 10 pixels, and one wholly to the right clears none.
        const int64_t x0 = std::min<int64_t>(d.Left, cw), x1 = std::min<int64_t>(int64_t{d.Left} + d.Width, cw);
        std::memset(m_Canvas->GetPixels() + y * m_Canvas->GetStride() + 4 * x0, 0, size_t(4 * (x1 - x0)));
      }
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      std::memcpy(m_Canvas->GetPixels(), previous.data(), previous.size());
    }
    return complete;
  }

  GifFileType* m_Gif;
  Jx_ImageLoadInfoList& m_Out;
  DecodeBudget& m_Budget;
  Jx_RawImage* m_Canvas = nullptr;
};

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget) {
  // This check has to come first, since Gif() dereferences the same pointer.
  if (!JxPortGif()) return false;
  Reader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = Gif().DGifOpen(&reader, ReadFromMemory, &error);
  if (!gif) return false;
  {
    GifComposer composer(gif, out, budget);
    // A file cut short keeps the frames read before the cut.
    composer.Run();
  }
  Gif().DGifCloseFile(gif, &error);
  // A single picture is no animation.
  if (out.Count() == 1) static_cast<Jx_RawImage*>(out.GetImageLoadInfo(0))->SetFrameDelay(0);
  return out.Count() > 0;
}

namespace {

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// The fixed palette for pictures with more colours than a GIF holds: a
// 6 x 6 x 6 colour cube and 39 further greys; the last entry stays free for
// transparency.
void FixedPalette(GifColorType* colours) {
  int n = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        colours[n++] = {GifByteType(r * 51), GifByteType(g * 51), GifByteType(b * 51)};
  for (int i = 0; i < 39; ++i) {
    // Greys between the cube's own six.
    const auto v = GifByteType(std::lround((i + 1) * 255.0 / 40));
    colours[n++] = {v, v, v};
  }
}

// Returns the nearer of the closest cube colour and the closest grey, the cube on a tie. For 128,
// 128, 128 the cube offers 153 and the grey row exactly 128, so the result is 216 + 19 = 235. The
// index arithmetic must match the order in which FixedPalette fills its entries.
int NearestFixed(uint8_t r, uint8_t g, uint8_t b) {
  // Rounds to the nearest multiple of 51: 25 gives level 0, 26 gives level 1.
  auto level = [](uint8_t v) { return (v + 25) / 51; };
  const int lr = level(r), lg = level(g), lb = level(b);
  const int cube = lr * 36 + lg * 6 + lb;
  auto dist = [](int a, int b) { return (a - b) * (a - b); };
  const int dc = dist(r, lr * 51) + dist(g, lg * 51) + dist(b, lb * 51);
  const int grey = (r + g + b) / 3;
  const int gi = std::clamp(int(std::lround(grey * 40 / 255.0)) - 1, 0, 38);
  const int gv = int(std::lround((gi + 1) * 255.0 / 40));
  const int dg = dist(r, gv) + dist(g, gv) + dist(b, gv);
  return dg < dc ? 216 + gi : cube;
}

}  // namespace

bool EncodeGif(const Jx_RawImage& frame, std::vector<uint8_t>& out) {
  if (!JxPortGif()) return false;
  const int w = frame.GetWidth(), h = frame.GetHeight();
  // GIF stores width and height in 16 bits.
  if (w > 65535 || h > 65535) return false;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) StraightRow(frame, y, rgba.data() + size_t(y) * w * 4);

  // An exact palette when the picture has few enough colours.
  GifColorType colours[256] = {};
  std::unordered_map<uint32_t, int> exact;
  bool transparent = false, fits = true;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // GIF has no partial alpha, so below 128 a pixel counts as clear and its colour takes no
    // palette entry.
    if (rgba[i + 3] < 128) {
      transparent = true;
      continue;
    }
    const uint32_t key = uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16;
    if (fits && !exact.count(key)) {
      // Only 255 colours are allowed, so that index 255 stays free for transparency. One more
      // switches to the fixed palette, which overwrites the entries collected so far.
      if (exact.size() >= 255) {
        fits = false;
      } else {
        const int index = int(exact.size());
        exact.emplace(key, index);
        colours[index] = {rgba[i + 2], rgba[i + 1], rgba[i]};
      }
    }
  }
  if (!fits) FixedPalette(colours);
  const int transparentIndex = 255;

  std::vector<uint8_t> encoded;
  int error = 0;
  GifFileType* gif = Gif().EGifOpen(&encoded, WriteToVector, &error);
  if (!gif) return false;
  ColorMapObject* map = Gif().GifMakeMapObject(256, colours);
  bool ok = map && Gif().EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR;
  // The control block must be written before the image it applies to.
  if (ok && transparent) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
    GifByteType ext[4];
    Gif().EGifGCBToExtension(&gcb, ext);
    ok = Gif().EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR;
  }
  ok = ok && Gif().EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; ok && y < h; ++y) {
    const uint8_t* p = rgba.data() + size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, p += 4) {
      if (p[3] < 128) {
        line[x] = transparentIndex;
      } else if (fits) {
        // While fits holds, the first pass has entered the key of each opaque pixel, so this
        // lookup finds it; both places must build the key alike.
        line[x] = GifPixelType(exact[uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16]);
      } else {
        line[x] = GifPixelType(NearestFixed(p[2], p[1], p[0]));
      }
    }
    ok = Gif().EGifPutLine(gif, line.data(), w) != GIF_ERROR;
  }
  if (map) Gif().GifFreeMapObject(map);
  // Closing writes the trailer and releases the handle, so it runs after a failure too, and the
  // result is handed over only afterwards. On failure out keeps its old contents.
  if (Gif().EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  if (ok) out.swap(encoded);
  return ok;
}

}  // namespace jx_imagecodec
