// InkML for the ink model: a reader of W3C InkML documents (the <ink> root,
// its traces and the trace formats naming their channels) that refuses what
// is malformed, hostile or beyond the model's bounds with the line and column
// of the fault, and a writer whose documents the reader reads back equal.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/ink.h"

namespace quillmere::ink {

// The largest document the reader takes, in bytes.
constexpr size_t max_inkml_bytes = 16u << 20;

struct inkml_read_result {
  std::optional<ink> value;  // set on success
  std::string error;         // on failure: "line L, column C: what"
  unsigned line = 0;         // the fault's place (1-based) on failure
  unsigned column = 0;
  explicit operator bool() const { return value.has_value(); }
};

// Reads one InkML document, UTF-8. Never throws.
inkml_read_result read_inkml(std::string_view utf8_document);

// Writes the ink as an InkML document: a traceFormat naming X, Y and the
// channels of ink.channels, the pad's extent as annotations, one trace a stroke.
std::string write_inkml(const ink &value);

}  // namespace quillmere::ink
