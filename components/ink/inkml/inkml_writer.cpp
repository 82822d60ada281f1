// The InkML writer: one trace format naming X, Y and the channels the ink
// carries, the pad's extent as annotations, one trace per stroke. Numbers
// are written in their shortest form that reads back to the same value.
#include <charconv>
#include <string>

#include "inkml.h"

namespace quillmere::ink {
namespace {

template <class Number>
void append(std::string &out, Number value) {
  char digits[64];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, ec == std::errc() ? end : digits);
}

void append_annotation(std::string &out, const char *type, uint32_t value) {
  if (value == 0) return;
  out += "  <annotation type=\"";
  out += type;
  out += "\">";
  append(out, value);
  out += "</annotation>\n";
}

}  // namespace

std::string write_inkml(const ink &value) {
  const bool pressure = value.channels & channel_pressure;
  const bool time = value.channels & channel_time;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ink xmlns=\"http://www.w3.org/2003/InkML\">\n";
  append_annotation(out, "padWidth", value.pad_width);
  append_annotation(out, "padHeight", value.pad_height);
  append_annotation(out, "padResolution", value.pad_resolution);
  out += "  <traceFormat>\n"
         "    <channel name=\"X\" type=\"decimal\"/>\n"
         "    <channel name=\"Y\" type=\"decimal\"/>\n";
  if (pressure) out += "    <channel name=\"F\" type=\"decimal\" min=\"0\" max=\"1\"/>\n";
  if (time) out += "    <channel name=\"T\" type=\"integer\" units=\"ms\"/>\n";
  out += "  </traceFormat>\n";
  for (const stroke &s : value.strokes) {
    out += "  <trace>";
    for (size_t i = 0; i < s.points.size(); ++i) {
      const pen_point &p = s.points[i];
      if (i) out += ", ";
      append(out, p.x);
      out += ' ';
      append(out, p.y);
      if (pressure) {
        out += ' ';
        append(out, p.pressure);
      }
      if (time) {
        out += ' ';
        append(out, p.time_ms);
      }
    }
    out += "</trace>\n";
  }
  out += "</ink>\n";
  return out;
}

}  // namespace quillmere::ink
