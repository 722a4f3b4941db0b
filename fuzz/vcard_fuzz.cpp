// Runs the vCard content-line reader and converter over arbitrary bytes: 2.1 detection,
// quoted-printable soft breaks, folding, parameters, charsets and the per-card layout into
// the page writer. Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 6;
  if (auto cards = lq::mail::parse_vcard_cards(bytes, options.max_pages); cards.ok()) {
    lq::fuzz::check(cards->cards.size() <= options.max_pages);
  }
  lq::fuzz::WritingSink sink;
  (void)lq::mail::convert_vcard_bytes(bytes, options, sink);
  lq::fuzz::check(sink.pages <= options.max_pages);
  return 0;
}
