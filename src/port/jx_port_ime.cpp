// The window's input-method state and the messages made of what the input
// method reports. Toolkit-free: the GTK back end feeds it from its
// input-method context, tests feed it directly.
#include "port/jx_port_ime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "basic/jx_lock.h"
#include "port/jx_port_window_internal.h"

namespace {

struct Held {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
};

struct ImeState {
  bool associated = true;
  // Keys bypass the input method although the context stays; the focused
  // field is a password.
  bool plain = false;
  bool password = false;
  bool composing = false;
  std::u16string preedit;
  int cursor = 0;
  std::vector<uint8_t> attrs;
  std::u16string result;
  int open = 0;
  uint32_t conversion = 0, sentence = 0;
  // A key being filtered: what it reported waits for its key message.
  bool inKey = false;
  bool keyTouchedComposition = false;
  std::u16string keyCommit;
  std::vector<Held> held;
  // A reset under way, and what the input method committed during it.
  bool resetting = false;
  std::u16string resetCommit;
  // The text of the composition the last reset ended, which the runtime
  // kept: an input method that commits it afterwards (on losing the focus,
  // say) repeats it.
  std::u16string ended;
  // The caret rectangle last handed to the toolkit.
  bool hasCursor = false;
  int cursorRect[4] = {};
};

// Reports post to the window's queue while they hold it.
Jx_Mutex g_imeMu JX_ACQUIRED_BEFORE(jx_portwnd::g_windowMu);
std::map<JX_HWND, ImeState> g_states JX_GUARDED_BY(g_imeMu);
Jx_PortImeHooks g_hooks JX_GUARDED_BY(g_imeMu);

ImeState& StateOf(JX_HWND hwnd) JX_REQUIRES(g_imeMu) { return g_states[hwnd]; }

// Posts now, or holds until the key being filtered has gone.
void Post(ImeState& s, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (s.inKey) {
    s.held.push_back({msg, wParam, lParam});
    return;
  }
  JxPortWndPostInput(hwnd, msg, wParam, lParam);
}

void PostChars(JX_HWND hwnd, const std::u16string& text, int64_t lParam) {
  for (char16_t c : text) JxPortWndPostInput(hwnd, JX_WM_CHAR, c, lParam);
}

constexpr int64_t kCompositionFlags = JX_GCS_COMPSTR | JX_GCS_COMPATTR | JX_GCS_CURSORPOS;

// Text committed outside any composition and outside a key (an input method
// working on its own): a composition of its own.
void PostOwnComposition(ImeState& s, JX_HWND hwnd, const std::u16string& text) {
  s.result += text;
  JxPortWndPostInput(hwnd, JX_WM_IME_STARTCOMPOSITION, 0, 0);
  JxPortWndPostInput(hwnd, JX_WM_IME_COMPOSITION, text.back(), JX_GCS_RESULTSTR);
  JxPortWndPostInput(hwnd, JX_WM_IME_ENDCOMPOSITION, 0, 0);
}

// Whether the toolkit's input method takes the window's keys.
bool TakesKeys(const ImeState& s) { return s.associated && !s.plain; }

// Tells the toolkit when whether it takes the keys, or the field's purpose,
// changed from `before`.
void ApplyKeys(JX_HWND hwnd, bool beforeOn, bool beforePassword) {
  void (*enable)(JX_HWND, bool, bool) = nullptr;
  bool on = false, password = false;
  {
    Jx_MutexLock g(g_imeMu);
    const ImeState& s = StateOf(hwnd);
    on = TakesKeys(s);
    password = s.password;
    enable = g_hooks.enable;
  }
  if (enable && (on != beforeOn || password != beforePassword)) enable(hwnd, on, password);
}

}  // namespace

void JxPortImeSetHooks(const Jx_PortImeHooks& hooks) {
  Jx_MutexLock g(g_imeMu);
  g_hooks = hooks;
}

int JxPortImeHasContext(JX_HWND hwnd) {
  if (!hwnd || !JxPortIsWindow(hwnd)) return 0;
  Jx_MutexLock g(g_imeMu);
  return StateOf(hwnd).associated ? 1 : 0;
}

int JxPortImeIsAssociated(JX_HWND hwnd) {
  if (!hwnd || !JxPortIsWindow(hwnd)) return 0;
  Jx_MutexLock g(g_imeMu);
  return TakesKeys(StateOf(hwnd)) ? 1 : 0;
}

int JxPortImeIsComposing(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  auto it = g_states.find(hwnd);
  return it != g_states.end() && it->second.composing ? 1 : 0;
}

void JxPortImeAssociate(JX_HWND hwnd, bool associate) {
  if (!hwnd) return;
  bool reset = false, on = false, password = false;
  {
    Jx_MutexLock g(g_imeMu);
    ImeState& s = StateOf(hwnd);
    reset = s.associated && !associate && s.composing;
  }
  // The composition ends while its reports still count.
  if (reset) JxPortImeReset(hwnd);
  {
    Jx_MutexLock g(g_imeMu);
    ImeState& s = StateOf(hwnd);
    on = TakesKeys(s);
    password = s.password;
    s.associated = associate;
  }
  ApplyKeys(hwnd, on, password);
}

void JxPortImeSetPlainKeys(JX_HWND hwnd, bool plain, bool password) {
  if (!hwnd) return;
  bool reset = false, on = false, wasPassword = false;
  {
    Jx_MutexLock g(g_imeMu);
    ImeState& s = StateOf(hwnd);
    reset = plain && s.composing;
  }
  if (reset) JxPortImeReset(hwnd);
  {
    Jx_MutexLock g(g_imeMu);
    ImeState& s = StateOf(hwnd);
    on = TakesKeys(s);
    wasPassword = s.password;
    s.plain = plain;
    s.password = plain && password;
  }
  ApplyKeys(hwnd, on, wasPassword);
}

std::u16string JxPortImeGetString(JX_HWND hwnd, uint32_t which) {
  Jx_MutexLock g(g_imeMu);
  auto it = g_states.find(hwnd);
  if (it == g_states.end()) return std::u16string();
  // Text committed before the context was removed is still the window's.
  if (which == JX_GCS_RESULTSTR) {
    std::u16string out;
    out.swap(it->second.result);
    return out;
  }
  return which == JX_GCS_COMPSTR && it->second.associated ? it->second.preedit : std::u16string();
}

int JxPortImeGetCursorPos(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  auto it = g_states.find(hwnd);
  return it == g_states.end() ? 0 : it->second.cursor;
}

std::vector<uint8_t> JxPortImeGetAttributes(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  auto it = g_states.find(hwnd);
  if (it == g_states.end()) return {};
  std::vector<uint8_t> attrs = it->second.attrs;
  attrs.resize(it->second.preedit.size(), JX_ATTR_INPUT);
  return attrs;
}

void JxPortImeReset(JX_HWND hwnd) {
  void (*reset)(JX_HWND) = nullptr;
  bool wasComposing = false;
  {
    Jx_MutexLock g(g_imeMu);
    auto it = g_states.find(hwnd);
    if (it == g_states.end()) return;
    ImeState& s = it->second;
    wasComposing = s.composing;
    if (wasComposing) s.ended = s.preedit;
    s.composing = false;
    s.preedit.clear();
    s.attrs.clear();
    s.cursor = 0;
    s.resetting = true;
    s.resetCommit.clear();
    reset = g_hooks.reset;
  }
  // The pre-edit changes the input method reports while it resets belong
  // to the ended composition; what it commits is kept (less a copy of the
  // ended composition, which the runtime keeps itself).
  if (reset) reset(hwnd);
  Jx_MutexLock g(g_imeMu);
  ImeState& s = StateOf(hwnd);
  s.resetting = false;
  std::u16string committed;
  committed.swap(s.resetCommit);
  s.composing = false;
  s.preedit.clear();
  s.attrs.clear();
  s.cursor = 0;
  // The composition ended, as the system's input method tells it.
  if (wasComposing) JxPortWndPostInput(hwnd, JX_WM_IME_ENDCOMPOSITION, 0, 0);
  if (!committed.empty()) PostOwnComposition(s, hwnd, committed);
}

void JxPortImeSetCursorRect(JX_HWND hwnd, int x, int y, int width, int height) {
  if (!hwnd) return;
  void (*cursor)(JX_HWND, int, int, int, int) = nullptr;
  {
    Jx_MutexLock g(g_imeMu);
    ImeState& s = StateOf(hwnd);
    const int rect[4] = {x, y, width, height};
    // Every caret move reports; the toolkit hears only of changes.
    if (s.hasCursor && std::equal(rect, rect + 4, s.cursorRect)) return;
    s.hasCursor = true;
    std::copy(rect, rect + 4, s.cursorRect);
    cursor = g_hooks.cursor;
  }
  if (cursor) cursor(hwnd, x, y, width, height);
}

int JxPortImeGetOpenStatus(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  auto it = g_states.find(hwnd);
  return it == g_states.end() || !it->second.associated ? 0 : it->second.open;
}

void JxPortImeSetOpenStatus(JX_HWND hwnd, int open) {
  Jx_MutexLock g(g_imeMu);
  if (hwnd) StateOf(hwnd).open = open;
}

int JxPortImeGetConversionStatus(JX_HWND hwnd, uint32_t* conversion, uint32_t* sentence) {
  Jx_MutexLock g(g_imeMu);
  auto it = g_states.find(hwnd);
  const bool has = it != g_states.end() && it->second.associated;
  if (conversion) *conversion = has ? it->second.conversion : 0;
  if (sentence) *sentence = has ? it->second.sentence : 0;
  return has ? 1 : 0;
}

void JxPortImeSetConversionStatus(JX_HWND hwnd, uint32_t conversion, uint32_t sentence) {
  Jx_MutexLock g(g_imeMu);
  if (!hwnd) return;
  ImeState& s = StateOf(hwnd);
  s.conversion = conversion;
  s.sentence = sentence;
}

uint16_t JxPortImeKeyboardLanguage() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    if (std::strncmp(v, "ko", 2) == 0) return 0x0412;
    if (std::strncmp(v, "ja", 2) == 0) return 0x0411;
    if (std::strncmp(v, "zh", 2) == 0) return 0x0804;
    return 0x0409;
  }
  return 0x0409;
}

// ---------------------------------------------------------------- reports

void JxPortImePreeditStart(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  ImeState& s = StateOf(hwnd);
  if (!TakesKeys(s) || s.resetting || s.composing) return;
  s.composing = true;
  s.keyTouchedComposition = true;
  Post(s, hwnd, JX_WM_IME_STARTCOMPOSITION, 0, 0);
}

void JxPortImePreeditChanged(JX_HWND hwnd, const std::u16string& text, int cursor,
                             const std::vector<uint8_t>& attrs) {
  Jx_MutexLock g(g_imeMu);
  ImeState& s = StateOf(hwnd);
  if (!TakesKeys(s) || s.resetting) return;
  // A new pre-edit: the input method has moved on from what a reset ended.
  if (!text.empty()) s.ended.clear();
  if (!s.composing) {
    // Some input methods change the pre-edit without announcing its start.
    if (text.empty()) return;
    s.composing = true;
    Post(s, hwnd, JX_WM_IME_STARTCOMPOSITION, 0, 0);
  }
  s.keyTouchedComposition = true;
  s.preedit = text;
  s.cursor = cursor < 0 ? 0 : cursor > static_cast<int>(text.size()) ? static_cast<int>(text.size()) : cursor;
  s.attrs = attrs;
  Post(s, hwnd, JX_WM_IME_COMPOSITION, text.empty() ? 0 : text.back(), kCompositionFlags);
}

void JxPortImePreeditEnd(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  ImeState& s = StateOf(hwnd);
  if (!TakesKeys(s) || s.resetting || !s.composing) return;
  s.composing = false;
  s.keyTouchedComposition = true;
  s.preedit.clear();
  s.attrs.clear();
  s.cursor = 0;
  Post(s, hwnd, JX_WM_IME_ENDCOMPOSITION, 0, 0);
}

void JxPortImeCommit(JX_HWND hwnd, const std::u16string& committed) {
  std::u16string text = committed;
  Jx_MutexLock g(g_imeMu);
  ImeState& s = StateOf(hwnd);
  if (!s.ended.empty()) {
    if (text.compare(0, s.ended.size(), s.ended) == 0) text.erase(0, s.ended.size());
    s.ended.clear();
  }
  if (text.empty()) return;
  if (s.resetting) {
    s.resetCommit += text;
    return;
  }
  if (!TakesKeys(s)) {
    // The keys go around the input method: what a dead key's composing
    // gives follows the key that ended it, and what the input method
    // still commits (as it gives up the focus, say) arrives as typed
    // characters.
    if (s.inKey)
      s.keyCommit += text;
    else
      PostChars(hwnd, text, 0);
    return;
  }
  if (s.inKey && !s.keyTouchedComposition) {
    // A plain key's text: its WM_CHARs follow its key message.
    s.keyCommit += text;
    return;
  }
  if (!s.composing && !s.inKey) {
    PostOwnComposition(s, hwnd, text);
    return;
  }
  s.result += text;
  const Held result{JX_WM_IME_COMPOSITION, text.back(), JX_GCS_RESULTSTR};
  // Input methods that end the pre-edit before they commit: the result
  // still belongs inside the composition, before its end.
  if (s.inKey && !s.held.empty() && s.held.back().msg == JX_WM_IME_ENDCOMPOSITION) {
    s.held.insert(s.held.end() - 1, result);
    return;
  }
  Post(s, hwnd, result.msg, result.wParam, result.lParam);
}

void JxPortImeForget(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  g_states.erase(hwnd);
}

// ---------------------------------------------------------------- keys

void JxPortImeBeginKey(JX_HWND hwnd) {
  Jx_MutexLock g(g_imeMu);
  ImeState& s = StateOf(hwnd);
  s.inKey = true;
  // Whatever the input method commits from here on is new text.
  s.ended.clear();
  s.keyTouchedComposition = s.composing;
  s.keyCommit.clear();
  s.held.clear();
}

bool JxPortImeEndKey(JX_HWND hwnd, bool consumed, uint32_t vk, int64_t lParam) {
  std::vector<Held> held;
  std::u16string commit;
  bool composition = false;
  {
    Jx_MutexLock g(g_imeMu);
    ImeState& s = StateOf(hwnd);
    s.inKey = false;
    held.swap(s.held);
    commit.swap(s.keyCommit);
    composition = s.keyTouchedComposition;
    s.keyTouchedComposition = false;
  }
  if (!consumed) {
    if (vk) JxPortWndPostInput(hwnd, JX_WM_KEYDOWN, vk, lParam);
    for (const Held& h : held) JxPortWndPostInput(hwnd, h.msg, h.wParam, h.lParam);
    return false;
  }
  if (!composition) {
    // Only text of its own: the key as a plain key with its characters.
    if (vk) JxPortWndPostInput(hwnd, JX_WM_KEYDOWN, vk, lParam);
    PostChars(hwnd, commit, lParam);
    return true;
  }
  JxPortWndPostInput(hwnd, JX_WM_KEYDOWN, JX_VK_PROCESSKEY, lParam);
  for (const Held& h : held) JxPortWndPostInput(hwnd, h.msg, h.wParam, h.lParam);
  if (!commit.empty()) {
    Jx_MutexLock g(g_imeMu);
    StateOf(hwnd).result += commit;
  }
  if (!commit.empty()) JxPortWndPostInput(hwnd, JX_WM_IME_COMPOSITION, commit.back(), JX_GCS_RESULTSTR);
  return true;
}
