// The ink of one signature, as every room of the ink folder sees it: the
// strokes of the pen in pad units, in the order they were written, with the
// channels the pad reported. The signature data format, the InkML reader and
// writer and the renderer all speak this model; the COM classes stay thin
// over them.
#pragma once
#include <cstdint>
#include <vector>

namespace quillmere::ink {

// One sample of the pen. x grows to the right and y downwards, in pad units
// (the pad's extent below); pressure is 0..1; time is in milliseconds since
// the capture began.
struct pen_point {
  double x = 0;
  double y = 0;
  float pressure = 1.0f;  // 1 when the pad reports none
  uint32_t time_ms = 0;   // 0 when the pad reports none
  bool operator==(const pen_point &) const = default;
};

// The points from one pen-down to its pen-up.
struct stroke {
  std::vector<pen_point> points;
  bool operator==(const stroke &) const = default;
};

// Which optional channels the samples carry.
enum channel : uint32_t {
  channel_pressure = 1u << 0,
  channel_time = 1u << 1,
};

struct ink {
  std::vector<stroke> strokes;
  uint32_t channels = 0;     // channel bits
  uint32_t pad_width = 0;    // the writing area, in pad units (0: unknown; the strokes' extent stands in)
  uint32_t pad_height = 0;
  uint32_t pad_resolution = 0;  // pad units per inch (0: unknown)
  bool operator==(const ink &) const = default;

  size_t point_count() const {
    size_t n = 0;
    for (const stroke &s : strokes) n += s.points.size();
    return n;
  }
};

// Bounds that every reader of untrusted ink holds to: more is refused.
constexpr size_t max_strokes = 10'000;
constexpr size_t max_points = 1'000'000;

}  // namespace quillmere::ink
