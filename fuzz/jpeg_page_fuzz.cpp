// Runs the shared JPEG path of pages over arbitrary bytes: the marker walk, the copy without
// metadata, the cut at the scan limit, the completeness check and the page's JPEG. Besides
// faults, it checks the walk's promises: the copy of a whole stream is walked to the same
// frame and scans without metadata, the cut never holds more scans than the limit lets a page
// carry, only a whole stream is kept, and what a page carries is a stream of the same frame
// size that decodes in full.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/jpeg/jpeg_codec.hpp"
#include "codec/jpeg/jpeg_segments.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const lq::jpeg::JpegLayout layout = lq::jpeg::read_jpeg_layout(bytes);
  lq::fuzz::check(layout.end <= size);
  lq::fuzz::check(layout.orientation >= 1 && layout.orientation <= 8);
  if (!layout.readable) {
    (void)lq::jpeg::jpeg_for_page(bytes, "fuzz picture", 1u << 20);
    return 0;
  }
  const std::vector<std::uint8_t> copy = lq::jpeg::jpeg_without_metadata(bytes);
  const lq::jpeg::JpegLayout copied = lq::jpeg::read_jpeg_layout(copy);
  lq::fuzz::check(copy.size() <= size);
  // Only a whole stream is ever carried as its copy (one that breaks off is encoded again),
  // so only a whole stream's copy is held to the same frame and scans and to no metadata.
  lq::fuzz::check(!layout.complete ||
                  (copied.frame_marker == layout.frame_marker && copied.scans == layout.scans && !copied.has_metadata));
  const std::vector<std::uint8_t> first = lq::jpeg::jpeg_first_scans(bytes, layout);
  lq::fuzz::check(lq::jpeg::read_jpeg_layout(first).scans <= lq::jpeg::kMaxJpegScans || layout.past_scan_limit == 0);
  auto page = lq::jpeg::jpeg_for_page(bytes, "fuzz picture", 1u << 20);
  if (!page.ok()) return 0;
  lq::fuzz::check(page->width == layout.width && page->height == layout.height);
  const lq::jpeg::JpegLayout carried = lq::jpeg::read_jpeg_layout(page->bytes);
  lq::fuzz::check(carried.scans <= lq::jpeg::kMaxJpegScans);
  if (page->kept) lq::fuzz::check(!page->notice && page->bytes == copy && layout.complete);
  if (!page->kept) {
    auto warning = lq::jpeg::jpeg_decoder_warning(page->bytes);
    lq::fuzz::check(warning.ok() && !*warning);
  }
  return 0;
}
