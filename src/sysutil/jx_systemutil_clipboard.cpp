#include "sysutil/jx_systemutil_clipboard.h"

#include <memory>

#include "basic/jx_array.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "port/jx_port_clipboard.h"
#include "port/jx_port_error.h"
#include "port/jx_port_print.h"
#include "render/jx_renderprintpage.h"

namespace Jx_SystemUtil {

namespace {

constexpr int kBadFormat = -6;

bool FormatOf(unsigned format, Jx_PortClipFormat& out) {
  if (format > 2) return false;
  out = format == 2 ? Jx_PortClipFormat::kCsv : Jx_PortClipFormat::kText;
  return true;
}

int HResult(uint32_t error) { return static_cast<int>(0x80070000u | (error & 0xFFFFu)); }

int VersionFromFile(const Jx_XString& path, Jx_XString& out) {
  bool found = false;
  uint32_t ms = 0, ls = 0;
  uint32_t e = JxPortReadFileVersion(path.GetData(), &found, &ms, &ls);
  // A file that is not a binary carries no version, like a binary without one.
  if (e == JX_ERROR_BAD_FORMAT) return 0;
  if (e) return HResult(e);
  if (!found) return 0;
  if (ms == 0 && ls == 0) return HResult(JX_ERROR_INVALID_DATA);
  out = Jx_XString::Format(u"%d,%d,%d,%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                           static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
  return 0;
}

bool EndsWithNoCase(const Jx_XString& s, const char16_t* tail) {
  int n = static_cast<int>(jx_wcslen(tail));
  return s.GetLength() >= n && jx_wcsicmp(s.GetRight(n).GetData(), tail) == 0;
}

Jx_XString JoinFolder(const Jx_XString& folder, const Jx_XString& name) {
  if (folder.IsEmpty()) return name;
  Jx_XString path = folder;
  char16_t last = folder.GetAt(folder.GetLength() - 1);
  if (last != u'/' && last != u'\\') path.Append(u"/", 1);
  path.Append(name);
  if (path.GetLength() >= 7 && jx_wcsnicmp(path.GetData(), u"FILE://", 7) == 0) path.Delete(0, 7);
  path.Replace(u"\\", u"/");
  return path;
}

}  // namespace

int GetClipboard(unsigned format, Jx_XString& out) {
  Jx_PortClipFormat f;
  if (!FormatOf(format, f)) return kBadFormat;
  bool available = false;
  uint32_t e = JxPortClipboardGetText(f, out, &available);
  return e ? HResult(e) : 0;
}

int SetClipboard(unsigned format, const Jx_XString& text) {
  // The format is checked before anything touches the clipboard, so a bad
  // number leaves the user's clipboard as it was.
  Jx_PortClipFormat f;
  if (!FormatOf(format, f)) return kBadFormat;
  uint32_t e = JxPortClipboardSetText(f, text.GetData(), text.GetLength());
  return e ? HResult(e) : 0;
}

int ClearClipboard() { return JxPortClipboardClear() == JX_ERROR_SUCCESS ? 0 : -1; }

int LayoutPrintImage(int width, int height, int pageW, int pageH, float sx, float sy, int valign, int halign,
                     int fit, bool (*page)(void*, const Jx_PrintTile&), void* context) {
  if (width <= 0 || height <= 0 || pageW <= 0 || pageH <= 0 || !(sx > 0) || !(sy > 0) || !page) return -1;
  if (fit) {
    // Shrink until the picture fits across and down, grow while it is
    // narrower than the page, then shrink again until it fits down.
    while (pageW / 2 < static_cast<int>(width * sx) / 2 && sx > 0.1f) sx -= 0.1f, sy -= 0.1f;
    while (pageH / 2 < static_cast<int>(height * sy) / 2 && sy > 0.1f) sy -= 0.1f, sx -= 0.1f;
    if (static_cast<int>(width * sx) < pageW) {
      for (;;) {
        sx += 0.1f, sy += 0.1f;
        int w = static_cast<int>(width * sx);
        if (w > pageW) {
          sx -= 0.1f, sy -= 0.1f;
          break;
        }
        if (w == pageW) break;
      }
    }
    while (static_cast<int>(height * sy) > pageH && sy > 0.1f) sy -= 0.1f, sx -= 0.1f;
    int dw = static_cast<int>(width * sx), dh = static_cast<int>(height * sy);
    if (dw <= 0 || dh <= 0) return -1;
    int y = valign == 1 ? 0 : valign == 2 ? pageH - dh : pageH / 2 - dh / 2;
    int x = halign == 1 ? 0 : halign == 2 ? pageW - dw : pageW / 2 - dw / 2;
    page(context, Jx_PrintTile{0, 0, width, height, x, y, dw, dh});
    return 1;
  }
  int u = static_cast<int>(pageW / sx), p = static_cast<int>(pageH / sy);
  if (u <= 0 || p <= 0) return -1;
  int columns = width / u + (width % u ? 1 : 0);
  int rows = height / p + (height % p ? 1 : 0);
  int pages = 0;
  for (int c = 0; c < columns; ++c) {
    for (int k = 0; k < rows; ++k) {
      int pw = (c == columns - 1 && width % u) ? width % u : u;
      int ph = (k == rows - 1 && height % p) ? height % p : p;
      Jx_PrintTile tile{c * u, k * p, pw, ph, 0, 0, static_cast<int>(pw * sx), static_cast<int>(ph * sy)};
      ++pages;
      if (!page(context, tile)) return pages;
    }
  }
  return pages;
}

int DoPrintImage(void*, const uint32_t* pixels, int width, int height, int defaultPrinter, int valign, int halign,
                 int fit, int portrait) {
  if (!pixels || width <= 0 || height <= 0) return 0;
  std::unique_ptr<Jx_PortPrintDevice> device(JxPortCreatePrintDevice(&JxRenderMakePrintPage));
  if (!device || !device->Choose(defaultPrinter == 1)) return 0;
  if (defaultPrinter && !portrait) device->SetLandscape();
  if (!device->StartDoc("drovana")) {
    device->AbortDoc();
    return 0;
  }
  int pageW = 0, pageH = 0, printerX = 0, printerY = 0;
  device->GetPage(&pageW, &pageH, &printerX, &printerY);
  int screen = JxPortGetScreenDpi();
  // A density of 0 (no screen, or a printer that does not say) leaves the
  // picture unscaled.
  auto ratio = [](int a, int b) {
    if (a <= 0 || b <= 0) return 1.0f;
    return a > b ? static_cast<float>(a) / b : static_cast<float>(b) / a;
  };
  float sx = ratio(screen, printerX), sy = ratio(screen, printerY);
  struct Job {
    Jx_PortPrintDevice* device;
    const uint32_t* pixels;
    int width, height;
    bool ok;
  } job{device.get(), pixels, width, height, true};
  int pages = LayoutPrintImage(
      width, height, pageW, pageH, sx, sy, valign, halign, fit,
      [](void* context, const Jx_PrintTile& t) {
        Job* j = static_cast<Job*>(context);
        j->ok = j->device->StartPage() &&
                j->device->DrawImage(j->pixels, j->width, j->height, t.srcX, t.srcY, t.srcW, t.srcH, t.dstX, t.dstY,
                                     t.dstW, t.dstH) &&
                j->device->EndPage();
        return j->ok;
      },
      &job);
  if (pages <= 0 || !job.ok) {
    device->AbortDoc();
    return 0;
  }
  return device->EndDoc() ? 1 : 0;
}

int LoadResourceData(JX_HMODULE module, int number, int type, Jx_Buffer& out) {
  const void* data = nullptr;
  uint32_t size = 0;
  if (number < 0 || number > 0xFFFF ||
      !JxPortFindResource(module, static_cast<uint32_t>(type), static_cast<uint32_t>(number), &data, &size) ||
      size > 0x7FFFFFFFu)
    return -1;
  Jx_Buffer copy;
  copy.SetData(data, static_cast<int>(size));
  if (size && copy.GetLength() != static_cast<int>(size)) return -1;
  out = copy;
  return 0;
}

int LoadResourceString(JX_HMODULE module, int number, Jx_XString& out) {
  char16_t buffer[255];
  int n = number < 0 ? 0 : JxPortLoadString(module, static_cast<uint32_t>(number), buffer, 255);
  if (n <= 0) return -1;
  out = Jx_XString(buffer, n);
  return 0;
}

int LoadResourceVersion(const Jx_XString& moduleName, const Jx_XString& folder, Jx_XString& out) {
  if (moduleName.IsEmpty()) return -1;
  // Names keep their case: file names differ by case here.
  Jx_XString name = moduleName;
  bool isDll = EndsWithNoCase(name, u".dll");
  if (isDll || name.Find(u'.') < 0) {
    Jx_XString base = isDll ? name.GetLeft(name.GetLength() - 4) : name;
    Jx_XString first = JoinFolder(folder, Jx_XString::Format(u"lib%s.so", base.GetData()));
    Jx_XString second = JoinFolder(folder, Jx_XString::Format(u"%s.so", base.GetData()));
    if (Jx_Dir::IsExist(first)) return VersionFromFile(first, out);
    if (Jx_Dir::IsExist(second)) return VersionFromFile(second, out);
    return -1;
  }
  Jx_XString path = JoinFolder(folder, name);
  if (!Jx_Dir::IsExist(path)) return -1;
  return VersionFromFile(path, out);
}

int LoadResourceVersion(JX_HMODULE module, Jx_XString& out) {
  Jx_XString path;
  uint32_t e = JxPortGetModuleFileName(module, path);
  if (e) {
    JxDebugMsg("GetModuleFileName failed (%d)\n", static_cast<int>(e));
    return HResult(e);
  }
  return VersionFromFile(path, out);
}

int VersionCompare(Jx_XString first, Jx_XString second) {
  if (first.IsEmpty()) return second.IsEmpty() ? 0 : -1;
  if (second.IsEmpty()) return 1;
  first.Replace(u".", u",");
  second.Replace(u".", u",");
  first.Trim();
  second.Trim();
  bool negA = !first.IsEmpty() && first.GetAt(0) == u'-';
  bool negB = !second.IsEmpty() && second.GetAt(0) == u'-';
  if (!first.IsEmpty() && (first.GetAt(0) == u'-' || first.GetAt(0) == u'+')) first.Delete(0, 1);
  if (!second.IsEmpty() && (second.GetAt(0) == u'-' || second.GetAt(0) == u'+')) second.Delete(0, 1);
  if (negA != negB) return negA ? -1 : 1;
  int sign = negA ? -1 : 1;
  Jx_XStrArray a, b;
  a.Parse(first.GetData(), u",");
  b.Parse(second.GetData(), u",");
  int n = a.GetSize() < b.GetSize() ? a.GetSize() : b.GetSize();
  for (int i = 0; i < n; ++i) {
    int la = a[i].GetLength(), lb = b[i].GetLength();
    if (la != lb) return (la > lb ? 1 : -1) * sign;
    for (int k = 0; k < la; ++k) {
      char16_t ca = a[i].GetAt(k), cb = b[i].GetAt(k);
      if (ca != cb) return (ca > cb ? 1 : -1) * sign;
    }
  }
  if (a.GetSize() != b.GetSize()) return (a.GetSize() > b.GetSize() ? 1 : -1) * sign;
  return 0;
}

}  // namespace Jx_SystemUtil
