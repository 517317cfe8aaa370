// Libraries loaded on first use: a table is filled only when the library
// and every entry point are there, and the image, SVG and HTTP libraries
// are not mapped until their first use.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "port/jx_port_curl.h"
#include "port/jx_port_imagelibs.h"
#include "port/jx_port_lazylib.h"
#include "port/jx_port_svg.h"

namespace {

bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("/" + name) != std::string::npos;
}

TEST(PortLazyLib, FillsTheTableFromTheLibrary) {
  double (*cosine)(double) = nullptr;
  double (*sine)(double) = nullptr;
  ASSERT_TRUE(JxPortLoadEntries("libm.so.6", {JxPortEntry("cos", cosine), JxPortEntry("sin", sine)}));
  ASSERT_NE(cosine, nullptr);
  ASSERT_NE(sine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.5), std::cos(0.5));
  EXPECT_DOUBLE_EQ(sine(0.5), std::sin(0.5));
}

TEST(PortLazyLib, MissingLibraryOrEntryPointFails) {
  struct Case {
    const char* library;
    const char* entry;
  } cases[] = {
      {"libdrovana-no-such-library.so.1", "cos"},
      {"libm.so.6", "drovana_no_such_entry_point"},
  };
  for (const Case& c : cases) {
    void (*entry)() = nullptr;
    EXPECT_FALSE(JxPortLoadEntries(c.library, {JxPortEntry(c.entry, entry)})) << c.library << " " << c.entry;
  }
}

TEST(PortLazyLib, LibrariesOfLaterSubsystemsMapOnFirstUse) {
  // Each is asked for once; none may be mapped before (a link-time
  // dependency would map it at start for every run).
  const std::string libraries[] = {"libtiff.so", "libwebp.so", "libwebpdemux.so", "libgif.so", "librsvg-2.so",
                                   "libcurl.so"};
  for (const std::string& library : libraries) EXPECT_FALSE(Mapped(library)) << library;

  EXPECT_NE(JxPortTiff(), nullptr);
  EXPECT_NE(JxPortWebp(), nullptr);
  EXPECT_NE(JxPortGif(), nullptr);
  EXPECT_NE(JxPortCurl(), nullptr);
  static const char kSvg[] = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'/>";
  Jx_PortSvg* svg = Jx_PortSvg::Load(reinterpret_cast<const uint8_t*>(kSvg), sizeof kSvg - 1);
  ASSERT_NE(svg, nullptr);
  double w = 0, h = 0;
  EXPECT_TRUE(svg->GetPixelSize(w, h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  delete svg;

  for (const std::string& library : libraries) EXPECT_TRUE(Mapped(library)) << library;
}

}  // namespace
