/*
 * Keeps one notification area icon with its tooltip, balloon and popup menu, passing each change
 * on to the port layer. Create resolves an icon name to a theme icon or to pixels of a host image
 * and hands it to AddIcon, which registers the tray and stores its port number. The icon and
 * tooltip setters, ExportPopupMenu and RemoveIcon do their port work only while m_bAdded is set.
 * Texts pass through the fixed fields of m_Data first, so the port gets them cut to the field
 * sizes. The last converted image is cached until its name or source changes.
 */
#include "window/jx_tray.h"

#include "basic/jx_objectptr.h"
#include "basic/jx_utf16.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "port/jx_port_display.h"
#include "render/jx_imageloadinfo.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_rawimage.h"
#include "window/jx_window.h"

namespace {

// The image object the host holds for a name, loaded now when it has none.
Jx_ImageObject* ImageFor(Jx_PlatformGlobal* platform, const Jx_XString& name) {
  auto* loads = platform ? dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()) : nullptr;
  if (!loads || name.IsEmpty()) return nullptr;
  if (Jx_ImageObject* image = loads->GetImageObject(name, 0, 0, Jx_XString(), 0)) return image;
  // The load's own result is not used; the second lookup decides, and it can still come back null,
  // which callers have to handle.
  loads->LoadImageData(name, 4, 0, Jx_XString(), v8::Local<v8::Value>(), v8::Local<v8::Value>(), nullptr);
  return loads->GetImageObject(name, 0, 0, Jx_XString(), 0);
}

// The first frame's pixels (premultiplied 0xAARRGGBB); false without one.
bool FirstFrame(Jx_ImageObject* image, Jx_PortTrayIcon* out) {
  JX_HICON icon = image ? image->GetIconHandle() : nullptr;
  // The copy below reads each pixel as one 32-bit value, so other pixel layouts and empty images
  // are turned away here.
  if (!icon || !icon->image || !icon->image->IsPackedArgb() || icon->width <= 0 || icon->height <= 0) return false;
  const Jx_RawImage* raw = icon->image;
  out->width = raw->GetWidth();
  out->height = raw->GetHeight();
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  for (int y = 0; y < out->height; ++y) {
    // Rows are found by the stride, which counts bytes and may include padding; the copy takes
    // just the pixels, so the result is tightly packed.
    const auto* row = reinterpret_cast<const uint32_t*>(raw->GetPixels() + static_cast<size_t>(y) * raw->GetStride());
    std::copy(row, row + out->width, out->pixels.begin() + static_cast<size_t>(y) * out->width);
  }
  return true;
}

// Relies on the terminating zero that CopyField puts into each field.
std::u16string FieldText(const char16_t* field) { return std::u16string(field); }

}  // namespace

Jx_Tray::Jx_Tray() = default;

Jx_Tray::Jx_Tray(Jx_Window* window, unsigned callbackMessage, const Jx_XString& tooltip, const Jx_PortTrayIcon& icon,
                 unsigned id) {
  AddIcon(window, callbackMessage, tooltip, icon, id);
}

// Does nothing when no icon was added or it is already removed.
Jx_Tray::~Jx_Tray() { RemoveIcon(); }

// The size counts the terminating zero. A text of 70 units in a field of 64 keeps 63, or 62 when
// the 63rd is a high surrogate. The rest of the field is zeroed, so nothing of a longer earlier
// text remains.
void Jx_Tray::CopyField(char16_t* field, int units, const Jx_XString& text) {
  int n = text.GetLength();
  if (n > units - 1) {
    n = units - 1;
    // A high surrogate left at the cut would stand alone.
    if (n > 0 && JxIsHighSurrogate(text.GetAt(n - 1))) --n;
  }
  for (int i = 0; i < n; ++i) field[i] = text.GetAt(i);
  for (int i = n; i < units; ++i) field[i] = 0;
}

const char16_t* Jx_Tray::StockIconName(const Jx_XString& name) {
  // An empty name gets the general application icon, while null at the end means that the name is
  // not a stock one and should be looked up as an image.
  if (name.IsEmpty()) return u"application-x-executable";
  struct Stock {
    const char16_t* name;
    const char16_t* icon;
  };
  static constexpr Stock kStock[] = {
      {u"question", u"dialog-question"},   {u"information", u"dialog-information"},
      {u"error", u"dialog-error"},         {u"warning", u"dialog-warning"},
      {u"application", u"application-x-executable"}, {u"winlogo", u"application-x-executable"},
      {u"default", u"application-x-executable"},
  };
  for (const Stock& s : kStock)
    if (name.CompareNoCase(s.name) == 0) return s.icon;
  return nullptr;
}

// A name other than these three shows a balloon without an icon; the silent bit is added
// independently of the name.
uint32_t Jx_Tray::BalloonFlags(const Jx_XString& iconName, int silent) {
  uint32_t flags = JX_NIIF_NONE;
  if (iconName.CompareNoCase(u"information") == 0)
    flags = JX_NIIF_INFO;
  else if (iconName.CompareNoCase(u"error") == 0)
    flags = JX_NIIF_ERROR;
  else if (iconName.CompareNoCase(u"warning") == 0)
    flags = JX_NIIF_WARNING;
  return silent ? flags | JX_NIIF_NOSOUND : flags;
}

void Jx_Tray::ClearIcon() {
  m_bHasIcon = false;
  m_Icon = Jx_PortTrayIcon();
  m_strIconName = Jx_XString();
  m_pIconFrames = nullptr;
  m_nIconSerial = 0;
}

Jx_PortTrayIcon Jx_Tray::GetIconHandle(const Jx_XString& name) {
  Jx_PortTrayIcon icon;
  // Stock names return before the cache is touched, so an image converted earlier stays available.
  if (const char16_t* stock = StockIconName(name)) {
    icon.themeName = stock;
    return icon;
  }
  Jx_ImageObject* image = ImageFor(m_pPlatform, name);
  // The name alone is not enough: the host may hold a different picture under it by now, so the
  // frame list and serial must match too.
  if (m_bHasIcon && image && Jx_XString::Compare(m_strIconName, name) == 0 &&
      image->GetImageList() == m_pIconFrames && image->GetSerial() == m_nIconSerial)
    return m_Icon;
  ClearIcon();
  if (!image) return icon;
  m_strIconName = name;
  m_pIconFrames = image->GetImageList();
  m_nIconSerial = image->GetSerial();
  // The name and serial are already noted, but m_bHasIcon stays false, so the next request tries
  // the conversion again instead of returning an empty icon.
  if (!FirstFrame(image, &icon)) return Jx_PortTrayIcon();
  m_Icon = icon;
  m_bHasIcon = true;
  return icon;
}

int Jx_Tray::Create(Jx_Window* window, unsigned callbackMessage, const Jx_XString& tooltip, const Jx_XString& icon,
                    unsigned id) {
  // The platform has to be known before GetIconHandle runs, because image names are looked up
  // through it. AddIcon sets it again for the constructor that calls it directly.
  if (window) m_pPlatform = window->GetPlatformGlobal();
  return AddIcon(window, callbackMessage, tooltip, GetIconHandle(icon), id);
}

int Jx_Tray::AddIcon(Jx_Window* window, unsigned callbackMessage, const Jx_XString& tooltip,
                     const Jx_PortTrayIcon& icon, unsigned id) {
  if (!window || !window->m_hWnd) return 0;
  m_pPlatform = window->GetPlatformGlobal();
  m_Data.cbSize = 968;
  m_Data.hWnd = window->m_hWnd;
  m_Data.uID = id;
  m_Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_Data.uCallbackMessage = callbackMessage;
  CopyField(m_Data.szTip, 128, tooltip);
  // The port gets the tooltip from the field, cut to at most 127 units, and answers 0 when it
  // refuses the icon.
  m_nPortTray = JxPortTrayAdd(m_Data.hWnd, id, callbackMessage, icon, FieldText(m_Data.szTip));
  m_bAdded = m_nPortTray ? 1 : 0;
  if (m_bAdded) {
    m_Data.uVersion = 3;
    m_nWindowHandle = window->GetWindowHandle();
  }
  return m_bAdded;
}

int Jx_Tray::SetIcon(const Jx_XString& name) {
  // The name is resolved even when no icon has been added, so the cache may change although the
  // answer is 0.
  const Jx_PortTrayIcon icon = GetIconHandle(name);
  if (!m_bAdded) return 0;
  m_Data.uFlags = NIF_ICON;
  return JxPortTraySetIcon(m_nPortTray, icon) ? 1 : 0;
}

int Jx_Tray::SetTooltip(const Jx_XString& text) {
  if (!m_bAdded) return 0;
  m_Data.uFlags = NIF_TIP;
  CopyField(m_Data.szTip, 128, text);
  return JxPortTraySetTooltip(m_nPortTray, FieldText(m_Data.szTip)) ? 1 : 0;
}

// Title and text are cut to 63 and 255 units by their fields. The unnamed number before the silent
// flag has no effect.
void Jx_Tray::ShowBalloonTip(const Jx_XString& iconName, const Jx_XString& title, const Jx_XString& text, int,
                             int silent) {
  CopyField(m_Data.szInfoTitle, 64, title);
  CopyField(m_Data.szInfo, 256, text);
  m_Data.uFlags = NIF_INFO;
  m_Data.dwInfoFlags = BalloonFlags(iconName, silent);
  // A tray that was never added has no port number: the call fails there.
  JxPortTrayShowBalloon(m_nPortTray, m_Data.dwInfoFlags, FieldText(m_Data.szInfoTitle), FieldText(m_Data.szInfo));
}

void Jx_Tray::HideBalloonTip() {
  m_Data.uFlags = NIF_INFO;
  m_Data.szInfo[0] = 0;
  JxPortTrayHideBalloon(m_nPortTray);
}

// Resetting the number and the flag makes a second call harmless, which matters because the
// destructor calls this too. The cached image goes as well, so adding an icon later converts it
// anew.
void Jx_Tray::RemoveIcon() {
  if (!m_bAdded) return;
  m_Data.uFlags = 0;
  JxPortTrayRemove(m_nPortTray);
  m_nPortTray = 0;
  m_bAdded = 0;
  ClearIcon();
}

JX_HMENU Jx_Tray::CreatePopupMenu() { return JxPortCreatePopupMenu(); }

int Jx_Tray::DestroyPopupMenu(JX_HMENU menu) { return JxPortDestroyMenu(menu) ? 1 : 0; }

void Jx_Tray::SetPopupMenuItem(JX_HMENU menu, const Jx_XString& kind, unsigned id, const Jx_XString& text,
                               const Jx_XString& imageName) {
  // Items that can be chosen carry the id moved up by kMenuCommandBase; popups and separators get
  // the plain id. The sum is made in 64 bits, so a large id does not wrap.
  const uint64_t command = static_cast<uint64_t>(id) + kMenuCommandBase;
  if (kind.CompareNoCase(u"popup") == 0) {
    JxPortAppendMenu(menu, JX_MF_POPUP, id, std::u16string(text.View()));
  } else if (kind.CompareNoCase(u"separator") == 0) {
    JxPortAppendMenu(menu, JX_MF_SEPARATOR, id, std::u16string());
  } else if (kind.CompareNoCase(u"disabled") == 0) {
    JxPortAppendMenu(menu, JX_MF_DISABLED, command, std::u16string(text.View()));
  } else if (kind.CompareNoCase(u"checked") == 0) {
    JxPortAppendMenu(menu, JX_MF_CHECKED, command, std::u16string(text.View()));
  } else if (kind.CompareNoCase(u"bitmap") == 0) {
    // The item must exist before a picture can be attached to its command. Without a usable image
    // it simply remains a text item.
    if (!JxPortAppendMenu(menu, JX_MF_STRING, command, std::u16string(text.View()))) return;
    Jx_PortTrayIcon picture;
    if (FirstFrame(ImageFor(m_pPlatform, imageName), &picture))
      JxPortSetMenuItemPicture(menu, static_cast<uint32_t>(command), picture.pixels.data(), picture.width,
                               picture.height);
  } else {
    // Any other kind, an empty one included, becomes an ordinary text item.
    JxPortAppendMenu(menu, JX_MF_STRING, command, std::u16string(text.View()));
  }
}

int Jx_Tray::DisplayPopupMenu(JX_HMENU menu) {
  if (!menu || !JxPortIsMenu(menu)) return 0;
  // Forward without showing: tray applications keep their window hidden.
  if (Jx_Window* w = Jx_Window::GetWindowObject(m_Data.hWnd))
    if (JxPortIsWindowVisible(m_Data.hWnd)) w->SetForground();
  // The menu opens at the pointer's position at the time of the call, with the tray's window as
  // its owner.
  int x = 0, y = 0;
  JxPortGetCursorPos(&x, &y);
  return JxPortTrackMenu(menu, m_Data.hWnd, x, y) ? 1 : 0;
}

void Jx_Tray::ExportPopupMenu(JX_HMENU menu) {
  // The menu is handed over by its handle and stays out of the port's reach while no icon is
  // added.
  if (m_bAdded) JxPortTraySetMenu(m_nPortTray, menu);
}
