// Runs the IGES wireframe reader over arbitrary bytes and over the bytes laid out as
// 80-column cards (the fuzz input's lines padded or cut to 72 columns, with section letters
// and sequence numbers taken from the input), so that directory and parameter cards are
// reached often. Every input must end in one page or an error without faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cad/iges/iges_reader.hpp"
#include "fuzz_support.hpp"

namespace {

void convert(std::string_view text) {
  lq::fuzz::WritingSink sink;
  auto result = lq::convert_iges_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  convert(text);
  // Cards: each input line gives columns 1-72; its first byte picks the section letter and
  // the sequence number counts per section, so a line "D110 ..." becomes a directory card.
  std::string cards;
  std::size_t counters[3] = {0, 0, 0};
  std::size_t at = 0;
  while (at < text.size() && cards.size() < (std::size_t{1} << 20)) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    if (line.empty()) continue;
    const char kind = line[0] == 'D' ? 'D' : line[0] == 'P' ? 'P' : 'S';
    const std::size_t which = kind == 'D' ? 0 : kind == 'P' ? 1 : 2;
    std::string card(line.substr(1, 72));
    card.resize(72, ' ');
    std::string seq = std::to_string(++counters[which]);
    cards += card + kind + std::string(7 - std::min<std::size_t>(7, seq.size()), ' ') + seq + "\n";
  }
  convert(cards);
  return 0;
}
