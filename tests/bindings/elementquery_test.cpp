// The element query functions through the script object: style values read
// back (edges by exact name, the style engine otherwise, trimmed), the list
// answered at once or queued for a window, child lookup by class text, the
// left position, design mode, what bad arguments get, and the queries
// meeting restyles that another thread queues.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementsetter.h"
#include "css/jx_csscolor.h"
#include "common/test_prerender.h"
#include "framework_fixture.h"
#include "linked_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/recording_window.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;


class ElementQuery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { linked_window::SetUp(82); }
  static void TearDownTestSuite() { linked_window::TearDown(82); }
  void SetUp() override {
    // A container with three controls: "a b", "a" and none; a text and a
    // control made without a window.
    Run(u"var d = drovana, objs = [{n: 0}, {n: 1}, {n: 2}], boxObj = {n: 'box'}, txtObj = {n: 'txt'};"
        u"function make(f, o, w) { return d[f](o || {}, w, 0, 0, 100, 50, '', '', 0, false); }"
        u"var box = make('__createControlElementHandle', boxObj, 82); d.__appendElementHandle(0, box);"
        u"var kids = objs.slice(0, 3).map(function (o) { var h = make('__createControlElementHandle', o, 82);"
        u"  d.__appendElementHandle(box, h); return h; });"
        u"d.__setElementHandleCSSClassName(kids[0], 'a b'); d.__setElementHandleCSSClassName(kids[1], 'a');"
        u"var txt = make('__createTextElementHandle', txtObj, 82); d.__appendElementHandle(box, txt);"
        u"var lone = make('__createControlElementHandle', null, 0);"
        u"var img = make('__createImageElementHandle', null, 82); d.__appendElementHandle(box, img);"
        u"d.__setElementHandlePosition(img, 300, 250);"
        u"d.__setElementHandlePosition(kids[0], 10, 20);"
        u"function name(o) { return o === undefined ? 'none' : o === null ? 'null' : String(o.n); }");
  }
  void TearDown() override {
    Run(u"[box, lone].forEach(function (h) { d.__destroyElementHandle(0, h); });");
    EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
  }
  // Runs the calls, then every command they queued.
  static std::string Run(const std::u16string& text) {
    const std::string value = Script(text);
    JxTestPumpPreRender();
    return value;
  }
};

TEST_F(ElementQuery, StyleValuesByNameEdgeOrStyle) {
  const struct {
    const char16_t* call;
    const char* value;
  } cases[] = {
      {u"d.__getElementHandleStyleValue(kids[0], 'left')", "10"},
      {u"d.__getElementHandleStyleValue(kids[0], 'top')", "20"},
      {u"d.__getElementHandleStyleValue(kids[0], 'right')", "110"},
      {u"d.__getElementHandleStyleValue(kids[0], 'bottom')", "70"},
      {u"d.__getElementHandleStyleValue(kids[0], 'Left')", ""},  // not an edge: the style engine
      {u"d.__getElementHandleStyleValue(txt, 'text-align')", "left"},
      {u"d.__getElementHandleStyleValue(txt, 'no-such')", ""},
      {u"d.__getElementHandleStyleSubValue(kids[0], 'background', 'background-color')", ""},
      {u"d.__getElementHandleStyleValueWithCallback(kids[0], 'color,x', 0, 1)", R"("color":"","x":"")"},
      {u"d.__getElementHandleStyleValueWithCallback(kids[0], 'color', 99, 1)", R"("color":"")"},  // no such window
      {u"typeof d.__getElementHandleStyleValueWithCallback(kids[0], 'color', 82, 1)", "undefined"},  // queued
      {u"d.__getElementHandlePositionLeft(kids[0])", "10"},
      {u"d.__isDesignMode()", "false"},
      {u"d.__getImageElementHandleImageCount(img)", "0"},  // no picture yet
      {u"typeof d.__getImageElementHandleImageCount(txt)", "undefined"},
      // Too few arguments, no window, no element.
      {u"typeof d.__getElementHandleStyleValue(kids[0])", "undefined"},
      {u"typeof d.__getElementHandleStyleValue(lone, 'left')", "undefined"},
      {u"typeof d.__getElementHandleStyleValue(123456, 'left')", "undefined"},
      {u"typeof d.__getElementHandleStyleSubValue(kids[0], 'background')", "undefined"},
      {u"typeof d.__getElementHandlePositionLeft(lone)", "undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.call), c.value) << Jx_XString(c.call).ToUtf8();
}

TEST_F(ElementQuery, ChildrenFoundByExactClassText) {
  EXPECT_EQ(Run(u"d.__findElement(box, 'a') === objs[1]"), "true") << "'a b' is not 'a'";
  EXPECT_EQ(Run(u"d.__findElement(box, 'a b') === objs[0]"), "true");
  EXPECT_EQ(Run(u"d.__findElement(box, '') === objs[2]"), "true") << "no class is the empty text";
  EXPECT_EQ(Run(u"typeof d.__findElement(box, 'A')"), "undefined");
  EXPECT_EQ(Run(u"typeof d.__findElement(txt, 'a')"), "undefined");
  EXPECT_EQ(Run(u"typeof d.__findElement(box)"), "undefined");
}

TEST_F(ElementQuery, HitTestsAnswerElementsOrNothing) {
  linked_window::g_link->GetSceneGraph()->SetSceneSize(400, 300);
  Run(u"d.__setElementHandlePosition(txt, 200, 100); d.__setElementHandlePosition(kids[2], 0, 0);"
      u"d.__setElementHandleSize(kids[2], 8, 8)");
  const struct {
    const char16_t* call;
    const char* value;
  } cases[] = {
      {u"name(d.__HitTestByPoint(box, 15, 25))", "1"},  // the later of two overlapping children
      {u"name(d.__HitTestByPoint(box, 105, 65))", "box"},  // overflow of child 0 is clipped
      {u"name(d.__HitTestByPoint(box, 150, 150))", "box"},
      {u"name(d.__HitTestByPoint(box, 5000, -5000))", "box"},
      {u"name(d.__HitTestByPoint(box, NaN, NaN))", "2"},  // NaN reads as 0
      {u"name(d.__HitTestRootByPoint(txt, 15, 25))", "1"},
      {u"name(d.__HitTestRootByPoint(txt, 150, 150))", "none"},
      {u"JSON.stringify(d.__HitTestByRect(box, 0, 0, 200, 200, 0).map(name))", R"(["box","0","1","2"])"},
      {u"JSON.stringify(d.__HitTestByRect(box, 0, 0, 50, 50, 1).map(name))", R"(["box","0","1","2"])"},
      {u"JSON.stringify(d.__HitTestByRect(box, 0, 0, -50, -50, 1))", "[]"},  // taken as given
      {u"typeof d.__HitTestByPoint(box, 5)", "undefined"},
      {u"typeof d.__HitTestByPoint(txt, 5, 5)", "undefined"},
      {u"typeof d.__HitTestByPoint(lone, 5, 5)", "undefined"},
      {u"typeof d.__HitTestByRect(box, 0, 0, 10, 10)", "undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.call), c.value) << Jx_XString(c.call).ToUtf8();
}

// The queries on the script thread while a second thread queues restyling
// that the pre-render thread runs: each read meets a node before or after a
// command, never half way, and reads and writes share the graph's lock.
class ElementQueryThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { linked_window::SetUp(83, false); }
  static void TearDownTestSuite() { linked_window::TearDown(83); }
  // Returns once the pre-render thread ran every command queued so far.
  static void Settle() {
    Jx_SGCMD_Flush::SetUseLock(1);
    FlushRenderCommands(linked_window::g_link);
    Jx_SGCMD_Flush::SetUseLock(0);
  }
};

TEST_F(ElementQueryThreads, QueriesMeetWholeRestylesOnly) {
  constexpr int kRounds = 400;
  Script(u"var d = drovana, kidObj = {n: 'kid'};"
         u"var box = d.__createControlElementHandle({}, 83, 0, 0, 100, 50, '', '', 0, false);"
         u"var kid = d.__createControlElementHandle(kidObj, 83, 0, 0, 10, 10, '', '', 0, false);"
         u"d.__appendElementHandle(0, box); d.__appendElementHandle(box, kid);"
         u"d.__setElementHandleCSSClassName(kid, 'k0');"
         // Counts the reads that met no value ever set; the first few are kept.
         // Each read is checked alone: two reads may fall either side of a
         // command.
         u"var bad = [];"
         u"function check(n) { for (var i = 0; i < n; i++) {"
         u"  var c = d.__getElementHandleStyleValue(kid, 'color'), l = +d.__getElementHandleStyleValue(kid, 'left'),"
         u"    t = +d.__getElementHandleStyleValue(kid, 'top'), p = d.__getElementHandlePositionLeft(kid),"
         u"    list = JSON.parse('{' + d.__getElementHandleStyleValueWithCallback(kid, 'color,opacity', 0, 0) + '}'),"
         u"    f = d.__findElement(box, 'k' + i % 3);"
         u"  if (colours.indexOf(c) < 0 || colours.indexOf(list.color) < 0 || !(l >= 0 && l <= rounds) || t % 2 ||"
         u"      !(p >= 0 && p <= rounds) || (f !== undefined && f !== kidObj))"
         u"    bad.push([c, list.color, l, t, p, f].join('/'));"
         u"} return bad.length; }");
  Settle();
  Script(u"var rounds = " + std::u16string(Jx_XString::Format(u"%d", kRounds).View()) +
         u", colours = [d.__getElementHandleStyleValue(kid, 'color'), '#ff0000', '#0000ff']");
  const std::string kidText = Script(u"kid");
  ASSERT_NE(kidText.find_first_of("123456789"), std::string::npos) << kidText;
  const auto kid = static_cast<int32_t>(std::stoul(kidText));
  Jx_SGWindowLink* link = linked_window::g_link;
  std::atomic<bool> queued{false};
  std::thread writer([&] {
    for (int i = 1; i <= kRounds; ++i) {
      JX_CSS_DECL* colour = JxNewStyleRecord(JX_CSS_PROP_COLOR);
      _ParseCSSValueColor(*JxStyleValue<JX_CSS_COLOR_INFO>(colour, JX_CSS_PROP_COLOR),
                          Jx_XString(i % 2 ? u"#ff0000" : u"#0000ff"), nullptr, JX_CSS_SHEETREF_INLINE0, 0, 0);
      Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_SetStyle(link, kid, JX_CSS_PROP_COLOR, colour));
      Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_SetPosition(link, kid, i, 2 * i));
      Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_SetCSSClassName(link, kid, Jx_XString(i % 2 ? u"k1" : u"k2")));
    }
    queued = true;
  });
  // Reads go on until every restyle is queued and taken.
  int reads = 0;
  while (!queued.load() || Jx_PreRenderManager::GetManager()->GetIncomingCount() > 0 || reads < 10) {
    Script(u"check(10)");
    ++reads;
  }
  writer.join();
  EXPECT_EQ(Script(u"bad.length"), "0") << Script(u"bad.slice(0, 3).join()");
  Settle();
  // The last restyle holds.
  EXPECT_EQ(Script(u"[d.__getElementHandleStyleValue(kid, 'color'), d.__getElementHandleStyleValue(kid, 'left'),"
                   u" d.__getElementHandleStyleValue(kid, 'top'), d.__findElement(box, 'k2') === kidObj].join()"),
            Jx_XString::Format(u"#0000ff,%d,%d,true", kRounds, 2 * kRounds).ToUtf8());
  Script(u"d.__destroyElementHandle(0, box)");
  Settle();
  EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
}

}  // namespace
