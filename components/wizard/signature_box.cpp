/*
 * Collects pen strokes in a signature box and turns them into the bytes of a signature record.
 * add_box_stroke shifts each stroke to the box's corner and notes the time. box_signature_data
 * later copies that ink and time into a record, binds it to the hash, seals it with the key and
 * writes it out, stopping at the first step that fails.
 */
#include "signature_box.h"

#include <utility>

#include "../common/utf8.h"
#include "signature_data.h"

namespace quillmere::components::wizard {

namespace {

// Now in UTC, milliseconds since 1970.
int64_t now_ms() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;  // 100 ns since 1601
  // Subtracts the ticks from 1601 to 1970; 10000 ticks make a millisecond.
  return static_cast<int64_t>((ticks - 116444736000000000ull) / 10000);
}

}  // namespace

void add_box_stroke(screen_object &box, const quillmere::ink::stroke &on_screen, uint32_t channels) {
  quillmere::ink::stroke relative = on_screen;
  for (auto &p : relative.points) {
    p.x -= box.x;
    p.y -= box.y;
  }
  quillmere::ink::ink &ink = box.strokes;
  // The first stroke sets the mask the later ones narrow.
  if (ink.strokes.empty()) ink.channels = channels;
  ink.channels &= channels;  // a channel only when every stroke has it
  ink.strokes.push_back(std::move(relative));
  box.last_stroke_ms = now_ms();
}

signature_data_result box_signature_data(const screen_object &box, uint32_t pad_resolution, const VARIANT &hash,
                                         const VARIANT &key) {
  sigdata::signature_record record;
  record.ink = box.strokes;
  record.ink.pad_width = static_cast<uint32_t>(box.width);
  record.ink.pad_height = static_cast<uint32_t>(box.height);
  record.ink.pad_resolution = pad_resolution;
  record.who = box.text;
  record.why = box.why;
  record.captured_at_ms = box.last_stroke_ms;
  record.pad_name = virtual_pad_name;
  record.application = u"QmWiz 1.0.0";
  signature_data_result out;
  // The outcome tests true on success, so a failure returns here with bytes empty.
  if (out.failure = bind_to_hash(hash, record); !out.failure) return out;
  if (out.failure = seal_with_key(key, record); !out.failure) return out;
  auto bytes = sigdata::write_signature(record);
  if (!bytes) {
    out.failure = {E_INVALIDARG, utf16_of(bytes.error)};
    return out;
  }
  out.bytes = std::move(*bytes.value);
  return out;
}

}  // namespace quillmere::components::wizard
