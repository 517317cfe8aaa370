// The input method of one editing engine. Jx_ImeContext holds the state
// the engine asks of the window's input method (its IME use and mode, the
// open status and conversion modes to put in force while the engine has
// the focus, what it saved when it lost it); Jx_ImeController adds the
// composition operations, most of them on the window handle.
//
// IME use: 0 "global", 1 "local", 2 "local,keep", 3 "none". IME mode: 0
// "none", 2 "alpha", 3 "alpha,full", 4 "hangul", 5 "hangul,full", 6
// "katakana", 7 "katakana,full", 8 "hiragana", 9 "direct".
//
// The window's input method is the platform's (port/jx_port_ime.h): open
// status and conversion modes are recorded there and read back, but the
// toolkit's input methods have no switches for them; an engine that does
// not allow the input method (read-only, use "none", password) takes the
// method away from its window while focused, except on a Korean keyboard,
// where it is closed and kept in English instead.
//
// Threads: the UI thread only. The process-wide part (the shared global
// state of "global" engines, the keep-English flag) takes no lock.
#ifndef JX_IMECONTROLLER_H
#define JX_IMECONTROLLER_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_InputContext;
struct Jx_PortWnd;
using Jx_ImeWindow = Jx_PortWnd*;

struct _JX_IME_CHARINFO {
  uint32_t m_nFlag = 0;
  uint32_t m_nReserved = 0;
  Jx_XString m_strChar;
  Jx_XString m_strOther;
  uint32_t m_nValues[4] = {};
};

// The IME state that a mode word asks for.
struct Jx_ImeModeState {
  int32_t open;
  uint32_t conversion;
};
Jx_ImeModeState JxImeModeState(uint32_t mode);

class Jx_ImeContext {
 public:
  Jx_ImeContext() = default;
  Jx_ImeContext(const Jx_ImeContext&) = delete;
  Jx_ImeContext& operator=(const Jx_ImeContext&) = delete;
  virtual ~Jx_ImeContext();

  void Init(Jx_ImeWindow window, Jx_InputContext* inputContext);
  void InitalizeImeContext(uint32_t use, uint32_t mode);
  void ChangeImeStatus(uint32_t use, uint32_t mode);
  void RestoreImeStatus();
  void BackupImeStatus();
  // The window's own context: associates the window's input method.
  Jx_ImeWindow CreateImc();
  void DestoryImc();
  // The shared context of "global" engines, counted; null (0) without a
  // window.
  Jx_ImeWindow GetGlobalContext();
  uint32_t ReleaseGlobalContext();
  int AttachGlobalContext(Jx_ImeWindow target);
  int DetachGlobalContext(Jx_ImeWindow target);
  int GetConversionStatus(uint32_t& conversion, uint32_t& sentence);

  // ---- fields, in order
  Jx_ImeWindow m_hOwnContext = nullptr;
  Jx_ImeWindow m_hWindow = nullptr;
  Jx_InputContext* m_pInputContext = nullptr;
  int32_t m_bTypingAllowed = 0;
  int32_t m_nImeUse = 0;
  int32_t m_nImeMode = 0;
  uint32_t m_nConversionMode = 0;
  uint32_t m_nSentenceMode = 0;
  int32_t m_bApplied = 0;
  int32_t m_nOpenStatus = 0;
  _JX_IME_CHARINFO m_CharInfo;
  _JX_IME_CHARINFO m_SavedCharInfo;
  Jx_XString m_strSavedResult;
  Jx_XString m_strSavedComposition;
  uint16_t m_nKeyboardLayout = 0;

  // The process-wide part.
  struct Global {
    int32_t contextCount = 0;
    Jx_ImeWindow context = nullptr;
    Jx_ImeWindow attachedWindow = nullptr;
    uint32_t conversion = 0, sentence = 0;
    int32_t open = 0;
    int32_t keepEnglish = 0;
  };
  static Global& GlobalState();

 private:
  // Current open status, conversion and sentence modes of the window into
  // this context.
  void SaveWindowState();
};

class Jx_ImeController : public Jx_ImeContext {
 public:
  ~Jx_ImeController() override = default;

  void LoadImeContext() { RestoreImeStatus(); }
  void SaveImeContext() { BackupImeStatus(); }
  void LoadImeContextFrom(Jx_ImeController* other);
  void SaveImeContextTo(Jx_ImeController* other);
  void ChangeImeContext(uint32_t use, uint32_t mode) { ChangeImeStatus(use, mode); }
  // Notification commands 2 to 7; posts 1554 to the window to switch a
  // Korean input method back to English.
  int ImeNotify(uint64_t command, int64_t lParam);
  int ImeKeepEnglish(uint64_t wParam, int64_t lParam);
  void BackupImeCharInfo(Jx_ImeWindow window);
  void RestoreImeCharInfo(Jx_ImeWindow window);

  static void ClearCompositeChar(Jx_ImeWindow window);
  static void EndCompositeChar(Jx_ImeWindow window);
  static void CompleteCompositeChar(Jx_ImeWindow window);
  static void GetCompStr(Jx_ImeWindow window, Jx_XString& out);
  static void GetResultStr(Jx_ImeWindow window, Jx_XString& out);
  static void GetCursorPos(Jx_ImeWindow window, int& out);
  // The target clause: the first run of target attributes; both the
  // attribute count when there is none.
  static void GetCompAttr(Jx_ImeWindow window, int& start, int& end);
  static uint16_t GetCurKeyLayOut(Jx_InputContext* inputContext);
  static void SetCurKeyLayOut(Jx_InputContext* inputContext);
  static void SetCandidateWindow(Jx_ImeWindow window, Jx_InputContext* inputContext);
  static void SetCompositeChar(Jx_ImeWindow window, const Jx_XString& composition, const Jx_XString& reading);
  // Hanja conversion has no form here: the selection is reduced to its
  // first character, which is recorded as the character under conversion.
  static int SetHanjaWindow(Jx_ImeWindow window, Jx_InputContext* inputContext);
};

#endif  // JX_IMECONTROLLER_H
