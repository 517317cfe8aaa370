// The element query functions through the script object: style values read
// back (edges by exact name, the style engine otherwise, trimmed), the list
// answered at once or queued for a window, child lookup by class text, the
// left position, design mode, and what bad arguments get.
#include <gtest/gtest.h>

#include <string>

#include "bindings/elements/jx_elementhandles.h"
#include "common/test_prerender.h"
#include "framework_fixture.h"
#include "linked_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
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

}  // namespace
