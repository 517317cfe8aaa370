// The popup-menu table shared by the menu calls and the icons that export
// a menu to the desktop; private to this folder.
#ifndef JX_PORT_TRAYMENU_H
#define JX_PORT_TRAYMENU_H

#include <cstdint>
#include <string>
#include <vector>

// One item of a menu as it stands now, submenus resolved (a submenu that
// was destroyed is left out with its item).
struct Jx_PortMenuNode {
  uint32_t flags = 0;
  uint32_t command = 0;  // 0 for separators and submenus
  std::u16string text;
  std::vector<uint32_t> picture;  // 0xAARRGGBB premultiplied
  int pictureWidth = 0, pictureHeight = 0;
  std::vector<Jx_PortMenuNode> children;
};

// The items of a menu (false for no menu).
bool JxPortMenuSnapshot(uint32_t menu, std::vector<Jx_PortMenuNode>* items);
// Counts every change of every menu, so exported menus know when to tell
// the desktop.
uint32_t JxPortMenuRevision();
// Called on every menu change (set once by the icon code).
void JxPortMenuSetChangeHook(void (*hook)());

#endif  // JX_PORT_TRAYMENU_H
