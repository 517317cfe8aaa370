// The application theme of the CSS tests, read once, for the benchmarks
// that style or parse with it.
#ifndef BENCH_BENCH_THEME_H
#define BENCH_BENCH_THEME_H

#include <fstream>
#include <sstream>
#include <string>

inline const std::string& BenchTheme() {
  static const std::string text = [] {
    std::ifstream in(std::string(DROVANA_SOURCE_DIR) + "/tests/css/fixtures/theme.css", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

#endif  // BENCH_BENCH_THEME_H
