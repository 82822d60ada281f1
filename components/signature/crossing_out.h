// Whether a signature was struck through: one of its strokes runs across
// most of the ink's width and crosses more than half of the other strokes.
// docs/components.md (SigObj, CrossedOut) gives the rule.
#pragma once
#include <cstddef>

#include "model/ink.h"

namespace quillmere::components::signature {

// False for ink of fewer than two strokes that are lines (a stroke of one
// point is a dot, which nothing crosses). Work is bounded: ink of more than
// thinned_segments segments is judged on its strokes thinned evenly to about
// that many.
bool is_crossed_out(const quillmere::ink::ink &strokes);

constexpr std::size_t thinned_segments = 4'096;
// How much of the ink's width the striking stroke spans, at least.
constexpr double strike_span = 0.75;

}  // namespace quillmere::components::signature
