// The crossing-out rule over the ink model: polylines of the strokes,
// thinned to a bounded size, their pairwise crossings counted with
// orientation tests (a touch counts as a crossing).
#include "crossing_out.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmere::components::signature {

namespace {

struct point {
  double x = 0, y = 0;
};

struct polyline {
  std::vector<point> vertices;
  double left = 0, right = 0, top = 0, bottom = 0;  // the bounding box
};

// The sign of the turn a -> b -> c: 1 left, -1 right, 0 in line.
int turn(point a, point b, point c) {
  const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return (cross > 0) - (cross < 0);
}

bool within(point a, point b, point p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool segments_meet(point a, point b, point c, point d) {
  const int t1 = turn(a, b, c), t2 = turn(a, b, d), t3 = turn(c, d, a), t4 = turn(c, d, b);
  if (t1 != t2 && t3 != t4) return true;
  return (t1 == 0 && within(a, b, c)) || (t2 == 0 && within(a, b, d)) || (t3 == 0 && within(c, d, a)) ||
         (t4 == 0 && within(c, d, b));
}

bool boxes_meet(const polyline &p, const polyline &q) {
  return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
}

bool polylines_meet(const polyline &p, const polyline &q) {
  if (!boxes_meet(p, q)) return false;
  for (size_t i = 1; i < p.vertices.size(); ++i)
    for (size_t j = 1; j < q.vertices.size(); ++j)
      if (segments_meet(p.vertices[i - 1], p.vertices[i], q.vertices[j - 1], q.vertices[j])) return true;
  return false;
}

// The strokes of two or more finite points as polylines, each keeping at
// most its share of thinned_segments (and at least its two ends).
std::vector<polyline> lines_of(const quillmere::ink::ink &strokes) {
  size_t total = 0;
  for (const auto &s : strokes.strokes) total += s.points.size();
  std::vector<polyline> lines;
  for (const auto &s : strokes.strokes) {
    std::vector<point> finite;
    for (const auto &p : s.points)
      if (std::isfinite(p.x) && std::isfinite(p.y)) finite.push_back({p.x, p.y});
    if (finite.size() < 2) continue;
    const size_t share = std::max<size_t>(1, thinned_segments * finite.size() / std::max<size_t>(total, 1));
    const size_t step = std::max<size_t>(1, (finite.size() - 1 + share - 1) / share);
    polyline line;
    for (size_t i = 0; i < finite.size(); i += step) line.vertices.push_back(finite[i]);
    if ((finite.size() - 1) % step != 0) line.vertices.push_back(finite.back());
    line.left = line.right = line.vertices.front().x;
    line.top = line.bottom = line.vertices.front().y;
    for (const point &v : line.vertices) {
      line.left = std::min(line.left, v.x), line.right = std::max(line.right, v.x);
      line.top = std::min(line.top, v.y), line.bottom = std::max(line.bottom, v.y);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

bool is_crossed_out(const quillmere::ink::ink &strokes) {
  const std::vector<polyline> lines = lines_of(strokes);
  if (lines.size() < 2) return false;
  double left = lines.front().left, right = lines.front().right;
  for (const polyline &l : lines) left = std::min(left, l.left), right = std::max(right, l.right);
  const double width = right - left;
  if (!(width > 0)) return false;
  for (size_t s = 0; s < lines.size(); ++s) {
    if (lines[s].right - lines[s].left < strike_span * width) continue;
    size_t crossed = 0;
    for (size_t o = 0; o < lines.size(); ++o)
      if (o != s && polylines_meet(lines[s], lines[o])) ++crossed;
    if (2 * crossed > lines.size() - 1) return true;
  }
  return false;
}

}  // namespace quillmere::components::signature
