// Runs the Nastran deck reader over arbitrary bytes, as they are and behind a few GRID cards
// in small-field form, so that card forms, continuations and element layouts are reached.
// Every input must end in one page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "simulation/nastran_deck.hpp"

namespace {

void run(const std::string& text) {
  lq::Result<lq::Mesh> mesh = lq::parse_nastran_deck(text);
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run(text);
  run("GRID           1               0.      0.      0.\nGRID           2               1.      0.      0.\n"
      "GRID           3               1.      1.      0.\nGRID           4               0.      1.      1.\n" +
      text);
  return 0;
}
