// The converter entry of HTML files: the text is read under the byte budget, its image
// sources and linked style sheets are listed, the local PNG and JPEG files among the former
// embedded and the local files among the latter read, and the blocks
// of the HTML reader are laid out by the block renderer. Every notice goes on every page.
#include "blocks_html/html_entries.hpp"

#include <cerrno>
#include <cstdlib>

#include "blocks_html/document_blocks.hpp"
#include "blocks_html/internal.hpp"
#include "core/temp_file.hpp"

namespace lq {
namespace {

constexpr std::string_view kInputLabel = "HTML input";
constexpr std::uint64_t kMaxHtmlBytes = 536870912;
constexpr std::uint64_t kMaxImageSources = 10000;
constexpr std::string_view kImageLayoutNotice =
    "HTML image layout, CSS sizing, and inline wrapping are approximated as centered flow blocks";

// The canonical form of the folder that holds the input ("." when the path has none).
Result<Path> canonical_parent(const Path& input_path) {
  const std::size_t slash = input_path.rfind('/');
  Path parent = slash == Path::npos ? Path(".") : slash == 0 ? Path("/") : input_path.substr(0, slash);
  LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(parent));
  char* real = ::realpath(c.c_str(), nullptr);
  if (!real) return ConvertError::from_errno(errno);
  Path out(real);
  std::free(real);
  return out;
}

}  // namespace

ConvertResult convert_html(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(InputFile file, InputFile::open(input_path));
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, file.read_bounded(options.max_input_bytes, kInputLabel));
  const std::uint64_t limit = std::min(options.max_input_bytes, kMaxHtmlBytes);
  Path base_dir;
  std::string normalized;
  html::DecodedHtml decoded =
      html::decode_html_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::vector<std::uint8_t>().swap(bytes);
  if (decoded.text.size() > limit) {
    return ConvertError::limit(std::string(kInputLabel) + " exceeds maximum bytes (" + std::to_string(limit) + ")");
  }
  {
    const std::string_view text = decoded.text;
    LQ_ASSIGN_OR_RETURN(base_dir, canonical_parent(input_path));
    // Each normalised copy is freed as soon as the next one exists: the scan and the reader
    // both read the one normalised text.
    LQ_ASSIGN_OR_RETURN(std::string tagged, html::normalize_html_tags(text, limit));
    LQ_ASSIGN_OR_RETURN(normalized, html::escape_stray_ampersands(tagged, limit));
  }

  std::vector<std::string> warnings;
  LocalImages images;
  LocalStyleSheets sheets;
  bool flattened = false;
  {
    // The scan reads the whole document first, so a document that the XML parser refuses
    // fails here; tag soup is then read again as a browser reads it, and the input freed.
    Result<ImageSourceScan> scan = scan_html_image_sources(normalized, options.max_xml_events, kMaxImageSources);
    if (!scan.ok() && html::is_html_syntax_refusal(scan.error())) {
      LQ_ASSIGN_OR_RETURN(const html::RepairedHtml repaired, html::repair_html(decoded.text, limit));
      LQ_ASSIGN_OR_RETURN(normalized, html::normalize_html(repaired.text, limit));
      flattened = repaired.flattened;
      scan = scan_html_image_sources(normalized, options.max_xml_events, kMaxImageSources);
    }
    std::string().swap(decoded.text);
    if (!scan.ok()) return std::move(scan).error();
    LQ_ASSIGN_OR_RETURN(images, embed_local_image(base_dir, scan->sources, scan->truncated));
    LQ_ASSIGN_OR_RETURN(sheets, read_local_style_sheets(base_dir, scan->style_sheets));
  }
  warnings = std::move(images.warnings);
  for (const std::string& w : sheets.warnings) add_warning_to_list(warnings, w);
  if (decoded.notice) add_warning_to_list(warnings, *decoded.notice);
  if (flattened) add_warning_to_list(warnings, html::kFlattenedNotice);
  if (!images.images.empty()) add_warning_to_list(warnings, kImageLayoutNotice);

  LQ_ASSIGN_OR_RETURN(HtmlBlocks blocks,
                      html::normalized_html_to_blocks(normalized, options.max_xml_events, images.images, false,
                                                      std::nullopt, sheets.sheets));
  std::string().swap(normalized);
  for (const std::string& w : blocks.warnings) add_warning_to_list(warnings, w);

  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks.blocks), notice, options));
  return Warnings{};
}

}  // namespace lq
