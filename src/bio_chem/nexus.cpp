// The "nexus" format: its content sniffer and its converter entry. The converter is a line
// scanner: it finds the TREES block, gathers its TRANSLATE map and its first TREE or UTREE
// statement, and draws that tree with the Newick reader. A file without a TREES block whose
// DATA or CHARACTERS block holds a MATRIX is drawn as an alignment instead.
#include "bio_chem/bio_chem.hpp"

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/message_quote.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/alignment_rows.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "core/page.hpp"
#include "sniff/sniff_lines.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::starts_with_upper;

// The text from its first character that is neither white space nor inside a bracketed
// comment ("[ written by ... ]" before "#NEXUS"); empty when a comment is not closed.
std::string_view after_leading_comments(std::string_view text) {
  while (true) {
    text = skip_unicode_white_space(text);
    if (!text.starts_with('[')) return text;
    std::size_t depth = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      if (text[i] == '[') ++depth;
      if (text[i] == ']' && --depth == 0) break;
    }
    if (i >= text.size()) return {};
    text.remove_prefix(i + 1);
  }
}

}  // namespace

bool sniff_nexus(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_upper(after_leading_comments(bio_chem::drop_byte_order_mark(text)), "#NEXUS");
}

namespace nexus_reader {
namespace {

constexpr std::uint64_t kNexusInputCap = 134217728;
constexpr std::size_t kMaxNexusLines = 2000000;
constexpr std::size_t kMaxNexusLineBytes = 1048576;
constexpr std::size_t kMaxTranslateEntries = 100000;
constexpr std::size_t kMaxMatrixRows = 100000;
constexpr std::size_t kMaxMatrixSequenceBytes = 67108864;

// The end of a statement: the first ';' outside single quotes and bracketed comments. The
// state is kept between the lines of a statement, so each line is looked at once.
class StatementEnd {
 public:
  // The index just past the ';' within `chunk`, if it holds the end.
  std::optional<std::size_t> feed(std::string_view chunk) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const char c = chunk[i];
      if (c == '\'' && depth_ == 0) {
        quoted_ = !quoted_;
      } else if (!quoted_) {
        if (c == '[') {
          ++depth_;
        } else if (c == ']') {
          if (depth_ > 0) --depth_;
        } else if (c == ';' && depth_ == 0) {
          return i + 1;
        }
      }
    }
    return std::nullopt;
  }

 private:
  bool quoted_ = false;
  std::size_t depth_ = 0;
};

// A statement gathered over lines: its text and whether its ';' was met.
struct Statement {
  std::string text;
  StatementEnd end;
  bool open = false;
  bool done = false;

  // Appends a chunk (after one space when `separate`); true when the ;-end was in it.
  bool append(std::string_view chunk, bool separate) {
    if (separate) text += ' ';
    if (const auto cut = end.feed(chunk)) {
      text += chunk.substr(0, *cut);
      open = false;
      done = true;
      return true;
    }
    text += chunk;
    open = true;
    return false;
  }
};

// The entries of a TRANSLATE text: the pieces between commas outside single quotes and
// bracketed comments, up to the closing ';'.
std::vector<std::string_view> translate_entries(std::string_view text) {
  std::vector<std::string_view> entries;
  bool quoted = false;
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' && depth == 0) {
      quoted = !quoted;
    } else if (!quoted && c == '[') {
      ++depth;
    } else if (!quoted && c == ']') {
      if (depth > 0) --depth;
    } else if (!quoted && depth == 0 && (c == ',' || c == ';')) {
      entries.push_back(text.substr(start, i - start));
      start = i + 1;
      if (c == ';') return entries;
    }
  }
  entries.push_back(text.substr(start));
  return entries;
}

// The words of one entry: quoted names (doubled quotes stand for one) or runs up to white
// space; comments are dropped.
std::vector<std::string> entry_words(std::string_view entry) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < entry.size()) {
    const char c = entry[pos];
    if (is_ascii_white_space(c)) {
      ++pos;
    } else if (c == '[') {
      std::size_t depth = 0;
      for (; pos < entry.size(); ++pos) {
        if (entry[pos] == '[') ++depth;
        if (entry[pos] == ']' && --depth == 0) break;
      }
      ++pos;
    } else if (c == '\'') {
      std::string word;
      for (++pos; pos < entry.size(); ++pos) {
        if (entry[pos] == '\'') {
          if (pos + 1 < entry.size() && entry[pos + 1] == '\'') {
            ++pos;
          } else {
            ++pos;
            break;
          }
        }
        word += entry[pos];
      }
      words.push_back(std::move(word));
    } else {
      const std::size_t start = pos;
      while (pos < entry.size() && !is_ascii_white_space(entry[pos]) && entry[pos] != '[') ++pos;
      words.emplace_back(entry.substr(start, pos - start));
    }
  }
  return words;
}

// The TRANSLATE map: entries "token name". An entry that is not exactly a token and a name
// is left out and reported once.
struct TranslateMap {
  std::unordered_map<std::string, std::string> names;
  bool malformed = false;
  bool limited = false;
};

TranslateMap read_translate_map(std::string_view text) {
  TranslateMap map;
  for (const std::string_view entry : translate_entries(text)) {
    std::vector<std::string> words = entry_words(entry);
    if (words.empty()) continue;
    if (words.size() != 2) {
      map.malformed = true;
    } else if (map.names.size() >= kMaxTranslateEntries) {
      map.limited = true;
    } else {
      map.names.emplace(std::move(words[0]), std::move(words[1]));
    }
  }
  return map;
}

struct NexusScan {
  bool trees_seen = false;
  bool other_block_seen = false;
  Statement tree;
  Statement translate;
};

Status scan_nexus_line(std::string_view line, NexusScan& scan) {
  if (line.empty()) {
    if (scan.translate.open) {
      scan.translate.append("", true);
    } else if (scan.tree.open) {
      scan.tree.append("", true);
    }
    return ok_status();
  }
  const std::string upper = ascii_upper(line);
  if (!scan.trees_seen) {
    if (upper.starts_with("BEGIN TREES")) {
      scan.trees_seen = true;
    } else if (upper.starts_with("BEGIN ")) {
      scan.other_block_seen = true;
    }
    return ok_status();
  }
  if (scan.translate.open) {
    scan.translate.append(line, true);
    return ok_status();
  }
  if (upper.size() >= 9 && upper.starts_with("TRANSLATE") && !scan.translate.done && !scan.tree.open) {
    scan.translate.append(trim_unicode_white_space(line.substr(9)), false);
    return ok_status();
  }
  if (upper.starts_with("END")) {
    if (scan.tree.open) return ConvertError::invalid("NEXUS TREE statement is not terminated before END");
    return ok_status();
  }
  if (scan.tree.open) {
    scan.tree.append(line, true);
    return ok_status();
  }
  if (upper.starts_with("TREE ") || upper.starts_with("UTREE ")) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return ConvertError::invalid("NEXUS TREE statement is missing '='");
    scan.tree.append(trim_unicode_white_space(line.substr(equals + 1)), false);
  }
  return ok_status();
}

// Leaves whose label is a key of the map get the taxon name it gives.
void apply_translate_map(const TranslateMap& map, Graph& graph) {
  if (map.names.empty()) return;
  std::unordered_map<std::string_view, bool> parents;
  for (const GraphEdge& edge : graph.edges) parents[edge.from] = true;
  for (GraphNode& node : graph.nodes) {
    if (parents.contains(node.id)) continue;
    if (const auto found = map.names.find(node.label); found != map.names.end()) node.label = found->second;
  }
}

// The character matrix of a DATA or CHARACTERS block: its taxa in first-occurrence order
// with their states joined, interleaved blocks and wrapped sequential rows alike.
struct MatrixScan {
  bool in_block = false;  // inside BEGIN DATA or BEGIN CHARACTERS
  bool in_matrix = false;
  bool done = false;
  bool interleave = false;
  std::optional<std::uint64_t> nchar;
  std::size_t comment_depth = 0;
  bool quoted = false;
  bio_chem::AlignmentRows rows;
  bio_chem::AlignmentRow* current = nullptr;  // a sequential row still short of NCHAR
  std::uint64_t current_length = 0;
  std::string statement;  // a command of the block gathered over lines up to its ';'
  StatementEnd statement_end;
};

// The value after "KEY=" in a command line (upper-cased), blanks around '=' allowed.
std::optional<std::string_view> command_value(std::string_view upper, std::string_view key) {
  for (std::size_t at = upper.find(key); at != std::string_view::npos; at = upper.find(key, at + 1)) {
    if (at > 0 && !is_ascii_white_space(upper[at - 1])) continue;
    std::size_t pos = at + key.size();
    while (pos < upper.size() && is_ascii_white_space(upper[pos])) ++pos;
    if (pos >= upper.size() || upper[pos] != '=') continue;
    ++pos;
    while (pos < upper.size() && is_ascii_white_space(upper[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < upper.size() && !is_ascii_white_space(upper[pos]) && upper[pos] != ';') ++pos;
    return upper.substr(start, pos - start);
  }
  return std::nullopt;
}

// The character positions of a state run: a {..} or (..) group is one position.
std::uint64_t state_positions(std::string_view run) {
  std::uint64_t n = 0;
  std::size_t depth = 0;
  for (const char c : run) {
    if (c == '{' || c == '(') {
      if (depth++ == 0) ++n;
    } else if (c == '}' || c == ')') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      ++n;
    }
  }
  return n;
}

// The words of one matrix line outside comments (which may span lines), quoted names kept
// whole; true when the line holds the matrix's closing ';' (the words before it are kept).
bool matrix_words(std::string_view line, MatrixScan& scan, std::vector<std::string>& words) {
  std::string word;
  bool has_word = false;
  const auto flush = [&] {
    if (has_word) words.push_back(std::move(word));
    word.clear();
    has_word = false;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (scan.comment_depth > 0) {
      if (c == '[') ++scan.comment_depth;
      if (c == ']') --scan.comment_depth;
      continue;
    }
    if (scan.quoted) {
      if (c == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
        word += c;
        ++i;
      } else if (c == '\'') {
        scan.quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '[') {
      ++scan.comment_depth;
    } else if (c == '\'') {
      scan.quoted = true;
      has_word = true;
    } else if (c == ';') {
      flush();
      return true;
    } else if (is_ascii_white_space(c)) {
      flush();
    } else {
      word += c;
      has_word = true;
    }
  }
  if (!scan.quoted) flush();
  return false;
}

Status add_matrix_states(bio_chem::AlignmentRow& row, std::string_view states) {
  if (!bio_chem::is_alignment_segment(states))
    return ConvertError::invalid("NEXUS MATRIX row " + quoted_for_message(row.name, NulQuote::Hex) +
                                 " contains a non-printable or '#' character");
  row.sequence += states;
  if (row.sequence.size() > kMaxMatrixSequenceBytes)
    return ConvertError::limit("NEXUS MATRIX row exceeds " + std::to_string(kMaxMatrixSequenceBytes) + " bytes");
  return ok_status();
}

Result<bio_chem::AlignmentRow*> open_matrix_row(MatrixScan& scan, std::string_view name) {
  bio_chem::AlignmentRow* row = scan.rows.find_or_open(name, kMaxMatrixRows);
  if (!row) return ConvertError::limit("NEXUS MATRIX exceeds " + std::to_string(kMaxMatrixRows) + " rows");
  return row;
}

// One line of a MATRIX statement. Interleaved (or without NCHAR): a name and its states on
// each line. Sequential with NCHAR: a row goes on over lines until it holds NCHAR positions.
Status read_matrix_line(std::string_view line, MatrixScan& scan) {
  std::vector<std::string> words;
  const bool closed = matrix_words(line, scan, words);
  std::size_t i = 0;
  const bool sequential = !scan.interleave && scan.nchar;
  while (i < words.size()) {
    if (!sequential || scan.current == nullptr) {
      LQ_ASSIGN_OR_RETURN(scan.current, open_matrix_row(scan, words[i++]));
      scan.current_length = state_positions(scan.current->sequence);
    }
    for (; i < words.size(); ++i) {
      if (sequential && scan.current_length >= *scan.nchar) break;
      LQ_TRY(add_matrix_states(*scan.current, words[i]));
      scan.current_length += state_positions(words[i]);
    }
    if (!sequential || scan.current_length >= *scan.nchar) scan.current = nullptr;
  }
  if (!sequential) scan.current = nullptr;
  if (closed) {
    scan.in_matrix = false;
    scan.done = true;
  }
  return ok_status();
}

// One whole command of a DATA or CHARACTERS block, its ';' included.
void read_block_command(std::string_view command, MatrixScan& scan) {
  const std::string upper = ascii_upper(trim_unicode_white_space(command));
  if (upper.starts_with("END")) {
    scan.in_block = false;
  } else if (upper.starts_with("DIMENSIONS")) {
    if (const auto n = command_value(upper, "NCHAR")) scan.nchar = bio_chem::parse_record_unsigned(*n);
  } else if (upper.starts_with("FORMAT")) {
    if (const auto v = command_value(upper, "INTERLEAVE")) {
      scan.interleave = *v != "NO";
    } else {
      scan.interleave = contains(upper, " INTERLEAVE");
    }
  }
}

// A line of a DATA or CHARACTERS block. A command runs to its ';' over any number of lines
// ("FORMAT DATATYPE=DNA" then "INTERLEAVE;"), and a line may hold several; the MATRIX
// command is read line by line, since its lines are its rows.
Status scan_matrix_line(std::string_view line, MatrixScan& scan) {
  if (scan.in_matrix) return read_matrix_line(line, scan);
  if (!scan.in_block) {
    const std::string upper = ascii_upper(line);
    scan.in_block = upper.starts_with("BEGIN DATA") || upper.starts_with("BEGIN CHARACTERS");
    return ok_status();
  }
  std::string_view rest = line;
  while (!rest.empty() && scan.in_block) {
    if (scan.statement.empty() && starts_with_ascii_ci(rest, "MATRIX")) {
      scan.in_matrix = true;
      return read_matrix_line(rest.substr(6), scan);
    }
    const std::optional<std::size_t> cut = scan.statement_end.feed(rest);
    if (!cut) {
      scan.statement.append(rest).push_back(' ');
      return ok_status();
    }
    scan.statement.append(rest.substr(0, *cut));
    read_block_command(scan.statement, scan);
    scan.statement.clear();
    scan.statement_end = StatementEnd();
    rest = trim_unicode_white_space(rest.substr(*cut));
  }
  return ok_status();
}

// The alignment page of a NEXUS character matrix.
ConvertResult render_matrix(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  MatrixScan scan;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    LQ_TRY(scan_matrix_line(trim_unicode_white_space(*line), scan));
    if (scan.done) break;
  }
  if (scan.rows.empty()) return ConvertError::invalid("NEXUS input has no BEGIN TREES block");
  Warnings warnings;
  if (!scan.done) warnings.emplace_back("NEXUS MATRIX statement is not terminated with ';'; its rows were kept");
  Table table;
  bool uneven = false;
  const std::uint64_t first = state_positions(scan.rows.rows().front().sequence);
  for (const bio_chem::AlignmentRow& row : scan.rows.rows()) {
    const std::uint64_t positions = state_positions(row.sequence);
    uneven = uneven || positions != first;
    table.rows.push_back({row.name, std::to_string(positions), bio_chem::display_text_512(row.sequence)});
  }
  if (uneven) warnings.emplace_back("NEXUS MATRIX rows have unequal lengths");
  table.header = bio_chem::owned_strings_from_array({"Taxon", "Aligned length", "Preview"});
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right, ColumnAlignment::Left};
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), "nexus", "nexus", "NEXUS character matrix",
                                         "NEXUS matrix text is displayed inertly; no other block is resolved", warnings,
                                         options, sink));
  return warnings;
}

}  // namespace
}  // namespace nexus_reader

ConvertResult convert_nexus_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace nexus_reader;
  LQ_TRY(bio_chem::check_utf8(text, "NEXUS input must be UTF-8/ASCII: "));
  // A byte-order mark written by Windows tools is no part of the header.
  text = bio_chem::drop_byte_order_mark(text);
  if (bio_chem::count_text_lines(text) > kMaxNexusLines)
    return ConvertError::limit("NEXUS input exceeds " + std::to_string(kMaxNexusLines) + " lines");
  {
    TextLines lines(text);
    while (const std::optional<std::string_view> line = lines.next()) {
      if (line->size() > kMaxNexusLineBytes)
        return ConvertError::limit("NEXUS line exceeds " + std::to_string(kMaxNexusLineBytes) + " bytes");
    }
  }
  if (first_non_blank_trimmed(text).empty()) return ConvertError::invalid("NEXUS input is empty");
  if (!starts_with_ascii_ci(after_leading_comments(text), "#NEXUS"))
    return ConvertError::invalid("NEXUS input must begin with #NEXUS");

  NexusScan scan;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    LQ_TRY(scan_nexus_line(trim_unicode_white_space(*line), scan));
    if (scan.tree.done) break;
  }
  if (!scan.tree.done) {
    if (!scan.trees_seen) return render_matrix(text, options, sink);
    if (scan.tree.text.empty()) return ConvertError::invalid("NEXUS TREES block contains no TREE or UTREE statement");
    return ConvertError::invalid("NEXUS TREE statement is not terminated with ';'");
  }

  Warnings warnings{"NEXUS TAXA/TREES metadata and non-tree blocks were kept inert; only the first tree was rendered"};
  if (scan.other_block_seen) warnings.emplace_back("NEXUS non-TREES blocks were ignored");
  const TranslateMap map = read_translate_map(scan.translate.text);
  if (map.malformed) warnings.emplace_back("NEXUS TRANSLATE entries that are not a token and a name were ignored");
  if (map.limited)
    warnings.emplace_back("NEXUS TRANSLATE entries beyond " + std::to_string(kMaxTranslateEntries) + " were ignored");

  LQ_ASSIGN_OR_RETURN(bio_chem::NewickTree tree, bio_chem::parse_newick_tree(scan.tree.text));
  apply_translate_map(map, tree.graph);
  for (std::string& warning : tree.warnings) warnings.push_back(std::move(warning));
  warnings = dedup_strings_hashed(std::move(warnings));

  LQ_ASSIGN_OR_RETURN(Page page, render_graph_diagram(tree.graph, sink.body_format()));
  page.source_format = "nexus";
  page.title = "NEXUS phylogenetic tree";
  page.description = "The first NEXUS TREE statement is rendered inertly; taxa blocks are not resolved";
  for (const std::string& warning : warnings) add_warning_str(page, warning);
  LQ_TRY(sink.emit_page(std::move(page)));
  return warnings;
}

ConvertResult convert_nexus(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      bio_chem::read_record_input(input_path, options, nexus_reader::kNexusInputCap, "NEXUS input"));
  return convert_nexus_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
