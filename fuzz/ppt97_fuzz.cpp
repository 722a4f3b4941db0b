// Runs the PowerPoint binary presentation readers over arbitrary bytes. A compound file goes
// through the whole converter under a small page budget; anything else is split into a
// Current User stream (its first byte tells how long) and a PowerPoint Document stream, read
// for the edit chain and slide list, and walked as one slide container body, each text box
// and text atom decoded. Every input ends in pages or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"
#include "legacy_office/internal.hpp"

namespace {

namespace lo = lq::legacy_office;

void read_streams(std::span<const std::uint8_t> data) {
  const std::size_t split = data.empty() ? 0 : std::min<std::size_t>(data[0], data.size() - 1);
  const auto user = data.subspan(data.empty() ? 0 : 1, split);
  const auto document = data.subspan(data.empty() ? 0 : 1 + split);
  std::vector<std::string> warnings;
  auto presentation = lo::parse_ppt_structure(user, document, warnings);
  if (presentation.ok()) lq::fuzz::check(presentation->slides.size() <= 10000);
  std::uint64_t budget = 0;
  for (const std::uint16_t keep : {lo::kPptClientTextbox, lo::kPptTextCharsAtom, lo::kPptTextBytesAtom}) {
    std::vector<lo::PptRecordHeader> found;
    if (!lo::walk_ppt_slide_records(document, 0, document.size(), budget, keep, found).ok()) continue;
    for (const lo::PptRecordHeader& h : found) {
      lq::fuzz::check(h.body == h.offset + 8 && h.end <= document.size());
      if (keep == lo::kPptClientTextbox) {
        auto text = lo::ppt_textbox_text(document, h, {"outline"}, warnings);
        if (text.ok() && *text) {
          std::vector<lq::DocumentBlock> blocks;
          (void)lo::ppt_text_to_paragraphs(**text, blocks);
        }
      } else {
        auto text = lo::decode_ppt_text_atom(document, h, warnings);
        if (text.ok()) lq::fuzz::check(lq::is_valid_utf8(*text));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (lo::is_compound_input(bytes)) {
    lq::ConvertOptions options;
    options.max_pages = 16;
    lq::fuzz::WritingSink sink;
    (void)lo::convert_ppt_bytes(bytes, options, sink);
    return 0;
  }
  read_streams(bytes);
  return 0;
}
