// The canvas functions through the script object: what the queued commands
// leave in the canvas node once they ran, the answers of the point test,
// the pattern number and the data URL, and what bad arguments get.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>

#include "basic/jx_base64.h"
#include "basic/jx_buffer.h"
#include "basic/jx_vgfontinfo.h"
#include "bindings/elements/jx_canvasfunctions.h"
#include "common/test_prerender.h"
#include "common/test_scratch.h"
#include "framework_fixture.h"
#include "linked_window.h"
#include "render/jx_gradient.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_sgcommands.h"

namespace {

using framework_fixture::Script;

// Every test gets a fresh canvas and control on window 82, named by the script globals `cvs` and
// `ctl`, with `d` short for the engine object. Calls only queue work for the node, so a test must
// pump the pre-render passes before it reads the node or its pixels; `Run` does both steps.
class CanvasFunctions : public ::testing::Test {
 protected:
  // The window lives for the whole suite, and its number must match the 82 that the create calls
  // in `SetUp` pass.
  static void SetUpTestSuite() { linked_window::SetUp(82); }
  static void TearDownTestSuite() { linked_window::TearDown(82); }
  void SetUp() override {
    // `cvs` is a 40 by 40 canvas appended under parent 0. `ctl` is never appended: it serves as a
    // live handle of the wrong kind, for the calls that must refuse anything but a canvas.
    Script(
        u"var d = drovana;"
        u"var cvs = d.__createCanvasElementHandle({}, 82, 0, 0, 40, 40, '', '', 0, false);"
        u"d.__appendElementHandle(0, cvs);"
        u"var ctl = d.__createControlElementHandle({}, 82, 0, 0, 10, 10, '', '', 0, false);");
    // Lets the queued creation run, so that a test starts with the nodes in place.
    JxTestPumpPreRender();
  }
  void TearDown() override {
    Script(u"d.__destroyElementHandle(0, cvs); d.__destroyElementHandle(0, ctl);");
    JxTestPumpPreRender();
    // The map must be empty after each test, so a test that creates further elements has to
    // destroy them itself or it fails here.
    EXPECT_EQ(Jx_ElementHandleManager::s_ElementHandleMap.GetCount(), 0);
  }
  // The script's answer is taken before the pass runs, so it can't show what the queued commands
  // did; look at the node afterwards for that. Plain `Script` is enough for calls that only ask a
  // question.
  static std::string Run(const std::u16string& text) {
    const std::string value = Script(text);
    JxTestPumpPreRender();
    return value;
  }
  // Reads the handle back from the script as decimal text and looks the node up anew on each call.
  // The cast is unchecked, so `cvs` must still name a live canvas.
  static Jx_SGCanvasNode* Canvas() {
    return static_cast<Jx_SGCanvasNode*>(
        Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(u"cvs")))));
  }
};

// The cases share one canvas and run in order, so state carries over. The text 'not a font'
// expects the height left by the '12pt serif' case before it, and the line width stays at 6 after
// the 6.9 case until the end of the test.
TEST_F(CanvasFunctions, SettersAndKeywordTables) {
  const struct {
    const char16_t* call;
    // The lambdas capture nothing, which is what lets them convert to this plain function pointer.
    int32_t (*read)(Jx_SGCanvasNode*);
    // Colours are cast to int32_t on both sides. 0x80FF0000 is negative as an int32_t, so an
    // expected value written without the cast would widen to a positive number and never match.
    // Script colours such as 0xFF000080 carry alpha last, while the node keeps it first.
    int64_t expected;
  } cases[] = {
      {u"d.__setCanvasElementHandleLineWidth(cvs, 0)", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nWidth; }, 1},
      {u"d.__setCanvasElementHandleLineWidth(cvs, -3)", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nWidth; }, 1},
      {u"d.__setCanvasElementHandleLineWidth(cvs, 6.9)", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nWidth; }, 6},
      {u"d.__setCanvasElementHandleShadowBlur(cvs, -1)",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_nShadowBlur); }, 0},
      {u"d.__setCanvasElementHandleMiterLimit(cvs, -4)", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nMiterLimit; },
       -4},
      {u"d.__setCanvasElementHandleShadowOffsetx(cvs, -7)", [](Jx_SGCanvasNode* n) { return n->m_nShadowOffsetX; },
       -7},
      {u"d.__setCanvasElementHandleShadowOffsety(cvs, 9)", [](Jx_SGCanvasNode* n) { return n->m_nShadowOffsetY; },
       9},
      {u"d.__setCanvasElementHandleLineJoin(cvs, 'Miter')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nJoin; }, 3},
      {u"d.__setCanvasElementHandleLineJoin(cvs, 'arcs')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nJoin; }, 2},
      {u"d.__setCanvasElementHandleLineJoin(cvs, 'round')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nJoin; }, 1},
      {u"d.__setCanvasElementHandleLineCap(cvs, 'ROUND')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nCap; }, 2},
      {u"d.__setCanvasElementHandleLineCap(cvs, '')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nCap; }, 0},
      {u"d.__setCanvasElementHandleLineCap(cvs, 'square')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nCap; }, 1},
      {u"d.__setCanvasElementHandleLineStyle(cvs, 'dashdot')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nStyle; },
       48},
      {u"d.__setCanvasElementHandleLineStyle(cvs, 'solid')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nStyle; },
       1},
      {u"d.__setCanvasElementHandleLineStyle(cvs, 'NONE')", [](Jx_SGCanvasNode* n) { return n->m_Pen.m_nStyle; },
       0},
      {u"d.__setCanvasElementHandleGlobalCompositoperation(cvs, 'lighter')",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Paint.blendMode); }, 17},
      {u"d.__setCanvasElementHandleGlobalCompositoperation(cvs, 'Destination-Atop')",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Paint.blendMode); }, 10},
      {u"d.__setCanvasElementHandleGlobalCompositoperation(cvs, 'multiply')",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Paint.blendMode); }, 3},
      {u"d.__setCanvasElementHandleTextAlign(cvs, 'end')",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_nTextFlags & 0x0F); }, 8},
      {u"d.__setCanvasElementHandleTextAlign(cvs, 'middle')",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_nTextFlags & 0x0F); }, 0},
      {u"d.__setCanvasElementHandleTextBaseline(cvs, 'Alphabetic')",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_nTextFlags & 0xF0); }, 128},
      {u"d.__setCanvasElementHandleShadowColor(cvs, 0xFF000080)",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_clrShadow); }, int32_t(0x80FF0000u)},
      {u"d.__setCanvasElementHandleFillColor(cvs, {value: '#00ff00'})",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Brush.m_clrColor); }, int32_t(0xFF00FF00u)},
      {u"d.__setCanvasElementHandleFillColor(cvs, {value: 'hsl(240, 100%, 50%)'})",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Brush.m_clrColor); }, int32_t(0xFF0000FFu)},
      {u"d.__setCanvasElementHandleFillColor(cvs, {value: 'no colour'})",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Brush.m_clrColor); }, int32_t(0xFF000000u)},
      {u"d.__setCanvasElementHandleStrokeColor(cvs, {value: 'red'})",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Pen.m_clrColor); }, int32_t(0xFFFF0000u)},
      {u"d.__setCanvasElementHandleFontObject(cvs, {_sysvalue: '12.7px DejaVu Sans'})",
       [](Jx_SGCanvasNode* n) { return n->m_Font.m_nHeight; }, 12},
      {u"d.__setCanvasElementHandleFontObject(cvs, {_sysvalue: '12pt serif'})",
       [](Jx_SGCanvasNode* n) { return n->m_Font.m_nHeight; }, Jx_VGFontInfo::GetFontHeight(12)},
      {u"d.__setCanvasElementHandleFontObject(cvs, {_sysvalue: 'not a font'})",
       [](Jx_SGCanvasNode* n) { return n->m_Font.m_nHeight; }, Jx_VGFontInfo::GetFontHeight(12)},
      {u"d.__setCanvasFillGradation(cvs, {type: 'conic'})",
       [](Jx_SGCanvasNode* n) { return int32_t(n->m_Brush.m_nStyle); }, 0},
  };
  for (const auto& c : cases) {
    Run(std::u16string(c.call) + u";");
    // The call text is narrowed one unit at a time for the message, which works because the calls
    // are plain ASCII.
    EXPECT_EQ(c.read(Canvas()), c.expected) << std::string(c.call, c.call + std::char_traits<char16_t>::length(c.call));
  }
  // A wrong kind of value changes nothing; a handle of nothing neither.
  Run(u"d.__setCanvasElementHandleFillColor(cvs, 'red'); d.__setCanvasElementHandleLineWidth(123456, 9);");
  // The 6 comes from the earlier 6.9 case, and the call on handle 123456 must not have turned it
  // into 9.
  EXPECT_EQ(Canvas()->m_Pen.m_nWidth, 6);
}

TEST_F(CanvasFunctions, Gradients) {
  // The first and last stops in list order give the start and end colours, here red and white,
  // whatever their offsets. The two between become pegs: offsets are percentages held to 0..100
  // and sorted, so green at 150 lands at 1.0, behind blue, which goes from -20 to 0.0.
  Run(u"d.__setCanvasFillGradation(cvs, {type: 'Linear', x0: 100, y0: 0, x1: 0, y1: 0, colors: ["
      u"{color: 0xFF0000FF, offset: 5}, {color: 0x00FF00FF, offset: 150}, {color: 0x0000FFFF, offset: -20},"
      u"{color: 0xFFFFFFFF, offset: 50}]});");
  const Jx_Gradient* g = Canvas()->m_Brush.m_pGradient;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m_nKind, 1);
  EXPECT_EQ(g->m_dStartXPercent, 100);
  EXPECT_EQ(g->m_dEndXPercent, 0);
  // Both y values passed are 0, and equal values come out as the middle, 50, and not as 0.
  EXPECT_EQ(g->m_dStartYPercent, 50);
  EXPECT_EQ(g->m_dEndYPercent, 50);
  EXPECT_EQ(g->m_clrStart, 0xFFFF0000u);
  EXPECT_EQ(g->m_clrEnd, 0xFFFFFFFFu);
  ASSERT_EQ(g->GetPegCount(), 2);
  EXPECT_EQ(g->GetPeg(0).position, 0.0);
  EXPECT_EQ(g->GetPeg(0).colour, 0xFF0000FFu);
  EXPECT_EQ(g->GetPeg(1).position, 1.0);
  EXPECT_EQ(g->GetPeg(1).colour, 0xFF00FF00u);
  // Radial keeps the default positions; "colors" that is no array gives
  // no stops; thousands of stops are taken.
  Run(u"d.__setCanvasFillGradation(cvs, {type: 'radial', x0: 1, y0: 2, x1: 3, y1: 4, colors: 7});");
  // Fetched again because the last call set a new gradient on the brush; the earlier pointer must
  // not be used past that point.
  g = Canvas()->m_Brush.m_pGradient;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m_nKind, 2);
  EXPECT_EQ(g->m_dEndXPercent, 1.0);
  EXPECT_EQ(g->GetPegCount(), 0);
  // The offsets run from -10 to 119, so stops beyond both ends are among them. All share one
  // colour, so the pixel checked below must be red wherever the stops end up.
  Run(u"var many = []; for (var i = 0; i < 5000; ++i) many.push({color: 0xFF0000FF, offset: i % 130 - 10});"
      u"d.__setCanvasFillGradation(cvs, {type: 'linear', x0: 0, y0: 0, x1: 40, y1: 0, colors: many});"
      u"d.__fillCanvasElementHandleRect(cvs, 0, 0, 40, 40);");
  // 5000 stops less the first and the last, which are held as the start and end colours.
  EXPECT_EQ(Canvas()->m_Brush.m_pGradient->GetPegCount(), 4998);
  EXPECT_EQ(Canvas()->GetSurface().PixelAt(20, 20), 0xFFFF0000u);
}

TEST_F(CanvasFunctions, DrawingPointTestAndPattern) {
  // Negative sizes extend to the left: x 10 with width -5 covers columns 5 to 9 in rows 10 to 13.
  // The clear from x 9 with width -1 takes out just column 8 of row 13.
  Run(u"d.__setCanvasElementHandleFillColor(cvs, {value: 'red'});"
      u"d.__fillCanvasElementHandleRect(cvs, 10, 10, -5, 4);"
      u"d.__clearCanvasElementHandleRect(cvs, 9, 13, -1, 1);");
  // A reference and not a copy, so the later checks through `s` see what each following `Run` has
  // drawn.
  const Jx_RenderSurface& s = Canvas()->GetSurface();
  EXPECT_EQ(s.PixelAt(6, 11), 0xFFFF0000u);
  EXPECT_EQ(s.PixelAt(11, 11), 0u);
  EXPECT_EQ(s.PixelAt(8, 13), 0u) << "cleared";
  // An arc from 0 to pi is queued as 90..270 degrees: the left half.
  Run(u"d.__plotCanvasElementHandleBeginPath(cvs);"
      u"d.__plotCanvasElementHandleArcPath(cvs, 20, 20, 10, 0, Math.PI, false);"
      u"d.__plotCanvasElementHandleClosePath(cvs);");
  // The centre is (20, 20) with radius 10, so x 14 is 6 to the left, inside the half disc, and x
  // 26 is 6 to the right, outside it.
  EXPECT_EQ(Script(u"d.__isPointInCanvasElementHandlePath(cvs, 14, 20)"), "true");
  EXPECT_EQ(Script(u"d.__isPointInCanvasElementHandlePath(cvs, 26, 20)"), "false");
  // Beginning a path again drops the arc, so only the rectangle answers the next two questions.
  Run(u"d.__plotCanvasElementHandleBeginPath(cvs); d.__plotCanvasElementHandleRectPath(cvs, 0, 0, 10.9, 10);");
  EXPECT_EQ(Script(u"d.__isPointInCanvasElementHandlePath(cvs, 5, 5)"), "true");
  EXPECT_EQ(Script(u"d.__isPointInCanvasElementHandlePath(cvs, 12, 5)"), "false");
  // A control and an unknown handle both answer false, not undefined, unlike the data URL call.
  EXPECT_EQ(Script(u"d.__isPointInCanvasElementHandlePath(ctl, 5, 5)"), "false");
  EXPECT_EQ(Script(u"d.__isPointInCanvasElementHandlePath(98765, 5, 5)"), "false");
  // With the third argument left out there is no answer; with it, the call returns the number
  // passed in as the second.
  EXPECT_EQ(Script(u"String(d.__createCanvasPattern(cvs, 7))"), "undefined");
  EXPECT_EQ(Script(u"d.__createCanvasPattern(cvs, 7, 0)"), "7");

  // A picture from the canvas's own data URL: drawn at its size, and as a
  // repeating pattern.
  const std::string url = Run(u"var url = d.__toDataURLCanvasElementHandle(cvs); url");
  ASSERT_EQ(url.substr(0, 22), "data:image/png;base64,");
  // The URL was taken before this clear, so it still holds the red block. Drawn at (20, 20), the
  // block's pixel (6, 11) shows up at (26, 31). The second picture would go to the origin, and (6,
  // 11) staying empty shows that it drew nothing.
  Run(u"d.__clearCanvasElementHandleRect(cvs, 0, 0, 40, 40);"
      u"d.__drawCanvasElementHandleImage(cvs, url, 20, 20);"
      u"d.__drawCanvasElementHandleImage(cvs, 'http://127.0.0.1:1/not-cached.png', 0, 0);");
  EXPECT_EQ(s.PixelAt(26, 31), 0xFFFF0000u);
  EXPECT_EQ(s.PixelAt(6, 11), 0u);
  EXPECT_EQ(s.PixelAt(21, 21), 0u) << "the picture's own transparent pixels";
  // Handle 0 names no element, so the picture comes from `src`. The tile is as large as the canvas
  // and puts the red block back at its first place.
  Run(u"d.__setCanvasFillPattern(cvs, {imageobject: {handle: 0, src: url}, repeattype: 'repeat'});"
      u"d.__fillCanvasElementHandleRect(cvs, 0, 0, 40, 40);");
  EXPECT_EQ(s.PixelAt(6, 11), 0xFFFF0000u);
  EXPECT_EQ(s.PixelAt(1, 1), 0xFF000000u) << "pattern tiles are drawn opaque";
  // A handle that names no image element queues nothing.
  Run(u"d.__setCanvasElementHandleFillColor(cvs, {value: 'blue'});"
      u"d.__setCanvasFillPattern(cvs, {imageobject: {handle: ctl}, repeattype: 'repeat'});"
      u"d.__fillCanvasElementHandleRect(cvs, 0, 0, 40, 40);");
  EXPECT_EQ(s.PixelAt(1, 1), 0xFF0000FFu);
}

// Type names are matched without regard to case, and the URL carries the standard name:
// 'Image/Jpg' gives image/jpeg and 'image/tiff_24' gives image/tiff. An options string of
// '200;300' yields no URL at all, even for a good canvas.
TEST_F(CanvasFunctions, DataUrls) {
  Run(u"d.__setCanvasElementHandleFillColor(cvs, {value: 'red'}); d.__fillCanvasElementHandleRect(cvs, 0, 0, 40, 40);");
  const struct {
    const char16_t* call;
    const char* start;
  } cases[] = {
      {u"d.__toDataURLCanvasElementHandle(cvs)", "data:image/png;base64,"},
      {u"d.__toDataURLCanvasElementHandle(cvs, 'image/gif')", "data:image/gif;base64,"},
      {u"d.__toDataURLCanvasElementHandle(cvs, 'Image/Jpg', '80;Compress=NONE')", "data:image/jpeg;base64,"},
      {u"d.__toDataURLCanvasElementHandle(cvs, 'image/bmp', null)", "data:image/bmp;base64,"},
      {u"d.__toDataURLCanvasElementHandle(cvs, 'image/tiff_24', 'Compress=LZW;ResolutionX=72')",
       "data:image/tiff;base64,"},
      {u"String(d.__toDataURLCanvasElementHandle(cvs, 'image/png', '200;300'))", "undefined"},
      {u"String(d.__toDataURLCanvasElementHandle(ctl))", "undefined"},
      {u"String(d.__toDataURLCanvasElementHandle(424242))", "undefined"},
  };
  for (const auto& c : cases) {
    const std::string value = Script(c.call);
    // Only the prefix is compared, and the message is cut to 40 characters because the whole
    // picture follows in the URL.
    EXPECT_EQ(value.substr(0, std::string(c.start).size()), c.start) << value.substr(0, 40);
  }
}

// The size and two pixels of an encoded picture as the imaging library of
// Debian's own python3 reads them: "w h r,g,b r,g,b"; empty on failure.
std::string DecodeWithPil(const std::string& dataUrl, int x1, int y1, int x2, int y2) {
  // Text without a comma, such as "undefined" from a refused export, ends here with an empty
  // result.
  const size_t comma = dataUrl.find(',');
  if (comma == std::string::npos) return {};
  const Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(dataUrl.c_str() + comma + 1));
  const JxScratchDir folder("canvas-export-");
  const std::string file = folder.path() + "/export";
  const char* path = file.c_str();
  // O_EXCL makes the open fail if the name already exists, so the bytes never land in an old file.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return {};
  // A short write counts as failure, and the decoder isn't started on a truncated picture.
  const bool written = write(fd, bytes.GetData(), size_t(bytes.GetLength())) == bytes.GetLength();
  close(fd);
  std::string out;
  if (written) {
    // Converting to RGB makes palette, alpha and plain pictures answer with the same three numbers
    // per pixel. Errors from python are discarded, so a picture it can't read prints nothing and
    // the result stays empty.
    const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                "im = Image.open(sys.argv[1]).convert('RGB'); "
                                "print(im.size[0], im.size[1], *[','.join(map(str, im.getpixel((int(a), int(b))))) "
                                "for a, b in ((sys.argv[2], sys.argv[3]), (sys.argv[4], sys.argv[5]))])\" " +
                                std::string(path) + " " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                                std::to_string(x2) + " " + std::to_string(y2) + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256];
      if (fgets(line, sizeof line, pipe)) out = line;
      pclose(pipe);
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// "r,g,b" within 40 of each other per channel.
bool NearRgb(const std::string& text, int r, int g, int b) {
  int v[3] = {-1, -1, -1};
  // All three numbers must parse; an empty or partial text is no match, so the -1 values never
  // reach the comparison.
  if (std::sscanf(text.c_str(), "%d,%d,%d", &v[0], &v[1], &v[2]) != 3) return false;
  // The slack is needed for JPEG, which is lossy and may not give back exactly 255,0,0.
  return std::abs(v[0] - r) <= 40 && std::abs(v[1] - g) <= 40 && std::abs(v[2] - b) <= 40;
}

TEST_F(CanvasFunctions, DataUrlsDecodeToWhatScriptDrew) {
  // Red fills columns 0 to 19 and blue 20 to 39. The pixels read below, at x 5 and x 35, lie 15
  // columns from the border, where JPEG blurring between the colours doesn't reach.
  Run(u"d.__setCanvasElementHandleFillColor(cvs, {value: 'red'}); d.__fillCanvasElementHandleRect(cvs, 0, 0, 20, 40);"
      u"d.__setCanvasElementHandleFillColor(cvs, {value: 'blue'}); d.__fillCanvasElementHandleRect(cvs, 20, 0, 20, 40);");
  const char16_t* types[] = {u"", u"image/png", u"image/jpeg", u"image/bmp", u"image/gif", u"image/tiff",
                             u"image/tiff_24"};
  for (const char16_t* type : types) {
    const std::string url = Script(u"d.__toDataURLCanvasElementHandle(cvs, '" + std::u16string(type) + u"')");
    const std::string decoded = DecodeWithPil(url, 5, 20, 35, 20);
    SCOPED_TRACE(url.substr(0, 24) + " -> " + decoded);
    // Must stop the test on a failed decode: the search below starts at index 6, after this size
    // prefix.
    ASSERT_EQ(decoded.substr(0, 6), "40 40 ");
    // In "40 40 255,0,0 0,0,255" this finds index 13, the gap between the two pixels.
    const size_t space = decoded.find(' ', 6);
    ASSERT_NE(space, std::string::npos);
    EXPECT_TRUE(NearRgb(decoded.substr(6, space - 6), 255, 0, 0));
    EXPECT_TRUE(NearRgb(decoded.substr(space + 1), 0, 0, 255));
  }
}

TEST_F(CanvasFunctions, QueueStaysBoundedWithoutDroppingCommands) {
  // A thread that queues far more canvas commands than the bound, while
  // this thread runs the passes: it never sees more than the bound queued,
  // and every command runs (the last fill lands).
  Jx_SGCanvasNode* canvas = Canvas();
  // Handle and window are read here, before the thread starts, so the poster never touches the
  // node itself.
  const int32_t handle = static_cast<int32_t>(canvas->GetElementHandle());
  Jx_SGWindowLink* window = canvas->GetWindow();
  Run(u"d.__setCanvasElementHandleFillColor(cvs, {value: 'red'});");
  std::atomic<bool> done{false};
  // Needs no atomic: only the poster writes it while running, and this thread reads it after the
  // join.
  int most = 0;
  std::thread poster([&] {
    // Moving by 0, 0 changes nothing in the canvas, so however many of these run, the final fill
    // still lands on pixel (0, 0).
    for (int i = 0; i < 3 * kCanvasCommandBound; ++i) {
      JxPostCanvasCommand(new Jx_SGCMD_TranslateCanvas(window, handle, 0, 0));
      most = std::max(most, Jx_PreRenderManager::GetManager()->GetIncomingCount());
    }
    JxPostCanvasCommand(new Jx_SGCMD_FillCanvasRect(window, handle, Jx_Rect{0, 0, 1, 1}));
    // Set only after the last command is posted, so the pump that follows the join finds whatever
    // the loop left behind. This thread must keep pumping until then: a bounded queue that drops
    // nothing needs someone to empty it.
    done = true;
  });
  while (!done) Jx_PreRenderManager::GetManager()->WaitAndPump(5);
  poster.join();
  JxTestPumpPreRender();
  EXPECT_LE(most, kCanvasCommandBound + 1);
  // The fill is one pixel in size and was posted last, so red here shows that the queue ran to its
  // end.
  EXPECT_EQ(canvas->GetSurface().PixelAt(0, 0), 0xFFFF0000u);
}

TEST_F(CanvasFunctions, CanvasDestroyedWithCommandsQueued) {
  // All of this goes in as one script with no pump in between, so commands for `gone` can still be
  // waiting when it is destroyed. The last fill uses the number after the destroy. `TearDown`
  // doesn't destroy `gone`, so its count of zero also proves that the node went away.
  Script(u"var gone = d.__createCanvasElementHandle({}, 82, 0, 0, 20, 20, '', '', 0, false);"
         u"d.__appendElementHandle(0, gone);"
         u"d.__setCanvasFillGradation(gone, {type: 'linear', x0: 0, y0: 0, x1: 9, y1: 0, colors: []});"
         u"d.__plotCanvasElementHandleRectPath(gone, 0, 0, 5, 5); d.__fillCanvasElementHandlePath(gone);"
         u"d.__drawCanvasElementHandleImage(gone, d.__toDataURLCanvasElementHandle(cvs), 0, 0);"
         u"d.__destroyElementHandle(0, gone);"
         u"d.__fillCanvasElementHandleRect(gone, 0, 0, 5, 5);");
  JxTestPumpPreRender();
  EXPECT_EQ(Script(u"String(d.__toDataURLCanvasElementHandle(gone))"), "undefined");
  EXPECT_EQ(Script(u"d.__isPointInCanvasElementHandlePath(gone, 1, 1)"), "false");
}

// Runs outside the fixture, so it has to make sure the framework is up before asking for the
// current isolate; the handle scope is needed to hold the strings made. A null pointer gives an
// empty string even with a length of 5. The 6 bytes of the second text give 5 characters, as C3 A9
// is a single one.
TEST(CanvasScriptStrings, FromUtf8) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  EXPECT_EQ(MakeScriptStringFromUtf8(isolate, nullptr, 5)->Length(), 0);
  EXPECT_EQ(MakeScriptStringFromUtf8(isolate, "h\xC3\xA9llo", 6)->Length(), 5);
}

}  // namespace
