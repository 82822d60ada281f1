// Whether a stroke's points are in the format's bounds: finite coordinates,
// a pressure of 0..1 with the pressure channel (1 without it), a time of 0
// without the time channel. Every record is checked on writing and on
// reading, so this runs over every point of a megabyte signature: without a
// branch a point, and, for points stored as they lie in memory (both
// channels, little-endian), through a filter that looks at their bits four
// 32-bit lanes at a time.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_io.h"

namespace quillmere::sigdata::detail {

inline bool point_in_bounds(const pen_point &pt, bool pressure, bool time) {
  const bool finite = (std::fabs(pt.x) <= DBL_MAX) & (std::fabs(pt.y) <= DBL_MAX);
  const bool pressure_ok = pressure ? (pt.pressure >= 0.0f) & (pt.pressure <= 1.0f) : pt.pressure == 1.0f;
  return finite & pressure_ok & (time | (pt.time_ms == 0));
}

template <bool pressure, bool time> bool all_in_bounds(const std::vector<pen_point> &points) {
  bool ok = true;
  for (const pen_point &pt : points) ok &= point_in_bounds(pt, pressure, time);
  return ok;
}

// A point with both channels is six 32-bit lanes: x low, x high, y low,
// y high, pressure, time; two points fill three vectors of four lanes. A
// lane is out of bounds when, with the bits of M set, it is above B as an
// unsigned number: a coordinate's high half when its exponent bits are all
// set (infinite or NaN), the pressure when above 1.0f (NaN, and every
// negative number, are above it as bits). -0.0 is flagged too; the exact
// check then passes it. Never true for points that are out of bounds.
inline bool surely_in_bounds(const std::vector<pen_point> &points) {
  typedef uint32_t lanes __attribute__((vector_size(16)));
  constexpr uint32_t exponent = 0x800FFFFFu, any = 0xFFFFFFFFu, all_set = 0xFFFFFFFEu, one = 0x3F800000u;
  const lanes m[3] = {{0, exponent, 0, exponent}, {0, 0, 0, exponent}, {0, exponent, 0, 0}};
  const lanes b[3] = {{any, all_set, any, all_set}, {one, any, any, all_set}, {any, all_set, one, any}};
  lanes out = {0, 0, 0, 0};
  const auto *at = reinterpret_cast<const unsigned char *>(points.data());
  const size_t pairs = points.size() / 2;
  for (size_t i = 0; i < pairs; ++i, at += 48) {
    lanes w0, w1, w2;  // each its own load: a copy into an array would go through the stack
    std::memcpy(&w0, at, 16);
    std::memcpy(&w1, at + 16, 16);
    std::memcpy(&w2, at + 32, 16);
    out |= (lanes)((w0 | m[0]) > b[0]) | (lanes)((w1 | m[1]) > b[1]) | (lanes)((w2 | m[2]) > b[2]);
  }
  return (out[0] | out[1] | out[2] | out[3]) == 0 && (points.size() % 2 == 0 || point_in_bounds(points.back(), true, true));
}

inline bool stroke_in_bounds(const std::vector<pen_point> &points, bool pressure, bool time) {
  if (pressure && time) {
    if constexpr (points_stored_as_in_memory) {
      if (surely_in_bounds(points)) return true;
    }
    return all_in_bounds<true, true>(points);
  }
  if (pressure) return all_in_bounds<true, false>(points);
  return time ? all_in_bounds<false, true>(points) : all_in_bounds<false, false>(points);
}

}  // namespace quillmere::sigdata::detail
