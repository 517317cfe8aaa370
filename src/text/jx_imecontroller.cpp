// The engine's input-method state: what each IME use and mode puts in
// force on focus, what is saved on focus loss, and the composition reads
// and commands on the window's input method.
#include "text/jx_imecontroller.h"

#include <algorithm>

#include "basic/jx_utf16.h"
#include "port/jx_port_ime.h"
#include "port/jx_port_window.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"

namespace {

// Puts an engine's open status and conversion modes on its window at focus and takes them off when
// focus goes. RestoreImeStatus and BackupImeStatus are a pair: m_bApplied tells which half is due,
// so a repeated call leaves the window alone. An engine that does not allow the input method saves
// the window's state in its own fields, while one with use 0 and mode 0 loads its state from the
// shared GlobalState. Notifications, candidate placement and composition calls then work on the
// same window and fields.
enum : uint32_t { kUseGlobal = 0, kUseLocal = 1, kUseLocalKeep = 2, kUseNone = 3 };
constexpr uint32_t kSentenceAutomatic = 0x04;
// This conversion bit stays as the window has it when requested or saved modes are written. With
// 0x09 asked for and 0x10 set in the window, 0x19 is written.
constexpr uint32_t kKeepBit = 0x10;
constexpr uint16_t kKorean = 0x0412;
constexpr uint32_t kKeepEnglishMessage = 1554;

Jx_XString FromU16(const std::u16string& s) { return Jx_XString(std::u16string_view(s)); }

}  // namespace

// Modes 5 and 8 ask for the same state, and 9 shares its state with unlisted values such as 1:
// closed, conversion 0x01. Mode 0 is closed too, but under global use RestoreImeStatus puts the
// shared state in its place.
Jx_ImeModeState JxImeModeState(uint32_t mode) {
  switch (mode) {
    case 0: return {0, 0};
    case 2: return {1, 0};
    case 3: return {1, 0x08};
    case 4: return {1, 0x01};
    case 5: return {1, 0x09};
    case 6: return {1, 0x03};
    case 7: return {1, 0x0B};
    case 8: return {1, 0x09};
    case 9: return {0, 0x01};
    default: return {0, 0x01};
  }
}

Jx_ImeContext::Global& Jx_ImeContext::GlobalState() {
  static Global global;
  return global;
}

Jx_ImeContext::~Jx_ImeContext() { DestoryImc(); }

void Jx_ImeContext::Init(Jx_ImeWindow window, Jx_InputContext* inputContext) {
  m_hWindow = window;
  m_pInputContext = inputContext;
}

// Records the request without touching the window; RestoreImeStatus puts it in force. The open,
// conversion and sentence fields are overwritten, so whatever SaveWindowState had stored there is
// gone.
void Jx_ImeContext::InitalizeImeContext(uint32_t use, uint32_t mode) {
  m_nImeUse = static_cast<int32_t>(use);
  m_nImeMode = static_cast<int32_t>(mode);
  const Jx_ImeModeState state = JxImeModeState(mode);
  m_nOpenStatus = state.open;
  m_nConversionMode = state.conversion;
  m_nSentenceMode = kSentenceAutomatic;
}

void Jx_ImeContext::ChangeImeStatus(uint32_t use, uint32_t mode) {
  if (!m_bApplied) {
    InitalizeImeContext(use, mode);
    return;
  }
  // Must run while the old use is still in the fields, because it decides by m_nImeUse what to
  // undo. Going from use 3 to 1, it switches plain keys off again; with the new use set first it
  // would take the allowed branch and leave them on.
  BackupImeStatus();
  InitalizeImeContext(use, mode);
  RestoreImeStatus();
}

// The fields holding the modes to apply also store the modes found on the window, so a call
// replaces what InitalizeImeContext derived from the mode.
void Jx_ImeContext::SaveWindowState() {
  m_nOpenStatus = JxPortImeGetOpenStatus(m_hWindow);
  JxPortImeGetConversionStatus(m_hWindow, &m_nConversionMode, &m_nSentenceMode);
}

void Jx_ImeContext::RestoreImeStatus() {
  Global& g = GlobalState();
  g.keepEnglish = 0;
  const bool allowed = m_bTypingAllowed && m_nImeUse != static_cast<int32_t>(kUseNone);
  // Already in force: saving the window's state a second time would record the closed state set
  // below and lose the earlier one. The keep-English flag was cleared above, so it has to be set
  // again here.
  if (m_bApplied) {
    if (!allowed) g.keepEnglish = 1;
    return;
  }
  m_bApplied = 1;
  m_nKeyboardLayout = JxPortImeKeyboardLanguage();
  // Without a window the focus still counts as applied; the matching BackupImeStatus clears the
  // flag and stops at the same point.
  if (!m_hWindow) return;
  if (!JxPortImeHasContext(m_hWindow)) CreateImc();
  if (allowed) {
    uint32_t conversion = 0, sentence = 0;
    JxPortImeGetConversionStatus(m_hWindow, &conversion, &sentence);
    // Local use writes its conversion mode even when the open status is 0; the two global branches
    // below write one only when it is open.
    if (m_nImeUse == static_cast<int32_t>(kUseLocal) || m_nImeUse == static_cast<int32_t>(kUseLocalKeep)) {
      JxPortImeSetOpenStatus(m_hWindow, m_nOpenStatus);
      m_nConversionMode = (m_nConversionMode & ~kKeepBit) | (conversion & kKeepBit);
      JxPortImeSetConversionStatus(m_hWindow, m_nConversionMode, m_nSentenceMode);
    } else if (m_nImeMode != 0) {
      JxPortImeSetOpenStatus(m_hWindow, m_nOpenStatus);
      if (m_nOpenStatus) {
        m_nConversionMode = (m_nConversionMode & ~kKeepBit) | (conversion & kKeepBit);
        JxPortImeSetConversionStatus(m_hWindow, m_nConversionMode, m_nSentenceMode);
      }
    } else {
      // Mode 0 asks for no state of its own under global use, so the engine continues with what
      // the last global engine left in BackupImeStatus, closed at first.
      JxPortImeSetOpenStatus(m_hWindow, g.open);
      if (g.open) {
        g.conversion = (g.conversion & ~kKeepBit) | (conversion & kKeepBit);
        JxPortImeSetConversionStatus(m_hWindow, g.conversion, g.sentence);
      }
    }
    return;
  }
  // Has to come before the closing below: read afterwards, the saved open status would be 0 and
  // BackupImeStatus could not reopen the method.
  SaveWindowState();
  if (m_nKeyboardLayout == kKorean) {
    JxPortImeSetConversionStatus(m_hWindow, 0, 0);
    JxPortImeSetOpenStatus(m_hWindow, 0);
  } else {
    JxPortImeAssociate(m_hWindow, false);
  }
  // The toolkit's input methods cannot be switched to English: on any
  // keyboard the keys go around them while this engine has the focus.
  JxPortImeSetPlainKeys(m_hWindow, true, m_pInputContext && m_pInputContext->m_bPassword);
  g.keepEnglish = 1;
}

void Jx_ImeContext::BackupImeStatus() {
  Global& g = GlobalState();
  g.keepEnglish = 0;
  if (!m_bApplied) return;
  m_bApplied = 0;
  if (!m_hWindow) return;
  const bool allowed = m_bTypingAllowed && m_nImeUse != static_cast<int32_t>(kUseNone);
  if (allowed) {
    // Use 2 keeps what the window has now for its next focus. Use 1 matches neither test, so
    // nothing is read back and its next focus applies the fields as they stand.
    if (m_nImeUse == static_cast<int32_t>(kUseLocalKeep)) {
      SaveWindowState();
    } else if (m_nImeUse == static_cast<int32_t>(kUseGlobal)) {
      // Read before the window is closed two lines down, or the next global engine would inherit a
      // closed status.
      g.open = JxPortImeGetOpenStatus(m_hWindow);
      JxPortImeGetConversionStatus(m_hWindow, &g.conversion, &g.sentence);
      JxPortImeSetOpenStatus(m_hWindow, 0);
    }
    return;
  }
  JxPortImeSetPlainKeys(m_hWindow, false, false);
  // The recorded layout, not a fresh query, picks the branch, mirroring the choice
  // RestoreImeStatus made with it.
  if (m_nKeyboardLayout == kKorean) {
    JxPortImeSetOpenStatus(m_hWindow, m_nOpenStatus);
    if (m_nOpenStatus) {
      uint32_t conversion = 0, sentence = 0;
      JxPortImeGetConversionStatus(m_hWindow, &conversion, &sentence);
      JxPortImeSetConversionStatus(m_hWindow, (m_nConversionMode & ~kKeepBit) | (conversion & kKeepBit),
                                   m_nSentenceMode);
    }
  } else {
    // The window's input method comes back for the next focused element.
    JxPortImeAssociate(m_hWindow, true);
  }
}

// The handle is the window itself and nothing is allocated, so DestoryImc has just a pointer to
// drop, and the destructor leaves the window's association as it is.
Jx_ImeWindow Jx_ImeContext::CreateImc() {
  if (!m_hWindow) return nullptr;
  JxPortImeAssociate(m_hWindow, true);
  m_hOwnContext = m_hWindow;
  return m_hOwnContext;
}

void Jx_ImeContext::DestoryImc() { m_hOwnContext = nullptr; }

Jx_ImeWindow Jx_ImeContext::GetGlobalContext() {
  if (!m_hWindow) return nullptr;
  Global& g = GlobalState();
  // The first taker's window stays the context until the count is back at 0: when windows A and
  // then B ask, both get A and the count is 2.
  if (g.contextCount++ == 0) g.context = m_hWindow;
  return g.context;
}

uint32_t Jx_ImeContext::ReleaseGlobalContext() {
  if (!m_hWindow) return 0;
  Global& g = GlobalState();
  // The count stops at 0, so a surplus release changes nothing and returns 0.
  if (g.contextCount > 0) --g.contextCount;
  if (g.contextCount == 0) g.context = nullptr;
  return static_cast<uint32_t>(g.contextCount);
}

int Jx_ImeContext::AttachGlobalContext(Jx_ImeWindow target) {
  Global& g = GlobalState();
  // GetGlobalContext takes a count, so it is tested last, after a missing window or a repeated
  // target has been turned away.
  if (!m_hWindow || target == g.attachedWindow || !GetGlobalContext()) return 0;
  // The new attachment replaces the old one, whose count is given back: a second attach raises the
  // count from 1 to 2, and this returns it to 1.
  if (g.attachedWindow && g.contextCount > 0) --g.contextCount;
  JxPortImeAssociate(target, true);
  g.attachedWindow = target;
  return 1;
}

int Jx_ImeContext::DetachGlobalContext(Jx_ImeWindow target) {
  if (!target) return 0;
  JxPortImeAssociate(target, true);
  ReleaseGlobalContext();
  return 1;
}

int Jx_ImeContext::GetConversionStatus(uint32_t& conversion, uint32_t& sentence) {
  return JxPortImeGetConversionStatus(m_hWindow, &conversion, &sentence);
}

// ---------------------------------------------------------------- controller

void Jx_ImeController::LoadImeContextFrom(Jx_ImeController* other) {
  if (other) {
    // Copied ahead of RestoreImeStatus so that local use applies them. The open status is not
    // taken over.
    m_nConversionMode = other->m_nConversionMode;
    m_nSentenceMode = other->m_nSentenceMode;
  }
  RestoreImeStatus();
}

void Jx_ImeController::SaveImeContextTo(Jx_ImeController* other) {
  // Runs first so that under use 2 the other controller receives the modes just read from the
  // window. Under global use those go to GlobalState and the fields copied here are unchanged.
  BackupImeStatus();
  if (other) {
    other->m_nConversionMode = m_nConversionMode;
    other->m_nSentenceMode = m_nSentenceMode;
  }
}

int Jx_ImeController::ImeNotify(uint64_t command, int64_t) {
  switch (command) {
    case 2:
      // With the flag cleared, RestoreImeStatus goes through its full path instead of returning
      // early.
      m_bApplied = 0;
      RestoreImeStatus();
      return 0;
    case 3:
    case 5:
      SetCandidateWindow(m_hWindow, m_pInputContext);
      return 0;
    case 4:
      // The candidate list closed: the composition window goes out of
      // sight.
      JxPortImeSetCursorRect(m_hWindow, 2000, 2000, 0, 0);
      return 0;
    case 6:
    case 7: {
      if (!GlobalState().keepEnglish || JxPortImeKeyboardLanguage() != kKorean) return 0;
      uint32_t conversion = 0, sentence = 0;
      JxPortImeGetConversionStatus(m_hWindow, &conversion, &sentence);
      // Command 6 looks at the conversion mode, 7 at the sentence mode. ImeKeepEnglish sets both
      // to 0, so a notification that follows its change ends here without another message.
      if ((command == 6 ? conversion : sentence) == 0) return 0;
      if (m_hWindow) JxPortPostMessage(m_hWindow, kKeepEnglishMessage, 0, 0);
      return 1;
    }
    default: return 0;
  }
}

int Jx_ImeController::ImeKeepEnglish(uint64_t, int64_t) {
  if (m_hWindow && JxPortImeHasContext(m_hWindow)) {
    JxPortImeSetConversionStatus(m_hWindow, 0, 0);
    JxPortImeSetOpenStatus(m_hWindow, 0);
  }
  return 1;
}

void Jx_ImeController::BackupImeCharInfo(Jx_ImeWindow window) {
  // Saved even without a window; the two strings then keep their earlier values.
  m_SavedCharInfo = m_CharInfo;
  if (!window) return;
  m_strSavedComposition = FromU16(JxPortImeGetString(window, JX_GCS_COMPSTR));
  m_strSavedResult = FromU16(JxPortImeGetString(window, JX_GCS_RESULTSTR));
}

void Jx_ImeController::RestoreImeCharInfo(Jx_ImeWindow window) {
  m_CharInfo = m_SavedCharInfo;
  // Set after the copy, which would otherwise replace it with the saved flag.
  m_CharInfo.m_nFlag = 1;
  if (!window) return;
  SetCompositeChar(window, m_strSavedComposition, m_strSavedResult);
  m_strSavedComposition = Jx_XString();
  m_strSavedResult = Jx_XString();
}

void Jx_ImeController::ClearCompositeChar(Jx_ImeWindow window) {
  if (window) JxPortImeReset(window);
}

void Jx_ImeController::EndCompositeChar(Jx_ImeWindow window) {
  if (window) JxPortImeReset(window);
}

void Jx_ImeController::CompleteCompositeChar(Jx_ImeWindow window) { EndCompositeChar(window); }

void Jx_ImeController::GetCompStr(Jx_ImeWindow window, Jx_XString& out) {
  out = FromU16(JxPortImeGetString(window, JX_GCS_COMPSTR));
}

void Jx_ImeController::GetResultStr(Jx_ImeWindow window, Jx_XString& out) {
  out = FromU16(JxPortImeGetString(window, JX_GCS_RESULTSTR));
}

void Jx_ImeController::GetCursorPos(Jx_ImeWindow window, int& out) { out = JxPortImeGetCursorPos(window); }

void Jx_ImeController::GetCompAttr(Jx_ImeWindow window, int& start, int& end) {
  const std::vector<uint8_t> attrs = JxPortImeGetAttributes(window);
  const int count = static_cast<int>(attrs.size());
  start = end = count;
  for (int i = 0; i < count; ++i) {
    // With five attributes and the same target value at 1 and 2, the result is start 1, end 3. A
    // change from one target kind to the other also ends the run.
    if (attrs[i] != JX_ATTR_TARGET_CONVERTED && attrs[i] != JX_ATTR_TARGET_NOTCONVERTED) continue;
    start = i;
    end = i + 1;
    while (end < count && attrs[end] == attrs[start]) ++end;
    return;
  }
}

uint16_t Jx_ImeController::GetCurKeyLayOut(Jx_InputContext* inputContext) {
  if (!inputContext) return JxPortImeKeyboardLanguage();
  uint16_t& cached = inputContext->m_ImeController.m_nKeyboardLayout;
  // 0 stands for not yet known. The field is the one RestoreImeStatus fills at focus, so a later
  // keyboard switch does not show here until SetCurKeyLayOut renews it.
  if (!cached) cached = JxPortImeKeyboardLanguage();
  return cached;
}

void Jx_ImeController::SetCurKeyLayOut(Jx_InputContext* inputContext) {
  if (inputContext) inputContext->m_ImeController.m_nKeyboardLayout = JxPortImeKeyboardLanguage();
}

void Jx_ImeController::SetCandidateWindow(Jx_ImeWindow window, Jx_InputContext* inputContext) {
  if (!inputContext || !window) return;
  const Jx_Rect caret = inputContext->m_rcCaret;
  const int height = std::max(1, inputContext->m_nFontHeight);
  // The height is measured up from the caret's bottom because the caret of a composition may be a
  // line one pixel high. With bottom 40 and font height 16 the rectangle starts at 24.
  const Jx_Point at = inputContext->SGNode2Window(Jx_Point{caret.left, caret.bottom - height});
  JxPortImeSetCursorRect(window, at.x, at.y, std::max(1, caret.right - caret.left), height);
}

void Jx_ImeController::SetCompositeChar(Jx_ImeWindow window, const Jx_XString&, const Jx_XString&) {
  // The toolkit's input methods take no composition from outside: the
  // composition is cancelled and the engine keeps the text it shows.
  if (window) JxPortImeReset(window);
}

int Jx_ImeController::SetHanjaWindow(Jx_ImeWindow, Jx_InputContext* inputContext) {
  if (!inputContext) return 1;
  Jx_XString s = inputContext->GetSelectedString();
  if (s.GetLength() > 1) {
    // A surrogate pair counts as one character of two units, so the selection is not cut through
    // its middle.
    const int first = JxIsHighSurrogate(s.GetAt(0)) ? 2 : 1;
    s = s.GetMid(0, first);
    int start = 0, end = 0;
    inputContext->GetSelect(start, end);
    // SetSelect is given display indexes, so the start is converted first. From 4, one unit
    // selects 4 to 5 and a pair 4 to 6.
    const int from = inputContext->DisplayIndex(start);
    inputContext->SetSelect(from, from + first, 0, 1, 0);
  }
  // No input method here converts to Hanja on request, so no character is
  // recorded as under conversion.
  return 1;
}
