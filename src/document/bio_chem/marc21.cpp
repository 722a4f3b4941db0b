// The "marc21" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_marc21(std::span<const std::uint8_t> head) {
  // Also covers both number fields read below, the later of which ends at byte 16.
  if (head.size() < 24) return false;
  // Reads five ASCII digits as a decimal; one other byte, a space included, refuses the field.
  const auto number = [&](std::size_t at) -> std::optional<std::size_t> {
    std::size_t value = 0;
    for (std::size_t i = at; i < at + 5; ++i) {
      if (head[i] < '0' || head[i] > '9') return std::nullopt;
      value = value * 10 + (head[i] - '0');
    }
    return value;
  };
  const std::optional<std::size_t> record_length = number(0);
  if (!record_length || *record_length < 25) return false;
  const std::optional<std::size_t> base = number(12);
  if (!base || *base < 24 || *base >= *record_length) return false;
  // The head may end before the base address, so the scan stops at whichever comes first.
  const std::size_t end = std::min(*base, head.size());
  for (std::size_t at = 24; at < end; ++at) {
    if (head[at] != 0x1E) continue;
    // The first terminator must close a whole, non-zero number of 12-byte directory entries: at
    // byte 48 k is 24 and passes, at byte 50 k is 26 and fails.
    const std::size_t k = at - 24;
    return k != 0 && k % 12 == 0;
  }
  return false;
}

ConvertResult convert_marc21(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMarc21);
}

}  // namespace lq
