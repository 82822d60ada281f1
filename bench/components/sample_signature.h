// The signatures the render and signature-data benchmarks measure: a
// handwritten-looking ink of a chosen number of points (loops along a
// baseline, pressure rising and falling, a sample every 5 ms) and records
// around it, the same on every run so that every figure draws the same lines.
#pragma once
#include <cstddef>

#include "model/ink.h"
#include "signature_data.h"

namespace quillmere::bench {

// `points` samples in `strokes` strokes on a 4,000 x 2,000 pad at 1,000
// units per inch, with the pressure and time channels.
quillmere::ink::ink handwritten_ink(size_t points, size_t strokes);

// The 3,000-point signature of the render benchmarks, as a captured record.
sigdata::signature_record rendered_signature();

// A record whose stored bytes are about 1 MiB (nearly all of it ink).
sigdata::signature_record mebibyte_signature();

}  // namespace quillmere::bench
