// The style sheets an HTML file links to that are files beside it: found and opened as the
// local images are (inside the document's own folder, no link followed out of it), read as
// UTF-8 text under a per-sheet byte limit. Nothing is fetched from a network.
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "input/local_ref.hpp"

namespace lq {
namespace {

constexpr std::string_view kSheetTooLargeNotice =
    "linked style sheets over 1048576 bytes were not read; the drawings they hide are drawn";
constexpr std::string_view kSheetLabel = "linked style sheet";

}  // namespace

Result<LocalStyleSheets> read_local_style_sheets(const Path& base_dir, const std::vector<std::string>& references) {
  LocalStyleSheets out;
  for (const std::string& reference : references) {
    if (out.sheets.contains(reference)) continue;
    std::optional<InputFile> file = open_local_reference(base_dir, reference);
    if (!file) continue;
    Result<std::vector<std::uint8_t>> read = file->read_bounded(kMaxLinkedStyleSheetBytes, kSheetLabel);
    if (!read.ok()) {
      if (read.error().kind != ErrorKind::LimitExceeded) return std::move(read).error();
      add_warning_to_list(out.warnings, kSheetTooLargeNotice);
      continue;
    }
    std::string text(read->begin(), read->end());
    if (!is_valid_utf8(text)) continue;
    out.sheets.emplace(reference, SharedText(std::move(text)));
  }
  return out;
}

}  // namespace lq
