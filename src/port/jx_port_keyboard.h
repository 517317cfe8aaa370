// What a key press means to the runtime: its virtual-key code (the number
// WM_KEYDOWN carries), its scan code and the character it types (what
// WM_CHAR carries), found once for each key event.
//
// Virtual keys are the runtime's usual numbers: letters and digits by their
// capital character, 0x70 up for F1 up, the navigation keys 0x21-0x2E, the
// keypad 0x60-0x6F (navigation with Num Lock off), and the punctuation keys
// 0xBA-0xC0 and 0xDB-0xDE (0xE2 for the extra key of 102-key boards). A key
// is named by what it types unshifted in the layout group in use: Shift+1
// is still the key 0x31, and so is Shift+7 under a German layout, which
// types "/". Where that symbol names no key (a Cyrillic letter), the key's
// unshifted symbol in another group names it.
//
// Keys type the characters they show; of the control characters only
// Backspace (8), Tab (9), Enter (13) and Escape (27) type one. Delete, the
// keypad's navigation, the function and the navigation keys type none.
//
// REQUIRES: the keymap lookups run on the UI thread (the thread that runs
// GTK); without a display they find nothing.
#ifndef JX_PORT_KEYBOARD_H
#define JX_PORT_KEYBOARD_H

#include <cstdint>

struct Jx_PortKey {
  // 0 for keys the runtime does not name.
  uint32_t virtualKey = 0;
  // The scan code in bits 16-23, where a key message's lParam carries it.
  int64_t scan = 0;
  // The Unicode code point the press types without an input method, or 0.
  // With Ctrl or Alt held only the four control keys type.
  uint32_t character = 0;
};

// A key event of the toolkit: the symbol it produced, the key code of its
// key, the layout group in force and the toolkit's modifier mask.
Jx_PortKey JxPortTranslateKey(uint32_t keySymbol, uint32_t keyCode, uint32_t group, uint32_t state);

// The virtual key of a scan code (bits 16-23 of a key message's lParam),
// as the layout group of the last key event places it without modifiers:
// the keypad's digit keys are its navigation keys here. 0 for scan code 0
// and unknown keys.
uint32_t JxPortMapScanToVirtualKey(uint32_t scanCode);

#endif  // JX_PORT_KEYBOARD_H
