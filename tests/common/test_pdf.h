// A page of a PDF document rasterised by poppler's pdftoppm, for tests that
// read exported or printed documents back.
#ifndef JX_TEST_PDF_H
#define JX_TEST_PDF_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct JxTestPdfPage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // 0xRRGGBB at the pixel; white outside the page.
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFF;
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// Page `page` (from 1) at `dpi` (72: one pixel a point); empty when the
// document cannot be read.
inline JxTestPdfPage JxTestRasterPdf(const std::string& pdf, int page, int dpi = 72) {
  const std::string base = pdf + ".page";
  const std::string n = std::to_string(page);
  const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " -singlefile '" +
                              pdf + "' '" + base + "' 2>/dev/null";
  JxTestPdfPage out;
  if (std::system(command.c_str()) != 0) return out;
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> out.width >> out.height >> max;
  in.get();
  if (magic != "P6" || max != 255 || out.width <= 0 || out.height <= 0) return {};
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
  std::remove((base + ".ppm").c_str());
  return out;
}

// Each channel within `tolerance`.
inline bool JxTestColourNear(uint32_t a, uint32_t b, int tolerance = 8) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
  return true;
}

#endif  // JX_TEST_PDF_H
