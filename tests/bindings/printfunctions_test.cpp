// Printing and PDF export through the script object: the arguments that
// reach the printer (a recording print device), a scrolled container
// printed whole and left where it was, and exported documents read back
// by poppler's pdfinfo: paths, options, refusals, the old file kept when
// an export fails.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_pdf.h"
#include "common/test_shell.h"
#include "framework_fixture.h"
#include "linked_window.h"
#include "port/jx_port_print.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgrecords.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

using framework_fixture::Script;

// Runs print and export calls as script and checks what comes out at the far end. A print call
// gets its device from the factory set up by the fixture, and that device notes its answers and
// the picture in one global record, since the test never holds the device itself. Exports go to
// real files in the documents folder, which are read back by external tools or by rasterising a
// page. Script variables made during set-up stay alive between script calls, so nodes can be
// looked up by variable name later. The record must be cleared before each print, or values from
// the last one show through.
struct Printed {
  bool chosenDefault = false, landscape = false, sent = false;
  int width = 0, height = 0;  // of the picture
  uint32_t corner = 0;        // its top-left pixel
};
Printed g_Printed;
bool g_Choose = true;

struct RecordingPrinter : Jx_PortPrintDevice {
  // Stands in for both the default printer and the dialog: the flag tells which was asked for, and
  // g_Choose plays the user's answer.
  bool Choose(bool useDefault) override {
    g_Printed.chosenDefault = useDefault;
    return g_Choose;
  }
  void SetLandscape() override { g_Printed.landscape = true; }
  // The page is the same with or without landscape, and larger than the pictures printed here, the
  // tallest being 100 x 200.
  void GetPage(int* w, int* h, int* dx, int* dy) override {
    *w = 1000;
    *h = 1000;
    *dx = *dy = 0;
  }
  bool StartDoc(const char*) override { return true; }
  bool StartPage() override { return true; }
  // Keeps just the picture's own size and first pixel. The eight numbers after it are ignored, so
  // these tests say nothing about placement on the page. A second call would overwrite the first.
  bool DrawImage(const uint32_t* pixels, int width, int height, int, int, int, int, int, int, int, int) override {
    g_Printed.width = width;
    g_Printed.height = height;
    g_Printed.corner = pixels[0];
    return true;
  }
  bool EndPage() override { return true; }
  bool EndDoc() override { return g_Printed.sent = true; }
  void AbortDoc() override {}
};

// Ends in a slash so that callers can append a file name directly: "/tmp/docs" becomes
// "/tmp/docs/". An empty path stays empty.
std::string Docs() {
  Jx_XString docs;
  Jx_SystemUtil::GetMyDocumentPath(docs);
  std::string path = docs.ToUtf8();
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

class PrintFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { linked_window::SetUp(83); }
  static void TearDownTestSuite() { linked_window::TearDown(83); }
  void SetUp() override {
    std::filesystem::create_directories(Docs());
    JxPortSetPrintDeviceFactoryForTesting([]() -> Jx_PortPrintDevice* { return new RecordingPrinter(); });
    g_Printed = {};
    g_Choose = true;
    // In make, "var h" is the same variable as the parameter h: the call reads the height first,
    // then the new handle replaces it. txt is created but not appended, and serves as the node
    // that the calls refuse.
    Script(
        u"var d = drovana;"
        u"function make(f, x, y, w, h) { var h = d[f]({}, 83, x, y, w, h, '', '', 0, false);"
        u"  d.__appendElementHandle(0, h); return h; }"
        u"var ctl = make('__createControlElementHandle', 10, 20, 100, 50),"
        u"  box = make('__createScrollableContainerElementHandle', 0, 100, 100, 50),"
        u"  txt = d.__createTextElementHandle({}, 83, 0, 0, 10, 10, '', '', 0, false);");
    JxTestPumpPreRender();
    Fill(Node(u"ctl"), 0xFFFF0000u);
    // The container's content: 100 x 200 of green, scrolled to the middle.
    Script(u"var inner = d.__createControlElementHandle({}, 83, 0, 0, 100, 200, '', '', 0, false);"
           u"d.__appendElementHandle(box, inner);");
    JxTestPumpPreRender();
    Fill(Node(u"inner"), 0xFF00FF00u);
    // Content 200 high in a view of 50 can scroll from 0 to 150, so 60 leaves content hidden both
    // above and below.
    Node(u"box")->SetScrollOffset(Jx_Point{0, 60});
  }
  // The factory is global and must not outlive the test. inner is not listed because it is a child
  // of box.
  void TearDown() override {
    JxPortSetPrintDeviceFactoryForTesting(nullptr);
    Script(u"[ctl, box, txt].forEach(function (h) { d.__destroyElementHandle(0, h); });");
    JxTestPumpPreRender();
  }
  // Evaluates the variable in script and parses the printed number as a handle. std::stoul throws
  // if the variable holds no number, which fails the test.
  static Jx_SGNode* Node(const char16_t* variable) {
    return Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(variable))));
  }
  // The cast is unchecked, so the node must really be a control. The colour carries its alpha in
  // the top byte: 0xFFFF0000 is opaque red.
  static void Fill(Jx_SGNode* node, uint32_t colour) {
    auto* control = static_cast<Jx_SGControlNode*>(node);
    control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    control->m_pBackground->color = colour;
    control->m_pBackground->bColorPresent = 1;
    control->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
  }
};

// A missing third argument means the default printer. When it is false the dialog decides, and
// 'landscape' is not passed on to the device. For the last two rows chosenDefault stays false
// although the default would apply, which shows that a refused node never gets as far as Choose.
TEST_F(PrintFunctions, PrintHandsThePictureAndTheChoicesToThePrinter) {
  const struct {
    const char16_t* call;
    const char* result;
    bool chosenDefault, landscape;
    int width, height;
  } rows[] = {
      {u"d.__print(ctl)", "true", true, false, 100, 50},
      {u"d.__print(ctl, 0, true, 'TOP', 'left', false, 'Landscape')", "true", true, true, 100, 50},
      {u"d.__print(ctl, 0, false, 'top', 'left', true, 'landscape')", "true", false, false, 100, 50},
      {u"d.__print(box)", "true", true, false, 100, 200},  // the whole content
      {u"d.__print(txt)", "false", false, false, 0, 0},
      {u"d.__print(987654)", "false", false, false, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.call, r.call + std::char_traits<char16_t>::length(r.call)));
    // Without this the landscape flag set by the second row would still be true in the third,
    // which expects false.
    g_Printed = {};
    EXPECT_EQ(Script(r.call), r.result);
    EXPECT_EQ(g_Printed.chosenDefault, r.chosenDefault);
    EXPECT_EQ(g_Printed.landscape, r.landscape);
    EXPECT_EQ(g_Printed.width, r.width);
    EXPECT_EQ(g_Printed.height, r.height);
  }
  Jx_Point scroll;
  Node(u"box")->GetScrollOffset(scroll);
  EXPECT_EQ(scroll.y, 60) << "left scrolled where it was";
  // No need to set it back: SetUp does so for each test.
  g_Choose = false;
  EXPECT_EQ(Script(u"d.__print(ctl, 0, false)"), "false") << "the dialog cancelled";
}

// Width and height are multiplied by the resolution: 2 and 1 at 72 give 144 x 72 points, while 300
// would give 21600. Zero or missing sizes fall back to the control's own. The extension may be in
// capitals but must come last, so 'a.pdf.txt' is refused.
TEST_F(PrintFunctions, ExportPDFWritesTheDocumentOnlyWhenItIsWhole) {
  const std::string docs = Docs();
  const struct {
    const char16_t* call;
    const char* result;
    const char* file;  // read back when the call answers true
    const char* size;
    const char* title;
  } rows[] = {
      {u"d.__exportPDF(ctl, 'a.pdf')", "true", "a.pdf", "100 x 50 pts", ""},
      {u"d.__exportPDF(ctl, 'B.PDF', 2, 1, 72, {title: 'T'})", "true", "B.PDF", "144 x 72 pts", "T"},
      {u"d.__exportPDF(box, 'c.pdf', undefined, undefined, undefined, {title: undefined, author: 'A'})", "true",
       "c.pdf", "100 x 200 pts", ""},
      {u"d.__exportPDF(ctl, 'd.pdf', 0, 0, 72, {}, 'W', '', {textalign: 'Center', opacity: '0.5', repeat: true})",
       "true", "d.pdf", "100 x 50 pts", ""},
      {u"d.__exportPDF(ctl, 'a.pdf.txt')", "false", nullptr, nullptr, nullptr},
      {u"d.__exportPDF(ctl, 'undefined')", "false", nullptr, nullptr, nullptr},
      {u"d.__exportPDF(ctl)", "false", nullptr, nullptr, nullptr},
      {u"d.__exportPDF(txt, 'e.pdf')", "false", nullptr, nullptr, nullptr},
      {u"d.__exportPDF(ctl, 'f.pdf', 300, 1)", "false", nullptr, nullptr, nullptr},  // past the page limit
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.call, r.call + std::char_traits<char16_t>::length(r.call)));
    EXPECT_EQ(Script(r.call), r.result);
    // Refused rows have null for file, size and title, so nothing below may run for them.
    if (!r.file) continue;
    const std::string info = JxTestShellOutput("pdfinfo '" + docs + r.file + "'");
    const size_t line = info.find("Page size:");
    ASSERT_NE(line, std::string::npos) << info;
    // Skips the ten characters of "Page size:" and the padding, then compares a prefix only, as
    // pdfinfo may add a paper name after the size.
    EXPECT_EQ(info.substr(info.find_first_not_of(' ', line + 10), std::strlen(r.size)), r.size);
    // Checks whether there is a title line, not its text. An undefined title must leave none.
    EXPECT_EQ(info.find("Title:") != std::string::npos, *r.title != 0) << info;
  }
  EXPECT_FALSE(std::filesystem::exists(docs + "e.pdf"));
  EXPECT_FALSE(std::filesystem::exists(docs + "f.pdf"));

  // A failed export leaves the old file as it was and nothing beside it.
  std::ofstream(docs + "keep.pdf") << "old";
  EXPECT_EQ(Script(u"d.__exportPDF(ctl, 'keep.pdf', 300, 1)"), "false");
  std::ifstream in(docs + "keep.pdf");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old");
  int files = 0;
  // Unfinished documents carry ".~" in their names; each match adds one.
  for (const auto& entry : std::filesystem::directory_iterator(docs))
    files += entry.path().filename().string().find(".~") != std::string::npos;
  EXPECT_EQ(files, 0);
}

// The watermark style read from script: the opacity as a CSS opacity
// scaled to an alpha byte (76 when missing or not a number), a data
// address decoded for the picture, and the alignment words.
TEST_F(PrintFunctions, ExportPDFWatermarkStyle) {
  Script(u"var green = 'data:image/png;base64,"
         u"iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAD0lEQVR4nGNg+M+AQMgcAGeyB/k29YCoAAAAAElFTkSuQmCC';");
  // The alpha byte is the green channel and red gets the rest: 0.5 gives 127 (0x7F) and 255 - 127
  // = 128 (0x80). For 76 that is 0x4C and 179 (0xB3). The point (6, 3) is green only if the
  // picture sits in the corner.
  const struct {
    const char16_t* style;
    int x, y;           // a point of the 100 x 50 page
    uint32_t expected;  // green over the red control there
  } rows[] = {
      {u"{opacity: '0.5'}", 50, 25, 0x807F00},           // 127
      {u"{}", 50, 25, 0xB34C00},                         // 76
      {u"{opacity: 'half'}", 50, 25, 0xB34C00},          // 76
      {u"{opacity: '1', textalign: 'left', verticalalign: 'top'}", 6, 3, 0x00FF00},
      {u"{opacity: '1', textalign: 'Left', verticalalign: 'top'}", 6, 3, 0xFF0000},  // "Left": centred
  };
  const std::string pdf = Docs() + "mark.pdf";
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.style, r.style + std::char_traits<char16_t>::length(r.style)));
    // Must stop the test on failure: a failed export keeps the old file, and the previous row's
    // page would be examined instead.
    ASSERT_EQ(Script(u"d.__exportPDF(ctl, 'mark.pdf', 0, 0, 72, {}, '', green, " + std::u16string(r.style) + u")"),
              "true");
    const JxTestPdfPage page = JxTestRasterPdf(pdf, 1);
    EXPECT_TRUE(JxTestColourNear(page.At(r.x, r.y), r.expected, 6)) << std::hex << page.At(r.x, r.y);
  }
}

// The document in progress is hidden, and what exports of processes no
// longer running left behind (killed mid-way) goes with the next export to
// that folder; files of running processes and other names stay.
TEST_F(PrintFunctions, ExportPDFWritesOutOfSightAndClearsWhatKilledExportsLeft) {
  // Yields the id of a process that has ended. It must be waited for, as an unreaped child still
  // counts as existing; _exit keeps it from running the test program's exit handlers.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), docs = Docs() + "exports/";
  std::filesystem::create_directories(docs);
  const std::string digits = "-0123456789abcdef";
  // A leftover is a hidden name ending in ".~", a process id, a dash and 16 hex digits. Each row
  // that stays breaks one part of this, or names process 1, which is always running.
  const struct {
    std::string name;
    bool stays;
  } left[] = {
      {".rel.pdf.~" + dead + digits, false},
      {".pic.png.~" + dead + digits, false},      // any atomic write's
      {".run.pdf.~1" + digits, true},             // its process runs
      {"notes.~" + dead + digits + ".txt", true},  // not one
      {"rel.pdf.~" + dead + digits, true},        // not hidden: not one
      {".rel.pdf.~" + dead + "-x", true},
  };
  for (const auto& f : left) std::ofstream(docs + f.name) << "part";

  // Starts after the leftovers are written, or their creation would be counted too. Non-blocking,
  // so the read loop ends once the queue is empty.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Renames are not reported as creations. A single event therefore means that rel.pdf itself was
  // never created directly, but moved into place when finished.
  ASSERT_GE(inotify_add_watch(watch, docs.c_str(), IN_CREATE), 0);
  EXPECT_EQ(Script(u"d.__exportPDF(ctl, 'exports/rel.pdf')"), "true");
  std::vector<std::string> made;
  alignas(inotify_event) char events[8192];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len) made.push_back(e->name);
      // Records vary in length: the header is followed by len bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(watch);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].rfind(".rel.pdf.~" + std::to_string(getpid()) + "-", 0), 0u) << made[0];
  EXPECT_NE(JxTestShellOutput("pdfinfo '" + docs + "rel.pdf'").find("Page size:"), std::string::npos);
  for (const auto& f : left) EXPECT_EQ(std::filesystem::exists(docs + f.name), f.stays) << f.name;
  std::filesystem::remove_all(docs);
}

}  // namespace
