// Runs the JPEG 2000 container (boxes, image header, main header) and the JPEG 2000 converter
// over arbitrary bytes. Besides faults, it checks the header's promises: a validated header has
// a non-empty component table, a width and height of at least 1, and the codec is only run
// within the converter's limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/jpeg2000/jpeg2000_header.hpp"
#include "fuzz_support.hpp"
#include "imaging/imaging.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto header = lq::codec::extract_jp2_codestream(bytes);
  if (header.ok()) {
    lq::fuzz::check(!header->components.empty());
    lq::fuzz::check(header->width >= 1 && header->height >= 1);
  }
  (void)lq::codec::read_jpeg2000_main_header(bytes);
  for (std::uint64_t at = 0; at < size;) {
    auto box = lq::codec::read_jp2_box_header(bytes, at, size);
    if (!box.ok()) break;
    lq::fuzz::check(box->end > at && box->end <= size && box->content_start <= box->end);
    at = box->end;
  }
  lq::fuzz::WritingSink sink;
  (void)lq::convert_jpeg2000_bytes(bytes, sink);
  return 0;
}
