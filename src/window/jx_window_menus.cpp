// What a window rebuilds of a native frame: its icon, the resizable style
// of its system menu, the core library's two popup menus and its rounded
// region.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/jx_platformglobal.h"
#include "render/jx_imageobject.h"
#include "render/jx_imageloadinfo.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_sgrecords.h"
#include "window/jx_window.h"

namespace {

// The commands of the two menus, as they come back in WM_COMMAND.
enum : uint32_t {
  kCmdReload = 40001,
  kCmdViewSource = 40002,
  kCmdTopmost = 40003,
  kCmdCut = 40004,
  kCmdCopy = 40005,
  kCmdPaste = 40006,
  kCmdDelete = 40007,
  kCmdSelectAll = 40008,
};

// The style bits a resizable window gains (the system menu stays).
constexpr uint32_t kResizableBits = 0x00070000u;  // thick frame, minimise and maximise boxes
constexpr uint32_t kSysMenuBit = 0x00080000u;

// One corner of the region: its ellipse (left, top, right, bottom as a
// region of the desktop would take it) and its corner box.
struct Corner {
  bool set = false;
  double cx = 0, cy = 0, a = 0, b = 0;
  int boxTop = 0, boxBottom = 0;
};

// Half the width of the ellipse's row through pixel row y; negative when
// the row misses the ellipse.
double HalfWidth(const Corner& c, int y) {
  const double dy = (y + 0.5 - c.cy) / c.b;
  if (c.b <= 0 || std::fabs(dy) >= 1) return -1;
  return c.a * std::sqrt(1 - dy * dy);
}

}  // namespace

void Jx_Window::SetIcon(const Jx_IconRecord* icon) {
  if (!icon || !icon->image || !m_hWnd) return;
  const Jx_RawImage* image = icon->image;
  if (!image->IsPackedArgb() || image->GetWidth() <= 0 || image->GetHeight() <= 0) return;
  JxPortSetWindowIcon(m_hWnd, reinterpret_cast<const uint32_t*>(image->GetPixels()), image->GetWidth(),
                      image->GetHeight());
}

void Jx_Window::SetSystemMenuResizable(int resizable) {
  if (!m_hWnd) return;
  // The desktop offers no system menu here: the style alone records it.
  uint32_t style = static_cast<uint32_t>(JxPortGetWindowLongPtr(m_hWnd, JX_GWL_STYLE));
  if (resizable)
    style |= kResizableBits | kSysMenuBit;
  else
    style &= ~kResizableBits;
  JxPortSetWindowLongPtr(m_hWnd, JX_GWL_STYLE, style);
}

namespace {

// The language the menus speak: the user's, where the core library has
// its texts.
enum MenuLanguage { kEnglish, kChinese, kJapanese, kKorean };

MenuLanguage UserMenuLanguage() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string lang(value);
    if (lang.rfind("zh", 0) == 0) return kChinese;
    if (lang.rfind("ja", 0) == 0) return kJapanese;
    if (lang.rfind("ko", 0) == 0) return kKorean;
    return kEnglish;
  }
  return kEnglish;
}

// The quick-view menu is loaded once, in quick-view mode only; its
// always-on-top item keeps its check mark for the process.
bool g_quickviewLoaded = false;
bool g_topmostChecked = false;

}  // namespace

int Jx_Window::ShowEditContextMenu(int x, int y, uint32_t disabledBits) {
  if (!m_hWnd) return 0;
  if (!m_pPG) m_pPG = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!m_pPG) return 0;
  // Cut, Copy, Paste, Delete, Select All by language.
  static const char16_t* const kTexts[4][5] = {
      {u"Cut", u"Copy", u"Paste", u"Delete", u"SelectAll"},
      {u"\u526A\u5207", u"\u590D\u5236", u"\u7C98\u8D34", u"\u5220\u9664", u"\u5168\u9009"},
      {u"\u5207\u308A\u53D6\u308A", u"\u30B3\u30D4\u30FC", u"\u8CBC\u308A\u4ED8\u3051", u"\u524A\u9664",
       u"\u3059\u3079\u3066\u9078\u629E"},
      {u"\uC798\uB77C\uB0B4\uAE30", u"\uBCF5\uC0AC", u"\uBD99\uC5EC\uB123\uAE30", u"\uC0AD\uC81C",
       u"\uBAA8\uB450 \uC120\uD0DD"},
  };
  const char16_t* const* t = kTexts[UserMenuLanguage()];
  const Jx_PortMenuItem items[] = {
      {kCmdCut, t[0], (disabledBits & 1) == 0},
      {kCmdCopy, t[1], (disabledBits & 2) == 0},
      {kCmdPaste, t[2], (disabledBits & 4) == 0},
      {kCmdDelete, t[3], (disabledBits & 8) == 0},
      {0, nullptr, false},
      {kCmdSelectAll, t[4], (disabledBits & 16) == 0},
  };
  return JxPortTrackPopupMenu(m_hWnd, items, sizeof(items) / sizeof(items[0]), x, y) ? 1 : 0;
}

int Jx_Window::ShowQuickviewMenu(int x, int y) {
  Jx_PlatformGlobal* host = m_pPG ? m_pPG : Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!m_hWnd || !host || !host->m_nQuickViewMode) return 0;
  g_quickviewLoaded = true;
  // Only English and Chinese texts exist for this menu.
  const bool chinese = UserMenuLanguage() == kChinese;
  const Jx_PortMenuItem items[] = {
      {kCmdReload, chinese ? u"\u91CD\u65B0\u52A0\u8F7D Ctrl+F5" : u"Reload\tCtrl+F5", true},
      {kCmdViewSource, chinese ? u"\u67E5\u770B\u8D44\u6E90 Ctrl+F7" : u"View Source\tCtrl+F7", true},
      {0, nullptr, false},
      {kCmdTopmost, chinese ? u"\u603B\u662F\u4F4D\u4E8E\u9876\u90E8" : u"Always on Top", true, g_topmostChecked},
  };
  return JxPortTrackPopupMenu(m_hWnd, items, sizeof(items) / sizeof(items[0]), x, y) ? 1 : 0;
}

int64_t Jx_Window::OnMenuCommand(uint64_t wParam, int64_t) {
  switch (wParam & 0xFFFF) {
    case kCmdReload:
      FireMenuCommandEvent(u"onreload");
      return 0;
    case kCmdViewSource:
      FireMenuCommandEvent(u"onviewsource");
      return 0;
    case kCmdTopmost:
      if (m_bDestroying || !g_quickviewLoaded || !m_hWnd) return 0;
      g_topmostChecked = !g_topmostChecked;
      JxPortSetWindowTopmost(m_hWnd, g_topmostChecked);
      return 0;
    default:
      // The popup-menu commands of tray icons (50000..51000) go to the tray
      // in the window procedure and never come here.
      return 0;
  }
}

void Jx_Window::RecalcWindowRegion(uint32_t w1, uint32_t, uint32_t, uint32_t w4, uint32_t kind,
                                   const JX_SG_BORDER_ROUND_INFO* info) {
  if (!m_hWnd) return;
  if (kind != 1 || !info || !(info->corners & 15)) {
    JxPortSetWindowRgn(m_hWnd, nullptr, 0);
    return;
  }
  Jx_PortWndRect r;
  JxPortGetWindowRect(m_hWnd, &r);
  const int W = r.right - r.left, H = r.bottom - r.top;
  if (W <= 0 || H <= 0) {
    JxPortSetWindowRgn(m_hWnd, nullptr, 0);
    return;
  }
  const int m = std::min(W, H), half = m / 2;
  // Border widths beyond any sane radius are the same as half the window.
  const int64_t least[2] = {std::min<int64_t>(w1, half), std::min<int64_t>(w4, half)};
  Corner corners[4];  // top-left, top-right, bottom-right, bottom-left
  for (int i = 0; i < 4; ++i) {
    if (!(info->corners & (1u << i))) continue;
    int rx = static_cast<int>(std::max<int64_t>(info->rx[i], least[0]));
    int ry = static_cast<int>(std::max<int64_t>(info->ry[i], least[1]));
    if (m < 2 * static_cast<int64_t>(rx)) rx = half;
    if (m < 2 * static_cast<int64_t>(ry)) ry = half;
    if (rx <= 0 || ry <= 0) continue;
    Corner& c = corners[i];
    c.set = true;
    c.a = rx;
    c.b = ry;
    const bool right = i == 1 || i == 2, bottom = i == 2 || i == 3;
    c.cx = right ? W - rx + 1 : rx;
    c.cy = bottom ? H - ry + 1 : ry;
    c.boxTop = bottom ? H - ry : 0;
    c.boxBottom = bottom ? H : ry;
  }
  // Row by row: the span left between the corners' cuts; equal rows join.
  std::vector<Jx_PortWndRect> rects;
  for (int y = 0; y < H; ++y) {
    int left = 0, right = W;
    for (int i = 0; i < 4; ++i) {
      const Corner& c = corners[i];
      if (!c.set || y < c.boxTop || y >= c.boxBottom) continue;
      const double h = HalfWidth(c, y);
      const int rx = static_cast<int>(c.a);
      if (i == 0 || i == 3) {
        const int cut = h < 0 ? rx : std::clamp(static_cast<int>(std::lround(c.cx - h)), 0, rx);
        left = std::max(left, cut);
      } else {
        const int cut = h < 0 ? W - rx : std::clamp(static_cast<int>(std::lround(c.cx + h)) - 1, W - rx, W);
        right = std::min(right, cut);
      }
    }
    if (right <= left) continue;
    if (!rects.empty() && rects.back().bottom == y && rects.back().left == left && rects.back().right == right)
      rects.back().bottom = y + 1;
    else
      rects.push_back(Jx_PortWndRect{left, y, right, y + 1});
  }
  JxPortSetWindowRgn(m_hWnd, rects.data(), static_cast<int>(rects.size()));
}
