// The sample's main form (640 x 400: header, card with shadow and rounded
// border, logo, two texts, two buttons) exported as a one-page PDF
// document, beside headless Chromium printing the form's HTML twin
// (bench/startup/form.html) to PDF at the same page size. Time to a
// finished file; the counter "bytes" is the file's size.
//
// The form is rebuilt here node by node, with the sample's geometry,
// colours, texts and picture, and exported through the routine the script
// function uses (Jx_SkiaUtil::makePDF).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "basic/jx_buffer.h"
#include "basic/jx_file.h"
#include "basic/jx_vgfontinfo.h"
#include "bench_window.h"
#include "render/jx_imageobject.h"
#include "render/jx_pdfinfo.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgtextnode.h"

// Two benchmarks each write a finished PDF and report its size through FileSize. The first builds
// a node tree once in a FormWindow and exports that same tree on every pass. The second writes an
// adjusted copy of the HTML form to a scratch directory, then starts a browser on it and waits for
// it to exit on each pass. The browser gets this process's environment through environ.
extern char** environ;

namespace {

// Gives -1 when stat fails, so a missing file can be told from an empty one, which gives 0.
long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

struct FormWindow : BenchWindow {
  FormWindow() {
    m_Rect = {0, 0, 640, 400};
    m_Graph.SetOwnerWindow(this);
    m_Graph.SetSceneSize(640, 400);
  }
  // Runs before the BenchWindow base is destroyed, so m_Graph still exists here.
  ~FormWindow() { m_Graph.Destroy(); }
};

// Adds a solid box under parent and returns it so that children can be hung on it. Colours carry
// alpha in the top byte: 0xff2457a6 is opaque, 0x00ffffff fully transparent.
Jx_SGControlNode* Box(FormWindow& w, Jx_SGNode* parent, Jx_Rect rect, uint32_t colour) {
  auto* c = new Jx_SGControlNode();
  c->SetWindow(&w);
  c->SetBoundRect(rect);
  w.m_Graph.AddNode(parent, c);
  c->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  c->m_pBackground->color = colour;
  c->m_pBackground->bColorPresent = 1;
  c->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
  return c;
}

void Rounded(Jx_SGControlNode* c, int radius, uint32_t lineColour) {
  c->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  c->m_pBorder->bSingle = 1;
  // A lineColour of 0 leaves pMain unset, so the border record carries only the rounding, as for
  // the two buttons.
  if (lineColour) {
    auto* line = JxSGNewRecord<JX_SG_BORDER_LINE>();
    line->style = line->pen.m_nStyle = JX_SG_LINE_SOLID;
    line->width = line->innerWidth = line->pen.m_nWidth = 1;
    line->color = line->pen.m_clrColor = lineColour;
    c->m_pBorder->pMain = line;
  }
  c->m_pBorder->bRounded = 1;
  c->m_pBorder->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
  c->m_pBorder->pRound->corners = 15;
  for (int k = 0; k < 4; ++k) c->m_pBorder->pRound->rx[k] = c->m_pBorder->pRound->ry[k] = radius;
}

void Text(FormWindow& w, Jx_SGControlNode* parent, Jx_Rect rect, const char16_t* text, int size, int flags,
          uint32_t colour, int align) {
  // Font and colour are set on the parent box, not on the text node, which gets only its string,
  // alignment and rectangle.
  parent->SetInheritFontInfo(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), size, flags));
  parent->SetInheritColor(&colour);
  auto* t = new Jx_SGTextNode();
  t->SetWindow(&w);
  t->SetBoundRect(rect);
  w.m_Graph.AddNode(parent, t);
  t->m_strText = Jx_XString(text);
  t->m_nAlign = align;
}

// Rectangles are relative to the parent box. The "Press me" button spans 144 to 284 and 112 to 148
// in the card, so its text rectangle is {0, 0, 140, 36}.
Jx_SGControlNode* BuildMainForm(FormWindow& w, const Jx_ObjectPtrT<Jx_ImageObject>& logo) {
  Jx_SGControlNode* form = Box(w, w.m_Graph.GetRootNode(), {0, 0, 640, 400}, 0xfff4f6f8u);
  Jx_SGControlNode* header = Box(w, form, {0, 0, 640, 64}, 0xff2457a6u);
  Text(w, header, {24, 0, 616, 64}, u"Drovana sample", 20, JX_FONT_BOLD, 0xffffffffu, 1);
  Jx_SGControlNode* card = Box(w, form, {24, 88, 616, 308}, 0xffffffffu);
  Rounded(card, 8, 0xffc9d1dcu);
  card->m_pBoxShadow = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>();
  card->m_pBoxShadow->offsetY = 2;
  card->m_pBoxShadow->blur = 6;
  card->m_pBoxShadow->color = 0x40000000u;
  auto* image = new Jx_SGImageNode();
  image->SetWindow(&w);
  image->SetBoundRect({24, 24, 120, 120});
  w.m_Graph.AddNode(card, image);
  image->m_pImage = logo;
  image->m_bStretch = 1;
  Jx_SGControlNode* texts = Box(w, card, {144, 28, 568, 84}, 0x00ffffffu);
  Text(w, texts, {0, 0, 424, 24}, u"Hello from the sample application", 16, 0, 0xff1d2733u, 0);
  Text(w, texts, {0, 36, 424, 56}, u"Pressed 0 times", 14, 0, 0xff1d2733u, 0);
  Jx_SGControlNode* press = Box(w, card, {144, 112, 284, 148}, 0xff2e8b57u);
  Rounded(press, 4, 0);
  Text(w, press, {0, 0, 140, 36}, u"Press me", 14, 0, 0xffffffffu, 5);
  Jx_SGControlNode* about = Box(w, card, {300, 112, 400, 148}, 0xffe0e6eeu);
  Rounded(about, 4, 0);
  Text(w, about, {0, 0, 100, 36}, u"About", 14, 0, 0xff1d2733u, 5);
  return form;
}

// Reading the logo and building the tree happen before the loop and are not timed. The form
// pointer belongs to the graph in w, so w must outlive the loop.
void BM_SampleFormExportPDF(benchmark::State& state) {
  FormWindow w;
  Jx_Buffer bytes;
  Jx_File::ReadFile(Jx_XString::FromUtf8(DROVANA_SAMPLE_DIR "/images/logo.png"), bytes);
  Jx_ObjectPtrT<Jx_ImageObject> logo = new Jx_ImageObject();
  logo->LoadImage(bytes, 0, 0, 0);
  Jx_SGControlNode* form = BuildMainForm(w, logo);
  const std::string path = "/tmp/drovana-bench-form-" + std::to_string(getpid()) + ".pdf";
  for (auto _ : state) {
    if (!Jx_SkiaUtil::makePDF(form, Jx_XString::FromUtf8(path), Jx_PDFInfo(), nullptr)) {
      state.SkipWithError("export failed");
      break;
    }
  }
  // The size has to be read before the file is removed, or the counter would be -1.
  state.counters["bytes"] = static_cast<double>(FileSize(path));
  std::remove(path.c_str());
}
BENCHMARK(BM_SampleFormExportPDF)->Unit(benchmark::kMillisecond)->UseRealTime();

// The HTML twin with a page of the form's size (640 x 400 pixels: 480 x 300
// points) and no margins, printed by a fresh headless browser per file.
void BM_ChromiumPrintToPDF(benchmark::State& state) {
  // The process id keeps runs going on at the same time out of each other's directories.
  const std::string dir = "/tmp/drovana-bench-chromium-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string html = dir + "/form.html", pdf = dir + "/form.pdf";
  {
    std::ifstream in(DROVANA_BENCH_STARTUP_DIR "/form.html");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string head = "<head>";
    // The copy lives outside the form's own directory, so the base element makes its relative
    // links resolve there. The form must contain a plain "<head>" tag, since replace throws when
    // find returns npos.
    text.replace(text.find(head), head.size(),
                 "<head><base href=\"file://" DROVANA_BENCH_STARTUP_DIR "/\">"
                 "<style>@page { size: 640px 400px; margin: 0 }</style>");
    // The temporary stream closes at the end of this statement, so the page is fully written
    // before a browser opens it.
    std::ofstream(html) << text;
  }
  // These strings must stay alive through the loop, because argv holds pointers into them. The
  // private profile directory keeps the run apart from the user's own browser profile.
  const std::string printTo = "--print-to-pdf=" + pdf, profile = "--user-data-dir=" + dir + "/profile",
                    address = "file://" + html;
  const char* argv[] = {"chromium",       "--headless",           "--disable-gpu", "--no-sandbox",
                        "--no-pdf-header-footer", profile.c_str(), printTo.c_str(), address.c_str(),
                        nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    // Returns an error number instead of setting errno, and looks for the program in PATH.
    if (posix_spawnp(&pid, "chromium", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("no chromium");
      break;
    }
    int status = 0;
    // Waiting for the exit puts the browser's whole life, start to shutdown, into the measured
    // time and reaps the child.
    waitpid(pid, &status, 0);
    if (FileSize(pdf) <= 0) {
      state.SkipWithError("no document");
      break;
    }
  }
  // Read before the directory, with the PDF in it, is deleted.
  state.counters["bytes"] = static_cast<double>(FileSize(pdf));
  std::system(("rm -rf '" + dir + "'").c_str());
}
// Real time is needed because the work happens in a child process, which this process's CPU time
// would not show.
BENCHMARK(BM_ChromiumPrintToPDF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
