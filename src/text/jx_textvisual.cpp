/*
 * Maps between logical text indices and horizontal positions on a line that may mix both
 * directions. JxVisualLineOf does the measuring once: it collects a box for every shaping cluster,
 * then spreads those boxes over the character clusters listed in stops. The caret, hit-test, move
 * and range functions only read the resulting Jx_VisualLine, so it has to be built again when the
 * text, the font or a spacing changes. Hit testing falls back on the caret positions, while moving
 * sorts the clusters by their left edges and works on that order alone.
 */
#include "text/jx_textvisual.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_textcluster.h"

namespace {

struct VisualCluster {
  int a = 0, b = 0;
  float left = 0;
  bool rtl = false;
};

// The clusters of the line from left to right.
std::vector<VisualCluster> ClustersLeftToRight(const Jx_VisualLine& line) {
  std::vector<VisualCluster> out;
  for (size_t i = 0; i + 1 < line.stops.size(); ++i) {
    const int a = line.stops[i];
    // An odd level means right to left; the cluster's first unit speaks for all of its units.
    out.push_back(VisualCluster{a, line.stops[i + 1], line.left[a], (line.level[a] & 1) != 0});
  }
  // The stable sort keeps clusters with the same left edge, such as those of zero width, in
  // logical order.
  std::stable_sort(out.begin(), out.end(),
                   [](const VisualCluster& x, const VisualCluster& y) { return x.left < y.left; });
  return out;
}

}  // namespace

Jx_VisualLine JxVisualLineOf(const Jx_VGFontInfo& font, const Jx_XString& text, int letterSpacing, int wordSpacing,
                             int tabSize, float tabOrigin, bool rtl) {
  Jx_VisualLine v;
  const int n = text.GetLength();
  const char16_t* t = text.GetData();
  v.baseLevel = rtl ? 1 : 0;
  v.left.assign(static_cast<size_t>(n), 0);
  v.right.assign(static_cast<size_t>(n), 0);
  v.level.assign(static_cast<size_t>(n), v.baseLevel);
  for (int i = 0; i < n; i += NextClusterLength(t, i, n)) v.stops.push_back(i);
  v.stops.push_back(n);
  // An empty line keeps the single stop 0 and needs no shaping.
  if (n == 0) return v;

  // The box of every shaping cluster, keyed by its first unit.
  constexpr float kNone = std::numeric_limits<float>::infinity();
  // The inverted infinite box lets the first glyph's edges win both comparisons in grow. A boxLeft
  // that is still infinite later means that no glyph starts a cluster at that unit.
  std::vector<float> boxLeft(static_cast<size_t>(n), kNone), boxRight(static_cast<size_t>(n), -kNone);
  const auto grow = [&](int c, float l, float r) {
    // Both edges enter both comparisons because a negative advance puts r to the left of l.
    boxLeft[c] = std::min({boxLeft[c], l, r});
    boxRight[c] = std::max({boxRight[c], l, r});
  };
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  const auto runs = ShapedRunCache::GetRuns(text, font, letterSpacing, wordSpacing, tabSize, tabOrigin, rtl);
  if (runs->m_bBidi) {
    for (const ShapedRun& run : runs->m_aRuns) {
      for (int u = run.start; u < run.end && u < n; ++u) v.level[u] = run.level;
      float pen = run.startX;
      for (size_t g = 0; g < run.clusters.size(); ++g) {
        const int c = run.clusters[g];
        if (c < 0 || c >= n) continue;
        // Glyphs that name the same cluster widen one box instead of replacing it.
        grow(c, pen, pen + run.advances[g]);
        pen += run.advances[g];
      }
      v.width = std::max(v.width, run.endX);
    }
  } else {
    // Without the bidirectional pass the runs keep no clusters: each
    // cluster is measured alone, as the wrap walk measures it.
    float pen = 0;
    // Every stop gets its own box here, so each segment below holds exactly one cluster. Only a
    // tab needs the pen, since its width depends on where it starts.
    for (size_t i = 0; i + 1 < v.stops.size(); ++i) {
      const int a = v.stops[i], b = v.stops[i + 1];
      Jx_RectF r;
      MeasureLine(face, text.GetMid(a, b - a), r, letterSpacing, wordSpacing, tabSize,
                  t[a] == u'\t' ? tabOrigin + pen : 0.0f);
      grow(a, pen, pen + static_cast<float>(r.Width()));
      pen += static_cast<float>(r.Width());
    }
    v.width = pen;
  }

  // Segments start where a cluster and a shaping cluster start together;
  // each segment's box is shared out among its clusters in its direction.
  float lastRight = 0;
  size_t first = 0;
  // Fits the stops from..to into the joined box of their units. A box from 0 to 30 over three
  // clusters gives w = 10: left to right they take 0-10, 10-20 and 20-30, while right to left the
  // first takes 20-30 and the last 0-10.
  const auto flush = [&](size_t from, size_t to) {
    const int s = v.stops[from], e = v.stops[to];
    float l = kNone, r = -kNone;
    for (int u = s; u < e; ++u)
      if (boxLeft[u] != kNone) l = std::min(l, boxLeft[u]), r = std::max(r, boxRight[u]);
    // Only the first segment can be without a box, because later ones begin at a stop that has
    // one; its clusters then get zero width.
    if (l == kNone) l = r = lastRight;
    const bool backwards = v.level[s] & 1;
    const float w = (r - l) / static_cast<float>(to - from);
    for (size_t k = from; k < to; ++k) {
      const float j = static_cast<float>(k - from);
      const float cl = backwards ? r - (j + 1) * w : l + j * w;
      for (int u = v.stops[k]; u < v.stops[k + 1]; ++u) {
        v.left[u] = cl;
        v.right[u] = cl + w;
        v.level[u] = v.level[s];
      }
    }
    lastRight = r;
  };
  for (size_t k = 1; k + 1 < v.stops.size(); ++k) {
    // A stop without a box belongs to the shaping cluster before it, as the second letter of a
    // ligature does, so the segment goes on.
    if (boxLeft[v.stops[k]] == kNone) continue;
    flush(first, k);
    first = k;
  }
  flush(first, v.stops.size() - 1);
  return v;
}

// With a left-to-right base, boxes at 0-10 and 10-20 and then two right-to-left clusters at 30-40
// and 20-30, index 2 takes x1 = 20, index 3 takes x2 = 30 and index 4 takes x2 = 40, the line's
// width.
double JxVisualCaretX(const Jx_VisualLine& line, int index) {
  const int n = line.Length();
  const bool base = line.baseLevel & 1;
  index = std::clamp(index, 0, n);
  // Index 0 has no cluster before it; assuming the base direction selects x1, the side where the
  // line starts.
  bool before = base;
  double x1 = base ? line.width : 0, x2 = base ? 0 : line.width;
  if (index > 0) {
    before = line.level[index - 1] & 1;
    x1 = before ? line.left[index - 1] : line.right[index - 1];
  }
  if (index < n) x2 = (line.level[index] & 1) ? line.right[index] : line.left[index];
  return before == base ? x1 : x2;
}

int JxVisualHitTest(const Jx_VisualLine& line, double x) {
  const int n = line.Length();
  if (n == 0) return 0;
  for (size_t i = 0; i + 1 < line.stops.size(); ++i) {
    const int a = line.stops[i], b = line.stops[i + 1];
    // The right edge is excluded, so a point on the edge between two boxes belongs to the right
    // one, and a cluster of zero width is never hit here.
    if (!(line.left[a] <= x && x < line.right[a])) continue;
    const bool leftHalf = x < (line.left[a] + line.right[a]) / 2;
    // The left half of a right-to-left cluster is where its text ends, so it answers b.
    return leftHalf != ((line.level[a] & 1) != 0) ? a : b;
  }
  int best = 0;
  double distance = std::numeric_limits<double>::infinity();
  for (int stop : line.stops) {
    const double d = std::fabs(JxVisualCaretX(line, stop) - x);
    // The strict comparison keeps the earliest stop when two carets are equally near.
    if (d < distance) distance = d, best = stop;
  }
  return best;
}

int JxVisualMove(const Jx_VisualLine& line, int index, int direction) {
  const int n = line.Length();
  const bool base = line.baseLevel & 1;
  const std::vector<VisualCluster> order = ClustersLeftToRight(line);
  const int count = static_cast<int>(order.size());
  // The logical index of every visual caret position, the strong caret's
  // (the base direction's) choice at each change of direction.
  std::vector<int> logical(static_cast<size_t>(count) + 1, -1);
  logical[0] = base ? n : 0;
  bool previous = base;
  // Goes through maximal runs of one direction. A run in the base direction names the positions at
  // both its ends; a run against it names only those between its clusters, so its neighbours or
  // the line's ends decide the rest.
  for (int pos = 0; pos < count;) {
    int k = pos;
    while (k < count && order[k].rtl == order[pos].rtl) ++k;
    const int size = k - pos;
    if (!order[pos].rtl) {
      if (!base || !previous) logical[pos] = order[pos].a;
      for (int i = 1; i < size; ++i) logical[pos + i] = order[pos + i].a;
      if (!base) logical[pos + size] = order[k - 1].b;
    } else {
      if (base) logical[pos + size] = order[k - 1].a;
      for (int i = 1; i < size; ++i) logical[pos + size - i] = order[k - 1 - i].a;
      if (base || previous) logical[pos] = order[pos].b;
    }
    previous = order[pos].rtl;
    pos = k;
  }
  logical[count] = base ? 0 : n;
  // Back from a logical index to its visual position (the last one that
  // names it); an index inside a cluster counts as the cluster's start.
  int at = 0;
  for (int stop : line.stops)
    if (stop <= index) at = stop;
  int visual = 0;
  for (int i = 0; i <= count; ++i)
    if (logical[i] == at) visual = i;
  if ((visual == 0 && direction < 0) || (visual == count && direction > 0)) return -1;
  visual += direction < 0 ? -1 : 1;
  return logical[visual] < 0 ? -1 : logical[visual];
}

std::vector<std::pair<double, double>> JxVisualRanges(const Jx_VisualLine& line, int from, int to) {
  std::vector<std::pair<double, double>> boxes;
  for (size_t i = 0; i + 1 < line.stops.size(); ++i) {
    const int a = line.stops[i], b = line.stops[i + 1];
    // A cluster that the range only partly covers counts whole.
    if (b <= from || a >= to) continue;
    boxes.emplace_back(line.left[a], line.right[a]);
  }
  std::sort(boxes.begin(), boxes.end());
  std::vector<std::pair<double, double>> merged;
  for (const auto& box : boxes) {
    // The small tolerance joins neighbours whose shared edge differs by float rounding.
    if (!merged.empty() && box.first <= merged.back().second + 0.01)
      merged.back().second = std::max(merged.back().second, box.second);
    else
      merged.push_back(box);
  }
  return merged;
}
