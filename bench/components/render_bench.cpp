// renderBitmap's native roads for a 3,000-point signature to a 600 x 300
// antialiased 24-bit PNG, against the floor of drawing the same strokes
// straight with Cairo and writing the PNG with Cairo's writer, measured in
// the same run: the renderer room (render_strokes + encode), the SigObj's
// RenderBitmap called directly, and the same through a proxy into the
// object's own apartment. The floor and the room are also timed in their two
// halves (drawing, PNG) to show where the time goes. Before timing, the
// floor's pixels are set beside the room's: the floor must draw the same
// picture. Prints the ratios of the fastest calls.
#include "bench_support.h"

#include <cstdio>

#include "cairo_floor.h"
#include "encode.h"
#include "render.h"
#include "sample_signature.h"

using namespace quillmere;
using namespace quillmere::bench;
using namespace QmSigCOMLib;

namespace {

const drawing picture;
const ink::ink &sample_ink() {
  static const ink::ink ink = rendered_signature().ink;
  return ink;
}

render::render_options room_options() {
  render::render_options o;
  o.width = picture.width;
  o.height = picture.height;
  o.ink_width = picture.ink_width;
  o.ink_color = picture.ink_color;
  o.background_color = picture.background_color;
  o.padding_x = picture.padding_x;
  o.padding_y = picture.padding_y;
  return o;
}

struct best_times {
  double floor, floor_draw, floor_png;
  double room, room_draw, room_encode;
  double direct, proxied;
} best{};

void BM_CairoFloor(benchmark::State &state) {
  time_calls(state, best.floor, [] { return !png_with_cairo(draw_with_cairo(sample_ink(), picture)).empty(); });
}

void BM_CairoFloorDraw(benchmark::State &state) {
  time_calls(state, best.floor_draw, [] { return draw_with_cairo(sample_ink(), picture).get() != nullptr; });
}

void BM_CairoFloorPng(benchmark::State &state) {
  const auto surface = draw_with_cairo(sample_ink(), picture);
  time_calls(state, best.floor_png, [&] { return !png_with_cairo(surface).empty(); });
}

void BM_Room(benchmark::State &state) {
  const auto options = room_options();
  time_calls(state, best.room, [&] { return bool(render::encode(render::render_strokes(sample_ink(), options).value, {})); });
}

void BM_RoomDraw(benchmark::State &state) {
  const auto options = room_options();
  time_calls(state, best.room_draw, [&] { return bool(render::render_strokes(sample_ink(), options)); });
}

void BM_RoomEncode(benchmark::State &state) {
  const auto drawn = render::render_strokes(sample_ink(), room_options());
  time_calls(state, best.room_encode, [&] { return bool(render::encode(drawn.value, {})); });
}

// RenderBitmap(no file, 600, 300, "image/png", ..., bytes | antialiased) as
// the Java harness calls it.
HRESULT render_bitmap(ISigObj3 *sig, VARIANT *out) {
  static const components::testing::bstr png_type(u"image/png");
  return sig->RenderBitmap(nullptr, LONG(picture.width), LONG(picture.height), png_type.get(),
                           FLOAT(picture.ink_width), LONG(picture.ink_color), LONG(picture.background_color),
                           FLOAT(picture.padding_x), FLOAT(picture.padding_y),
                           RenderOutputBinary | RenderColorAntiAlias, out);
}

void time_render_bitmap(benchmark::State &state, ISigObj3 *sig, double &best_of) {
  time_calls(state, best_of, [&] {
    variant png;
    return SUCCEEDED(render_bitmap(sig, png.get())) && V_ARRAY(png.get()) != nullptr;
  });
}

com_ptr<ISigObj3> direct, proxied;

void BM_RenderBitmapDirect(benchmark::State &state) { time_render_bitmap(state, direct.get(), best.direct); }
void BM_RenderBitmapProxied(benchmark::State &state) { time_render_bitmap(state, proxied.get(), best.proxied); }

// The floor counts only if it draws what the room draws.
bool same_picture() {
  const auto floor = draw_with_cairo(sample_ink(), picture);
  const auto room = render::render_strokes(sample_ink(), room_options());
  if (!room) return false;
  const auto pixels = room.value.straight_pixels();
  const unsigned char *data = cairo_image_surface_get_data(floor.get());
  const int stride = cairo_image_surface_get_stride(floor.get());
  size_t differ = 0;
  for (uint32_t y = 0; y < picture.height; ++y)
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint32_t f = reinterpret_cast<const uint32_t *>(data + size_t(y) * stride)[x] & 0xFFFFFF;
      if (f != (pixels[size_t(y) * picture.width + x] & 0xFFFFFF)) ++differ;
    }
  std::printf("floor against room: %zu of %u pixels differ; PNG %zu bytes (Cairo), %zu bytes (room)\n", differ,
              picture.width * picture.height, png_with_cairo(floor).size(),
              render::encode(room.value, {}).value->size());
  return differ == 0;
}

// RenderBitmap's bytes against the room's own PNG of the same options.
void check_render_bitmap(ISigObj3 *sig) {
  variant png;
  const HRESULT hr = render_bitmap(sig, png.get());
  if (FAILED(hr)) {
    std::printf("SigObj.RenderBitmap: 0x%08X, not measured\n", unsigned(hr));
    return;
  }
  const auto room = render::encode(render::render_strokes(sample_ink(), room_options()).value, {});
  const auto bytes = byte_array_of(*png.get());
  std::printf("SigObj.RenderBitmap: %zu bytes, %s the room's PNG\n", bytes.size(),
              bytes == *room.value ? "the same as" : "not the same as");
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!same_picture()) {
    std::fprintf(stderr, "the floor does not draw the room's picture: the ratios would compare different work\n");
    return 1;
  }
  const auto stored = sigdata::write_signature(rendered_signature());
  components::testing::apartment_thread sta;
  direct = direct_sig_obj();
  proxied = proxied_sig_obj(sta);
  if (!direct || !proxied || !load_signature(direct.get(), *stored.value) ||
      !load_signature(proxied.get(), *stored.value)) {
    direct.reset();
    proxied.reset();  // while its apartment still runs
    return 1;
  }
  check_render_bitmap(direct.get());
  // Rounds alternate, so that a change in the machine's load falls on all.
  constexpr int rounds = 5;
  for (int i = 0; i < rounds; ++i) {
    benchmark::RegisterBenchmark("floor: Cairo draw + Cairo PNG", BM_CairoFloor)->MinTime(0.2);
    benchmark::RegisterBenchmark("room: render_strokes + encode", BM_Room)->MinTime(0.2);
    benchmark::RegisterBenchmark("SigObj.RenderBitmap, direct", BM_RenderBitmapDirect)->MinTime(0.2);
    benchmark::RegisterBenchmark("SigObj.RenderBitmap, through a proxy", BM_RenderBitmapProxied)->MinTime(0.2);
    benchmark::RegisterBenchmark("floor half: Cairo draw", BM_CairoFloorDraw)->MinTime(0.1);
    benchmark::RegisterBenchmark("floor half: Cairo PNG", BM_CairoFloorPng)->MinTime(0.1);
    benchmark::RegisterBenchmark("room half: render_strokes", BM_RoomDraw)->MinTime(0.1);
    benchmark::RegisterBenchmark("room half: encode", BM_RoomEncode)->MinTime(0.1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("floor (Cairo draw + Cairo PNG): %.1f us (draw %.1f us, PNG %.1f us)\n", best.floor / 1000,
              best.floor_draw / 1000, best.floor_png / 1000);
  print_ratio("room: render_strokes + encode", best.room, best.floor, "");
  print_ratio("  its drawing / the floor's drawing", best.room_draw, best.floor_draw, "");
  print_ratio("  its encoding / Cairo's PNG", best.room_encode, best.floor_png, "");
  print_ratio("SigObj.RenderBitmap, direct", best.direct, best.floor, "");
  print_ratio("SigObj.RenderBitmap, through a proxy", best.proxied, best.floor, "  (goal <= 1.3 from Java)");
  direct.reset();
  proxied.reset();
  CoUninitialize();
  return 0;
}
