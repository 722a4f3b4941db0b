// Runs the SubRip and WebVTT cue grammars over arbitrary text (the legacy decoders for
// text that is not UTF-8) and the content sniffer, and lays the cues out with every page
// written; every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "markup/markup.hpp"
#include "markup/markup_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  (void)lq::sniff_srt(std::span<const std::uint8_t>(data, size));
  std::string decoded;
  std::string_view text = raw;
  if (!lq::is_valid_utf8(raw)) {
    decoded =
        lq::decode_legacy_text(raw, size % 2 == 0 ? lq::LegacyEncoding::Utf16Le : lq::LegacyEncoding::Windows1252).text;
    text = decoded;
  }
  for (const bool web_vtt : {false, true}) {
    auto blocks = lq::parse_subtitle_cues(text, web_vtt);
    if (!blocks.ok()) continue;
    lq::ConvertOptions options;
    options.max_pages = 4;
    lq::fuzz::WritingSink sink;
    (void)lq::render_document_blocks(std::move(blocks->blocks), sink, options);
  }
  return 0;
}
