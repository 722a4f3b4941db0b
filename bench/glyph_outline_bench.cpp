// Strings of embedded fonts as glyph outlines: a TrueType program (DejaVu Sans, when
// installed) and the CFF table of an OpenType program (Nimbus Sans, when installed), for
// strings tenfold apart in length, to show the time grows with the string and not faster.
// The OpenType program is opened again for every string, as the outline code does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/byte_cursor.hpp"
#include "pdf/internal.hpp"

namespace {

using lq::pdf::Bytes;
using lq::pdf::PdfFont;

std::shared_ptr<const Bytes> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text_of(std::size_t n) {
  std::string s;
  const std::string words = "Quick brown foxes jump over lazy dogs ";
  while (s.size() < n) s += words;
  s.resize(n);
  return s;
}

void run(benchmark::State& state, const PdfFont& font) {
  const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    lq::pdf::PdfGlyphOutline out = lq::pdf::outline_pdf_text(font, text, 12, 0, 0);
    if (out.failure) {
      state.SkipWithError(out.failure->c_str());
      return;
    }
    bytes = out.path_data.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["path_kib"] = static_cast<double>(bytes) / 1024.0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TrueTypeString(benchmark::State& state) {
  PdfFont font;
  font.font_program = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!font.font_program) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  run(state, font);
}
BENCHMARK(BM_TrueTypeString)->Arg(100)->Arg(1000)->Arg(10000);

void BM_CffString(benchmark::State& state) {
  std::shared_ptr<const Bytes> otf = read_file("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  if (!otf) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  // The 'CFF ' table found through the table directory.
  PdfFont font;
  const std::uint16_t tables = lq::load_u16be(*otf, 4);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::uint64_t rec = 12 + 16ull * i;
    if (lq::load_u32be(*otf, rec) != 0x43464620) continue;
    if (auto b = lq::bytes_at(*otf, lq::load_u32be(*otf, rec + 8), lq::load_u32be(*otf, rec + 12))) {
      font.font_program = std::make_shared<const Bytes>(b->begin(), b->end());
    }
  }
  if (!font.font_program) {
    state.SkipWithError("no CFF table");
    return;
  }
  run(state, font);
}
BENCHMARK(BM_CffString)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
