// The "quarto" format (Quarto and R Markdown): its converter entry. The YAML front matter
// gives a title and an author and date line; the body, code chunks and inline expressions
// included, is Markdown shown as written. Nothing is executed.
#include "markup/markup.hpp"

#include <string>
#include <string_view>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/markup_text.hpp"

namespace lq {
namespace {

// Turns one Quarto or R Markdown file into document blocks and renders them to a page sink. The
// entry function reads the bytes under a cap, checks them as UTF-8, expands reference images and
// embeds the local ones. Only then does it hand the text and image map to the block builder, which
// splits off the front matter and parses the rest. Limit and encoding failures end the conversion
// with an error, while lesser matters gather as warnings that are returned on success.
constexpr std::uint64_t kMaxQuartoBytes = 134217728;
constexpr std::uint64_t kMaxQuartoLines = 500000;
constexpr std::uint64_t kMaxQuartoLineBytes = 1048576;
constexpr std::uint64_t kMaxFrontMatterBytes = 1048576;
constexpr std::string_view kQuartoSeparator = " \xC2\xB7 ";

// A field stays unset when its key is absent or has no usable one-line value; a stored value is
// never empty.
struct QuartoFrontMatter {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> date;
};

// A line scan of the front matter for its title, author and date; nesting is ignored.
QuartoFrontMatter read_front_matter(std::string_view content) {
  QuartoFrontMatter fields;
  for_each_line(content, [&](std::string_view line) {
    // Only the first colon splits the line, so "title: A: B" gives the value "A: B".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view key = trim_unicode_white_space(line.substr(0, colon));
    std::string_view value = trim_unicode_white_space(line.substr(colon + 1));
    // These values hold no text on their own line, so "author: [A, B]" sets no author.
    if (value.empty() || value == ">" || value == "|" || value.starts_with('[') || value.starts_with('{')) return true;
    // The size test keeps a lone quote from counting as its own closing quote.
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
      value = trim_unicode_white_space(value.substr(1, value.size() - 2));
    } else {
      // An unquoted value ends at its first " #", so "2024 # draft" gives "2024"; without one,
      // find returns npos and substr keeps the whole value.
      value = trim_unicode_white_space(value.substr(0, value.find(" #")));
    }
    std::string cleaned = strip_control_characters(value);
    if (cleaned.empty()) return true;
    // A later line with the same key replaces the earlier value, and since keys are trimmed, an
    // indented "title:" counts too.
    if (key == "title") {
      fields.title = std::move(cleaned);
    } else if (key == "author") {
      fields.author = std::move(cleaned);
    } else if (key == "date") {
      fields.date = std::move(cleaned);
    }
    return true;
  });
  return fields;
}

Result<MarkdownBlocks> quarto_to_blocks(std::string_view text, const ImageMap& images) {
  std::uint64_t count = 0;
  bool long_line = false;
  for_each_line(text, [&](std::string_view line) {
    ++count;
    if (line.size() > kMaxQuartoLineBytes) long_line = true;
    // Returning false ends the scan at the first breach, so the count stops at 500001 at the
    // latest.
    return count <= kMaxQuartoLines && !long_line;
  });
  if (count > kMaxQuartoLines) {
    return ConvertError::limit("Quarto/R Markdown input exceeds " + std::to_string(kMaxQuartoLines) + " lines");
  }
  if (long_line) {
    return ConvertError::limit("Quarto/R Markdown line exceeds " + std::to_string(kMaxQuartoLineBytes) + " bytes");
  }
  MarkdownBlocks out;
  out.warnings.emplace_back(
      "Quarto/R Markdown code chunks and inline expressions are shown as source and are not executed; generated "
      "results, filters, citations, cross-references, and includes are not evaluated");

  // Stays the whole text unless a closing line is found, so an unclosed block is parsed as
  // Markdown, its "---" included.
  std::string_view body = text;
  bool closed = false;
  TextLines lines(text);
  std::size_t offset = 0;
  std::optional<std::string_view> first = lines.next();
  if (first && trim_unicode_white_space(*first) == "---") {
    offset = text.find('\n');
    const std::size_t content_start = offset == std::string_view::npos ? text.size() : offset + 1;
    std::size_t line_start = content_start;
    while (line_start < text.size()) {
      const std::size_t lf = text.find('\n', line_start);
      std::string_view line =
          text.substr(line_start, lf == std::string_view::npos ? std::string_view::npos : lf - line_start);
      if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      const std::string_view t = trim_unicode_white_space(line);
      if (t == "---" || t == "...") {
        // For "---\ntitle: A\n---\nB", content_start is 4 and line_start 13, so the content is the
        // 9 bytes "title: A\n" and the body starts at 17.
        const std::string_view content = text.substr(content_start, line_start - content_start);
        if (content.size() > kMaxFrontMatterBytes) {
          return ConvertError::limit("Quarto/R Markdown YAML front matter exceeds " +
                                     std::to_string(kMaxFrontMatterBytes) + " bytes");
        }
        const QuartoFrontMatter fields = read_front_matter(content);
        if (fields.title) out.blocks.push_back(DocumentBlock{DocumentBlock::Heading{*fields.title, 1}});
        if (fields.author || fields.date) {
          std::string line_text = fields.author.value_or("");
          if (fields.author && fields.date) line_text += kQuartoSeparator;
          line_text += fields.date.value_or("");
          out.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(line_text)}});
        }
        // With no line feed after the closing line the body is empty; npos + 1 would wrap to 0 and
        // show the whole text again.
        body = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        closed = true;
        break;
      }
      // The last line has been tested, and going on would wrap line_start to 0 and restart the
      // scan at the opening line.
      if (lf == std::string_view::npos) break;
      line_start = lf + 1;
    }
  }
  if (!closed) {
    out.warnings.emplace_back(
        "Quarto/R Markdown file has no closed YAML front-matter block; content was parsed as Markdown");
  }
  // Stripping comes before the limit check, so the limits apply to exactly the text that is
  // parsed.
  const std::string cleaned = strip_control_characters(body);
  LQ_TRY(check_markdown_limits(cleaned));
  MarkdownBlocks markdown = parse_quarto_markdown_blocks(cleaned, images);
  for (DocumentBlock& b : markdown.blocks) out.blocks.push_back(std::move(b));
  for (std::string& w : markdown.warnings) out.warnings.push_back(std::move(w));
  return out;
}

}  // namespace

ConvertResult convert_quarto(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller can lower the built-in limit but not raise it; the same cap is passed to the
  // reference expansion.
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxQuartoBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, cap, "Quarto/R Markdown input"));
  // A view into bytes, which must outlive it.
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(raw)) {
    return ConvertError::invalid("Quarto/R Markdown file is not valid UTF-8: " + *fault);
  }
  // The byte order mark would otherwise stand before the opening "---" on the first line.
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  LQ_ASSIGN_OR_RETURN(const std::string text, expand_reference_images(raw, cap));
  LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
  // Sources are collected from the expanded text, the same text the blocks are parsed from.
  const MarkdownImageSources sources = collect_markdown_image_sources(text);
  LQ_ASSIGN_OR_RETURN(LocalImages images, embed_local_image(base_dir, sources.sources, sources.overflow));
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks parsed, quarto_to_blocks(text, images.images));
  Warnings warnings = std::move(images.warnings);
  // Image warnings come first, then the parser's, and the list is complete before the notice is
  // built from it.
  for (std::string& w : parsed.warnings) add_warning_to_list(warnings, w);
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), notice, options));
  return warnings;
}

}  // namespace lq
