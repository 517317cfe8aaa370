// The engine's input-method composition: the composition string lives in
// the value text at the caret and is replaced on every update; a result
// replaces it for good. Also the IME use and mode words.
#include <algorithm>
#include <cstdio>

#include "port/jx_port_ime.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"

namespace {

// The position is the stored use number, so "local,keep" is 2; reordering the words changes both
// what SetImeUse stores and what GetImeUse returns.
const char16_t* const kUseNames[] = {u"global", u"local", u"local,keep", u"none"};
// Mode 1 has no word of its own.
const char16_t* const kModeNames[] = {u"none",          u"",         u"alpha",         u"alpha,full", u"hangul",
                                      u"hangul,full",   u"katakana", u"katakana,full", u"hiragana",   u"direct"};

// Empty table words are skipped, so an empty name cannot select mode 1. A name that matches
// nothing gives 0, the table's first word.
int WordIndex(const Jx_XString& name, const char16_t* const* words, int count) {
  for (int i = 0; i < count; ++i)
    if (*words[i] && name.CompareNoCase(words[i]) == 0) return i;
  return 0;
}

}  // namespace

// Clears the engine's own record only: the text and the input method are left as they are. A start
// and end of -1 mean no range.
void Jx_InputContext::ResetComposition() {
  m_bComposing = 0;
  m_nCompWidth = 0;
  m_nImeCursor = 0;
  m_nCompLength = 0;
  m_nCompStart = m_nCompEnd = -1;
  m_nClauseStart = m_nClauseEnd = -1;
}

// Read-only is copied into the controller here, at the time of the call; without a native window
// nothing is set up.
void Jx_InputContext::InitIMEController() {
  auto* window = static_cast<Jx_ImeWindow>(NativeWindow());
  if (!window) return;
  m_ImeController.Init(window, this);
  m_ImeController.m_bTypingAllowed = m_bReadOnly ? 0 : 1;
}

void Jx_InputContext::ClearCompositeChar() {
  Jx_ImeController::ClearCompositeChar(static_cast<Jx_ImeWindow>(NativeWindow()));
  ResetComposition();
}

// Does nothing when no composition is open, so OnPaste can call it unconditionally before it
// inserts.
void Jx_InputContext::CompleteCompositeChar() {
  if (!m_bComposing) return;
  Jx_ImeController::CompleteCompositeChar(static_cast<Jx_ImeWindow>(NativeWindow()));
  ResetComposition();
  m_rcClause = m_rcComposition = Jx_Rect{};
  UpdateDrawInfo(JX_IDI_COMPOSITION);
}

// The handler's answer is kept and gates every OnImeComposition until the next start; without a
// host it counts as allowed.
int Jx_InputContext::OnImeStartComposition(uint64_t, int64_t) {
  m_bCompositionAllowed = m_pHost ? m_pHost->FireTextEvent("oncompositionstart", Jx_XString()) : 1;
  ReportCaretToIme();
  return m_bCompositionAllowed;
}

// Only tells the handler, whose answer is ignored; the composition fields are not reset here.
int Jx_InputContext::OnImeEndComposition(uint64_t, int64_t) {
  if (m_pHost) m_pHost->FireTextEvent("oncompositionend", Jx_XString());
  return 0;
}

// One message can carry both a result and a new composition string, so the result is committed
// first and the new string then starts from cleared fields. The handler is asked after the text
// has changed, which is why a cancel has to take the change back. Returns 0 only after a cancel.
int Jx_InputContext::OnImeComposition(uint64_t wParam, int64_t lParam) {
  if (!m_pHost || !m_bCompositionAllowed) return 1;
  auto* window = static_cast<Jx_ImeWindow>(NativeWindow());
  // Saved before the queries below overwrite them: the clause and cursor to detect a collapse, the
  // caret for a cancel.
  const int oldClauseStart = m_nClauseStart, oldClauseEnd = m_nClauseEnd;
  const int oldCursor = m_nImeCursor;
  const int oldCaret = m_nCaret;
  // The input method hears where the caret is once the update is in place.
  struct Updating {
    int32_t& flag;
    explicit Updating(int32_t& f) : flag(f) { flag = 1; }
    // Covers the returns that skip Done; after Done it merely stores 0 again.
    ~Updating() { flag = 0; }
    void Done(Jx_InputContext* engine) {
      flag = 0;
      engine->ReportCaretToIme();
    }
  } updating(m_bImeUpdating);
  Jx_ImeController::GetCurKeyLayOut(this);
  if (lParam & JX_GCS_COMPATTR) Jx_ImeController::GetCompAttr(window, m_nClauseStart, m_nClauseEnd);
  if (lParam & JX_GCS_CURSORPOS) Jx_ImeController::GetCursorPos(window, m_nImeCursor);

  const char* event = nullptr;
  Jx_XString s;
  // Puts text in place of the composition string; in overwrite mode the
  // caret then passes the composition.
  const auto place = [this](const Jx_XString& text) {
    // In overwrite mode the caret stays in front of the composition: at 5 with 2 units composed,
    // it must end at 7.
    const int length = m_nCompLength;
    const int result = InsertText(text, m_bInsertMode);
    if (!m_bInsertMode) SetSelect(m_nCaret + length, m_nCaret + length, 1, 0, 0);
    return result;
  };
  if (lParam == 0 || (lParam & JX_GCS_RESULTSTR)) {
    Jx_ImeController::GetResultStr(window, s);
    place(s);
    // Must follow place, which still needs the old composition length.
    ResetComposition();
    event = "oncompositionend";
  }
  if (lParam & JX_GCS_COMPSTR) {
    const bool oldClause = oldClauseStart != oldClauseEnd || oldCursor != oldClauseEnd;
    // A clause that shrinks to a single point at the cursor ends the composition: old 0, 2 with
    // cursor 2, now 2, 2 with cursor 2.
    if (oldClause && m_nClauseStart == m_nClauseEnd && m_nClauseEnd == m_nImeCursor) {
      place(s);
      ResetComposition();
      event = "oncompositionend";
    }
    Jx_ImeController::GetCompStr(window, s);
    // The length without the old composition: 10 units with 3 to 5 composed give 8. If the text is
    // 11 long after the insertion, 3 units went in. Measuring the text counts what was really
    // stored, not what was offered.
    const int before = m_strDisplay.GetLength() - (m_bComposing ? m_nCompEnd - m_nCompStart : 0);
    const int r = InsertText(s, m_bInsertMode);
    const int inserted = std::max(0, m_strDisplay.GetLength() - before);
    m_nCompLength = inserted;
    m_nCompWidth = static_cast<int32_t>(GetTextWidth(s));
    // Insert mode leaves the caret behind the new string, so caret 6 with 3 units inserted gives 3
    // to 6; overwrite mode leaves it in front.
    m_nCompStart = m_bInsertMode ? std::max(0, m_nCaret - inserted) : m_nCaret;
    m_nCompEnd = m_nCompStart + inserted;
    if (r == 0 || s.IsEmpty()) {
      // An emptied pre-edit is the input method's own step (before it
      // commits, or when the user erased the composition): the composition
      // string has left the text and nothing is ended at the input method,
      // which may already compose what follows. Text that did not fit ends
      // the composition there.
      if (r == 0 && !s.IsEmpty()) Jx_ImeController::CompleteCompositeChar(window);
      ResetComposition();
      OnInput(static_cast<int>(wParam), lParam);
      UpdateDrawInfo(JX_IDI_COMPOSITION);
      updating.Done(this);
      return 1;
    }
    m_bComposing = 1;
    event = "oncompositionupdate";
  }
  // Only the last event set is fired, with the string read last.
  const int accepted = event ? m_pHost->FireTextEvent(event, s) : 1;
  if (!m_pHost->IsElementAlive()) return accepted;
  if (accepted) {
    // The caret rectangle is renewed before Done reports to the input method.
    SetCaretRect(m_nCaret);
    updating.Done(this);
    OnInput(static_cast<int>(wParam), lParam);
    UpdateDrawInfo(JX_IDI_COMPOSITION);
    return 1;
  }
  // A cancel removes the text, clears the input method's composition and returns the caret to its
  // index on entry; "oninput" is not fired.
  DeleteText(1);
  Jx_ImeController::ClearCompositeChar(window);
  ResetComposition();
  SetSelect(oldCaret, oldCaret, 1, 0, 0);
  SetCaretRect(m_nCaret);
  updating.Done(this);
  UpdateDrawInfo(JX_IDI_COMPOSITION);
  return 0;
}

// An engine without focus stays silent, so it does not move the candidate window.
void Jx_InputContext::ReportCaretToIme() {
  if (!m_bFocused) return;
  Jx_ImeController::SetCandidateWindow(static_cast<Jx_ImeWindow>(NativeWindow()), this);
}

int Jx_InputContext::OnImeNotify(uint64_t wParam) { return m_ImeController.ImeNotify(wParam, 0); }
int Jx_InputContext::OnImeKeepEnglish() { return m_ImeController.ImeKeepEnglish(0, 0); }

// ------------------------------------------------------------ use and mode

void Jx_InputContext::SetImeUse(const Jx_XString& name, int apply) { SetImeUse(WordIndex(name, kUseNames, 4), apply); }

// The number is stored unchecked, and without apply the input method does not hear of it yet.
void Jx_InputContext::SetImeUse(int use, int apply) {
  m_nImeUse = use;
  if (apply) m_ImeController.ChangeImeContext(static_cast<uint32_t>(m_nImeUse), static_cast<uint32_t>(m_nImeMode));
}

void Jx_InputContext::SetImeMode(const Jx_XString& name, int apply) {
  SetImeMode(WordIndex(name, kModeNames, 10), apply);
}

void Jx_InputContext::SetImeMode(int mode, int apply) {
  m_nImeMode = mode;
  if (!apply) return;
  // A password field applies use 3 ("none") and mode 0, but the stored words stay, so the getters
  // still return what was set.
  if (m_bPassword)
    m_ImeController.ChangeImeContext(3, 0);
  else
    m_ImeController.ChangeImeContext(static_cast<uint32_t>(m_nImeUse), static_cast<uint32_t>(m_nImeMode));
}

void Jx_InputContext::SetIme(const Jx_XString& use, const Jx_XString& mode) {
  // Stored without applying, so the context changes once, with both values in place.
  SetImeUse(use, 0);
  SetImeMode(mode, 1);
}

// A number outside the table leaves out untouched; the return value is the raw number either way.
int Jx_InputContext::GetImeUse(Jx_XString& out) const {
  if (m_nImeUse >= 0 && m_nImeUse < 4) out = Jx_XString(kUseNames[m_nImeUse]);
  return m_nImeUse;
}

int Jx_InputContext::GetImeMode(Jx_XString& out) const {
  // Modes 0 and 1 and numbers outside the table all read "none"; only the returned number tells
  // them apart.
  const bool named = m_nImeMode >= 2 && m_nImeMode <= 9;
  out = Jx_XString(named ? kModeNames[m_nImeMode] : u"none");
  return m_nImeMode;
}

Jx_XString Jx_InputContext::GetImeStatus() const {
  // These zeros are the answer without a window: "0,0".
  uint32_t conversion = 0, sentence = 0;
  auto* window = static_cast<Jx_ImeWindow>(NativeWindow());
  if (window) JxPortImeGetConversionStatus(window, &conversion, &sentence);
  char text[32];
  std::snprintf(text, sizeof(text), "%u,%u", conversion, sentence);
  return Jx_XString::FromUtf8(text);
}
