// Content syntax at growing sizes (each tenfold): a page of path operators, text arrays
// and strings through comment removal and the tokenizer; an inline image whose binary data
// hold many delimited "EI" pairs before the real end (the end-marker search, unfiltered and
// Flate-looking); and CCITT Group 4 rows. Times should grow tenfold with the input.
//
// Counter: `bytes_per_second` of content.
#include <benchmark/benchmark.h>

#include <string>

#include "fonts/glyph_path.hpp"
#include "pdf/internal.hpp"

namespace {

using lq::pdf::Bytes;

std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string path_page(std::int64_t operations) {
  std::string s;
  for (std::int64_t i = 0; i < operations; ++i) {
    s += "q 1 0 0 1 " + std::to_string(i % 500) + " 7.25 cm 0 0 m 10.5 20 l [(abc) -12 <414243>] TJ % note\nQ\n";
  }
  return s;
}

std::string many_false_ends(std::int64_t pairs, bool flate) {
  std::string s = flate ? "BI /W 64 /H 64 /F /Fl ID \x78\x9c" : "BI /W 1 /H 1 /BPC 8 ID ";
  std::string data;
  for (std::int64_t i = 0; i < pairs; ++i) data += " EI ";
  if (!flate) s = "BI /W " + std::to_string(data.size() + 1) + " /H 1 /BPC 8 ID ";
  return s + data + "x\n EI 1 w";
}

void run_recovery(benchmark::State& state, const std::string& content) {
  for (auto _ : state) {
    lq::Page page = lq::new_page(1, "pdf", 100, 100);
    auto ops = lq::pdf::recover_inline_images(span_of(content), 1u << 30, page);
    benchmark::DoNotOptimize(ops);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void BM_TokenizePathPage(benchmark::State& state) { run_recovery(state, path_page(state.range(0))); }
BENCHMARK(BM_TokenizePathPage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InlineImageFalseEnds(benchmark::State& state) { run_recovery(state, many_false_ends(state.range(0), false)); }
BENCHMARK(BM_InlineImageFalseEnds)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_InlineFlateFalseEnds(benchmark::State& state) { run_recovery(state, many_false_ends(state.range(0), true)); }
BENCHMARK(BM_InlineFlateFalseEnds)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CcittGroup4Rows(benchmark::State& state) {
  // Rows alternating between a black start (horizontal mode) and a copy (three V0).
  lq::pdf::BitWriter w;
  auto put = [&](const char* bits) {
    for (const char* c = bits; *c; ++c) {
      if (w.bit_count % 8 == 0) w.bytes.push_back(0);
      if (*c == '1') w.bytes.back() |= static_cast<std::uint8_t>(0x80u >> (w.bit_count % 8));
      ++w.bit_count;
    }
  };
  put("1");
  const std::int64_t rows = state.range(0);
  for (std::int64_t r = 1; r < rows; ++r) put(r % 2 ? "001001101010111" : "111");
  lq::pdf::InlineImageParams p;
  p.k = -1;
  p.width = p.columns = 8;
  p.height = p.rows = static_cast<std::uint64_t>(rows);
  for (auto _ : state) {
    auto pixels = lq::pdf::decode_ccitt_fax(p, w.bytes, 1u << 30);
    if (!pixels) state.SkipWithError("the rows did not decode");
    benchmark::DoNotOptimize(pixels);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.bytes.size()));
}
BENCHMARK(BM_CcittGroup4Rows)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

// Glyph outline path data as the outline code writes it: cubic segments of font-unit
// coordinates scaled to the text space and shifted along the run. Counter: points per
// second (each point two numbers).
void BM_GlyphPathPoints(benchmark::State& state) {
  const std::int64_t points = state.range(0);
  std::string d;
  for (auto _ : state) {
    d.clear();
    lq::fonts::GlyphPathPen pen(d, 1000.0, 12.5);
    pen.move_to(0, 0);
    for (std::int64_t i = 0; i + 3 <= points; i += 3) {
      const float x = static_cast<float>((i * 37) % 1000), y = static_cast<float>((i * 53) % 700 - 200);
      pen.cubic_to(x, y, x + 31, y - 17, x + 64, y + 5);
    }
    pen.close();
    benchmark::DoNotOptimize(d.data());
  }
  state.counters["points_per_s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GlyphPathPoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
