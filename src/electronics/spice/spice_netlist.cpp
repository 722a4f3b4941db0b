/*
 * Turns SPICE netlist text into table pages, one row per element card. The file entry point reads
 * a bounded number of bytes and hands them to the text entry point, which checks encoding and
 * size, folds physical lines into cards, then walks the cards once to fill the table, the set of
 * distinct nodes and the warnings. Dot commands and control blocks are passed over. Pagination
 * starts only after the last card and the total text size have been checked, so an input rejected
 * up to there emits no page. Pages reach the caller's sink through a stamp that adds title, source
 * format and warnings.
 */
#include "electronics/spice/spice_netlist.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "table/table.hpp"

namespace lq {

namespace {

// Bounds on what one input may cost: 128 MiB of text, 1 MiB for a physical line and for a card
// after its continuations are joined, 64 KiB per field and 64 MiB of table text.
constexpr std::uint64_t kSpiceMaxBytes = 134217728;
constexpr std::size_t kSpiceMaxLines = 2000000;
constexpr std::size_t kSpiceMaxLineBytes = 1048576;
constexpr std::size_t kSpiceMaxElements = 500000;
constexpr std::size_t kSpiceMaxNodes = 1000000;
constexpr std::size_t kSpiceMaxField = 65536;
constexpr std::uint64_t kSpiceMaxRendered = 67108864;

// `line` is the 1-based number of the physical line the card began on, also when later + lines
// were joined to its text.
struct SpiceCard {
  std::size_t line = 0;
  std::string text;
};

// Number of words after the element name that are taken as nodes. Expects an upper-case letter,
// since a lower-case one falls to the default of 2. For X the 2 only serves as a minimum; the
// caller works out its real node range.
unsigned spice_node_count(char type) {
  switch (type) {
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case 'M':
    case 'O':
    case 'T': return 4;
    case 'J':
    case 'Q':
    case 'S':
    case 'W': return 3;
    default: return 2;
  }
}

bool is_spice_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The returned views point into `text`, which must outlive them.
std::vector<std::string_view> spice_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_spice_space(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !is_spice_space(text[j])) ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// Joins the words [from, to) with single spaces: for "R1 in out 10k", 1 to 3 gives "in out". An
// empty range gives an empty string.
std::string join_spice(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to; ++k) {
    if (k > from) out += ' ';
    out += words[k];
  }
  return out;
}

Result<std::vector<SpiceCard>> read_spice_cards(std::string_view text) {
  // Asking for one line more than allowed lets the test below tell a full input from one that is
  // too long.
  const std::vector<std::string_view> lines = collect_lines(text, kSpiceMaxLines + 1);
  if (lines.size() > kSpiceMaxLines) {
    return ConvertError::limit("SPICE input exceeds " + std::to_string(kSpiceMaxLines) + " lines");
  }
  std::vector<SpiceCard> cards;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t n = i + 1;
    std::string_view line = lines[i];
    if (line.size() > kSpiceMaxLineBytes) {
      return ConvertError::limit("SPICE line " + std::to_string(n) + " exceeds " + std::to_string(kSpiceMaxLineBytes) +
                                 " bytes");
    }
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '*' || t.front() == ';') continue;
    // Blank and comment lines were skipped above without touching `cards`, so a + line after them
    // still joins the card before them.
    if (t.front() == '+') {
      if (cards.empty()) {
        return ConvertError::invalid("SPICE continuation on line " + std::to_string(n) + " has no previous card");
      }
      const std::string_view rest = trim_unicode_white_space(t.substr(1));
      if (!rest.empty()) {
        cards.back().text += ' ';
        cards.back().text += rest;
      }
      // Checked after each join, since many short + lines could otherwise add up to a card of any
      // length.
      if (cards.back().text.size() > kSpiceMaxLineBytes) {
        return ConvertError::limit("SPICE logical line exceeds " + std::to_string(kSpiceMaxLineBytes) + " bytes");
      }
      continue;
    }
    const std::string_view card = trim_unicode_white_space(t.substr(0, t.find(';')));
    if (!card.empty()) cards.push_back({n, std::string(card)});
  }
  if (cards.empty()) return ConvertError::invalid("SPICE input contains no netlist cards");
  return cards;
}

// Stamps every table page as a netlist page before it reaches the sink.
class SpicePageStamp final : public PageSink {
 public:
  SpicePageStamp(PageSink& sink, const Warnings& warnings) : sink_(sink), warnings_(warnings) {}
  Status emit_page(Page page) override {
    page.source_format = "spice";
    page.title = "SPICE netlist";
    page.description = "SPICE element cards and node names are displayed inertly; no simulation or include is executed";
    for (const std::string& w : warnings_) add_warning_str(page, w);
    return sink_.emit_page(std::move(page));
  }

 private:
  // Both are references: the sink and the warning list must outlive the stamp, and the list has to
  // be complete before the first page is emitted.
  PageSink& sink_;
  const Warnings& warnings_;
};

}  // namespace

std::vector<std::string> spice_table_header() { return {"Element", "Type", "Nodes", "Value / model", "Source line"}; }

// Rejects C0 controls, DEL and C1 controls, judged on decoded scalars and not on bytes: a byte
// 0x85 inside a longer sequence passes, while U+0085 fails.
Status check_spice_field(std::string_view text, std::string_view label) {
  if (text.size() > kSpiceMaxField) {
    return ConvertError::limit(std::string(label) + " exceeds " + std::to_string(kSpiceMaxField) + " bytes");
  }
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (step.valid && (step.scalar < 0x20 || (step.scalar >= 0x7F && step.scalar <= 0x9F))) {
      return ConvertError::invalid(std::string(label) + " contains a control character");
    }
    at += step.length;
  }
  return ok_status();
}

ConvertResult convert_spice_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("SPICE input must be UTF-8/ASCII: " + *fault);
  }
  if (text.size() > kSpiceMaxBytes) {
    return ConvertError::limit("SPICE input exceeds " + std::to_string(kSpiceMaxBytes) + " bytes");
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<SpiceCard> cards, read_spice_cards(text));
  Table table;
  table.header = spice_table_header();
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Center, ColumnAlignment::Left, ColumnAlignment::Left,
                      ColumnAlignment::Right};
  Warnings warnings;
  std::unordered_set<std::string> nodes;
  std::size_t skipped = 0;
  bool control = false, ended = false;
  // Card 0 stands as the title and is never read as an element, so an input of one card ends in
  // the error for no element cards.
  for (std::size_t c = 1; c < cards.size(); ++c) {
    const SpiceCard& card = cards[c];
    const std::vector<std::string_view> w = spice_words(card.text);
    // w[0] exists: a kept card is trimmed and not empty, so it begins with a character that is no
    // space.
    const std::string w0 = ascii_lower(w[0]);
    // Tested before the control block, so .end stops the reading even inside a block that was
    // never closed.
    if (w0 == ".end") {
      ended = true;
      break;
    }
    if (w0 == ".control") {
      control = true;
      ++skipped;
      continue;
    }
    if (control) {
      if (w0 == ".endc") control = false;
      ++skipped;
      continue;
    }
    if (w0.starts_with(".")) {
      if (w0 == ".include" || w0 == ".inc" || w0 == ".lib") {
        add_warning_to_list(warnings, "SPICE directive " + std::string(w[0]) + " on line " + std::to_string(card.line) +
                                          " was not opened or executed");
      }
      ++skipped;
      continue;
    }
    const std::string line = std::to_string(card.line);
    if (!is_ascii_letter(w[0].front()) || w[0].size() > kSpiceMaxField) {
      return ConvertError::invalid("SPICE line " + line + " has an invalid element card");
    }
    if (w.size() < 3) return ConvertError::invalid("SPICE element on line " + line + " has too few fields");
    if (table.rows.size() >= kSpiceMaxElements) {
      return ConvertError::limit("SPICE exceeds " + std::to_string(kSpiceMaxElements) + " elements");
    }
    const char type = ascii_upper(w[0].front());
    const std::size_t n = spice_node_count(type);
    // The name, n nodes and at least one more word: with n = 2, "R1 in out 10k" has the 4 words
    // needed and "R1 in out" fails.
    if (w.size() < n + 2) {
      return ConvertError::invalid("SPICE element " + std::string(w[0]) + " on line " + line +
                                   " is missing nodes or value");
    }
    // Words [1, node_end) go to the node column and [node_end, value_end) to the value column.
    std::size_t node_end = 1 + n;
    std::size_t value_end = w.size();
    if (type == 'X') {
      // The subcircuit name stands before its parameters: "X1 a b sub PARAMS: r=1k".
      std::size_t params = w.size();
      for (std::size_t k = 2; k < w.size(); ++k) {
        if (equals_ascii_ci(w[k], "params:")) {
          params = k;
          break;
        }
      }
      // The word before PARAMS:, or the last word without it, is the subcircuit name and opens the
      // value column. In the example above params = 4 and node_end = 3, so the nodes are "a b" and
      // the value is "sub PARAMS: r=1k".
      node_end = params - 1;
      // Below 2 no node is left, as in "X1 sub PARAMS: r=1", where params = 2.
      if (node_end < 2) {
        return ConvertError::invalid("SPICE element " + std::string(w[0]) + " on line " + line +
                                     " is missing nodes or value");
      }
    }
    for (std::size_t k = 1; k < node_end; ++k) {
      LQ_TRY(check_spice_field(w[k], "SPICE node"));
      // A set, so a node shared by several elements counts once against the limit; names that
      // differ in case count apart.
      nodes.emplace(w[k]);
      if (nodes.size() > kSpiceMaxNodes) {
        return ConvertError::limit("SPICE exceeds " + std::to_string(kSpiceMaxNodes) + " nodes");
      }
    }
    std::string value = join_spice(w, node_end, value_end);
    LQ_TRY(check_spice_field(value, "SPICE value/model"));
    table.rows.push_back({std::string(w[0]), std::string(1, type), join_spice(w, 1, node_end), std::move(value), line});
  }
  if (!ended) warnings.emplace_back("SPICE netlist has no .END card; rendering stopped at EOF");
  if (skipped > 0) warnings.emplace_back("SPICE dot commands and model/control metadata were kept inert");
  if (table.rows.empty()) return ConvertError::invalid("SPICE input contains no element cards");
  std::uint64_t rendered = cards.front().text.size();
  for (const auto& row : table.rows) {
    for (const std::string& cell : row) rendered += cell.size();
  }
  if (rendered > kSpiceMaxRendered) {
    return ConvertError::limit("SPICE rendered text exceeds " + std::to_string(kSpiceMaxRendered) + " bytes");
  }
  // Done before pagination, since the stamp adds the whole list to each page.
  warnings = dedup_strings_hashed(std::move(warnings));
  SpicePageStamp stamp(sink, warnings);
  LQ_TRY(paginate_table(std::move(table), "spice", options, stamp));
  return warnings;
}

ConvertResult convert_spice_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The smaller of the caller's limit and the SPICE limit applies.
  Result<std::vector<std::uint8_t>> bytes =
      read_input_bounded(input_path, std::min(options.max_input_bytes, kSpiceMaxBytes), "SPICE input");
  if (!bytes) return std::move(bytes).error();
  return convert_spice_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, options, sink);
}

}  // namespace lq
