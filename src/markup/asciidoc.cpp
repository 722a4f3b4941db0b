// The "asciidoc" format: its converter entry and block grammar. A line-oriented subset is
// read (sections, paragraphs, admonitions, lists, listing and literal blocks, example,
// sidebar and quote blocks, tables, breaks and block images) after the line pass of
// asciidoc_attributes.cpp; comments are not content and are dropped, and every other line
// is paragraph text.
#include "markup/markup.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/asciidoc.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"
#include "table/table.hpp"

namespace lq {
namespace {

// Counts image lines, not distinct files: a target used twice takes two places.
constexpr std::size_t kMaxAsciiDocImages = 10000;
constexpr std::string_view kAsciiDocImageNotice =
    "AsciiDoc block images are rendered as centered flow blocks; dimensions, alignment, captions, and inline "
    "wrapping are approximated";
constexpr std::string_view kAsciiDocOmittedNotice =
    "AsciiDoc image target was omitted because it was not a validated local PNG/JPEG resource";
constexpr std::string_view kAsciiDocApproxNotice =
    "AsciiDoc image width, height, alignment, links, and captions are approximated or ignored";

// Three spellings of one admonition: `prefix` opens a single line, `attribute` is a line of its
// own ahead of a delimited block, and `label` is what the reader sees in either case.
struct Admonition {
  std::string_view prefix;
  std::string_view label;
  std::string_view attribute;
};
constexpr std::array<Admonition, 5> kAdmonitions = {{{"NOTE: ", "[NOTE] ", "[NOTE]"},
                                                     {"TIP: ", "[TIP] ", "[TIP]"},
                                                     {"IMPORTANT: ", "[IMPORTANT] ", "[IMPORTANT]"},
                                                     {"WARNING: ", "[WARNING] ", "[WARNING]"},
                                                     {"CAUTION: ", "[CAUTION] ", "[CAUTION]"}}};

// The level is the number of equals signs: "== Setup" gives 2 and "Setup". A space has to follow
// them, so "====" is no title and stays free to act as a block delimiter.
std::optional<std::pair<std::uint8_t, std::string_view>> asciidoc_section_title(std::string_view t) {
  std::size_t k = 0;
  while (k < t.size() && t[k] == '=') ++k;
  if (k < 1 || k > 6 || k >= t.size() || t[k] != ' ') return std::nullopt;
  return std::make_pair(static_cast<std::uint8_t>(k), trim_unicode_white_space(t.substr(k)));
}

// A line of at least four bytes made of one repeated character from `set`; that character.
char repeated_delimiter(std::string_view t, std::string_view set) {
  // Zero means no delimiter, so callers compare with 0. "=====" gives '=', while "==== Title" and
  // "===" give 0.
  if (t.size() < 4 || set.find(t[0]) == std::string_view::npos) return 0;
  return t.find_first_not_of(t[0]) == std::string_view::npos ? t[0] : 0;
}

// "// text" is a comment line; "///" starts ordinary text (and "////" a comment block).
bool is_comment_line(std::string_view t) { return t.starts_with("//") && !t.starts_with("///"); }
bool is_comment_block_delimiter(std::string_view t) { return repeated_delimiter(t, "/") != 0; }

// ":name: value", ":name:", ":!name:" or ":name!:": an attribute entry, not text.
bool is_attribute_entry(std::string_view t) {
  // The shortest entry is ":a:", which also makes the reads of `t[0]` and `t[1]` valid.
  if (t.size() < 3 || t[0] != ':') return false;
  std::size_t i = 1;
  if (t[i] == '!') ++i;
  const std::size_t name_start = i;
  while (i < t.size() && (is_ascii_alnum(t[i]) || t[i] == '_' || t[i] == '-')) ++i;
  // An empty name, as in "::" at the start of a line, is not an entry.
  if (i == name_start) return false;
  if (i < t.size() && t[i] == '!') ++i;
  if (i >= t.size() || t[i] != ':') return false;
  // The closing colon has to end the line or be followed by a blank, so ":ratio:3" remains text
  // while ":ratio: 3" is an entry.
  return i + 1 == t.size() || t[i + 1] == ' ' || t[i + 1] == '\t';
}

// Tests only the first four bytes, the same way `step` opens these blocks, so "----x" counts too.
// The two tests have to agree for a paragraph to end where a block starts.
bool begins_block_delimiter(std::string_view t) {
  return t.size() >= 4 && (t.starts_with("----") || t.starts_with("....") || t.starts_with("|==="));
}

// The result points into the static table and stays valid. Case and the space after the colon
// matter: "Note: x" and "NOTE:x" do not match.
const Admonition* admonition_prefix(std::string_view t) {
  for (const Admonition& a : kAdmonitions) {
    if (t.starts_with(a.prefix)) return &a;
  }
  return nullptr;
}

// Walks the lines with one index: `step` picks a handler by the line at that index, and the
// handler returns the index of the next unread line. That index has to grow on each step or `run`
// would not end. The object keeps references to its constructor arguments, which must outlive it,
// and `run` gives its result away, so an object serves for one run.
class AsciiDocGrammar {
 public:
  AsciiDocGrammar(const std::vector<std::string_view>& lines, const std::optional<std::string>& images_dir,
                  const ImageMap& images)
      : lines_(lines), images_dir_(images_dir), images_(images) {}

  MarkdownBlocks run() {
    std::size_t i = 0;
    while (i < lines_.size()) i = step(i);
    return std::move(out_);
  }

 private:
  template <class B>
  void push(B block) {
    out_.blocks.push_back(DocumentBlock{std::move(block)});
  }
  void warn(std::string_view text) { add_warning_to_list(out_.warnings, text); }
  // A block of inline text, styled where its markup says so, after plain `lead`.
  void styled(std::string_view text, RichTextKind kind, std::string_view lead = {}) {
    std::vector<StyledRun> runs = asciidoc_inline_runs(text);
    // The lead goes in after the inline pass, as a plain run, so a label such as "[NOTE] " is
    // never read as markup.
    if (!lead.empty()) runs.insert(runs.begin(), markup::plain_run(std::string(lead)));
    out_.blocks.push_back(markup::styled_or_plain_block(std::move(runs), std::move(kind)));
  }

  std::size_t step(std::size_t i) {
    const std::string_view t = trim_unicode_white_space(lines_[i]);
    if (t.empty()) {
      // A blank line restarts numbering: ". a", ". b", a blank line and ". c" come out as 1., 2.
      // and 1.
      counter_ = 1;
      return i + 1;
    }
    if (is_comment_block_delimiter(t)) return skip_comment_block(i, t);
    if (is_comment_line(t) || is_attribute_entry(t)) return i + 1;
    if (std::optional<AsciiDocBlockImage> image = parse_asciidoc_block_image(t)) {
      image_step(*image);
      return i + 1;
    }
    if (t.size() >= 4) {
      if (t.starts_with("|===")) return table(i);
      if (t.starts_with("----") || t.starts_with("....")) return code(i, t.substr(0, 4));
      // The whole line has to repeat one character here, so "==== Title" passes through to the
      // section title test below.
      if (const char d = repeated_delimiter(t, "=*_"); d != 0) return compound(i, d);
    }
    if (auto title = asciidoc_section_title(t)) {
      styled(title->second, RichTextKind{RichTextKind::Heading{title->first}});
      return i + 1;
    }
    if (t == "'''") {
      push(DocumentBlock::Rule{});
      return i + 1;
    }
    if (const Admonition* a = admonition_prefix(t)) {
      // The label stands in for the prefix: "NOTE: Save first" becomes "[NOTE] Save first".
      styled(t.substr(a->prefix.size()), RichTextKind{RichTextKind::Paragraph{}}, a->label);
      return i + 1;
    }
    if (t.starts_with("* ") || t.starts_with("- ")) {
      styled(t.substr(2), RichTextKind{RichTextKind::ListItem{"\xE2\x80\xA2 "}});
      return i + 1;
    }
    if (t.starts_with("** ")) {
      styled(t.substr(3), RichTextKind{RichTextKind::ListItem{"\xE2\x80\xA2 "}});
      return i + 1;
    }
    if (t.starts_with(". ")) {
      styled(t.substr(2), RichTextKind{RichTextKind::ListItem{std::to_string(counter_) + ". "}});
      // Stops at the largest value instead of wrapping round to 0.
      if (counter_ < UINT64_MAX) ++counter_;
      return i + 1;
    }
    return paragraph(i);
  }

  // Any line of four or more slashes closes the block, whatever the length of the opening one. A
  // block left open takes in the rest of the document.
  std::size_t skip_comment_block(std::size_t i, std::string_view open) {
    for (std::size_t j = i + 1; j < lines_.size(); ++j) {
      const std::string_view t = trim_unicode_white_space(lines_[j]);
      if (t.starts_with(open.substr(0, 4)) && is_comment_block_delimiter(t)) return j + 1;
    }
    return lines_.size();
  }

  void image_step(const AsciiDocBlockImage& image) {
    // The key has to be built by the same function and from the same `images_dir` as the
    // references collected in `convert_asciidoc`, or an embedded image would not be found.
    const auto found = images_.find(resolve_asciidoc_image_target(images_dir_, image.target));
    if (found != images_.end()) {
      // At least 1, because both sizes serve as divisors below. The 64-bit type keeps the products
      // from overflowing.
      const std::uint64_t w0 = std::max<std::uint32_t>(found->second.width, 1);
      const std::uint64_t h0 = std::max<std::uint32_t>(found->second.height, 1);
      std::uint64_t w = w0;
      std::uint64_t h = h0;
      // Two given sizes are used as they are, even if they change the proportions. With one, the
      // other is scaled: an 800x600 image at width 400 gets 600 * 400 / 800 = 300.
      if (image.width && image.height) {
        w = *image.width;
        h = *image.height;
      } else if (image.width) {
        w = *image.width;
        // The clamp keeps very flat images visible: a 4000x1 image at width 100 would come out
        // with height 0 and gets 1.
        h = std::clamp<std::uint64_t>(h0 * w / w0, 1, 4096);
      } else if (image.height) {
        h = *image.height;
        w = std::clamp<std::uint64_t>(w0 * h / h0, 1, 4096);
      }
      DocumentBlock::Image block = image_block(found->second, image.alt);
      block.width = static_cast<std::uint32_t>(w);
      block.height = static_cast<std::uint32_t>(h);
      push(std::move(block));
    } else {
      warn(kAsciiDocOmittedNotice);
      if (!image.alt.empty())
        push(DocumentBlock::Paragraph{"[Image omitted: " + asciidoc_inline_text(image.alt) + "]"});
    }
    if (image.approximated) warn(kAsciiDocApproxNotice);
  }

  std::size_t code(std::size_t i, std::string_view delimiter) {
    markup::DelimitedBody body = markup::delimited_body(lines_, i, delimiter, 4);
    // The body skips the inline pass, so its asterisks, underscores and backticks stay as typed.
    push(DocumentBlock::CodeBlock{std::move(body.text)});
    return body.next;
  }

  // Example, sidebar and quote blocks all become plain paragraphs; the delimiter character only
  // serves to find the closing line. Inner lines do not go through `step`, so a list or table in
  // here is joined as paragraph text.
  std::size_t compound(std::size_t i, char delimiter) {
    std::string_view label;
    // A line "[NOTE]" ahead of the block has already been pushed as a paragraph of its own. It is
    // taken back here and becomes the label. Blank lines push nothing, so they may stand between
    // the two.
    if (!out_.blocks.empty()) {
      if (const auto* p = std::get_if<DocumentBlock::Paragraph>(&out_.blocks.back().v)) {
        for (const Admonition& a : kAdmonitions) {
          if (p->text == a.attribute) label = a.label;
        }
        if (!label.empty()) out_.blocks.pop_back();
      }
    }
    std::size_t j = i + 1;
    std::vector<std::string_view> group;
    bool labelled = false;
    // Ends the current paragraph, if there is one. The label leads only the first paragraph of the
    // block.
    auto flush = [&] {
      if (group.empty()) return;
      std::string_view lead;
      if (!label.empty() && !labelled) {
        lead = label;
        labelled = true;
      }
      styled(markup::join_with_spaces(group), RichTextKind{RichTextKind::Paragraph{}}, lead);
      group.clear();
    };
    bool in_comment = false;
    for (; j < lines_.size(); ++j) {
      const std::string_view t = trim_unicode_white_space(lines_[j]);
      // The closing line needs the same character but not the same length: "======" closes "====".
      if (repeated_delimiter(t, std::string_view(&delimiter, 1)) != 0) break;
      if (is_comment_block_delimiter(t)) {
        in_comment = !in_comment;
        continue;
      }
      if (in_comment || is_comment_line(t)) continue;
      if (t.empty()) {
        flush();
      } else {
        group.push_back(t);
      }
    }
    flush();
    // A labelled block without text still shows its label, minus the trailing space: "[NOTE] "
    // becomes "[NOTE]".
    if (!label.empty() && !labelled) push(DocumentBlock::Paragraph{std::string(label.substr(0, label.size() - 1))});
    return j < lines_.size() ? j + 1 : lines_.size();
  }

  // Reads two row styles. A line with several bars is a row by itself; lines with a single leading
  // bar add one cell each to `pending`, which a blank line or the end of the table turns into a
  // row.
  std::size_t table(std::size_t i) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> pending;
    std::string label;
    std::size_t j = i + 1;
    bool any_body = false;
    for (; j < lines_.size(); ++j) {
      const std::string_view raw = lines_[j];
      const std::string_view t = trim_unicode_white_space(raw);
      if (t.size() >= 4 && t.starts_with("|===")) break;
      // Every body line goes into the source text, including blank ones and those that yield no
      // cell. The flag puts a line feed between lines but not before the first, even when that one
      // is empty.
      if (any_body) label.push_back('\n');
      label.append(raw);
      any_body = true;
      if (t.empty()) {
        if (!pending.empty()) rows.push_back(std::move(pending));
        // A moved-from vector has unspecified contents; clearing it makes it ready for the next
        // row.
        pending.clear();
        continue;
      }
      if (!t.starts_with('|')) continue;
      // The search starts behind the leading bar, so only a second bar makes this a full row.
      if (t.find('|', 1) == std::string_view::npos) {
        pending.emplace_back(trim_unicode_white_space(t.substr(1)));
        continue;
      }
      std::vector<std::string> row;
      std::size_t start = 0;
      while (true) {
        const std::size_t bar = t.find('|', start);
        // The first piece, ahead of the leading bar, is empty and is dropped below. For the last
        // piece `bar` is npos; the count is then still huge and `substr` cuts it to the end of the
        // line.
        const std::string_view piece = trim_unicode_white_space(t.substr(start, bar - start));
        if (!piece.empty()) row.emplace_back(piece);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
      }
      if (!row.empty()) rows.push_back(std::move(row));
    }
    // The last group of single cells may have no blank line after it.
    if (!pending.empty()) rows.push_back(std::move(pending));
    const std::size_t next = j < lines_.size() ? j + 1 : lines_.size();
    // A table without cells yields no block, but its lines count as read.
    if (rows.empty()) return next;
    Table table;
    // The first row becomes the header and sets the number of columns.
    table.header = std::move(rows.front());
    for (std::size_t r = 1; r < rows.size(); ++r) table.rows.push_back(std::move(rows[r]));
    table.alignments.assign(table.header.size(), ColumnAlignment::Left);
    for (std::size_t c = 0; c < table.header.size() && !table.rows.empty(); ++c) {
      // One cell that is not numeric keeps the column on the left; cells a short row lacks have no
      // say. A table with only a header stays left-aligned.
      bool numeric = true;
      for (const auto& row : table.rows) {
        if (c < row.size() && !is_numeric_cell(row[c])) numeric = false;
      }
      if (numeric) table.alignments[c] = ColumnAlignment::Right;
    }
    // Short rows are filled up after the alignment pass, so the empty filler cells play no part in
    // the numeric test. Longer rows keep their extra cells.
    for (auto& row : table.rows) {
      if (row.size() < table.header.size()) row.resize(table.header.size());
    }
    table.source_text = std::move(label);
    push(DocumentBlock::Table{std::move(table)});
    return next;
  }

  // Each condition here has to be one that `step` handles before it falls back to `paragraph`.
  // Otherwise `paragraph` would stop on its first line, return the same index and leave `run`
  // looping forever.
  bool stops_paragraph(std::string_view t) const {
    return t.empty() || asciidoc_section_title(t) || t == "'''" || repeated_delimiter(t, "=*_/") != 0 ||
           begins_block_delimiter(t) || t.starts_with("* ") || t.starts_with("- ") || t.starts_with(". ") ||
           admonition_prefix(t) != nullptr;
  }

  std::size_t paragraph(std::size_t i) {
    std::vector<std::string_view> pieces;
    std::size_t j = i;
    for (; j < lines_.size(); ++j) {
      const std::string_view t = trim_unicode_white_space(lines_[j]);
      if (stops_paragraph(t)) break;
      // A comment line inside a paragraph vanishes without splitting it.
      if (is_comment_line(t)) continue;
      pieces.push_back(t);
    }
    styled(markup::join_with_spaces(pieces), RichTextKind{RichTextKind::Paragraph{}});
    return j;
  }

  const std::vector<std::string_view>& lines_;
  const std::optional<std::string>& images_dir_;
  const ImageMap& images_;
  MarkdownBlocks out_;
  // The number the next ". " item will show.
  std::uint64_t counter_ = 1;
};

}  // namespace

MarkdownBlocks parse_asciidoc_blocks(std::string_view text, const std::optional<std::string>& images_dir,
                                     const ImageMap& images) {
  const std::vector<std::string_view> lines = collect_lines(text);
  MarkdownBlocks parsed = AsciiDocGrammar(lines, images_dir, images).run();
  // Reached, for example, when the text is just a table without cells: its lines are then shown as
  // text rather than lost.
  if (parsed.blocks.empty()) {
    // The whole text as one paragraph, without the comment and attribute-entry lines.
    std::string rest;
    for (const std::string_view line : lines) {
      const std::string_view t = trim_unicode_white_space(line);
      if (is_comment_line(t) || is_attribute_entry(t) || is_comment_block_delimiter(t)) continue;
      if (!rest.empty()) rest.push_back('\n');
      rest.append(line);
    }
    const std::string_view trimmed = trim_unicode_white_space(rest);
    if (!trimmed.empty())
      parsed.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{asciidoc_inline_text(trimmed)}});
  }
  return parsed;
}

ConvertResult convert_asciidoc(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "AsciiDoc input"));
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("AsciiDoc file is not valid UTF-8: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
  std::optional<std::string> images_dir;
  // Runs on the raw text because the line pass below removes attribute entries. The first usable
  // value wins; an empty, overlong or control-character value is passed over and the search goes
  // on.
  for (const std::string_view line : collect_lines(text)) {
    const std::string_view t = trim_unicode_white_space(line);
    // The 11 is the length of ":imagesdir:", so ":imagesdir: img" leaves "img".
    if (t.size() < 11 || !t.starts_with(":imagesdir:")) continue;
    const std::string_view value = trim_unicode_white_space(t.substr(11));
    if (value.empty() || value.size() > 4096 || holds_control_character(value)) continue;
    images_dir = std::string(value);
    break;
  }

  const AsciiDocSource source = preprocess_asciidoc(text);
  // From here on `text`, and the lines cut from it, are views into `source`, which has to live
  // until parsing is done.
  text = source.text;
  const std::vector<std::string_view> lines = collect_lines(text);

  // The pre-scan skips listing, literal and comment blocks and comment lines.
  std::vector<std::string> references;
  bool overflow = false;
  // The first four characters of the block being skipped, or empty outside one. Image lines inside
  // such blocks are content or comment, so they must not cause a file to be loaded.
  std::string_view open_block;
  for (const std::string_view line : lines) {
    const std::string_view t = trim_unicode_white_space(line);
    if (!open_block.empty()) {
      // A comment block closes only on a line made entirely of slashes; for the other two kinds
      // the first four characters are enough.
      if (t.size() >= 4 && t.starts_with(open_block) && (open_block != "////" || is_comment_block_delimiter(t))) {
        open_block = {};
      }
      continue;
    }
    if (t.size() >= 4 && (t.starts_with("----") || t.starts_with("...."))) {
      open_block = t.substr(0, 4);
      continue;
    }
    if (is_comment_block_delimiter(t)) {
      open_block = "////";
      continue;
    }
    if (is_comment_line(t)) continue;
    if (std::optional<AsciiDocBlockImage> image = parse_asciidoc_block_image(t)) {
      // Images beyond the limit are not requested. Unless the same target was kept earlier, the
      // grammar finds no entry for them and writes the omission text.
      if (references.size() < kMaxAsciiDocImages) {
        references.push_back(resolve_asciidoc_image_target(images_dir, image->target));
      } else {
        overflow = true;
      }
    }
  }
  // Embedding comes before parsing because the grammar takes image sizes from the finished map.
  LQ_ASSIGN_OR_RETURN(LocalImages images, embed_local_image(base_dir, references, overflow));
  Warnings warnings = std::move(images.warnings);
  for (const std::string& w : source.warnings) add_warning_to_list(warnings, w);
  if (!images.images.empty()) add_warning_to_list(warnings, kAsciiDocImageNotice);

  MarkdownBlocks parsed = parse_asciidoc_blocks(text, images_dir, images.images);
  for (const std::string& w : parsed.warnings) add_warning_to_list(warnings, w);
  // A document of nothing but comments and attribute entries ends here, before anything is
  // rendered.
  if (parsed.blocks.empty()) return ConvertError::invalid("AsciiDoc document contains no renderable content");
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), notice, options));
  return warnings;
}

}  // namespace lq
