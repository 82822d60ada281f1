// Deterministic sample signatures: no random numbers, only sines of the
// point's index, so that a figure of one run can be set beside another's.
#include "sample_signature.h"

#include <cmath>

namespace quillmere::bench {

quillmere::ink::ink handwritten_ink(size_t points, size_t strokes) {
  quillmere::ink::ink ink;
  ink.channels = quillmere::ink::channel_pressure | quillmere::ink::channel_time;
  ink.pad_width = 4000;
  ink.pad_height = 2000;
  ink.pad_resolution = 1000;
  const size_t per_stroke = points / strokes;
  uint32_t time = 0;
  for (size_t s = 0; s < strokes; ++s) {
    quillmere::ink::stroke stroke;
    // The last stroke takes what the division leaves.
    const size_t n = s + 1 == strokes ? points - per_stroke * s : per_stroke;
    const double left = 200 + 3600.0 * double(s) / double(strokes), run = 3600.0 / double(strokes);
    for (size_t i = 0; i < n; ++i) {
      const double t = double(i) / double(n);
      // Loops of a cursive hand along a slightly wavy baseline.
      const double loop = 14 * M_PI * t + double(s);
      quillmere::ink::pen_point p;
      p.x = left + run * t + 90 * std::cos(loop);
      p.y = 1000 + 150 * std::sin(2 * M_PI * t + double(s)) + 300 * std::sin(loop);
      p.pressure = float(0.55 + 0.4 * std::sin(3 * M_PI * t + 0.7 * double(s)));
      p.time_ms = time;
      time += 5;
      stroke.points.push_back(p);
    }
    time += 250;  // the pen lifted
    ink.strokes.push_back(std::move(stroke));
  }
  return ink;
}

namespace {

sigdata::signature_record captured(quillmere::ink::ink ink) {
  sigdata::signature_record r;
  r.ink = std::move(ink);
  r.who = u"Ada Example";
  r.why = u"I approve this document";
  r.captured_at_ms = 1'766'620'800'000;  // 2025-12-25 00:00 UTC
  r.utc_offset_minutes = 60;
  r.pad_name = u"Bench pad";
  r.pad_serial = u"B-0001";
  r.computer_name = u"bench";
  r.application = u"qmvk benchmarks";
  r.extra_data = {{u"document", u"contract 42"}};
  r.digest = sigdata::bound_digest{1, std::vector<uint8_t>(32, 0xA5)};
  r.seal = sigdata::record_seal{1, std::vector<uint8_t>(32, 0x5A)};
  return r;
}

}  // namespace

sigdata::signature_record rendered_signature() { return captured(handwritten_ink(3'000, 8)); }

// 24 bytes a point (x, y, pressure, time): 43,680 points make 1,048,320
// bytes of ink, and the rest of the record brings it to about 1 MiB.
sigdata::signature_record mebibyte_signature() { return captured(handwritten_ink(43'680, 120)); }

}  // namespace quillmere::bench
