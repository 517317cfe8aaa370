// Virtual-key codes: what the key messages carry in their first parameter
// and what the key-state queries take.
#ifndef JX_PORT_KEYS_H
#define JX_PORT_KEYS_H

enum : int {
  JX_VK_BACK = 0x08,
  JX_VK_TAB = 0x09,
  JX_VK_RETURN = 0x0D,
  JX_VK_SHIFT = 0x10,
  JX_VK_CONTROL = 0x11,
  JX_VK_MENU = 0x12,
  JX_VK_HANJA = 0x19,
  JX_VK_PRIOR = 0x21,
  JX_VK_NEXT = 0x22,
  JX_VK_END = 0x23,
  JX_VK_HOME = 0x24,
  JX_VK_LEFT = 0x25,
  JX_VK_UP = 0x26,
  JX_VK_RIGHT = 0x27,
  JX_VK_DOWN = 0x28,
  JX_VK_SELECT = 0x29,
  JX_VK_INSERT = 0x2D,
  JX_VK_DELETE = 0x2E,
  JX_VK_LWIN = 0x5B,
  JX_VK_RWIN = 0x5C,
  JX_VK_F5 = 0x74,
  JX_VK_F7 = 0x76,
};

#endif  // JX_PORT_KEYS_H
