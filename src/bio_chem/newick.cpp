// The "newick" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "core/page.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;

// Whether the text, which begins with '(', runs as a Newick tree up to a ';' that closes
// it: parentheses balanced at the ';', and outside quoted labels ('...') and comments
// ([...]) none of the characters that scripts are made of and trees never hold ('{', '}',
// '=', '"'). A script that opens with "(function(){" is no tree.
bool reads_as_tree(std::string_view text) {
  std::size_t depth = 0;
  bool quoted = false;
  bool comment = false;
  for (const char c : text) {
    if (quoted) {
      quoted = c != '\'';
      continue;
    }
    if (comment) {
      comment = c != ']';
      continue;
    }
    switch (c) {
      case '\'': quoted = true; break;
      case '[': comment = true; break;
      case '(': ++depth; break;
      case ')':
        if (depth == 0) return false;
        --depth;
        break;
      case ';': return depth == 0;
      case '{':
      case '}':
      case '=':
      case '"': return false;
      default: break;
    }
  }
  return false;
}

// The text after a first line that holds only the count of the trees below it, as
// PHYLIP-style tree files write it ("2", then the trees); the text itself without one.
std::string_view after_tree_count(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return text;
  const std::string_view line = trim_unicode_white_space(text.substr(0, end));
  if (line.empty() || !std::ranges::all_of(line, [](char c) { return c >= '0' && c <= '9'; })) return text;
  return text.substr(end + 1);
}

}  // namespace

bool sniff_newick(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  // A byte-order mark written by Windows tools is no part of the tree.
  const std::string_view rest = skip_unicode_white_space(after_tree_count(bio_chem::drop_byte_order_mark(text)));
  return rest.starts_with('(') && reads_as_tree(rest);
}

namespace newick_reader {
namespace {

using bio_chem::NewickTree;

constexpr std::uint64_t kNewickInputCap = 67108864;
constexpr std::size_t kMaxNewickDepth = 128;
constexpr std::size_t kMaxCommentDepth = 128;
constexpr std::size_t kMaxLabelBytes = 4096;
constexpr std::size_t kMaxNewickNodes = 100000;

// The reading position over the UTF-8 text. Every delimiter of the notation is ASCII, so
// the reader moves over bytes and decodes only to recognise white space.
class NewickParser {
 public:
  NewickParser(std::string_view text, std::size_t start) : text_(text), pos_(start) {}

  Result<NewickTree> parse();

 private:
  struct Child {
    std::string id;
    std::optional<std::string> length;
  };
  // An internal node whose ")" has not been read yet.
  struct OpenNode {
    std::vector<Child> children;
  };

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  Status skip_newick_space();
  Result<std::optional<std::string>> read_newick_label();
  Result<std::optional<std::string>> read_branch_length();
  Result<std::string> add_newick_node(std::string label, GraphNodeShape shape);
  Result<Child> read_leaf();
  Result<Child> close_internal(OpenNode open);
  Result<Child> read_newick_subtree();

  std::string_view text_;
  std::size_t pos_ = 0;
  Graph graph_;
  std::size_t counter_ = 0;
};

bool ends_unquoted_label(char c) { return c == ')' || c == ',' || c == ':' || c == ';' || c == '[' || c == ']'; }

Status NewickParser::skip_newick_space() {
  while (!at_end()) {
    const Utf8Step step = decode_utf8_at(text_, pos_);
    if (step.valid && is_unicode_white_space(step.scalar)) {
      pos_ += step.length;
      continue;
    }
    if (peek() != '[') return ok_status();
    std::size_t depth = 0;
    do {
      if (at_end()) return ConvertError::invalid("Newick comment is unterminated");
      const char c = text_[pos_++];
      if (c == '[') {
        if (++depth > kMaxCommentDepth) return ConvertError::limit("Newick comment nesting exceeds configured limit");
      } else if (c == ']') {
        --depth;
      }
    } while (depth > 0);
  }
  return ok_status();
}

Result<std::optional<std::string>> NewickParser::read_newick_label() {
  LQ_TRY(skip_newick_space());
  if (at_end()) return std::optional<std::string>();
  const char first = peek();
  if (first == ')' || first == ',' || first == ':' || first == ';') return std::optional<std::string>();
  std::string label;
  if (first == '\'') {
    ++pos_;
    while (true) {
      if (at_end()) return ConvertError::invalid("Newick quoted label is unterminated");
      const char c = text_[pos_++];
      if (c == '\'') {
        if (!at_end() && peek() == '\'') {
          ++pos_;
        } else {
          break;
        }
      }
      label += c;
      if (label.size() > kMaxLabelBytes) break;
    }
  } else {
    const std::size_t start = pos_;
    while (!at_end() && !ends_unquoted_label(peek())) {
      const Utf8Step step = decode_utf8_at(text_, pos_);
      if (step.valid && is_unicode_white_space(step.scalar)) break;
      pos_ += step.length;
    }
    label = std::string(text_.substr(start, pos_ - start));
  }
  if (label.size() > kMaxLabelBytes)
    return ConvertError::limit("Newick label exceeds " + std::to_string(kMaxLabelBytes) + " bytes");
  return std::optional<std::string>(std::move(label));
}

Result<std::optional<std::string>> NewickParser::read_branch_length() {
  LQ_TRY(skip_newick_space());
  if (at_end() || peek() != ':') return std::optional<std::string>();
  ++pos_;
  const std::size_t start = pos_;
  while (!at_end()) {
    const char c = peek();
    if (c == ')' || c == ',' || c == ';' || c == '[' || c == ']') break;
    const Utf8Step step = decode_utf8_at(text_, pos_);
    if (step.valid && is_unicode_white_space(step.scalar)) break;
    pos_ += step.length;
  }
  const std::string_view written = text_.substr(start, pos_ - start);
  const auto value = bio_chem::parse_record_float(written);
  if (!value) return ConvertError::invalid("Newick branch length is invalid");
  if (!bio_chem::is_finite_value(*value)) return ConvertError::invalid("Newick branch length is non-finite");
  // Lengths are shown as written up to 6 significant digits; longer ones are rounded to 6.
  std::size_t digits = 0;
  bool leading = true;
  for (const char c : written) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  if (digits <= 6) return std::optional<std::string>(std::string(written));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", *value);
  return std::optional<std::string>(std::string(buffer));
}

Result<std::string> NewickParser::add_newick_node(std::string label, GraphNodeShape shape) {
  if (graph_.nodes.size() >= kMaxNewickNodes)
    return ConvertError::limit("Newick exceeds " + std::to_string(kMaxNewickNodes) + " nodes");
  ++counter_;
  GraphNode node;
  node.id = "newick-node-" + std::to_string(counter_);
  node.label = std::move(label);
  node.width = 0;
  node.height = 0;
  node.shape = shape;
  graph_.nodes.push_back(std::move(node));
  return graph_.nodes.back().id;
}

Result<NewickParser::Child> NewickParser::read_leaf() {
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> label, read_newick_label());
  if (!label || label->empty()) return ConvertError::invalid("Newick leaf label is missing");
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> length, read_branch_length());
  LQ_ASSIGN_OR_RETURN(std::string id, add_newick_node(std::move(*label), GraphNodeShape::Circle));
  return Child{std::move(id), std::move(length)};
}

// After the ")" of an internal node: its label, its branch length, the node and its edges.
Result<NewickParser::Child> NewickParser::close_internal(OpenNode open) {
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> label, read_newick_label());
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> length, read_branch_length());
  // An unnamed internal node carries no text.
  std::string name = label ? std::move(*label) : std::string();
  LQ_ASSIGN_OR_RETURN(std::string id, add_newick_node(std::move(name), GraphNodeShape::RoundedRectangle));
  for (Child& child : open.children)
    graph_.edges.push_back(GraphEdge{id, std::move(child.id), std::move(child.length)});
  return Child{std::move(id), std::move(length)};
}

// One whole subtree. The open internal nodes are kept on an explicit stack, so the depth of
// the input never reaches the call stack.
Result<NewickParser::Child> NewickParser::read_newick_subtree() {
  std::vector<OpenNode> open;
  while (true) {
    // The start of a node: open internal nodes until a leaf is read.
    LQ_TRY(skip_newick_space());
    while (!at_end() && peek() == '(') {
      ++pos_;
      if (open.size() + 1 > kMaxNewickDepth)
        return ConvertError::limit("Newick nesting exceeds " + std::to_string(kMaxNewickDepth));
      open.emplace_back();
      LQ_TRY(skip_newick_space());
      if (!at_end() && (peek() == ')' || peek() == ','))
        return ConvertError::invalid("Newick internal node contains an empty child");
    }
    LQ_ASSIGN_OR_RETURN(Child done, read_leaf());
    // The end of a node: hand it to its parent, closing every parent whose list ends here.
    while (true) {
      if (open.empty()) return done;
      open.back().children.push_back(std::move(done));
      LQ_TRY(skip_newick_space());
      if (!at_end() && peek() == ',') {
        ++pos_;
        LQ_TRY(skip_newick_space());
        if (!at_end() && (peek() == ')' || peek() == ','))
          return ConvertError::invalid("Newick internal node contains an empty child");
        break;
      }
      if (at_end() || peek() != ')') return ConvertError::invalid("Newick internal node is missing ',' or ')'");
      ++pos_;
      OpenNode closing = std::move(open.back());
      open.pop_back();
      LQ_ASSIGN_OR_RETURN(done, close_internal(std::move(closing)));
    }
  }
}

Result<NewickTree> NewickParser::parse() {
  LQ_TRY(read_newick_subtree());
  LQ_TRY(skip_newick_space());
  if (at_end() || peek() != ';') return ConvertError::invalid("Newick tree must end with ';'");
  ++pos_;
  NewickTree tree;
  LQ_TRY(skip_newick_space());
  tree.next = pos_;
  graph_.title = "Newick phylogenetic tree";
  graph_.directed = true;
  tree.graph = std::move(graph_);
  tree.warnings = dedup_strings_hashed(std::move(tree.warnings));
  return tree;
}

}  // namespace
}  // namespace newick_reader

namespace bio_chem {

Result<NewickTree> parse_newick_tree_at(std::string_view text, std::size_t start) {
  return newick_reader::NewickParser(text, start).parse();
}

Result<NewickTree> parse_newick_tree(std::string_view text) {
  LQ_ASSIGN_OR_RETURN(NewickTree tree, parse_newick_tree_at(text, 0));
  if (tree.next < text.size()) {
    tree.warnings.emplace_back("additional Newick trees after the first ';' were ignored");
    tree.warnings = dedup_strings_hashed(std::move(tree.warnings));
  }
  return tree;
}

}  // namespace bio_chem

namespace {

// The trees that end in the text from `from` on: the semicolons outside quoted labels and
// comments (a cheap count; the trees are not read).
std::size_t count_tree_ends(std::string_view text, std::size_t from) {
  std::size_t count = 0, comment = 0;
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      quoted = c != '\'';
    } else if (comment > 0) {
      if (c == '[') ++comment;
      if (c == ']') --comment;
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '[') {
      comment = 1;
    } else if (c == ';') {
      ++count;
    }
  }
  return count;
}

}  // namespace

// Each tree of the text on its own page, up to the page limit. A tree after the first that
// cannot be read ends the pages with a warning; the first one's failure is the file's.
ConvertResult convert_newick_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_TRY(bio_chem::check_utf8(text, "Newick input must be UTF-8/ASCII: "));
  text = after_tree_count(bio_chem::drop_byte_order_mark(text));
  std::vector<std::string> warnings;
  std::size_t at = 0;
  std::uint64_t number = 0;
  std::optional<Page>
      held;  // each page waits for the next tree, so the last one can take the warnings that end the file
  const auto emit = [&](Page page, const std::vector<std::string>& tail) -> Status {
    for (const std::string& warning : tail) add_warning_str(page, warning);
    return sink.emit_page(std::move(page));
  };
  while (true) {
    Result<bio_chem::NewickTree> parsed = bio_chem::parse_newick_tree_at(text, at);
    if (!parsed.ok()) {
      if (number == 0) return std::move(parsed).error();
      const std::size_t left = count_tree_ends(text, at);
      std::vector<std::string> tail{"Newick tree " + std::to_string(number + 1) + " could not be read (" +
                                    parsed.error().message + "); " +
                                    (left <= 1 ? std::string("it was left out")
                                               : "it and the " + std::to_string(left - 1) + " after it were left out")};
      for (const std::string& w : tail) add_warning_to_list(warnings, w);
      LQ_TRY(emit(std::move(*held), tail));
      return warnings;
    }
    bio_chem::NewickTree tree = std::move(parsed).value();
    ++number;
    LQ_ASSIGN_OR_RETURN(Page page, render_graph_diagram(tree.graph));
    page.number = number;
    page.source_format = "newick";
    const bool more = tree.next < text.size();
    page.title =
        number == 1 && !more ? "Newick phylogenetic tree" : "Newick phylogenetic tree " + std::to_string(number);
    for (const std::string& warning : tree.warnings) {
      add_warning_str(page, warning);
      add_warning_to_list(warnings, warning);
    }
    if (held) LQ_TRY(emit(std::move(*held), {}));
    held = std::move(page);
    at = tree.next;
    if (!more) break;
    if (number >= options.max_pages) {
      const std::size_t left = std::max<std::size_t>(count_tree_ends(text, at), 1);
      std::vector<std::string> tail{"Newick file holds " + std::to_string(left) + " more " +
                                    (left == 1 ? "tree" : "trees") + " after the page limit of " +
                                    std::to_string(options.max_pages) + "; " + (left == 1 ? "it was" : "they were") +
                                    " left out"};
      add_warning_to_list(warnings, tail[0]);
      LQ_TRY(emit(std::move(*held), tail));
      return warnings;
    }
  }
  LQ_TRY(emit(std::move(*held), {}));
  return warnings;
}

ConvertResult convert_newick(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      bio_chem::read_record_input(input_path, options, newick_reader::kNewickInputCap, "Newick input"));
  return convert_newick_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
