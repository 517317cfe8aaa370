// Keys as the runtime sees them, against the display's keyboard layout (a
// plain US one, and US with German as a second group): the virtual key of a
// press and of a scan code, and the character a key types.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "common/test_hang_limit.h"

#include "port/jx_port_keyboard.h"
#include "port/jx_port_window.h"

namespace {

class PortKeyboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK)); }

  // The key code of the key that types the symbol without modifiers.
  static uint32_t KeyCodeOf(guint keyval) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    uint32_t code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0)
      code = keys[0].keycode;
    g_free(keys);
    return code;
  }

  // Puts the layouts in force; the keymap follows, with the symbol in it,
  // once the display told the toolkit.
  static bool UseLayouts(const std::string& layouts, guint symbol) {
    if (std::system(("setxkbmap -layout " + layouts).c_str()) != 0) return false;
    for (const JxTestHangLimit limit; !limit.Passed();) {
      if (KeyCodeOf(symbol)) return true;
      g_main_context_iteration(nullptr, FALSE);
    }
    return false;
  }
};

TEST_F(PortKeyboard, OnlyPrintingKeysAndFourControlKeysTypeACharacter) {
  const struct {
    guint keyval;
    bool ctrlOrAlt;
    uint32_t character;
  } kKeys[] = {
      {GDK_KEY_a, false, 'a'},           {GDK_KEY_A, false, 'A'},         {GDK_KEY_exclam, false, '!'},
      {GDK_KEY_KP_7, false, '7'},        {GDK_KEY_KP_Decimal, false, '.'}, {GDK_KEY_eacute, false, 0xE9},
      {0x100263A, false, 0x263A},        {GDK_KEY_BackSpace, false, 8},   {GDK_KEY_Tab, false, 9},
      {GDK_KEY_ISO_Left_Tab, false, 9},  {GDK_KEY_Return, false, 13},     {GDK_KEY_KP_Enter, false, 13},
      {GDK_KEY_Escape, false, 27},       {GDK_KEY_Return, true, 13},      {GDK_KEY_a, true, 0},
      {GDK_KEY_Delete, false, 0},        {GDK_KEY_KP_Delete, false, 0},   {GDK_KEY_KP_Home, false, 0},
      {GDK_KEY_KP_Begin, false, 0},      {GDK_KEY_Home, false, 0},        {GDK_KEY_Left, false, 0},
      {GDK_KEY_Insert, false, 0},        {GDK_KEY_F1, false, 0},          {GDK_KEY_Linefeed, false, 0},
      {GDK_KEY_Clear, false, 0},         {GDK_KEY_Shift_L, false, 0},     {0x100007F, false, 0},
      {0x1000085, false, 0},             {0x1000001, false, 0},
  };
  for (const auto& k : kKeys)
    EXPECT_EQ(JxPortTranslateKey(k.keyval, 0, 0, k.ctrlOrAlt ? GDK_CONTROL_MASK : 0).character, k.character)
        << gdk_keyval_name(k.keyval) << " " << k.ctrlOrAlt;
}

TEST_F(PortKeyboard, APressNamesItsKeyAsTheLayoutPlacesIt) {
  // The symbol of the press, and the key's own unshifted symbol.
  const struct {
    guint keyval;
    guint key;
    uint32_t vk;
  } kPresses[] = {
      {GDK_KEY_a, GDK_KEY_a, 'A'},
      {GDK_KEY_A, GDK_KEY_a, 'A'},
      {GDK_KEY_exclam, GDK_KEY_1, '1'},
      {GDK_KEY_colon, GDK_KEY_semicolon, 0xBA},
      {GDK_KEY_plus, GDK_KEY_equal, 0xBB},
      {GDK_KEY_less, GDK_KEY_comma, 0xBC},
      {GDK_KEY_underscore, GDK_KEY_minus, 0xBD},
      {GDK_KEY_question, GDK_KEY_slash, 0xBF},
      {GDK_KEY_asciitilde, GDK_KEY_grave, 0xC0},
      {GDK_KEY_braceleft, GDK_KEY_bracketleft, 0xDB},
      {GDK_KEY_quotedbl, GDK_KEY_apostrophe, 0xDE},
      {GDK_KEY_KP_7, GDK_KEY_KP_Home, 0x67},
      {GDK_KEY_KP_Home, GDK_KEY_KP_Home, 0x24},
      {GDK_KEY_KP_Delete, GDK_KEY_KP_Delete, 0x2E},
      {GDK_KEY_Delete, GDK_KEY_Delete, 0x2E},
      {GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab, 0x09},
      {GDK_KEY_F5, GDK_KEY_F5, 0x74},
  };
  for (const auto& p : kPresses) {
    const uint32_t code = KeyCodeOf(p.key);
    ASSERT_NE(code, 0u) << gdk_keyval_name(p.key);
    EXPECT_EQ(JxPortTranslateKey(p.keyval, code, 0, GDK_SHIFT_MASK).virtualKey, p.vk) << gdk_keyval_name(p.keyval);
  }

  // Scan codes of a PC keyboard, as a key message carries them.
  const struct {
    uint32_t scan;
    uint32_t vk;
  } kScans[] = {
      {0x1E, 'A'},  {0x02, '1'},  {0x0C, 0xBD}, {0x0D, 0xBB}, {0x1A, 0xDB}, {0x1B, 0xDD}, {0x27, 0xBA},
      {0x28, 0xDE}, {0x29, 0xC0}, {0x2B, 0xDC}, {0x33, 0xBC}, {0x34, 0xBE}, {0x35, 0xBF}, {0x56, 0xE2},
      {0x39, 0x20}, {0x1C, 0x0D}, {0x0E, 0x08}, {0x01, 0x1B}, {0x3B, 0x70}, {0x47, 0x24}, {0x53, 0x2E},
      {0x00, 0},    {0x100, 0},
  };
  for (const auto& s : kScans) EXPECT_EQ(JxPortMapScanToVirtualKey(s.scan), s.vk) << std::hex << s.scan;
}

// With two groups a key is named by what it types unshifted in the group in
// force: the German group's Shift+7 ("/") and Shift+0 ("=") are the digit
// keys, and the key of the US "y" is "Z" there. Its Cyrillic letters would
// name no key; the other group's symbol does.
TEST_F(PortKeyboard, AKeyIsNamedInTheGroupInForce) {
  // The display's plain layout comes back for the tests after this one.
  struct Restore {
    ~Restore() { EXPECT_EQ(std::system("setxkbmap -layout us"), 0); }
  } restore;
  ASSERT_TRUE(UseLayouts("us,de", GDK_KEY_ssharp));
  const uint32_t codeOf7 = KeyCodeOf(GDK_KEY_7), codeOf0 = KeyCodeOf(GDK_KEY_0), codeOfY = KeyCodeOf(GDK_KEY_y);
  const struct {
    guint keyval;
    uint32_t code;
    uint32_t group;
    uint32_t vk;
  } kPresses[] = {
      {GDK_KEY_slash, codeOf7, 1, '7'},   {GDK_KEY_equal, codeOf0, 1, '0'},   {GDK_KEY_7, codeOf7, 1, '7'},
      {GDK_KEY_braceleft, codeOf7, 1, '7'}, {GDK_KEY_z, codeOfY, 1, 'Z'},     {GDK_KEY_Z, codeOfY, 1, 'Z'},
      {GDK_KEY_y, codeOfY, 0, 'Y'},       {GDK_KEY_ampersand, codeOf7, 0, '7'},
  };
  for (const auto& p : kPresses)
    EXPECT_EQ(JxPortTranslateKey(p.keyval, p.code, p.group, GDK_SHIFT_MASK).virtualKey, p.vk)
        << gdk_keyval_name(p.keyval) << " in group " << p.group;
  // A scan code is read in the group of the last key.
  const uint32_t scanOfY = codeOfY - 8;
  JxPortTranslateKey(GDK_KEY_z, codeOfY, 1, 0);
  EXPECT_EQ(JxPortMapScanToVirtualKey(scanOfY), static_cast<uint32_t>('Z'));
  JxPortTranslateKey(GDK_KEY_y, codeOfY, 0, 0);
  EXPECT_EQ(JxPortMapScanToVirtualKey(scanOfY), static_cast<uint32_t>('Y'));

  ASSERT_TRUE(UseLayouts("us,ru", GDK_KEY_Cyrillic_ef));
  EXPECT_EQ(JxPortTranslateKey(GDK_KEY_Cyrillic_ef, KeyCodeOf(GDK_KEY_a), 1, 0).virtualKey, static_cast<uint32_t>('A'));
}

}  // namespace
