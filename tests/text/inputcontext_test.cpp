// The editing engine: published records, line layout for each wrap mode,
// caret geometry, hit testing and scrolling, with pinned fonts.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"
#include "text/jx_shapedruncache.h"
#include "input_test_host.h"
#include "text_test_util.h"

namespace {

class InputContextTest : public ::testing::Test {
 protected:
  // A monospaced engine `columns` ASCII cells wide (no padding).
  void Make(int32_t wrap, int columns, int height = 200, bool multiline = true) {
    m_Engine = std::make_unique<Jx_InputContext>();
    m_Engine->Create(&m_Host);
    m_Engine->SetFontInfo(Mono());
    m_Cell = m_Engine->GetTextWidth(Jx_XString(u"a"));
    m_Engine->SetClientRect(JxRoundHalfAway(columns * m_Cell), height);
    m_Engine->SetUseMultiline(multiline ? 1 : 0);
    if (wrap != JX_WRAP_LINES) m_Engine->SetWordWrap(static_cast<unsigned>(wrap));
  }
  std::vector<int32_t> Starts() const { return m_Engine->m_LineStarts; }
  // A new engine laid out once, with this engine's client rectangle.
  std::unique_ptr<Jx_InputContext> Fresh(RecordingHost& host, int32_t wrap, const Jx_XString& value, int password) {
    auto fresh = std::make_unique<Jx_InputContext>();
    fresh->Create(&host);
    fresh->SetFontInfo(Mono());
    fresh->SetClientRect(m_Engine->GetClientRect());
    fresh->SetUseMultiline(1);
    if (wrap != JX_WRAP_LINES) fresh->SetWordWrap(static_cast<unsigned>(wrap));
    if (password) fresh->SetPassword(password);
    fresh->SetValue(value, 0);
    return fresh;
  }

  RecordingHost m_Host;
  std::unique_ptr<Jx_InputContext> m_Engine;
  double m_Cell = 0;
};

TEST_F(InputContextTest, SingleLineRecordDropsBreaksAndShiftsTheSelection) {
  Make(JX_WRAP_SINGLE, 20, 30, false);
  m_Engine->SetValue(Jx_XString(u"a\r\nb"), 0);
  EXPECT_EQ(m_Engine->GetDisplayText(), Jx_XString(u"a\nb"));
  const Jx_InputDrawInfo& d = m_Host.Last();
  EXPECT_EQ(d.m_strText, Jx_XString(u"ab"));
  EXPECT_EQ(d.m_RemovedBreaks, std::vector<int32_t>({1}));

  const struct {
    int anchor, end, start, published;
  } cases[] = {{0, 3, 0, 2}, {2, 3, 1, 2}, {3, 0, 0, 2}};
  for (const auto& c : cases) {
    m_Engine->m_nAnchor = c.anchor;
    m_Engine->m_nSelEnd = c.end;
    ASSERT_EQ(m_Engine->UpdateDrawInfo(JX_IDI_SELECTION), 1);
    EXPECT_EQ(m_Host.Last().m_nSelStart, c.start) << c.anchor << ".." << c.end;
    EXPECT_EQ(m_Host.Last().m_nSelEnd, c.published) << c.anchor << ".." << c.end;
  }
}

TEST_F(InputContextTest, NothingIsPublishedWithoutAHostThatCanShowIt) {
  Jx_InputContext lone;
  EXPECT_EQ(lone.UpdateDrawInfo(JX_IDI_ALL), 0);
  m_Host.canPublish = 0;
  Make(JX_WRAP_LINES, 10);
  EXPECT_TRUE(m_Host.published.empty());
  // The engine is still up to date: the next publication carries it whole.
  m_Engine->SetValue(Jx_XString(u"xy"), 0);
  m_Host.canPublish = 1;
  ASSERT_EQ(m_Engine->UpdateDrawInfo(JX_IDI_ALL), 1);
  EXPECT_EQ(m_Host.Last().m_strText, Jx_XString(u"xy"));
  EXPECT_EQ(m_Host.Last().m_Font.m_strFaceName, Jx_XString(u"DejaVu Sans Mono"));
}

TEST_F(InputContextTest, ClientRectangleRepublishesEverything) {
  Make(JX_WRAP_LINES, 10);
  m_Host.published.clear();
  m_Engine->SetClientRect(200, 30);
  EXPECT_EQ(m_Engine->GetClientRect(), (Jx_Rect{0, 0, 200, 30}));
  ASSERT_FALSE(m_Host.published.empty());
  EXPECT_EQ(m_Host.Last().m_rcClient, (Jx_Rect{0, 0, 200, 30}));
  // A composition colour alone waits for the next composition update.
  const size_t before = m_Host.published.size();
  m_Engine->SetCompositeTextColor(0xff00ff00);
  EXPECT_EQ(m_Host.published.size(), before);
}

TEST_F(InputContextTest, LineStartsForEachWrapMode) {
  const struct {
    int32_t mode;
    int columns;
    const char16_t* text;
    std::vector<int32_t> starts;
  } cases[] = {
      {JX_WRAP_SINGLE, 4, u"abcdefg", {0, 7}},
      {JX_WRAP_SINGLE, 4, u"", {0, 0}},
      {JX_WRAP_LINES, 4, u"a\nb\n", {0, 2, 4, 4}},
      {JX_WRAP_LINES, 4, u"a\rb", {0, 2, 3}},
      {JX_WRAP_LINES, 4, u"ab\r\ncd", {0, 3, 5}},  // the display text has one LF
      {JX_WRAP_ANY, 4, u"abcdefghij", {0, 4, 8, 10}},
      {JX_WRAP_WORDS, 4, u"ab cd efgh", {0, 3, 6, 10}},
      // A word wider than the area breaks before the cluster that overflows.
      {JX_WRAP_WORDS, 4, u"abcdefghij", {0, 4, 8, 10}},
      // Spaces stay on their line in 0x90; in 0x50 one that does not fit
      // starts the next line.
      {JX_WRAP_WORDS, 4, u"abcd efg", {0, 5, 8}},
      {JX_WRAP_WORDS_CJK, 4, u"abcd efg", {0, 4, 8}},
      {JX_WRAP_WORDS_CJK, 4, u"ab cd efgh", {0, 3, 6, 10}},
  };
  for (const auto& c : cases) {
    Make(c.mode, c.columns, 200, c.mode != JX_WRAP_SINGLE);
    m_Engine->SetValue(Jx_XString(c.text), 0);
    EXPECT_EQ(Starts(), c.starts) << "mode " << c.mode << " text " << Jx_XString(c.text).ToUtf8();
  }
}

TEST_F(InputContextTest, HangulWithoutSpacesBreaksAtEveryOverflowingCluster) {
  Make(JX_WRAP_WORDS_CJK, 4);
  const double hangul = m_Engine->GetTextWidth(Jx_XString(u"\uAC00"));
  ASSERT_GT(hangul, 0);
  m_Engine->SetClientRect(JxRoundHalfAway(2 * hangul), 200);
  m_Engine->SetValue(Jx_XString(u"\uAC00\uB098\uB2E4\uB77C\uB9C8"), 0);
  EXPECT_EQ(Starts(), std::vector<int32_t>({0, 2, 4, 5}));
}

TEST_F(InputContextTest, LineRectanglesAndAlignment) {
  Make(JX_WRAP_ANY, 4, 200);
  m_Engine->SetValue(Jx_XString(u"abcdef"), 0);
  const int h = m_Engine->GetLineHeight();
  const int full = JxRoundHalfAway(4 * m_Cell), rest = JxRoundHalfAway(2 * m_Cell);
  ASSERT_EQ(m_Engine->m_LineRects.size(), 2u);
  EXPECT_EQ(m_Engine->m_LineRects[0], (Jx_Rect{0, 0, full, h}));
  EXPECT_EQ(m_Engine->m_LineRects[1], (Jx_Rect{0, h, rest, 2 * h}));
  EXPECT_EQ(m_Engine->m_rcText, (Jx_Rect{0, 0, full, 2 * h}));

  m_Engine->SetTextAlign(8);  // right
  EXPECT_EQ(m_Engine->m_LineRects[1].left, full - rest);
  EXPECT_EQ(m_Engine->m_LineRects[1].right, full);

  // The default alignment of a single-line engine centres it vertically.
  Make(JX_WRAP_SINGLE, 10, 60, false);
  m_Engine->SetValue(Jx_XString(u"abc"), 0);
  const int fh = m_Engine->m_nFontHeight;
  EXPECT_EQ(m_Engine->m_LineRects[0].top, 60 / 2 - fh / 2);
  // An empty single line: one rectangle of width 0 and the line's height.
  m_Engine->SetValue(Jx_XString(u""), 0);
  EXPECT_EQ(Starts(), std::vector<int32_t>({0, 0}));
  ASSERT_EQ(m_Engine->m_LineRects.size(), 1u);
  EXPECT_EQ(m_Engine->m_LineRects[0].Width(), 0);
  EXPECT_EQ(m_Engine->m_LineRects[0].Height(), m_Engine->GetLineHeight());
}

TEST_F(InputContextTest, LineLengthsAndLinesOfIndexes) {
  Make(JX_WRAP_LINES, 10);
  m_Engine->SetValue(Jx_XString(u"ab\r\ncd\ne"), 0);  // display "ab\ncd\ne"
  const struct {
    int line, length;
  } lengths[] = {{0, 2}, {1, 2}, {2, 1}, {3, 0}, {-1, 0}};
  for (const auto& c : lengths) EXPECT_EQ(m_Engine->GetLineByteLength(c.line), c.length) << c.line;
  const struct {
    int index, line;
  } lines[] = {{0, 0}, {2, 0}, {3, 1}, {6, 2}, {99, 2}};
  for (const auto& c : lines) EXPECT_EQ(m_Engine->GetLineOfIndex(c.index), c.line) << c.index;
}

TEST_F(InputContextTest, TabsMoveToTheirStopAndATabSizeOfZeroStaysFinite) {
  Make(JX_WRAP_LINES, 40);
  m_Engine->SetTabSize(4);
  m_Engine->SetValue(Jx_XString(u"a\tb"), 0);
  const double stop = m_Engine->GetTextWidth(Jx_XString(u"\t"));
  EXPECT_NEAR(m_Engine->GetIndexX(2), stop, 0.01);
  m_Engine->SetTabSize(0);
  for (int i = 0; i <= 3; ++i) EXPECT_TRUE(std::isfinite(m_Engine->GetIndexX(i))) << i;
  EXPECT_GT(m_Engine->m_rcText.Width(), 0);
}

TEST_F(InputContextTest, HitTestsAndCaretRectangles) {
  Make(JX_WRAP_LINES, 20);
  m_Engine->SetValue(Jx_XString(u"abcd\nefgh"), 0);
  const int h = m_Engine->GetLineHeight();
  const struct {
    double x;
    int y, index;
  } hits[] = {
      {m_Cell * 1.4, 1, 1},   // left of b's middle: before b
      {m_Cell * 1.6, 1, 2},   // right of it: after b
      {-5, 1, 0},            // left of the line
      {m_Cell * 30, 1, 4},    // right of a line: its end, before its break
      {m_Cell * 0.6, h + 1, 6},
      {m_Cell * 2, -50, 2},   // above everything: line 0
      {m_Cell * 2, 9999, 7},  // below everything: the last line
  };
  for (const auto& c : hits)
    EXPECT_EQ(m_Engine->HitTest(Jx_Point{int(c.x), c.y}), c.index) << c.x << "," << c.y;

  m_Engine->m_nCaret = 1;
  m_Engine->SetCaretRect(m_Engine->m_nCaret);
  const Jx_Rect insert = m_Engine->m_rcCaret;
  EXPECT_EQ(insert.left, JxRoundHalfAway(m_Cell));
  EXPECT_EQ(insert.Width(), 1);
  EXPECT_EQ(insert.Height(), m_Engine->m_nAscent + m_Engine->m_nDescent);
  EXPECT_EQ(m_Host.Last().m_rcCaret, insert);

  m_Engine->m_bInsertMode = 0;  // overwrite: the caret covers the next character
  m_Engine->SetCaretRect(m_Engine->m_nCaret);
  EXPECT_EQ(m_Engine->m_rcCaret.Width(), JxRoundHalfAway(m_Cell));

  m_Engine->m_bInsertMode = 1;  // composing: a line one pixel high under it
  m_Engine->m_bComposing = 1;
  m_Engine->m_nCompWidth = 12;
  m_Engine->SetCaretRect(m_Engine->m_nCaret);
  EXPECT_EQ(m_Engine->m_rcCaret, (Jx_Rect{insert.left - 12, insert.bottom - 1, insert.left, insert.bottom}));
}

TEST_F(InputContextTest, TypingPastTheRightEdgeScrollsAndHomeScrollsBack) {
  Make(JX_WRAP_SINGLE, 10, 30, false);
  m_Engine->SetClientRect(100, 30);
  m_Engine->SetValue(Jx_XString(u"0123456789012345678901234567890"), 0);
  ASSERT_GT(m_Engine->m_rcText.Width(), 250);
  m_Engine->m_nCaret = m_Engine->GetDisplayText().GetLength();
  m_Host.scrolls.clear();
  m_Engine->RecalcLineInfo(JX_IDI_TEXT, 0);
  const int x = JxRoundHalfAway(m_Engine->GetIndexX(m_Engine->m_nCaret));
  EXPECT_EQ(m_Engine->GetHScrollPos(), x - 100);
  ASSERT_EQ(m_Host.scrolls.size(), 1u);
  EXPECT_EQ(m_Host.scrolls[0], std::make_pair(x - 100, 0));
  EXPECT_EQ(m_Engine->m_rcText.left, -(x - 100));
  EXPECT_LT(m_Host.Last().m_LineRects[0].left, 0);

  m_Engine->m_nCaret = 0;  // Home
  m_Engine->RecalcLineInfo(JX_IDI_CARET, 0);
  EXPECT_EQ(m_Engine->GetHScrollPos(), 0);
  ASSERT_EQ(m_Host.scrolls.size(), 2u);
  EXPECT_EQ(m_Host.scrolls[1], std::make_pair(0, 0));

  // A given offset is kept (only the rectangles follow) until the next
  // relayout fits it again.
  m_Engine->SetHScrollPos(40);
  EXPECT_EQ(m_Engine->GetHScrollPos(), 40);
  EXPECT_EQ(m_Engine->m_rcText.left, -40);
}

TEST_F(InputContextTest, VisibleLines) {
  Make(JX_WRAP_LINES, 10);
  m_Engine->SetValue(Jx_XString(u"1\n2\n3\n4\n5\n6\n7\n8"), 0);
  m_Engine->m_nFontHeight = 20;
  const struct {
    int top, height, ok, first, last;
  } cases[] = {{40, 60, 1, 2, 4}, {0, 60, 1, 0, 2}, {0, 400, 1, 0, 8}, {100, 400, 1, 5, 7}, {0, 0, 0, -1, -1}};
  for (const auto& c : cases) {
    int first = -1, last = -1;
    EXPECT_EQ(m_Engine->GetVisibleLines(c.top, c.height, first, last), c.ok);
    EXPECT_EQ(first, c.first) << c.top << "," << c.height;
    EXPECT_EQ(last, c.last) << c.top << "," << c.height;
  }
}

// A change re-lays out only its paragraph; the result must equal a fresh
// full layout of the new text, whatever the edit does to the breaks.
TEST_F(InputContextTest, ChangedTextLaysOutAsAFullLayoutWould) {
  const Jx_XString base(u"one two three four\nfive six\r\nseven\reight nine ten eleven\n\n\x1100\x1161 \xD55C\xAD6D\n");
  const struct {
    int at, remove;
    const char16_t* insert;
  } edits[] = {
      {0, 0, u"x"},          {5, 1, u"yy"},    {19, 0, u"z"},     {18, 1, u""},   {18, 0, u"\n"},
      {28, 0, u"\n"},        {27, 1, u""},     {29, 0, u"\n"},    {34, 1, u""},   {34, 0, u"\n"},
      {0, 0, u"a b c d e f g h i j k"},        {40, 3, u"\xD55C"}, {50, 0, u"ab"}, {55, 1, u""}, {56, 0, u"q"},
      {0, 56, u""},          {0, 0, u"\r"},     {10, 20, u"\t\t"},
  };
  for (int32_t wrap : {JX_WRAP_LINES, JX_WRAP_ANY, JX_WRAP_WORDS_CJK, JX_WRAP_WORDS}) {
    Make(wrap, 9);
    RecordingHost freshHost;
    std::u16string text(base.GetData(), base.GetLength());
    m_Engine->SetValue(Jx_XString(text.data(), static_cast<int>(text.size())), 0);
    for (const auto& e : edits) {
      const size_t at = std::min<size_t>(e.at, text.size());
      text.replace(at, std::min<size_t>(e.remove, text.size() - at), e.insert);
      const Jx_XString value(text.data(), static_cast<int>(text.size()));
      m_Engine->SetValue(value, 0);
      const std::unique_ptr<Jx_InputContext> made = Fresh(freshHost, wrap, value, 0);
      const Jx_InputContext& fresh = *made;
      ASSERT_EQ(m_Engine->m_LineStarts, fresh.m_LineStarts) << "wrap " << wrap << ", edit at " << e.at;
      ASSERT_EQ(m_Engine->m_LineRects, fresh.m_LineRects) << "wrap " << wrap << ", edit at " << e.at;
      ASSERT_EQ(m_Engine->m_rcText, fresh.m_rcText) << "wrap " << wrap << ", edit at " << e.at;
      // The published tables are the new ones.
      EXPECT_EQ(m_Host.Last().m_LineStarts, m_Engine->m_LineStarts);
    }
  }
}

// Typing and deleting at the caret take the changed paragraphs from the
// edit itself; display text, lines and rectangles must still equal a fresh
// layout of the new value, plain, masked, and where an edit makes or
// splits a CR LF pair.
TEST_F(InputContextTest, EditsAtTheCaretLayOutAsAFullLayoutWould) {
  // Value to start from (null: go on from the last), caret (display
  // index), units selected from it (-1: Backspace, -2: Delete), text typed
  // over the selection.
  const struct {
    const char16_t* start;
    int at, select;
    const char16_t* insert;
  } edits[] = {
      {u"one two three\rfour five\nsix seven eight nine\n\nten", 3, 0, u"x"},
      {nullptr, 4, 0, u" a b c d e f g"},
      {nullptr, 13, -1, u""},
      {nullptr, 30, 0, u"\n"},
      {nullptr, 31, -1, u""},
      {nullptr, 0, 5, u"yy"},
      {nullptr, 2, 40, u"z"},
      {nullptr, 0, 0, u"\r\n"},
      {nullptr, 1, -2, u""},
      // A pair made by typing an LF after a CR, a CR before an LF, and by
      // deleting what stood between them.
      {u"ab\rcd\nef", 3, 0, u"\n"},
      {u"abcd\nef ghi", 4, 0, u"\r"},
      {u"ab\rc\nef ghi", 4, -1, u""},
      {u"ab\rc\nef ghi", 3, -2, u""},
      {u"ab\rc\nef ghi", 3, 1, u""},
      // Edits beside a pair the value already holds.
      {u"ab\r\ncd efgh ijkl", 3, -1, u""},
      {u"ab\r\ncd efgh ijkl", 2, 0, u"x"},
      // Edits of a value with pairs before and after them: typing between
      // pairs, removing a pair whole, replacing a selection across pairs by
      // text that holds one, a CR before a pair, making a pair between
      // others, and edits at both ends.
      {u"ab\r\ncd\r\nef gh\r\nij", 4, 0, u"x"},
      {nullptr, 6, -1, u""},
      {nullptr, 2, -2, u""},
      {nullptr, 1, 6, u"Q\r\nR"},
      {nullptr, 4, 0, u"\r"},
      {nullptr, 5, 0, u"\n"},
      {u"ab\r\ncd\rx\nef\r\ngh", 6, -2, u""},
      {u"ab\r\ncd\rx\nef\r\ngh", 7, -1, u""},
      {u"\r\nab\r\n", 0, 0, u"x"},
      {nullptr, 5, 0, u"\n"},
      {nullptr, 6, -1, u""},
      {u"ab\r\ncd\r", 6, 0, u"\n"},
      {nullptr, 0, 7, u"\r\n\r\n"},
  };
  for (int password : {0, 1}) {
    for (int32_t wrap : {JX_WRAP_LINES, JX_WRAP_ANY, JX_WRAP_WORDS_CJK, JX_WRAP_WORDS}) {
      Make(wrap, 9);
      RecordingHost freshHost;
      m_Engine->SetPassword(password);
      for (const auto& e : edits) {
        if (e.start) m_Engine->SetValue(Jx_XString(e.start), 0);
        m_Engine->SetSelect(e.at, e.select > 0 ? e.at + e.select : e.at, 1, 0, 0);
        if (e.select < 0)
          m_Engine->DeleteText(e.select == -1 ? 1 : 0);
        else
          m_Engine->InsertText(Jx_XString(e.insert), 1);
        const std::unique_ptr<Jx_InputContext> made = Fresh(freshHost, wrap, m_Engine->GetValue(), password);
        const Jx_InputContext& fresh = *made;
        const std::string where = "wrap " + std::to_string(wrap) + ", password " + std::to_string(password) +
                                  ", edit at " + std::to_string(e.at) + ": " + m_Engine->GetValue().ToUtf8();
        ASSERT_EQ(m_Engine->GetDisplayText(), fresh.GetDisplayText()) << where;
        ASSERT_EQ(m_Engine->m_LineStarts, fresh.m_LineStarts) << where;
        ASSERT_EQ(m_Engine->m_LineRects, fresh.m_LineRects) << where;
        ASSERT_EQ(m_Engine->m_rcText, fresh.m_rcText) << where;
        EXPECT_EQ(m_Host.Last().m_strText, m_Engine->GetDisplayText()) << where;
        EXPECT_EQ(m_Host.Last().m_LineStarts, m_Engine->m_LineStarts) << where;
        // Index conversions, from the last edit's place outwards and back.
        const int length = m_Engine->GetValue().GetLength();
        for (int i : {e.at, length, 0, e.at + 1, e.at - 2, 3, length - 1, e.at}) {
          ASSERT_EQ(m_Engine->ValueIndex(i), fresh.ValueIndex(i)) << where << ", display index " << i;
          ASSERT_EQ(m_Engine->DisplayIndex(i), fresh.DisplayIndex(i)) << where << ", value index " << i;
        }
      }
    }
  }
}

// A long value is written into blocks of earlier values once nothing
// holds them: every edit still gives the right value, and a text already
// published (which a render thread may still paint) never changes.
TEST_F(InputContextTest, EditsOfALongValueLeavePublishedTextsAsTheyWere) {
  Make(JX_WRAP_WORDS, 40);
  std::u16string text;
  while (text.size() < 70000) text += u"lorem ipsum dolor sit amet\n";
  m_Engine->SetValue(Jx_XString(std::u16string_view(text)), 0);
  const int middle = static_cast<int>(text.size() / 2);
  m_Engine->SetSelect(middle, middle, 1, 0, 0);
  std::vector<std::pair<Jx_SharedText, std::u16string>> held;
  for (int i = 0; i < 12; ++i) {
    // Type two, delete one backward, one forward every third key.
    const int caret = m_Engine->GetCaretPos();
    if (i % 3 == 2) {
      m_Engine->DeleteText(i % 2);
      const int at = i % 2 ? caret - 1 : caret;
      text.erase(static_cast<size_t>(at), 1);
    } else {
      m_Engine->InsertText(Jx_XString(u"xy"), 1);
      text.insert(static_cast<size_t>(caret), u"xy");
    }
    ASSERT_EQ(m_Engine->GetValue().View(), text) << i;
    ASSERT_EQ(m_Host.Last().m_strText.Flat().View(), text) << i;
    if (i % 4 == 0) held.emplace_back(m_Host.Last().m_strText, text);
    // The render side lets go of the rest, so their blocks come back.
    m_Host.published.clear();
  }
  for (const auto& [published, was] : held) EXPECT_EQ(published.Flat().View(), was);
}

// A long text is published in pieces that an edit renews only where it
// changed: edits across piece boundaries, a paste longer than a piece, a
// selection over several pieces and a value set with one unit changed all
// lay out and publish as a fresh engine would, and records already
// published keep their text.
TEST_F(InputContextTest, EditsOfALongValueAcrossPiecesPublishWhatAFreshEngineWould) {
  Make(JX_WRAP_WORDS, 40);
  const int piece = Jx_SharedText::kPieceLength;
  std::u16string start;
  // Long enough that a value set whole with a unit changed is an edit.
  for (int i = 0; start.size() < 70000; ++i)
    start += i % 7 == 3 ? u"pair ends here\r\n" : u"lorem ipsum dolor sit\n";
  std::u16string paste;
  while (paste.size() < static_cast<size_t>(3 * piece)) paste += u"pasted words\nand more ";
  const struct {
    int at, select;  // display caret; selected units (-1: Backspace, -2: Delete)
    std::u16string insert;
  } edits[] = {
      {piece - 2, 4, u"x"},                   // across the first boundary
      {piece, -1, u""},                       // Backspace at a boundary
      {2 * piece - 1, -2, u""},               // Delete at a boundary
      {piece + 10, 0, paste},                 // a paste longer than a piece
      {100, 3 * piece, u"y"},                 // a selection over several pieces
      {0, 0, u"\r\n"},                        // a pair at the very start
      {-1, 0, u"end"},                        // typing at the end
      {piece / 2, piece / 2, u""},            // a selection removed
  };
  m_Engine->SetValue(Jx_XString(std::u16string_view(start)), 0);
  RecordingHost freshHost;
  std::vector<std::pair<Jx_SharedText, Jx_XString>> held;
  const auto check = [&](const std::string& where) {
    const std::unique_ptr<Jx_InputContext> fresh = Fresh(freshHost, JX_WRAP_WORDS, m_Engine->GetValue(), 0);
    ASSERT_EQ(m_Engine->GetDisplayText(), fresh->GetDisplayText()) << where;
    ASSERT_EQ(m_Engine->m_LineStarts, fresh->m_LineStarts) << where;
    ASSERT_EQ(m_Engine->m_LineRects, fresh->m_LineRects) << where;
    ASSERT_TRUE(m_Host.Last().m_strText == m_Engine->GetDisplayText()) << where;
    held.emplace_back(m_Host.Last().m_strText, Jx_XString(m_Engine->GetDisplayText().View()));
    m_Host.published.clear();
  };
  for (const auto& e : edits) {
    const int at = e.at < 0 ? m_Engine->GetDisplayText().GetLength() : e.at;
    m_Engine->SetSelect(at, e.select > 0 ? at + e.select : at, 1, 0, 0);
    const Jx_SharedText before = m_Engine->GetDrawInfo().m_strText;
    if (e.select < 0)
      m_Engine->DeleteText(e.select == -1 ? 1 : 0);
    else
      m_Engine->InsertText(Jx_XString(std::u16string_view(e.insert)), 1);
    check("edit at " + std::to_string(e.at));
    // A short edit renews the pieces it touched, at most three.
    if (e.insert.size() < 10 && e.select >= -2 && e.select < 10) {
      const Jx_SharedText& after = m_Engine->GetDrawInfo().m_strText;
      size_t shared = 0;
      for (size_t i = 0; i < after.GetPieceCount(); ++i)
        for (size_t j = 0; j < before.GetPieceCount(); ++j)
          if (after.GetPiece(i).GetHeap() == before.GetPiece(j).GetHeap()) ++shared;
      EXPECT_GE(shared + 3, after.GetPieceCount()) << e.at;
    }
  }
  // A value set whole with one unit changed, and with a pair made.
  for (const std::u16string_view change : {std::u16string_view(u"Q"), std::u16string_view(u"\r")}) {
    std::u16string value(m_Engine->GetValue().View());
    value[value.size() / 2] = change[0];
    m_Engine->SetValue(Jx_XString(std::u16string_view(value)), 0);
    ASSERT_EQ(m_Engine->GetValue().View(), value);
    check("value set with a " + Jx_XString(change).ToUtf8());
  }
  for (const auto& [published, was] : held) EXPECT_TRUE(published == was);

  // A masked value set shown as it is, and back, with a unit changed each
  // time: the display turns whole, never only where the unit changed.
  std::u16string plain(m_Engine->GetValue().View());
  std::erase(plain, u'\r');
  m_Engine->SetValue(Jx_XString(std::u16string_view(plain)), 0);
  m_Engine->SetPassword(1);
  for (const int showAsIs : {1, 0}) {
    std::u16string value(m_Engine->GetValue().View());
    value[10] = showAsIs ? u'S' : u'M';
    m_Engine->SetValue(Jx_XString(std::u16string_view(value)), showAsIs);
    std::u16string shown(value.size(), u'*');
    if (showAsIs) {
      shown.clear();
      for (size_t i = 0; i < value.size(); ++i)
        if (!(value[i] == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')) shown += value[i];
    }
    ASSERT_TRUE(m_Engine->GetDisplayText().View() == shown) << showAsIs;
    EXPECT_TRUE(m_Host.Last().m_strText == m_Engine->GetDisplayText()) << showAsIs;
  }
}

// The saved value (the value before a command) records only what the edits
// since replaced, or the whole old value once they span more: it is the
// value before, near and far edits alike.
TEST_F(InputContextTest, SavedValueIsTheValueBeforeTheEditsThatFollowed) {
  Make(JX_WRAP_LINES, 40);
  std::u16string text;
  while (text.size() < 150000) text += u"lorem ipsum dolor sit amet\n";
  const Jx_XString before{std::u16string_view(text)};
  m_Engine->SetValue(before, 0);
  m_Engine->SetSelect(10, 10, 1, 0, 0);
  m_Engine->InsertControlChar(40101);  // takes the saved value, then edits
  EXPECT_EQ(m_Engine->GetSavedValue(), before);
  const struct {
    int at, select;
    const char16_t* insert;
  } edits[] = {{11, 0, u"ab"}, {5, 10, u""}, {9, 2, u"xyz"}, {20000, 0, u"far"}, {140000, 100, u"farther"}, {3, -1, u""}};
  for (const auto& e : edits) {
    m_Engine->SetSelect(e.at, e.at + std::max(0, e.select), 1, 0, 0);
    if (e.select < 0)
      m_Engine->DeleteText(1);
    else
      m_Engine->InsertText(Jx_XString(e.insert), 1);
    EXPECT_EQ(m_Engine->GetSavedValue(), before) << e.at;
  }
}

// Publications between two layouts share the tables instead of copying
// them; a new layout or a scroll move publishes new ones.
TEST_F(InputContextTest, PublicationsShareTheLineTablesUntilTheyChange) {
  Make(JX_WRAP_LINES, 10, 40);
  m_Engine->SetValue(Jx_XString(u"1\n2\n3\n4\n5\n6\n7\n8"), 0);
  const Jx_InputDrawInfo first = m_Host.Last();
  ASSERT_EQ(m_Engine->UpdateDrawInfo(JX_IDI_CARETVISIBLE), 1);
  EXPECT_TRUE(m_Host.Last().m_LineStarts.SharesWith(first.m_LineStarts));
  EXPECT_TRUE(m_Host.Last().m_LineRects.SharesWith(first.m_LineRects));
  m_Engine->SetVScrollPos(20);
  EXPECT_TRUE(m_Host.Last().m_LineStarts.SharesWith(first.m_LineStarts));
  ASSERT_FALSE(m_Host.Last().m_LineRects.SharesWith(first.m_LineRects));
  EXPECT_EQ(m_Host.Last().m_LineRects[1].top, first.m_LineRects[1].top - 20);
  // The copy a render thread still holds stays as it was published.
  m_Engine->SetValue(Jx_XString(u"1\n2"), 0);
  EXPECT_EQ(first.m_LineStarts.size(), 9u);
  EXPECT_EQ(m_Host.Last().m_LineStarts.size(), 3u);
}

TEST_F(InputContextTest, BadInputGivesNoNaNAndNoReadPastTheText) {
  Make(JX_WRAP_ANY, 4);
  const Jx_XString texts[] = {Jx_XString(u"\xD800"), Jx_XString(u"a\xDC00z"), Jx_XString(u"a\rb"),
                              Jx_XString(u"x\0y", 3)};
  for (const Jx_XString& text : texts) {
    m_Engine->SetValue(text, 0);
    EXPECT_EQ(m_Engine->m_LineStarts.back(), text.GetLength());
    for (int i : {-5, 0, 1, 999}) EXPECT_TRUE(std::isfinite(m_Engine->GetIndexX(i))) << i;
    EXPECT_LE(m_Engine->HitTest(Jx_Point{9999, 0}), text.GetLength());
  }
  // A client rectangle of no or negative width still ends every line.
  m_Engine->SetClientRect(Jx_Rect{0, 0, -10, -10});
  m_Engine->SetValue(Jx_XString(u"abc"), 0);
  EXPECT_EQ(m_Engine->m_LineStarts.back(), 3);
  // No face name: the layout made at creation stays.
  Jx_InputContext bare;
  bare.Create(&m_Host);
  bare.SetValue(Jx_XString(u"abc"), 0);
  EXPECT_EQ(bare.m_LineStarts, std::vector<int32_t>({0, 0}));
}

}  // namespace

namespace {

// Right to left, on the text layouts of the font's editing face.
class InputContextRtlTest : public InputContextTest {
 protected:
  void MakeRtl(int32_t wrap, int width, bool multiline) {
    Make(wrap, 10, 200, multiline);
    m_Engine->SetFontInfo(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -16, 0));
    m_Engine->SetClientRect(width, 200);
    m_Engine->SetRtlDirection(1);
  }
};

TEST_F(InputContextRtlTest, CaretMovesLeftAndHitTestsFindTheCellUnderThePoint) {
  MakeRtl(JX_WRAP_SINGLE, 300, false);
  const Jx_XString text(u"\u05D0\u05D1\u05D2 \u05D3\u05D4");
  m_Engine->SetValue(text, 0);
  ASSERT_EQ(Starts(), std::vector<int32_t>({0, 6}));
  ASSERT_GT(m_Engine->m_rcText.Width(), 0);
  ASSERT_EQ(m_Engine->m_Paragraphs.size(), 1u);
  // Each later index stands further left.
  for (int i = 0; i < text.GetLength(); ++i)
    EXPECT_GT(m_Engine->GetIndexXRTL(i), m_Engine->GetIndexXRTL(i + 1)) << i;
  // Just right of a character's left edge lies inside its own cell.
  for (int k = 0; k < text.GetLength(); ++k)
    EXPECT_EQ(m_Engine->HitTestLineRTL(m_Engine->GetIndexXRTL(k + 1) + 1, 0), k) << k;
  // The record carries the direction and the paragraphs to the painter.
  EXPECT_EQ(m_Host.Last().m_bRtl, 1);
  EXPECT_EQ(m_Host.Last().m_Paragraphs, m_Engine->m_Paragraphs);
}

TEST_F(InputContextRtlTest, ParagraphsAndWrappedLines) {
  MakeRtl(JX_WRAP_ANY, 60, true);
  m_Engine->SetValue(Jx_XString(u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\n\u05D0\n"), 0);
  ASSERT_EQ(m_Engine->m_Paragraphs.size(), 2u);
  EXPECT_EQ(m_Engine->m_Paragraphs[0], (Jx_InputParagraph{0, 11}));
  const std::vector<int32_t> starts = Starts();
  ASSERT_GE(starts.size(), 5u);  // the long paragraph wraps, an empty line ends the text
  EXPECT_EQ(starts.back(), 13);
  EXPECT_EQ(starts[starts.size() - 2], 13);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_LE(starts[i - 1], starts[i]);
  for (const Jx_Rect& r : m_Engine->m_LineRects) EXPECT_LE(r.Width(), 60);
}

// "abc " then Hebrew, on the left-to-right base of an engine whose element
// sets no direction: the Hebrew shows reversed ("abc gimel bet alef"), the
// caret stands where a text entry puts its strong caret, Left and Right
// step visually, and a click gives the position next to the glyph hit.
TEST_F(InputContextTest, MixedDirectionLineFollowsItsVisualOrder) {
  Make(JX_WRAP_SINGLE, 20, 30, false);
  m_Engine->SetValue(Jx_XString(u"abc \u05D0\u05D1\u05D2"), 0);
  // Where the Hebrew letters stand: gimel leftmost, from four cells on.
  const double P = 4 * m_Cell;
  const double wa = m_Engine->GetTextWidth(Jx_XString(u"\u05D0")), wb = m_Engine->GetTextWidth(Jx_XString(u"\u05D1")),
               wg = m_Engine->GetTextWidth(Jx_XString(u"\u05D2"));
  const double caret[] = {0, m_Cell, 2 * m_Cell, 3 * m_Cell, P, P + wg + wb, P + wg, P + wg + wb + wa};
  for (int i = 0; i <= 7; ++i) EXPECT_NEAR(m_Engine->GetIndexX(i), caret[i], 0.5) << "caret of " << i;
  m_Engine->SetSelect(0, 0, 0, 0, 0);
  std::vector<int> right, left;
  for (int k = 0; k < 8; ++k) {
    m_Engine->MoveCaretRight(0);
    right.push_back(m_Engine->GetCaretPos());
  }
  for (int k = 0; k < 8; ++k) {
    m_Engine->MoveCaretLeft(0);
    left.push_back(m_Engine->GetCaretPos());
  }
  EXPECT_EQ(right, (std::vector<int>{1, 2, 3, 4, 6, 5, 7, 7}));
  EXPECT_EQ(left, (std::vector<int>{5, 6, 4, 3, 2, 1, 0, 0}));
  const struct {
    double x;
    int index;
  } hits[] = {{0.25 * m_Cell, 0},           {0.75 * m_Cell, 1},          {P + 0.25 * wg, 7},
              {P + 0.75 * wg, 6},           {P + wg + wb + 0.25 * wa, 5}, {P + wg + wb + 0.75 * wa, 4},
              {P + wg + wb + wa + 20, 7}};
  for (const auto& h : hits) EXPECT_EQ(m_Engine->HitTestLine(h.x, 0), h.index) << "at " << h.x;
  // The line is as wide as the text drawn.
  EXPECT_NEAR(m_Engine->m_LineRects[0].Width(), P + wg + wb + wa, 1);
}

// Wrapped Thai and CJK lines start only where the line-breaking rules
// allow: never inside a Thai word, never at closing punctuation.
TEST_F(InputContextTest, ThaiAndCjkLinesStartAtLineBreakOpportunities) {
  const std::u16string texts[] = {
      u"\u0E02\u0E49\u0E2D\u0E04\u0E27\u0E32\u0E21\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E44\u0E21\u0E48\u0E21"
      u"\u0E35\u0E0A\u0E48\u0E2D\u0E07\u0E27\u0E48\u0E32\u0E07\u0E23\u0E30\u0E2B\u0E27\u0E48\u0E32\u0E07\u0E04\u0E33"
      u"\u0E43\u0E19\u0E1A\u0E23\u0E23\u0E17\u0E31\u0E14",
      u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u306F\u3001\u53E5\u8AAD\u70B9\u304C\u884C\u982D\u306B\u6765\u306A"
      u"\u3044\u3088\u3046\u306B\uFF0C\u524D\u306E\u6587\u5B57\u3068\u4E00\u7DD2\u306B\u9001\u308A\u307E\u3059\u3002",
  };
  for (const std::u16string& text : texts) {
    std::vector<bool> icu(text.size() + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()), &status);
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) icu[static_cast<size_t>(b)] = true;
    ubrk_close(it);
    for (int32_t mode : {JX_WRAP_ANY, JX_WRAP_WORDS_CJK, JX_WRAP_WORDS})
      for (int columns = 8; columns <= 20; ++columns) {
        Make(mode, columns);
        m_Engine->SetValue(Jx_XString(text), 0);
        const std::vector<int32_t> starts = Starts();
        ASSERT_GT(starts.size(), 2u) << mode << " at " << columns;
        for (size_t k = 1; k + 1 < starts.size(); ++k)
          EXPECT_TRUE(icu[static_cast<size_t>(starts[k])]) << "mode " << mode << " at " << columns << ": line " << k;
      }
  }
}

}  // namespace
