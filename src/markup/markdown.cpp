// The "markdown" format: its converter entry. The text is checked, its reference-style
// images are written inline, its local PNG and JPEG images are embedded, and the blocks of
// the grammar are laid out; a file that is one pipe table is drawn as one table page.
#include "markup/markup.hpp"

#include "base/text_lines.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/markup_text.hpp"
#include "table/table.hpp"

namespace lq {
namespace {

constexpr std::string_view kMarkdownLabel = "Markdown input";
constexpr std::string_view kMarkdownImageNotice =
    "Markdown images are rendered as centered flow blocks; inline styling and wrapping are approximated";

// Whether every non-blank line, trimmed, begins with "|" (and there is one).
bool is_only_pipe_lines(std::string_view text) {
  bool any = false;
  bool all = true;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty()) return true;
    any = true;
    all = t.starts_with('|');
    return all;
  });
  return any && all;
}

}  // namespace

ConvertResult convert_markdown(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, kMarkdownLabel));
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(raw)) {
    return ConvertError::invalid("Markdown file is not valid UTF-8: " + *fault);
  }
  LQ_TRY(check_markdown_limits(raw));
  LQ_ASSIGN_OR_RETURN(const std::string text, expand_reference_images(raw, options.max_input_bytes));

  if (is_only_pipe_lines(text)) {
    Result<Table> table = parse_pipe_table(text);
    if (table.ok()) {
      LQ_TRY(sink.emit_page(render_table_grid(*table)));
      return Warnings{};
    }
  }

  LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
  const MarkdownImageSources sources = collect_markdown_image_sources(text);
  LQ_ASSIGN_OR_RETURN(LocalImages images, embed_local_image(base_dir, sources.sources, sources.overflow));
  Warnings warnings = std::move(images.warnings);
  if (!images.images.empty()) add_warning_to_list(warnings, kMarkdownImageNotice);

  // TeX math ("$...$", "$$...$$") is set as formulas, as Markdown readers commonly do.
  MarkdownBlocks parsed = parse_markdown_blocks_with_math(text, images.images);
  for (const std::string& w : parsed.warnings) add_warning_to_list(warnings, w);
  if (parsed.blocks.empty()) return ConvertError::invalid("Markdown document contains no renderable content");
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), sink, options));
  return warnings;
}

}  // namespace lq
