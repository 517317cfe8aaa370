// The image saving functions through the script object of the real
// BFrameworkLib: format names and options texts, results and data-URL
// prefixes, wrong kinds, the new image element and the Base64 check.
#include <gtest/gtest.h>

#include <string>

#include "framework_fixture.h"
#include "linked_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgrecords.h"

namespace {

using framework_fixture::Script;

// Makes one element of each kind that the saving functions tell apart: a control, a scrollable
// container and a canvas, all on window 82.
class ElementImageSave : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { linked_window::SetUp(82); }
  static void TearDownTestSuite() { linked_window::TearDown(82); }
  void SetUp() override {
    // `obj` starts at 0 so that TearDown destroys it only if a test made one. `prefix` cuts a data
    // URL just after its first comma and turns other results into text, so true, false and
    // undefined can be compared as strings too.
    Script(
        u"var d = drovana;"
        u"function make(f) { var h = d[f]({}, 82, 10, 20, 100, 50, '', 'ctl', 0, false);"
        u"  d.__appendElementHandle(0, h); return h; }"
        u"var ctl = make('__createControlElementHandle'), box = make('__createScrollableContainerElementHandle'),"
        u"  cvs = make('__createCanvasElementHandle'), obj = 0;"
        u"function prefix(v) { return typeof v == 'string' ? v.substring(0, v.indexOf(',') + 1) : String(v); }");
    // The control's node is changed directly below, so the queued creation has to run first.
    JxTestPumpPreRender();
    auto* control = static_cast<Jx_SGControlNode*>(Node(u"ctl"));
    control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    control->m_pBackground->color = 0xFFFF0000;
    control->m_pBackground->bColorPresent = 1;
    control->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
  }
  void TearDown() override {
    // The image element made by a test is not a child of the others, so it is destroyed by its own
    // handle.
    Script(u"[ctl, box, cvs].concat(obj ? [obj] : []).forEach(function (h) { d.__destroyElementHandle(0, h); });");
    JxTestPumpPreRender();
    // Destroying is queued as well, so the count is right only after the pump. A leftover handle
    // here means that a test leaked an element.
    EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
  }
  static Jx_SGNode* Node(const char16_t* variable) {
    return Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(variable))));
  }
};

// Only the prefix is compared, not the picture data. An unknown format falls back: WEBP gives bmp
// from the file function but jpeg from the M2 one. For PNG a number up to 100 passes, while 101
// and 150 give undefined, and a Compress text is accepted. Failure also differs by function: a
// wrong kind or unknown handle gives false from the file functions and undefined from the Base64
// ones. The container is refused by __saveToImageBase64String but accepted by
// __saveToImageBase64String2, whose prefix says image/jpg.
TEST_F(ElementImageSave, FormatNamesAndOptionsTexts) {
  const struct {
    const char16_t* call;
    const char* expected;
  } rows[] = {
      {u"d.__saveToImageFile(ctl, 'a.png', 'png', undefined, false, true)", "data:image/png;base64,"},
      {u"d.__saveToImageFile(ctl, 'a.bmp', 'WEBP', undefined, false, true)", "data:image/bmp;base64,"},
      {u"d.__saveToImageFile(ctl, 'a.jpg', 'JPG', '80;ResolutionX=300;ResolutionY=300', false, true)",
       "data:image/jpeg;base64,"},
      {u"d.__saveToImageFile(ctl, 'a.tif', 'TIF_24', 'Compress=CCITT4;ResolutionX=200', false, true)",
       "data:image/tiff;base64,"},
      {u"d.__saveToImageFile(ctl, 'b.png', 'PNG', 'Compress=lzw', false, true)", "data:image/png;base64,"},
      {u"d.__saveToImageFile(ctl, 'c.png', 'PNG', '100', false, true)", "data:image/png;base64,"},
      {u"d.__saveToImageFile(ctl, 'd.png', 'PNG', '101', false, true)", "undefined"},
      {u"d.__saveToImageFile(ctl, 'e.png', 'PNG', '150', false, true)", "undefined"},
      {u"d.__saveToImageFile(ctl, 'f.gif', 'gif', undefined, true, false)", "true"},
      {u"d.__saveToImageFile(box, 'g.png', 'PNG', undefined, true, false)", "true"},
      {u"d.__saveToImageFile(cvs, 'h.png', 'PNG', undefined, false, true)", "false"},
      {u"d.__saveToImageFile(123456, 'h.png', 'PNG', undefined, false, true)", "false"},
      {u"d.__saveCanvasToImageFile(cvs, 'k.jpg', 'JPEG', '70', true)", "data:image/jpeg;base64,"},
      {u"d.__saveCanvasToImageFile(cvs, 'k.png', 'PNG', undefined, false)", "true"},
      {u"d.__saveCanvasToImageFile(ctl, 'l.png', 'PNG', undefined, true)", "false"},
      {u"d.__saveToImageBase64String(ctl)", "data:image/png;base64,"},
      {u"d.__saveToImageBase64String(box)", "undefined"},
      {u"d.__saveToImageBase64String2(box, true)", "data:image/jpg;base64,"},
      {u"d.__saveToImageBase64StringM2(ctl, false, 'JPG')", "data:image/jpeg;base64,"},
      {u"d.__saveToImageBase64StringM2(ctl, false, 'WEBP')", "data:image/jpeg;base64,"},
      {u"d.__saveToImageBase64StringM2(ctl, false, 'tif_mono', 'Compress=NONE')", "data:image/tiff;base64,"},
      {u"d.__saveToImageBase64StringM2(ctl, false, 'png', '101')", "undefined"},
      {u"d.__saveToImageBase64StringM2(cvs, false, 'png')", "undefined"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Script(std::u16string(u"prefix(") + r.call + u")"), r.expected)
        << Jx_XString(r.call).ToUtf8();
  }
}

TEST_F(ElementImageSave, ImageElementAndBase64Check) {
  Script(u"obj = d.__saveToImageObject(ctl, 82, 0, 0, 0, 0)");
  // No pump comes before this lookup, so the handle must already name a node when the script call
  // returns.
  auto* image = static_cast<Jx_SGImageNode*>(Node(u"obj"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetNodeType(), JX_NODETYPE_IMAGE);
  EXPECT_FALSE(image->HasScriptElement());
  // The four zeros passed for the bounds do not make an empty picture: the element takes the
  // control's size, 100 by 50, and not its position at 10, 20.
  EXPECT_EQ(image->GetBoundRect().right, 100);
  EXPECT_EQ(image->GetBoundRect().bottom, 50);
  // The new element waits under the graph's holding node until script appends it somewhere.
  EXPECT_EQ(image->GetParent(), linked_window::g_link->m_Graph.GetHoldingNode());
  // Searching backwards from position 0 makes this a starts-with test. The name holds the id given
  // to the control in SetUp, and what follows the bracket is left open.
  EXPECT_EQ(image->m_pImage->GetName().ToUtf8().rfind("imageObject::ctl[", 0), 0u);
  EXPECT_EQ(Script(u"d.__saveToImageObject(box, 82, 0, 0, 0, 0)"), "undefined");

  // The first two rows strip the prefix and load the saved picture again. Text that holds no
  // picture gives 0, whether or not it is well-formed Base64. Only the empty text throws, and the
  // last row catches that error itself to read its message.
  const struct {
    const char16_t* call;
    const char* expected;
  } rows[] = {
      {u"d.__loadImageBase64(d.__saveToImageBase64String(ctl).split(',')[1], 0, 0) != 0", "true"},
      {u"d.__loadImageBase64(d.__saveToImageBase64String2(ctl).split(',')[1], 0, 0) != 0", "true"},
      {u"d.__loadImageBase64('AAECAwQF', 0, 0)", "0"},
      {u"d.__loadImageBase64('not base64 at all!', 0, 0)", "0"},
      {u"d.__loadImageBase64('', 0, 0)", "threw"},
      {u"try { d.__loadImageBase64('', 0, 0) } catch (e) { e instanceof Error && e.message }", "Invalid argument"},
  };
  for (const auto& r : rows) EXPECT_EQ(Script(r.call), r.expected) << Jx_XString(r.call).ToUtf8();
}

}  // namespace
