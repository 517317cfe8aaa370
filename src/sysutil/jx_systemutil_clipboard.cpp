#include "sysutil/jx_systemutil_clipboard.h"

#include "port/jx_port_clipboard.h"
#include "port/jx_port_error.h"

namespace Jx_SystemUtil {

namespace {

constexpr int kBadFormat = -6;

bool FormatOf(unsigned format, Jx_PortClipFormat& out) {
  if (format > 2) return false;
  out = format == 2 ? Jx_PortClipFormat::kCsv : Jx_PortClipFormat::kText;
  return true;
}

}  // namespace

int GetClipboard(unsigned format, Jx_XString& out, bool* available) {
  Jx_PortClipFormat f;
  if (!FormatOf(format, f)) return kBadFormat;
  bool has = false;
  uint32_t e = JxPortClipboardGetText(f, out, &has);
  if (available) *available = has;
  return e ? JxPortHResultFromError(e) : 0;
}

int SetClipboard(unsigned format, const Jx_XString& text) {
  // The format is checked before anything touches the clipboard, so a bad
  // number leaves the user's clipboard as it was.
  Jx_PortClipFormat f;
  if (!FormatOf(format, f)) return kBadFormat;
  uint32_t e = JxPortClipboardSetText(f, text.GetData(), text.GetLength());
  return e ? JxPortHResultFromError(e) : 0;
}

int ClearClipboard() { return JxPortClipboardClear() == JX_ERROR_SUCCESS ? 0 : -1; }

}  // namespace Jx_SystemUtil
