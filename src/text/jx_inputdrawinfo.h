// The drawing state an editing engine publishes to the render thread: a
// complete record for every publication, so the render side never reads
// the engine itself (it paints from its last copy). Its tables are shared
// and never changed once made: copying a record copies no table, and a
// table the render thread still holds stays as it was published.
#ifndef JX_INPUTDRAWINFO_H
#define JX_INPUTDRAWINFO_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "render/jx_brush.h"
#include "render/jx_rect.h"

// One hard line of a right-to-left text: [start, end), end after its break.
struct Jx_InputParagraph {
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const Jx_InputParagraph&) const = default;
};

// A read-only array shared between copies (the reference count is
// atomic, so copies may live on different threads). Assigning makes a new
// array; nothing changes one already made.
template <class T>
class Jx_SharedTable {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  Jx_SharedTable() = default;
  Jx_SharedTable(std::vector<T> items)
      : m_pItems(items.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(items))) {}
  Jx_SharedTable(std::initializer_list<T> items) : Jx_SharedTable(std::vector<T>(items)) {}

  const std::vector<T>& Items() const { return m_pItems ? *m_pItems : Empty(); }
  size_t size() const { return Items().size(); }
  bool empty() const { return Items().empty(); }
  const T& operator[](size_t i) const { return Items()[i]; }
  const_iterator begin() const { return Items().begin(); }
  const_iterator end() const { return Items().end(); }
  const T& back() const { return Items().back(); }
  // True when both copies hold the very same array.
  bool SharesWith(const Jx_SharedTable& other) const { return m_pItems == other.m_pItems; }

  friend bool operator==(const Jx_SharedTable& a, const Jx_SharedTable& b) { return a.Items() == b.Items(); }
  friend bool operator==(const Jx_SharedTable& a, const std::vector<T>& b) { return a.Items() == b; }

 private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<T>> m_pItems;
};

// A read-only text shared between copies, held as pieces of a few
// thousand units: a new version made by an edit copies only the pieces the
// edit touched and shares the others with the version before, so a long
// text that changes by a character costs a piece, not the whole text.
class Jx_SharedText {
 public:
  // Units a piece made from a longer text holds; a piece made by an edit
  // holds up to twice as many.
  static constexpr int kPieceLength = 4096;

  Jx_SharedText() = default;
  // A short text is held as it is (its block shared); a longer one is
  // copied into pieces.
  Jx_SharedText(const Jx_XString& text);

  int GetLength() const { return m_pPieces ? m_pPieces->length : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  // 0 outside the text.
  char16_t GetAt(int index) const;
  // Clipped to the text, as Jx_XString::GetMid.
  Jx_XString GetMid(int start, int count) const;
  // The whole text in one string.
  Jx_XString Flat() const;
  std::string ToUtf8() const { return Flat().ToUtf8(); }
  // This text with `removed` units at `at` replaced by the `inserted` units
  // that `now` (the whole new text) holds there; the pieces the edit did
  // not touch are shared. An edit that does not fit this text gives a copy
  // of `now`.
  Jx_SharedText Edited(const Jx_XString& now, int at, int removed, int inserted) const;
  // True when both copies hold the very same pieces.
  bool SharesWith(const Jx_SharedText& other) const { return m_pPieces == other.m_pPieces; }
  size_t GetPieceCount() const { return m_pPieces ? m_pPieces->pieces.size() : 0; }
  const Jx_XString& GetPiece(size_t i) const { return m_pPieces->pieces[i]; }

  friend bool operator==(const Jx_SharedText& a, const Jx_XString& b);
  friend bool operator==(const Jx_SharedText& a, const Jx_SharedText& b);

 private:
  struct Pieces {
    std::vector<Jx_XString> pieces;
    // Where each piece starts in the text.
    std::vector<int32_t> starts;
    int32_t length = 0;
  };
  // The piece that holds index (the last one for the end of the text).
  size_t PieceOf(int index) const;
  // Appends `text` (count units at from) to `out` as pieces.
  static void Cut(const char16_t* text, int count, Pieces& out);
  std::shared_ptr<const Pieces> m_pPieces;
};

class Jx_InputDrawInfo {
 public:
  Jx_InputDrawInfo() { Reset(); }
  Jx_InputDrawInfo(const Jx_InputDrawInfo& other) { Set(other); }
  Jx_InputDrawInfo& operator=(const Jx_InputDrawInfo& other) {
    Set(other);
    return *this;
  }

  // Every field back to its reset value, arrays emptied and freed.
  void Reset();
  // Copies every member: strings and tables shared, brushes deeply.
  void Set(const Jx_InputDrawInfo& other);

  // The display text; in single-line mode without its CR and LF units.
  Jx_SharedText m_strText;
  Jx_Colorref m_clrText = 0xff000000;
  Jx_VGFontInfo m_Font;
  int32_t m_nTextAlign = -1;
  // "tabindent": tab stops follow the tab size.
  int32_t m_nDrawOption = 4096;
  // View coordinates.
  Jx_Rect m_rcText;
  Jx_Rect m_rcClient;
  int32_t m_nFirstVisibleLine = 0;
  int32_t m_nLastVisibleLine = 0;
  Jx_SharedTable<int32_t> m_LineStarts;
  // View coordinates (moved by the scroll offsets).
  Jx_SharedTable<Jx_Rect> m_LineRects;
  Jx_Rect m_rcClause;
  Jx_Rect m_rcComposition;
  Jx_Rect m_rcSelectedBlock;
  Jx_Brush m_SelectionBrush;
  Jx_Rect m_rcCaret;
  Jx_Brush m_CaretBrush;
  int32_t m_bCaretVisible = 0;
  // Indexes of m_strText, start <= end.
  int32_t m_nSelStart = 0;
  int32_t m_nSelEnd = 0;
  // 0xffffffff: selected text keeps the text colour.
  Jx_Colorref m_clrSelectedText = 0xffffffff;
  int32_t m_bMultiline = 0;
  int32_t m_bComposing = 0;
  int32_t m_nCompStart = -1;
  int32_t m_nCompEnd = -1;
  Jx_Colorref m_clrCompositionText = 0xff000000;
  // Single-line mode: display indexes of the removed CR and LF units, in
  // descending order.
  Jx_SharedTable<int32_t> m_RemovedBreaks;

  // What else the painter needs and must not read from the engine: the
  // measuring settings, the direction and the right-to-left paragraphs.
  int32_t m_nLetterSpacing = 0;
  int32_t m_nWordSpacing = 0;
  int32_t m_nTabSize = 8;
  int32_t m_nLineHeight = -1;
  // Left, top, right and bottom padding: line rectangles and the caret are
  // relative to the client rectangle shrunk by it.
  Jx_Rect m_rcPadding;
  int32_t m_bRtl = 0;
  Jx_SharedTable<Jx_InputParagraph> m_Paragraphs;
};

#endif  // JX_INPUTDRAWINFO_H
