// The input method of a window. Each native window has one input-method
// context; what it reports becomes messages of the window, posted in order
// with its key messages, as the system input method manager would send
// them:
//   WM_IME_STARTCOMPOSITION (0x010D) when a composition (pre-edit) starts;
//   WM_IME_COMPOSITION (0x010F) with lParam GCS_COMPSTR | GCS_COMPATTR |
//     GCS_CURSORPOS when the composition string changes, and
//     GCS_RESULTSTR when text is committed during a composition;
//   WM_IME_ENDCOMPOSITION (0x010E) when it ends.
// A key the input method takes into a composition arrives as WM_KEYDOWN
// with VK_PROCESSKEY (229); text committed by a single key outside any
// composition arrives as that key's WM_CHAR, as without an input method.
//
// Strings are read while the message is handled: the composition string
// is the latest one; the result string is everything committed since it
// was last read (reading takes it).
//
// Open status and conversion modes are kept per window as the runtime sets
// them: the toolkit's input methods have no such switches, so they change
// no behaviour. Removing the context (JxPortImeAssociate false) or asking
// for plain keys (JxPortImeSetPlainKeys) takes the toolkit's input method
// out of the window's way: it loses the focus, so its keys arrive as plain
// keys with their characters. Dead keys and Compose sequences still
// compose there, unseen: the text they give arrives as the WM_CHARs of the
// key that completed it (JxPortImeCommit during that key).
//
// Nothing the input method commits is dropped: text committed while the
// window's keys are plain arrives as WM_CHAR messages; only the input
// method's late copy of a composition that JxPortImeReset ended (whose
// text the runtime already keeps) is left out.
//
// Threads: the window's own thread only.
#ifndef JX_PORT_IME_H
#define JX_PORT_IME_H

#include <cstdint>
#include <string>
#include <vector>

#include "port/jx_port_window.h"

enum : uint32_t {
  JX_GCS_COMPSTR = 0x0008,
  JX_GCS_COMPATTR = 0x0010,
  JX_GCS_CURSORPOS = 0x0080,
  JX_GCS_RESULTSTR = 0x0800,
  // Attribute bytes of a composition: input, target converted, converted,
  // target not converted.
  JX_ATTR_INPUT = 0,
  JX_ATTR_TARGET_CONVERTED = 1,
  JX_ATTR_CONVERTED = 2,
  JX_ATTR_TARGET_NOTCONVERTED = 3,
  JX_VK_PROCESSKEY = 229,
};

// ---- what the runtime asks of a window's input method
// Non-zero when the window has an input-method context associated.
int JxPortImeHasContext(JX_HWND hwnd);
// Associates (true) or removes (false) the window's context; a removed one
// lets keys pass as plain keys and cancels any composition.
void JxPortImeAssociate(JX_HWND hwnd, bool associate);
// The composition string (JX_GCS_COMPSTR; empty without a context) or the
// result string (JX_GCS_RESULTSTR, which is then taken; text committed
// before the context was removed stays readable).
std::u16string JxPortImeGetString(JX_HWND hwnd, uint32_t which);
// The cursor inside the composition, in UTF-16 units.
int JxPortImeGetCursorPos(JX_HWND hwnd);
// One attribute byte per UTF-16 unit of the composition string.
std::vector<uint8_t> JxPortImeGetAttributes(JX_HWND hwnd);
// Ends the composition at the input method; the text the runtime shows of
// it stays where the runtime put it, and nothing more is reported for it
// but WM_IME_ENDCOMPOSITION. Text the input method commits during the reset
// other than that composition's own (the start of a next one) follows as a
// composition of its own.
void JxPortImeReset(JX_HWND hwnd);
// Where the composition is shown: the caret rectangle in client
// coordinates (candidate windows open beside it). Handed to the toolkit
// only when it changed.
void JxPortImeSetCursorRect(JX_HWND hwnd, int x, int y, int width, int height);
// While `plain` is set the window's keys bypass the input method although
// its context stays (a field that allows no input method has the focus);
// `password` tells the toolkit the field's purpose.
void JxPortImeSetPlainKeys(JX_HWND hwnd, bool plain, bool password);
// Open status and conversion and sentence modes, as the runtime set them;
// 0 from the getters without a context.
int JxPortImeGetOpenStatus(JX_HWND hwnd);
void JxPortImeSetOpenStatus(JX_HWND hwnd, int open);
int JxPortImeGetConversionStatus(JX_HWND hwnd, uint32_t* conversion, uint32_t* sentence);
void JxPortImeSetConversionStatus(JX_HWND hwnd, uint32_t conversion, uint32_t sentence);
// The language id of the keyboard in use (from the user's locale: 0x0412
// Korean, 0x0411 Japanese, 0x0804 Chinese, else 0x0409).
uint16_t JxPortImeKeyboardLanguage();

// ---- what an input method reports (the toolkit back end; tests script
// compositions through these directly)
void JxPortImePreeditStart(JX_HWND hwnd);
// The new composition string, its cursor and attribute bytes (one per
// UTF-16 unit; missing ones count as input).
void JxPortImePreeditChanged(JX_HWND hwnd, const std::u16string& text, int cursor, const std::vector<uint8_t>& attrs);
void JxPortImePreeditEnd(JX_HWND hwnd);
// Committed text: inside a composition it becomes a result message;
// outside one, WM_CHAR messages.
void JxPortImeCommit(JX_HWND hwnd, const std::u16string& text);
// Forgets the window's input-method state (its native side went).
void JxPortImeForget(JX_HWND hwnd);

// ---- the toolkit back end's hooks (private to port/)
struct Jx_PortImeHooks {
  void (*reset)(JX_HWND) = nullptr;
  void (*cursor)(JX_HWND, int x, int y, int width, int height) = nullptr;
  // The toolkit's input method takes the window's keys (on) or not (off:
  // it gives up the focus); `password` is the focused field's purpose.
  void (*enable)(JX_HWND, bool on, bool password) = nullptr;
};
void JxPortImeSetHooks(const Jx_PortImeHooks& hooks);
// Non-zero while the window's keys go through its input method (its
// context is associated and plain keys are not asked for).
int JxPortImeIsAssociated(JX_HWND hwnd);
// Non-zero while a composition is open.
int JxPortImeIsComposing(JX_HWND hwnd);
// While a key is filtered, reports are held and posted after its key
// message; EndKey answers whether the key only committed text outside a
// composition (the key then goes as a plain key with WM_CHARs).
void JxPortImeBeginKey(JX_HWND hwnd);
bool JxPortImeEndKey(JX_HWND hwnd, bool consumed, uint32_t vk, int64_t lParam);

#endif  // JX_PORT_IME_H
