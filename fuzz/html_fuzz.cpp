// Runs the HTML reader over arbitrary bytes the way the HTML converter does, without the
// file system: the charset step, tag normalisation, escaping of stray ampersands, the
// image-source scan and the base-href lookup, then the reader into blocks with a few
// embedded images on offer (with and without the image budget) and the block renderer, every page written by the
// page writer. The first byte chooses the event budget, so the budget's refusals are
// reached too. Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "blocks_html/document_blocks.hpp"
#include "blocks_html/internal.hpp"
#include "fuzz_support.hpp"

namespace {

constexpr std::uint64_t kByteLimit = 1 << 20;
constexpr std::uint64_t kMaxSources = 64;

// Images on offer under names that the seeds use; the reader copies the data URIs as they
// stand, so their payloads need not be whole images.
const std::unordered_map<std::string, lq::EmbeddedImage>& offered_images() {
  static const std::unordered_map<std::string, lq::EmbeddedImage> images{
      {"a.png", {"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ", 1, 1}},
      {"b.jpg", {"data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAEBAQEBAQEBAQEBAQ", 1, 1}},
      {"wide.png", {"data:image/png;base64,AAAA", 4000, 3}},
  };
  return images;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Mostly the converter's own budget; sometimes one small enough to run out.
  const std::uint64_t max_events = data[0] < 224 ? 5000000 : data[0] - 223u;
  // The converter's charset step first, as it decodes the file's bytes; an odd first byte
  // also reads an XML declaration's encoding, as an EPUB chapter is decoded.
  const lq::html::DecodedHtml decoded = lq::html::decode_html_bytes(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), (data[0] & 1) != 0);
  const std::string_view text = decoded.text;

  auto tagged = lq::html::normalize_html_tags(text, kByteLimit);
  if (tagged.ok()) {
    auto normalized = lq::html::escape_stray_ampersands(*tagged, kByteLimit);
    if (normalized.ok()) (void)lq::scan_html_image_sources(*normalized, max_events, kMaxSources);
  }
  (void)lq::find_html_base_href(text, max_events);
  (void)lq::notebook_html_to_blocks(text, max_events);

  lq::ConvertOptions options;
  options.max_pages = 8;
  for (const bool charge_images : {false, true}) {
    auto blocks =
        lq::html_to_blocks(text, max_events, kByteLimit, offered_images(), charge_images,
                           charge_images ? std::optional<std::string>("http://example.invalid/") : std::nullopt);
    if (!blocks.ok()) return 0;
    lq::fuzz::WritingSink sink;
    (void)lq::render_document_blocks(blocks->blocks, sink, options);
  }
  return 0;
}
