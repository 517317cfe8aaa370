#include "bindings/elements/jx_trayfunctions.h"

#include "bindings/elements/jx_elementsetter.h"
#include "window/jx_tray.h"
#include "window/jx_trayhandlemanager.h"
#include "window/jx_window.h"

namespace {

constexpr unsigned kTrayCallback = 1799;

// An image name as the host loads it (a stock name stays as it is).
Jx_XString ImageName(Jx_Window* w, const Jx_XString& name) {
  if (Jx_Tray::StockIconName(name) || !w) return name;
  return JxLocalCopyUrl(w->GetPlatformGlobal(), name);
}

// Takes the tray out of the window's list; false when the list lacks it.
bool Unlist(Jx_Window* w, Jx_Tray* tray) {
  for (int i = 0; i < w->m_Trays.GetSize(); ++i)
    if (w->m_Trays[i] == tray) {
      w->m_Trays.Delete(i);
      return true;
    }
  return false;
}

void Delete(uint32_t handle, Jx_Tray* tray) {
  Jx_TrayHandleManager::RemoveHandle(handle);
  delete tray;
}

// Arguments 0 (window, converted) and 1 (tray handle) of the functions
// that act on a known tray. False when a conversion threw.
bool TrayArgs(const Jx_NativeCall& info, uint32_t& handle, Jx_Tray*& tray) {
  uint32_t window = 0;
  if (!JxArgUint32(info, 0, window) || !JxArgUint32(info, 1, handle)) return false;
  tray = Jx_TrayHandleManager::FromHandle(handle);
  return true;
}

}  // namespace

void JxCreateTrayHandle(const Jx_NativeCall& info) {
  uint32_t windowHandle = 0;
  if (!JxArgUint32(info, 0, windowHandle)) return;
  Jx_Window* w = JxWindowOfHandle(windowHandle);
  if (!w) return;
  Jx_XString icon, tooltip;
  if (!JxArgText(info, 1, icon) || !JxArgText(info, 2, tooltip)) return;
  auto* tray = new (std::nothrow) Jx_Tray();
  const uint32_t handle = Jx_TrayHandleManager::CreateHandle(tray);
  if (!tray || !handle) {
    delete tray;
    info.GetReturnValue().Set(0u);
    return;
  }
  // The new icon's id is the number of trays the window lists.
  if (!tray->Create(w, kTrayCallback, tooltip, ImageName(w, icon), static_cast<unsigned>(w->m_Trays.GetSize()))) {
    // A tray that could not be added is not kept under its handle.
    Delete(handle, tray);
    return;
  }
  w->m_Trays.Add(tray);
  info.GetReturnValue().Set(handle);
}

void JxRemoveTrayHandle(const Jx_NativeCall& info) {
  uint32_t windowHandle = 0, handle = 0;
  if (!JxArgUint32(info, 0, windowHandle) || !JxArgUint32(info, 1, handle)) return;
  Jx_Window* w = JxWindowOfHandle(windowHandle);
  Jx_Tray* tray = Jx_TrayHandleManager::FromHandle(handle);
  if (!tray) return;
  if (w) {
    // A tray the given window does not list stays.
    if (!Unlist(w, tray)) return;
    tray->RemoveIcon();
    Delete(handle, tray);
    return;
  }
  // No such window: the tray goes, and its own window, when it still
  // lives, no longer lists it.
  if (Jx_Window* own = JxWindowOfHandle(static_cast<uint32_t>(tray->GetWindowHandle()))) Unlist(own, tray);
  Delete(handle, tray);
}

// The setters take the window handle as script passes it first but do not
// read it. Each looks its tray up only once every argument is converted: a
// conversion runs script, which may remove the tray.
void JxSetTrayIconHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_XString icon;
  if (!JxArgUint32(info, 1, handle) || !JxArgText(info, 2, icon)) return;
  Jx_Tray* tray = Jx_TrayHandleManager::FromHandle(handle);
  const bool ok = tray && tray->SetIcon(ImageName(JxWindowOfHandle(static_cast<uint32_t>(tray->GetWindowHandle())), icon));
  info.GetReturnValue().Set(ok);
}

void JxSetTrayTooltipHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_XString tooltip;
  if (!JxArgUint32(info, 1, handle) || !JxArgText(info, 2, tooltip)) return;
  Jx_Tray* tray = Jx_TrayHandleManager::FromHandle(handle);
  info.GetReturnValue().Set(tray && tray->SetTooltip(tooltip));
}

void JxShowTrayBalloonTipHandle(const Jx_NativeCall& info) {
  uint32_t windowHandle = 0, handle = 0;
  Jx_XString kind, title, text;
  int32_t unused = 0;
  if (!JxArgUint32(info, 0, windowHandle) || !JxArgUint32(info, 1, handle) || !JxArgText(info, 2, kind) ||
      !JxArgText(info, 3, title) || !JxArgText(info, 4, text) || !JxArgInt32(info, 5, unused))
    return;
  const bool silent = JxArgBool(info, 6);
  if (Jx_Tray* tray = Jx_TrayHandleManager::FromHandle(handle))
    tray->ShowBalloonTip(kind, title, text, -1, silent ? 1 : 0);
}

void JxHideTrayBalloonTipHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_Tray* tray = nullptr;
  if (TrayArgs(info, handle, tray) && tray) tray->HideBalloonTip();
}

void JxCreateTrayPopupMenuHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_Tray* tray = nullptr;
  if (!TrayArgs(info, handle, tray)) return;
  if (!tray) {
    info.GetReturnValue().Set(0u);
    return;
  }
  const JX_HMENU menu = Jx_Tray::CreatePopupMenu();
  // Only the first menu is the tray's; later ones serve as submenus.
  if (Jx_TrayHandleManager::SetPopupMenuHandle(handle, menu)) tray->ExportPopupMenu(menu);
  info.GetReturnValue().Set(menu);
}

void JxDestroyTrayPopupMenuHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_Tray* tray = nullptr;
  if (!TrayArgs(info, handle, tray)) return;
  bool destroyed = false;
  if (tray) {
    const JX_HMENU menu = Jx_TrayHandleManager::RemovePopupMenuHandle(handle);
    if (menu) tray->ExportPopupMenu(0);
    destroyed = Jx_Tray::DestroyPopupMenu(menu) != 0;
  }
  info.GetReturnValue().Set(destroyed);
}

void JxSetTrayPopupMenuItemHandle(const Jx_NativeCall& info) {
  uint32_t windowHandle = 0, handle = 0, menu = 0, id = 0;
  Jx_XString kind, text, image;
  if (!JxArgUint32(info, 0, windowHandle) || !JxArgUint32(info, 1, handle) || !JxArgUint32(info, 2, menu) ||
      !JxArgText(info, 3, kind) || !JxArgUint32(info, 4, id) || !JxArgText(info, 5, text) || !JxArgText(info, 6, image))
    return;
  if (Jx_Tray* tray = Jx_TrayHandleManager::FromHandle(handle)) {
    Jx_Window* own = JxWindowOfHandle(static_cast<uint32_t>(tray->GetWindowHandle()));
    tray->SetPopupMenuItem(menu, kind, id, text, own ? JxLocalCopyUrl(own->GetPlatformGlobal(), image) : image);
  }
  info.GetReturnValue().Set(handle);
}

void JxDisplayTrayPopupMenuHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_Tray* tray = nullptr;
  if (!TrayArgs(info, handle, tray)) return;
  const bool shown = tray && tray->DisplayPopupMenu(Jx_TrayHandleManager::FromPopupMenuHandle(handle)) != 0;
  info.GetReturnValue().Set(shown);
}
