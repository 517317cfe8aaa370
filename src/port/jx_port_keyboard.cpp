#include "port/jx_port_keyboard.h"

#include <gdk/gdk.h>

namespace {

// The key symbols that name their key: those a key shows unshifted.
// Shifted symbols ("!", ":", "<") name no key.
uint32_t VirtualKeyOfSymbol(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab: return 0x09;
    case GDK_KEY_Clear: case GDK_KEY_KP_Begin: return 0x0C;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return 0x0D;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return 0x10;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return 0x11;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return 0x12;
    case GDK_KEY_Escape: return 0x1B;
    case GDK_KEY_space: case GDK_KEY_KP_Space: return 0x20;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return 0x21;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return 0x22;
    case GDK_KEY_End: case GDK_KEY_KP_End: return 0x23;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return 0x24;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return 0x25;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return 0x26;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return 0x27;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return 0x28;
    case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return 0x2D;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return 0x2E;
    case GDK_KEY_KP_Multiply: return 0x6A;
    case GDK_KEY_KP_Add: return 0x6B;
    case GDK_KEY_KP_Separator: return 0x6C;
    case GDK_KEY_KP_Subtract: return 0x6D;
    case GDK_KEY_KP_Decimal: return 0x6E;
    case GDK_KEY_KP_Divide: return 0x6F;
    case GDK_KEY_semicolon: return 0xBA;
    case GDK_KEY_equal: return 0xBB;
    case GDK_KEY_comma: return 0xBC;
    case GDK_KEY_minus: return 0xBD;
    case GDK_KEY_period: return 0xBE;
    case GDK_KEY_slash: return 0xBF;
    case GDK_KEY_grave: return 0xC0;
    case GDK_KEY_bracketleft: return 0xDB;
    case GDK_KEY_backslash: return 0xDC;
    case GDK_KEY_bracketright: return 0xDD;
    case GDK_KEY_apostrophe: return 0xDE;
    default: return 0;
  }
}

// The keypad's keys mean what Num Lock and Shift made of the press:
// digits or navigation.
bool IsKeypadSymbol(guint keyval) {
  return (keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9) || keyval == GDK_KEY_KP_Equal;
}

// The layout group of the last key event (UI thread): the one a scan code
// of its messages is read in.
uint32_t g_lastGroup = 0;

// The key with a toolkit key code, by the symbols the layout gives it: its
// unshifted one in the group in force, else the unshifted one of another
// group that names the key, else any.
uint32_t VirtualKeyOfKeycode(guint keycode, uint32_t group) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !keycode) return 0;
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(gdk_keymap_get_for_display(display), keycode, &keys, &keyvals, &count))
    return 0;
  uint32_t own = 0, unshifted = 0, any = 0;
  for (gint i = 0; i < count && !own; ++i) {
    // "<" unshifted is the extra key of 102-key boards; shifted it is the
    // comma key's.
    const bool base = keys[i].level == 0;
    const uint32_t vk = base && keyvals[i] == GDK_KEY_less ? 0xE2 : VirtualKeyOfSymbol(keyvals[i]);
    if (base && static_cast<uint32_t>(keys[i].group) == group) own = vk;
    if (base && !unshifted) unshifted = vk;
    if (!any) any = vk;
  }
  g_free(keys);
  g_free(keyvals);
  return own ? own : unshifted ? unshifted : any;
}

// Backspace, Tab, Enter and Escape type their own virtual key; every other
// control character (Delete's DEL, Linefeed, Clear, the symbols of control
// code points) is no text a key types.
uint32_t CharacterOfSymbol(guint keyval, bool ctrlOrAlt) {
  const uint32_t vk = VirtualKeyOfSymbol(keyval);
  if (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B) return vk;
  if (ctrlOrAlt) return 0;
  const gunichar ch = gdk_keyval_to_unicode(keyval);
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? 0 : ch;
}

}  // namespace

Jx_PortKey JxPortTranslateKey(uint32_t keySymbol, uint32_t keyCode, uint32_t group, uint32_t state) {
  g_lastGroup = group;
  Jx_PortKey key;
  key.scan = static_cast<int64_t>((keyCode > 8 ? keyCode - 8 : 0) & 0xFF) << 16;
  if (IsKeypadSymbol(keySymbol)) key.virtualKey = VirtualKeyOfSymbol(keySymbol);
  if (!key.virtualKey) key.virtualKey = VirtualKeyOfKeycode(keyCode, group);
  // A key the keymap does not know (a symbol an input tool bound for a
  // moment): the symbol names it.
  if (!key.virtualKey) key.virtualKey = VirtualKeyOfSymbol(keySymbol);
  key.character = CharacterOfSymbol(keySymbol, (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0);
  return key;
}

uint32_t JxPortMapScanToVirtualKey(uint32_t scanCode) {
  // Scan codes are the toolkit's key codes less 8.
  return scanCode && scanCode <= 0xFF ? VirtualKeyOfKeycode(scanCode + 8, g_lastGroup) : 0;
}
