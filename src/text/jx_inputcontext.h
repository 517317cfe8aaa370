// The text-editing engine of an input element. Every input node embeds
// one. The engine owns the value, its display form, the caret and
// selection, the line layout and the scroll offsets; it never draws: after
// each change it refreshes the parts of its Jx_InputDrawInfo that a flag
// word names and publishes a full copy of the record through its host.
//
// Indexes are UTF-16 units of the display text: the value with every CR LF
// pair turned into one LF (or one "*" per unit for a masked password).
//
// Threads: the UI thread owns the engine. The caret thread calls
// UpdateDrawInfo (0x0100) and RequestRepaint. The edit lock (recursive)
// guards layout, scrolling, selection and publication.
//
// Lock order: the scene graph's lock, then the accessible objects' node
// lock, then the edit lock. The pre-render thread lays the engine out under
// the graph's lock, and an assistive tool reads it under the accessible
// object's guard (which holds both): so nothing that takes the graph's lock
// or the guard (an accessibility event above all) runs while the edit lock
// is held. SetValue and TellAccessibleText take and leave it themselves,
// and the analysis refuses a caller that holds it.
#ifndef JX_INPUTCONTEXT_H
#define JX_INPUTCONTEXT_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_brush.h"
#include "render/jx_rect.h"
#include "text/jx_caret.h"
#include "text/jx_imecontroller.h"
#include "text/jx_inputdrawinfo.h"

class Jx_EventHandler;
class TextLayout;
using Jx_TextLayout = TextLayout;
class Jx_InputHost;
struct Jx_PortMsg;
struct Jx_VisualLine;

// UpdateDrawInfo flags: which parts of the record to refresh.
enum : unsigned {
  JX_IDI_TEXT = 0x0001,
  JX_IDI_TEXTCOLOR = 0x0002,
  JX_IDI_FONT = 0x0004,
  JX_IDI_ALIGN = 0x0008,
  JX_IDI_SELBRUSH = 0x0010,
  JX_IDI_SELECTION = 0x0020,
  JX_IDI_CARET = 0x0040,
  JX_IDI_CARETBRUSH = 0x0080,
  JX_IDI_CARETVISIBLE = 0x0100,
  JX_IDI_LINEHEIGHT = 0x0200,  // RecalcLineInfo only
  JX_IDI_MULTILINE = 0x0400,
  JX_IDI_SCROLL = 0x0800,
  JX_IDI_SELTEXTCOLOR = 0x1000,
  JX_IDI_COMPOSITION = 0x2000,
  JX_IDI_TABSIZE = 0x4000,    // RecalcLineInfo only
  JX_IDI_DIRECTION = 0x8000,  // RecalcLineInfo only: resets the horizontal scroll
  JX_IDI_ALL = 0xffff,
};

// Wrap modes.
enum : int32_t {
  JX_WRAP_SINGLE = 0x00,
  JX_WRAP_LINES = 0x10,
  JX_WRAP_ANY = 0x30,
  JX_WRAP_WORDS_CJK = 0x50,
  JX_WRAP_WORDS = 0x90,
};

class Jx_InputContext {
 public:
  Jx_InputContext();
  Jx_InputContext(const Jx_InputContext&) = delete;
  Jx_InputContext& operator=(const Jx_InputContext&) = delete;
  // Gives up the caret, leaves the window's list, frees the handler table
  // and, right to left, the engine's cached text layouts.
  virtual ~Jx_InputContext();

  // The node's handler tables are made and freed by the window layer,
  // which installs these once at start-up; without them there is none.
  static void SetHandlerTableHooks(Jx_EventHandler* (*create)(), void (*destroy)(Jx_EventHandler*));

  // ---- creation (the input node calls Create at the end of its
  // constructor and LinkWindow when it gets its window)
  void Create(Jx_InputHost* host);
  void LinkWindow();
  Jx_InputHost* GetHost() const { return m_pHost; }

  // ---- publication
  // Refreshes the flagged parts, then queues a full copy: 1 when queued,
  // 0 without node, parent or window.
  int UpdateDrawInfo(unsigned flags);
  void RequestRepaint();
  const Jx_InputDrawInfo& GetDrawInfo() const { return m_DrawInfo; }

  // ---- text (the value setters the element functions use)
  void SetText(const Jx_XString& text, int start, int end);
  // Replaces the value under the edit lock, then tells the host (with the
  // lock left).
  void SetValue(const Jx_XString& text, int showAsIs) JX_EXCLUDES(m_Lock);
  const Jx_XString& GetValue() const { return m_strValue; }
  const Jx_XString& GetDisplayText() const { return m_strDisplay; }
  void SetPassword(int on);
  // Unchanged does nothing; disabling also takes the focus away.
  void SetEnable(int on);

  // ---- editing and selection (jx_inputedit.cpp)
  // Inserts at the caret, first replacing the selection (or, with
  // insertMode 0, overwriting); the maximum length cuts the text at a
  // character boundary. The result of the final publication.
  int InsertText(const Jx_XString& text, int insertMode);
  // Removes the selection, the composition or one character; 0 when
  // read-only, else the result of the final publication.
  int DeleteText(int backward);
  // Replaces the selection by one TAB: 0 when read-only or disabled.
  int PasteTab();
  // Inserts the direction control character of a context-menu command.
  void InsertControlChar(int command);
  // Anchor and selection end, clamped (-1 or past the end: the end); the
  // caret follows the end. fire 1: "onselect" for a non-empty selection.
  void SetSelect(const int& start, const int& end, int skipCaretRect, int fire, int keep);
  void SetSelectedBlock(const Jx_RectF& block);
  // The selection in value indexes, start <= end.
  void GetSelect(int& start, int& end) const;
  int GetSelectSize() const;
  int GetSelectedString(Jx_XString& out) const;
  Jx_XString GetSelectedString() const;
  void SetCaretPos(const int& index);
  int GetCaretPos() const { return m_nCaret; }
  void GetCaretPos(int& index) const { index = m_nCaret; }
  int GetCaretPos(int& x, int& y);
  int GetCaretLine() const { return m_nCaretLine + 1; }
  // Display index -> value index (each CR LF before it counts twice) and
  // back (an index inside a CR LF pair maps to the line break).
  int ValueIndex(int displayIndex) const;
  int DisplayIndex(int valueIndex) const;

  // ---- keys and clipboard (jx_inputkeys.cpp)
  // Each returns non-zero when the key or character was handled or
  // cancelled by its handler. A disabled engine only moves the caret.
  int OnKeyDown(int key, int64_t lParam);
  int OnKeyUp(int key, int64_t lParam);
  int OnChar(uint32_t character, int64_t lParam);
  int OnInput(int character, int64_t lParam);
  // The edit menu's commands: cut, copy, paste, delete, select all and the
  // direction marks.
  int OnCommand(uint64_t wParam, int64_t lParam);
  int OnCopy();
  int OnCut();
  int OnPaste();
  int OnDelete();
  void MoveCaretLeft(int shift);
  void MoveCaretRight(int shift);
  void MoveCaretUp(int shift);
  void MoveCaretDown(int shift);
  // Messages of the focused element (keys, characters, mouse, commands,
  // the input method's): non-zero when consumed. A disabled engine takes
  // only mouse moves, and keys while its node is accessible.
  int PreTranslateMessage(const Jx_PortMsg& msg) JX_EXCLUDES(m_Lock);
  // Tells the host whether the display text or the caret and selection
  // changed since it was last told (after each message and each value
  // that script sets). The host's answer takes the graph's lock and the
  // node lock: never under the edit lock (see the lock order above).
  void TellAccessibleText() JX_EXCLUDES(m_Lock);
  // PreTranslateMessage's dispatch to the handlers below.
  int DispatchMessage(const Jx_PortMsg& msg);

  // ---- mouse and focus (jx_inputmouse.cpp); points are window client
  // coordinates in lParam
  int OnLButtonDown(uint64_t wParam, int64_t lParam);
  int OnLButtonUp(uint64_t wParam, int64_t lParam);
  int OnLButtonDblClk(uint64_t wParam, int64_t lParam);
  int OnMouseMove(uint64_t wParam, int64_t lParam);
  int OnRButtonDown(uint64_t wParam, int64_t lParam);
  int OnRButtonUp(uint64_t wParam, int64_t lParam);
  int OnImeChar(uint64_t, int64_t) { return 0; }
  // Focus: the caret blinks, the input method's state for this element is
  // put in force, "onfocus"; KillFocus commits a composition, stops the
  // caret, collapses the selection and fires "onblur".
  void SetFocus();
  void KillFocus();
  int OnSetFocus();
  int IsFocused() const { return m_bFocused; }

  // ---- input-method composition (jx_inputime.cpp)
  int OnImeStartComposition(uint64_t wParam, int64_t lParam);
  int OnImeComposition(uint64_t wParam, int64_t lParam);
  int OnImeEndComposition(uint64_t wParam, int64_t lParam);
  int OnImeNotify(uint64_t wParam);
  int OnImeKeepEnglish();
  // Cancels the composition at the input method; its text stays.
  void ClearCompositeChar();
  // Commits a composition in progress.
  void CompleteCompositeChar();
  // While focused: tells the window's input method where the caret is, so
  // its composition and candidate windows open at it.
  void ReportCaretToIme();
  void InitIMEController();
  void SetImeUse(const Jx_XString& name, int apply);
  void SetImeUse(int use, int apply);
  void SetImeMode(const Jx_XString& name, int apply);
  void SetImeMode(int mode, int apply);
  void SetIme(const Jx_XString& use, const Jx_XString& mode);
  int GetImeUse(Jx_XString& out) const;
  int GetImeMode(Jx_XString& out) const;
  // "conversion,sentence" of the window's input method; "0,0" without.
  Jx_XString GetImeStatus() const;
  Jx_Point SGNode2Window(const Jx_Point& point) const;
  void ResetComposition();

  // ---- plain properties
  void SetTextColor(Jx_Colorref colour);
  void SetSelectedTextcolor(Jx_Colorref colour);
  void SetSelectedBrush(const Jx_Brush& brush);
  void SetSelectedBackgroundColor(Jx_Colorref colour);
  void SetCaretColor(const Jx_Brush& brush);
  void SetCompositeTextColor(Jx_Colorref colour) { m_clrCompositionText = colour; }
  void SetCursor(int cursor) { m_nCursor = cursor; }
  void SetMaxLength(int length) { m_nMaxLength = length; }
  void SetUseSoftKeyboard(int on) { m_bSoftKeyboard = on; }
  int IsReadOnly() const { return m_bReadOnly; }
  // The input method learns whether typing is allowed.
  void SetReadOnly(int on);
  void SetPadding(int top, int right, int bottom, int left);
  void GetPadding(Jx_Rect& out) const;
  Jx_Rect GetClientRect() const { return m_rcClient; }
  Jx_Rect GetClientPaddingRect() const;
  void SetClientRect(const Jx_Rect& rect);
  void SetClientRect(int width, int height);
  void SetLetterSpacing(int spacing) { m_nLetterSpacing = spacing; }
  void SetWordSpacing(int spacing) { m_nWordSpacing = spacing; }

  // ---- measuring
  virtual double GetTextWidth(const char16_t* text, int length);
  virtual double GetTextWidth(const Jx_XString& text);
  // Length -1: up to the terminating zero.
  virtual int MeasureText(const char16_t* text, int length, Jx_RectF& out);
  // 0 for an empty text, else 1.
  virtual int MeasureText(const Jx_XString& text, Jx_RectF& out);
  // One line with the engine's font, spacings and tab size.
  void MeasureString(const Jx_XString& text, Jx_RectF& out);

  // ---- line layout (jx_inputlayout.cpp)
  int RecalcLineInfo(unsigned flags, int dropAll);
  void SetFontInfo(const Jx_VGFontInfo& font);
  void SetTextAlign(unsigned align);
  void SetWordWrap(unsigned flags);
  void SetUseMultiline(int on);
  void SetLineHeight(int height);
  void SetTabSize(int size);
  void SetRtlDirection(int rtl);
  int GetLineCount() const;
  int GetLineByteLength(int line) const;
  int GetLineOfIndex(int index) const;
  double GetLineStartX(int line, int align);
  int GetLineHeight();
  void LayoutLines();
  void AlignLines(int align);
  void LayoutLinesRTL(unsigned flags, int dropAll);

  // ---- caret geometry, hit testing, scrolling (jx_inputcaretpos.cpp)
  double GetIndexX(int index);
  int GetIndexXRTL(int index);
  int HitTest(const Jx_Point& point);
  int HitTestLine(double x, int line);
  int HitTestLineRTL(int x, int line);
  // Right-to-left width of the items wholly inside [start, end) of the
  // layout, of the text's layout, or (empty text) of the paragraph holding
  // end from the start of end's line.
  int GetRangeWidthRTL(const Jx_TextLayout* layout, const Jx_XString& text, int start, int end);
  void SetCaretRect(const int& index);
  Jx_Rect SetCaretRect(const Jx_Point& topLeft);
  double GetCaretCharWidth(int index);
  void FitScrollPos(int onlyRebase, int jumpToEnd);
  int GetVisibleLines(int top, int height, int& first, int& last);
  int GetHScrollPos() const { return m_nHScroll; }
  int GetVScrollPos() const { return m_nVScroll; }
  void SetHScrollPos(int pos);
  void SetVScrollPos(int pos);

  // ---- caret (the blink routine runs on "dv-caret")
  static unsigned CaretBlinkThread(void*);
  // Takes the caret for this engine and marks it focused (the focus
  // handling of the keys and mouse builds on it).
  void TakeCaret();
  // Writes the focus flag (the UI thread) under the caret's step lock.
  void SetFocused(int focused);
  // One step of the blink routine for the owner: toggles its phase,
  // publishes it and asks for a repaint. 0 when no focused owner.
  static int BlinkStep();

  // ---- fields, in order
  // The edit lock: after the graph's lock and the node lock (see above).
  Jx_ThreadMutex m_Lock;
  uint8_t m_bLockInit = 1;
  Jx_EventHandler* m_pHandlers = nullptr;
  Jx_XString m_strPrevDisplay;
  int32_t m_nChangedStart = 0, m_nChangedEnd = 0;
  Jx_InputHost* m_pHost = nullptr;
  Jx_InputDrawInfo m_DrawInfo JX_GUARDED_BY(m_Lock);  // the caret thread publishes it too
  std::vector<int32_t> m_LineStarts;
  std::vector<Jx_Rect> m_LineRects;
  std::vector<Jx_InputParagraph> m_Paragraphs;
  Jx_Rect m_rcClause, m_rcComposition;
  int32_t m_bRtl = 0, m_bPrevRtl = 0;
  Jx_XString m_strValue;
  // The value as it was before the current key, command or SetValue.
  Jx_XString GetSavedValue() const { return m_SavedValue.Get(m_strValue); }
  Jx_XString m_strDisplay;
  Jx_Rect m_rcClient;
  Jx_Rect m_rcText;
  Jx_XString m_strAnnouncement;
  Jx_Caret m_Caret;
  int32_t m_nCaret = 0;
  int32_t m_nCaretLine = 0;
  int32_t m_nAnchor = 0;
  int32_t m_nSavedAnchor = 0;
  int32_t m_nPressIndex = 0;
  int32_t m_nSelEnd = 0;
  int32_t m_nFirstVisibleLine = 0, m_nLastVisibleLine = 0;
  int32_t m_nLengthAtPress = 0;
  int32_t m_nTabSize = 8;
  int32_t m_nLineHeight = -1;
  int32_t m_nFontHeight = 0, m_nAscent = 0, m_nDescent = 0;
  double m_dCaretWidth = 0;
  int32_t m_bInsertMode = 1;
  int32_t m_nMouseState = 0;
  // Written under the caret's step lock (SetFocused), read by the caret
  // thread under it.
  int32_t m_bFocused = 0;
  int32_t m_bEnabled = 1;
  int32_t m_bMultiline = 0;
  int32_t m_bPassword = 0;
  int32_t m_bReadOnly = 0;
  int32_t m_nMaxLength = 0;
  int32_t m_nImeUse = 0;
  int32_t m_nImeMode = 0;
  int32_t m_bSoftKeyboard = 1;
  int32_t m_bTouchKeyboardSystem = 0;
  int32_t m_nTextAlign = -1;
  Jx_VGFontInfo m_Font;
  Jx_Colorref m_clrText = 0xff000000;
  int32_t m_nWrapMode = 0;
  int32_t m_nCursor = 32513;
  Jx_Colorref m_clrSelectedText = 0xffffffff;
  Jx_Colorref m_clrSelectionBackground = 0xff000000;
  Jx_Brush m_SelectionBrush;
  Jx_Rect m_rcSelectedBlock;
  Jx_Brush m_CaretBrush;
  Jx_Rect m_rcCaret;
  Jx_Colorref m_clrCompositionText = 0xff000000;
  int32_t m_nHScroll = 0, m_nVScroll = 0;
  Jx_Point m_ptLastMouse;
  // Composing flag, composition width, IME cursor, composition length,
  // composition start and end, target clause start and end.
  int32_t m_bComposing = 0, m_nCompWidth = 0, m_nImeCursor = 0, m_nCompLength = 0;
  int32_t m_nCompStart = -1, m_nCompEnd = -1, m_nClauseStart = -1, m_nClauseEnd = -1;
  int32_t m_bCompositionAllowed = 0;
  // Set while a composition message is put in place: the caret passes
  // through places the input method is not told of.
  int32_t m_bImeUpdating = 0;
  int32_t m_nPaddingTop = 0, m_nPaddingRight = 0, m_nPaddingBottom = 0, m_nPaddingLeft = 0;
  int32_t m_nLetterSpacing = 0, m_nWordSpacing = 0;
  int32_t m_bShowAsIs = 0;
  Jx_Point m_ptPress;
  int32_t m_bKeepSelection = 0;
  int32_t m_bSelectAllToggle = 0;
  // The high half of a character typed as two surrogates.
  char16_t m_chPendingHigh = 0;
  Jx_ImeController m_ImeController;

 private:
  // SetValue's change, under the edit lock.
  void ReplaceValue(const Jx_XString& text, int showAsIs) JX_REQUIRES(m_Lock);
  // What a left-to-right layout depends on besides the text; a layout made
  // under other settings is never reused.
  struct LayoutKey {
    bool valid = false;
    Jx_XString face;
    int32_t height = 0;
    uint32_t fontFlags = 0;
    int32_t width = 0, mode = 0, tabSize = 0, letterSpacing = 0, wordSpacing = 0;
    bool operator==(const LayoutKey& o) const {
      return valid && o.valid && face == o.face && height == o.height && fontFlags == o.fontFlags &&
             width == o.width && mode == o.mode && tabSize == o.tabSize && letterSpacing == o.letterSpacing &&
             wordSpacing == o.wordSpacing;
    }
  };
  // Lays out the wrapped lines from the paragraph start `from` on: for each
  // line its width and the start of the line after it. Stops after the
  // first hard break that ends past `stopAfter` and answers where it ended,
  // or lays out to the text's end and answers -1.
  int LayoutParagraphs(int from, int stopAfter, int mode, int width, std::vector<int32_t>& next,
                       std::vector<int32_t>& widths);
  // Re-lays out only the paragraphs between the last layout's text and the
  // display text that differ, keeping the lines before and shifting the
  // lines after; false when the last layout cannot be reused.
  // `first` and `count` receive the lines that changed; `moved` whether
  // the lines after them moved.
  bool RelayoutChanged(const LayoutKey& key, int& first, int& count, bool& moved);
  // Line rectangles and the text rectangle from the line widths; with
  // `from` and `count` only those lines' rectangles are rebuilt (the others
  // keep their places when the number of lines stayed).
  void BuildLineRects(int from = 0, int count = -1);
  // What the line rectangles depend on besides the line widths.
  std::vector<int32_t> RectKey();

  // One edit of the text: `removed` units at `at` became `inserted` units.
  // `plain`: the display text was the value itself before it and stays so
  // (no masking, no CR LF pair before, made or split).
  struct TextEdit {
    bool valid = false, plain = false;
    int32_t at = 0, removed = 0, inserted = 0;
    // `crlf`: the display text (the value with its CR LF pairs as LF) was
    // made from the value before the edit; the edit changes it from `dispAt`
    // on, `dispRemoved` units becoming m_PendingDisplay, and `pairsAt` CR LF
    // pairs stand before `dispAt` in the new value.
    bool crlf = false;
    int32_t dispAt = 0, dispRemoved = 0, pairsAt = 0;
  };
  // The display text an edit brings (see TextEdit::crlf).
  std::u16string m_PendingDisplay;
  // The value the display text was made from (unmasked), held so that its
  // block stays as it is.
  Jx_XString m_DisplayOf;
  // A value index and the CR LF pairs before it in m_DisplayOf, so that
  // converting an index near the last one scans only the units between.
  struct CrLfMark {
    bool valid = false;
    int32_t at = 0, pairs = 0;
  };
  mutable CrLfMark m_CrLfMark;
  // The CR LF pairs wholly before a value index (their LF before it).
  int PairsBefore(int valueIndex) const;
  // Replaces `removed` units at `at` of s by `inserted` units of text; a
  // long text still shared is written whole into a spare block.
  static void ReplaceUnits(Jx_XString& s, std::vector<Jx_XString>& spares, int at, int removed, const char16_t* text,
                           int inserted);
  std::vector<Jx_XString> m_SpareDisplays;
  // A new block for a text of `length` units with room to grow; data
  // receives its units (null when memory ran out).
  static Jx_XString RoomyBlock(int length, char16_t*& data);
  // The value at a moment, kept without holding the value's block (which
  // an edit then changes in place): edits since record only the units
  // they replaced, and a value replaced whole keeps the old one.
  class ValueSnapshot {
   public:
    // The snapshot is the value as it is now.
    void Take();
    // No snapshot: edits are no longer recorded.
    void Drop() { *this = ValueSnapshot(); }
    // The value before is about to be replaced whole.
    void Replace(const Jx_XString& before);
    // `removed` units at `at` of the value before are about to become
    // `inserted` other units.
    void Edit(const Jx_XString& before, int at, int removed, int inserted);
    // The value at the snapshot, given the value now.
    Jx_XString Get(const Jx_XString& now) const;
    bool Differs(const Jx_XString& now) const;

   private:
    // Beyond this many units an edited snapshot keeps the whole old value.
    static constexpr size_t kMaxOld = 1 << 16;
    bool m_bActive = false, m_bWhole = false, m_bEdited = false;
    Jx_XString m_strWhole;
    // Units [from, to) of the value now were m_Old at the snapshot; the
    // rest is unchanged.
    int32_t m_nFrom = 0, m_nTo = 0;
    std::u16string m_Old;
  };
  ValueSnapshot m_SavedValue;
  // The value before the character being typed (its own "oninput").
  ValueSnapshot m_CharBefore;
  // Tells the snapshots of an edit of the value about to be made.
  void NoteValueEdit(int at, int removed, int inserted);
  void NoteValueReplaced();
  // The display text as the published pieces (valid: they hold the display
  // text as it is), and how often the display text changed; the layout
  // notes the count it was made at.
  Jx_SharedText m_DisplayPieces;
  bool m_bPiecesValid = false;
  uint64_t m_nDisplayVersion = 1, m_nLaidOutVersion = 0;
  // What the host was last told (TellAccessibleText).
  uint64_t m_nToldDisplayVersion = 1;
  int32_t m_nToldCaret = 0, m_nToldAnchor = 0;
  int32_t m_nLaidOutLength = 0;
  // Lets go of the engine's own extra holds on the value and display blocks
  // (kept for comparisons only) so that an edit can change them in place.
  void ReleaseOwnHolds();
  // Given by the editing functions to the SetText that follows them.
  TextEdit m_PendingEdit;
  // The same edit in display indexes, when the text before it is the one
  // last laid out: the next layout takes the changed paragraphs from it
  // instead of comparing the two texts.
  TextEdit m_LayoutEdit;
  // The same block of text (so the same text, as a shared block never
  // changes): no comparison of a long text.
  static bool SameBlock(const Jx_XString& a, const Jx_XString& b) {
    return a.GetLength() == b.GetLength() && a.GetData() == b.GetData();
  }
  static bool SameText(const Jx_XString& a, const Jx_XString& b) { return SameBlock(a, b) || a == b; }
  // Blocks of earlier values of a long text (kReuseFrom units or more),
  // the newest last: an edit writes the new value into one that nothing
  // else holds any more.
  static constexpr int kReuseFrom = 1 << 16;
  static constexpr size_t kSpareValues = 2;
  std::vector<Jx_XString> m_SpareValues;
  // Value edits go through here: the value changes, then the display text,
  // from the edit alone when it can.
  void EditValue(int at, int removed, const char16_t* text, int inserted);

  // Widths of single clusters measured by the layout under the current
  // settings (emptied when they change): a long text holds few distinct
  // clusters.
  std::unordered_map<std::u16string, double> m_ClusterWidths;
  // The measuring settings those widths were taken under.
  struct MeasureKey {
    Jx_XString face;
    int32_t height = 0;
    uint32_t fontFlags = 0;
    int32_t letterSpacing = 0, wordSpacing = 0, tabSize = 0, rtl = 0;
    bool operator==(const MeasureKey&) const = default;
  };
  MeasureKey m_MeasureKey;
  // Empties the widths when the measuring settings changed since.
  void SyncClusterWidths();
  // The left-to-right layout's line widths, the text and settings it was
  // made from.
  std::vector<int32_t> m_LineWidths;
  Jx_XString m_strLaidOut;
  LayoutKey m_LayoutKey;
  // The rectangle settings of the last layout and its text rectangle.
  std::vector<int32_t> m_LaidOutRectKey;
  Jx_Rect m_rcLaidOutText;
  int32_t m_nLaidOutAlign = -1;
  // Set whenever the line tables change: the next publication shares new
  // copies of them (and of the rectangles when the scroll offsets moved).
  bool m_bLinesChanged = true;
  int32_t m_nPublishedHScroll = 0, m_nPublishedVScroll = 0;

  // Refreshes the font metrics.
  void RefreshMetrics();
  // The width of one cluster alone, or a TAB's advance from x to its stop;
  // widths come from the cluster table (SyncClusterWidths first).
  double AdvanceCluster(const char16_t* text, int index, int length, double x);
  // A line that holds right-to-left text, shaped and reordered as it is
  // drawn (on the engine's base direction): false, and nothing filled,
  // for a line without such text, which keeps the cluster-by-cluster
  // positions. `start` receives the line's first index.
  bool LineVisual(int line, Jx_VisualLine& visual, int& start);
  // A caret step left (-1) or right (1) in the visual order of a line with
  // right-to-left text; false when the line has none or the step leaves it.
  bool MoveCaretVisually(int direction, int shift);
  // One cluster back (-1) or forward (1) in the text.
  void MoveCaretLogically(int direction, int shift);
  // The paragraph of a right-to-left line and its layout; false without.
  bool LineLayoutRTL(int line, Jx_InputParagraph& para, Jx_ObjectPtrT<TextLayout>& layout);
  // The caret one line up (-1) or down (1); the announcement of the move.
  void MoveCaretLine(int direction, int shift);
  // Page Up (-1) or Down (1), Home (-2) or End (2).
  void MoveCaretJump(int where, int shift, int ctrl);
  int Held(int virtualKey) const;
  // A window client point as the line layout takes it.
  Jx_Point LayoutPoint(int64_t lParam) const;
  void* NativeWindow() const;
};

#endif  // JX_INPUTCONTEXT_H
