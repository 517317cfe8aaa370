// What a key press means to the runtime: its virtual-key code (the number
// WM_KEYDOWN carries) and the character it types (what WM_CHAR carries).
//
// Virtual keys are the runtime's usual numbers: letters and digits by their
// capital character, 0x70 up for F1 up, the navigation keys 0x21-0x2E, the
// keypad 0x60-0x6F (navigation with Num Lock off), and the punctuation keys
// 0xBA-0xC0 and 0xDB-0xDE (0xE2 for the extra key of 102-key boards). A key
// is named by what it types unshifted: Shift+1 is still the key 0x31.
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

// The virtual key of a press of the key with the toolkit's key code that
// produced the key symbol; 0 for keys the runtime does not name.
uint32_t JxPortKeyVirtualKey(uint32_t keySymbol, uint32_t keyCode);

// The character (a Unicode code point) a press of the key symbol types, or
// 0. With Ctrl or Alt held only the four control keys type.
uint32_t JxPortKeyCharacter(uint32_t keySymbol, bool ctrlOrAlt);

// The virtual key of a scan code (bits 16-23 of a key message's lParam),
// as the current keyboard layout places it without modifiers: the keypad's
// digit keys are its navigation keys here. 0 for scan code 0 and unknown
// keys.
uint32_t JxPortMapScanToVirtualKey(uint32_t scanCode);

#endif  // JX_PORT_KEYBOARD_H
