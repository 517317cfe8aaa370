// Printing through the toolkit's print system under an X server: the
// print-to-file printer (a test setting in place of the default printer)
// writes PDF documents that poppler's tools read back (pages, sizes,
// pixels); the print dialog cancelled answers false.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/test_pdf.h"
#include "common/test_shell.h"
#include "framework_fixture.h"
#include "linked_window.h"
#include "port/jx_port_print.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgrecords.h"

namespace {

using framework_fixture::Script;

// Pages and the first page's size ("W x H") of a document.
struct Document {
  int pages = 0;
  double width = 0, height = 0;
};
Document Info(const std::string& pdf) {
  const std::string text = JxTestShellOutput("pdfinfo '" + pdf + "'");
  Document d;
  size_t at = text.find("Pages:");
  if (at != std::string::npos) d.pages = std::atoi(text.c_str() + at + 6);
  at = text.find("Page size:");
  if (at != std::string::npos) std::sscanf(text.c_str() + at + 10, " %lf x %lf", &d.width, &d.height);
  return d;
}

// The colour at the page's point (x, y) in hundredths of its size.
unsigned ColourAt(const std::string& pdf, int page, int xPercent, int yPercent) {
  const JxTestPdfPage p = JxTestRasterPdf(pdf, page, 36);
  return p.At(p.width * xPercent / 100, p.height * yPercent / 100);
}

bool Near(unsigned a, unsigned b) { return JxTestColourNear(a, b, 24); }

class PrintToFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { linked_window::SetUp(84); }
  static void TearDownTestSuite() { linked_window::TearDown(84); }
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("drovana-print-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Script(u"var d = drovana;"
           u"function make(f, x, y, w, h) { var h = d[f]({}, 84, x, y, w, h, '', '', 0, false);"
           u"  d.__appendElementHandle(0, h); return h; }"
           u"var ctl = make('__createControlElementHandle', 10, 20, 200, 100),"
           u"  wide = make('__createControlElementHandle', 0, 200, 3000, 100),"
           u"  box = make('__createScrollableContainerElementHandle', 0, 300, 100, 50),"
           u"  inner = d.__createControlElementHandle({}, 84, 0, 0, 100, 400, '', '', 0, false);"
           u"d.__appendElementHandle(box, inner);");
    JxTestPumpPreRender();
    Fill(u"ctl", 0xFFFF0000u);
    Fill(u"wide", 0xFF0000FFu);
    Fill(u"inner", 0xFF00FF00u);
    Node(u"box")->SetScrollOffset(Jx_Point{0, 100});
  }
  void TearDown() override {
    JxPortSetPrintToFileForTesting(nullptr);
    Script(u"[ctl, wide, box].forEach(function (h) { d.__destroyElementHandle(0, h); });");
    JxTestPumpPreRender();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static Jx_SGNode* Node(const char16_t* variable) {
    return Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(variable))));
  }
  static void Fill(const char16_t* variable, uint32_t colour) {
    auto* control = static_cast<Jx_SGControlNode*>(Node(variable));
    control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    control->m_pBackground->color = colour;
    control->m_pBackground->bColorPresent = 1;
    control->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
  }
  std::filesystem::path dir;
};

TEST_F(PrintToFile, FittedTiledLandscapeAndScrolledContainers) {
  const struct {
    const char* name;
    const char16_t* call;
    bool landscape;
    int minPages;
    unsigned centre;  // the first page's colour in its middle
  } rows[] = {
      {"fitted", u"d.__print(ctl)", false, 1, 0xFF0000},
      {"tiled", u"d.__print(wide, 0, true, 'top', 'left', false)", false, 2, 0xFFFFFF},
      {"landscape", u"d.__print(ctl, 0, true, '', '', true, 'landscape')", true, 1, 0xFF0000},
      {"scrolled container whole", u"d.__print(box)", false, 1, 0x00FF00},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string pdf = (dir / (std::string(r.name) + ".pdf")).string();
    JxPortSetPrintToFileForTesting(pdf.c_str());
    ASSERT_EQ(Script(r.call), "true");
    const Document doc = Info(pdf);
    EXPECT_GE(doc.pages, r.minPages);
    EXPECT_EQ(doc.width > doc.height, r.landscape) << doc.width << " x " << doc.height;
    EXPECT_TRUE(Near(ColourAt(pdf, 1, 50, 50), r.centre)) << std::hex << ColourAt(pdf, 1, 50, 50);
  }
  // Tiled from the top left: the first page begins with the control.
  EXPECT_TRUE(Near(ColourAt((dir / "tiled.pdf").string(), 1, 20, 8), 0x0000FF));
  Jx_Point scroll;
  Node(u"box")->GetScrollOffset(scroll);
  EXPECT_EQ(scroll.y, 100) << "left scrolled where it was";
}

TEST_F(PrintToFile, ACancelledDialogAnswersFalse) {
  // The dialog is modal: a helper waits for it to map and presses Escape.
  const char* argv[] = {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Print$", "windowfocus", "%1",
                        "key", "--clearmodifiers", "Escape", nullptr};
  pid_t helper = 0;
  ASSERT_EQ(posix_spawnp(&helper, "xdotool", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  EXPECT_EQ(Script(u"d.__print(ctl, 0, false)"), "false");
  // A dialog that never came leaves the helper waiting: it ends here.
  int status = 0;
  if (waitpid(helper, &status, WNOHANG) == 0) kill(helper, SIGTERM);
  waitpid(helper, &status, 0);
}

}  // namespace
