// The "turtle" format: its content sniffer and its converter entry, line-oriented RDF text
// (Turtle written a statement or a predicate-object pair per line, N-Triples and N-Quads) as
// a table of subject, predicate, object and, for quads, graph. A line scanner, not a parser:
// prefixes are not expanded, literals not unescaped, and statements spanning lines inside a
// literal are not joined.
#include "xml_vocab3/xml_vocab3.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "xml_vocab3/text_sources.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A prefix or base directive: the keyword, white space, and for a prefix a name (possibly
// empty) with its ':', then white space and the '<' of an IRI. An assignment to a
// variable called PREFIX in a script has none of that.
bool is_directive(std::string_view t, std::string_view keyword, bool prefix) {
  if (!t.starts_with(keyword)) return false;
  std::string_view rest = t.substr(keyword.size());
  // SPARQL-style keywords are followed by a space (as written), Turtle's by any blank.
  if (rest.empty() || !(keyword.starts_with('@') ? is_blank(rest.front()) : rest.front() == ' ')) return false;
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (prefix) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != ':' && !is_blank(rest[n]) && rest[n] != '<' && rest[n] != '=') ++n;
    if (n >= rest.size() || rest[n] != ':') return false;
    rest.remove_prefix(n + 1);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  }
  return rest.starts_with('<');
}

}  // namespace

bool sniff_turtle(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // Directives quoted in the documentation strings of program source are no data file.
  if (has_program_source_line(text)) return false;
  return vocab_sniff::any_line(text, 64, [](std::string_view raw) {
    const std::string_view stripped = skip_unicode_white_space(raw);
    return is_directive(stripped, "@prefix", true) || is_directive(stripped, "@base", false) ||
           is_directive(stripped, "PREFIX", true) || is_directive(stripped, "BASE", false);
  });
}

namespace {

constexpr std::uint64_t kInputCap = 67108864;
constexpr std::size_t kMaxLines = 1000000;
constexpr std::size_t kMaxLineBytes = 1048576;
constexpr std::size_t kMaxRows = 200000;
constexpr std::size_t kCellChars = 512;

bool is_directive_line(std::string_view stripped) {
  return stripped.starts_with("@prefix") || stripped.starts_with("@base") || stripped.starts_with("PREFIX ") ||
         stripped.starts_with("BASE ");
}

// The first 512 scalar values of a term, cut without a mark (the text is valid UTF-8).
std::string cut_cell(std::string_view term) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < term.size() && chars < kCellChars; ++chars) at += decode_utf8_at(term, at).length;
  return std::string(term.substr(0, at));
}

// The tokens of one stripped line and the part of it before a comment. Quotes (no escapes)
// and IRIs keep white space inside one token; outside them a '#' that begins a token (after
// white space) starts a comment that runs to the line end.
struct LineTokens {
  std::vector<std::string_view> tokens;
  std::string_view statement;
};

LineTokens tokenize(std::string_view line) {
  LineTokens out;
  out.statement = line;
  enum class Mode { Normal, Quoted, Iri } mode = Mode::Normal;
  char quote = 0;
  std::size_t start = std::string_view::npos;
  std::size_t at = 0;
  const auto end_token = [&](std::size_t end) {
    if (start != std::string_view::npos && end > start) out.tokens.push_back(line.substr(start, end - start));
    start = std::string_view::npos;
  };
  while (at < line.size()) {
    const Utf8Step step = decode_utf8_at(line, at);
    const char c = line[at];
    if (mode == Mode::Quoted) {
      if (c == quote) mode = Mode::Normal;
    } else if (mode == Mode::Iri) {
      if (c == '>') mode = Mode::Normal;
    } else if (is_unicode_white_space(step.scalar)) {
      end_token(at);
    } else {
      if (start == std::string_view::npos) {
        if (c == '#') {
          out.statement = trim_unicode_white_space(line.substr(0, at));
          return out;
        }
        start = at;
      }
      if (c == '"' || c == '\'') {
        mode = Mode::Quoted;
        quote = c;
      } else if (c == '<') {
        mode = Mode::Iri;
      }
    }
    at += step.length;
  }
  end_token(line.size());
  return out;
}

struct Term {
  std::string_view text;
  char terminator = 0;
};

Term split_term(std::string_view token) {
  const char last = token.back();
  if ((last == ',' || last == ';' || last == '.') && !token.ends_with("...")) {
    return {token.substr(0, token.size() - 1), last};
  }
  return {token, 0};
}

class Scanner {
 public:
  Status line(std::size_t number, std::string_view stripped) {
    const LineTokens parsed = tokenize(stripped);
    if (parsed.tokens.empty()) return {};  // a comment after nothing but white space
    const std::string_view statement = parsed.statement;
    std::vector<std::string_view> tokens = parsed.tokens;
    if (!subject_ && statement.find_first_of(";,") == std::string_view::npos && tokens.size() >= 4) {
      std::vector<std::string_view> shortened = tokens;
      if (shortened.back() == ".") shortened.pop_back();
      if (shortened.size() >= 4) {
        if (rows_.size() >= kMaxRows) return statements_exceeded();
        rows_.push_back(
            {cut_cell(shortened[0]), cut_cell(shortened[1]), cut_cell(shortened[2]), cut_cell(shortened[3])});
        graph_ = true;
        return {};
      }
      // Fewer than four terms besides the full stop: an ordinary statement, its "." kept so
      // that it closes.
    }
    char pend = 0;
    for (const std::string_view token : tokens) {
      const Term term = split_term(token);
      if (term.text.empty()) {
        if (term.terminator == '.') {
          subject_.reset();
          predicate_.reset();
        } else if (term.terminator == ';') {
          predicate_.reset();
        }
        pend = term.terminator;
      } else if (pend == '.') {
        subject_ = std::string(term.text);
        predicate_.reset();
        pend = term.terminator;
      } else if (pend == 0 && !subject_) {
        subject_ = std::string(term.text);
        pend = term.terminator;
      } else if (!predicate_) {
        predicate_ = std::string(term.text);
        pend = term.terminator;
      } else if (!subject_) {
        // dropped
      } else {
        if (rows_.size() >= kMaxRows) return statements_exceeded();
        rows_.push_back({cut_cell(*subject_), cut_cell(*predicate_), cut_cell(term.text)});
        const char effective = term.terminator != 0 ? term.terminator : pend;
        if (effective == ';') {
          predicate_.reset();
        } else if (effective == '.') {
          subject_.reset();
          predicate_.reset();
        }
        pend = 0;
      }
    }
    if (pend == '.') {
      subject_.reset();
      predicate_.reset();
    } else if (subject_ && predicate_ && !statement.ends_with('.')) {
      warnings_.push_back("RDF line " + std::to_string(number) + " continues a statement without a terminator");
    }
    return {};
  }

  bool open() const { return subject_ || predicate_; }
  bool graph() const { return graph_; }
  std::vector<std::vector<std::string>>& rows() { return rows_; }
  std::vector<std::string>& warnings() { return warnings_; }

 private:
  static ConvertError statements_exceeded() {
    return ConvertError::limit("RDF exceeds " + std::to_string(kMaxRows) + " statements");
  }

  std::optional<std::string> subject_;
  std::optional<std::string> predicate_;
  bool graph_ = false;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> warnings_;
};

}  // namespace

ConvertResult convert_turtle_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kInputCap);
  if (bytes.size() > cap) {
    return ConvertError::limit("RDF input exceeds maximum bytes (" + std::to_string(cap) + ")");
  }
  if (const std::optional<std::string> fault = utf8_error_text(bytes)) {
    return ConvertError::invalid("RDF input is not UTF-8: " + *fault);
  }
  Scanner scanner;
  std::uint64_t directives = 0;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view raw = bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    at = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (lf != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);
    ++number;
    if (number > kMaxLines) return ConvertError::limit("RDF input exceeds " + std::to_string(kMaxLines) + " lines");
    if (raw.size() > kMaxLineBytes) {
      return ConvertError::limit("RDF line exceeds " + std::to_string(kMaxLineBytes) + " bytes");
    }
    const std::string_view stripped = trim_unicode_white_space(raw);
    if (stripped.empty() || stripped.front() == '#') continue;
    if (is_directive_line(stripped)) {
      ++directives;
      continue;
    }
    LQ_TRY(scanner.line(number, stripped));
  }
  std::vector<std::string>& warnings = scanner.warnings();
  if (scanner.open()) warnings.push_back("RDF input ended with an incomplete statement");
  std::vector<std::vector<std::string>>& rows = scanner.rows();
  if (rows.empty()) return ConvertError::invalid("RDF input contains no renderable statements");
  if (directives > 0) {
    warnings.push_back("RDF prefix declarations are displayed without namespace expansion (" +
                       std::to_string(directives) + ")");
  }
  std::vector<std::string> header{"Subject", "Predicate", "Object"};
  if (scanner.graph()) {
    header.push_back("Graph");
    for (std::vector<std::string>& row : rows) {
      if (row.size() == 3) row.emplace_back();
    }
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"RDF statements", 1}});
  blocks.push_back(xml_kit::table_block(std::move(header), std::move(rows)));
  {
    FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
    LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  }
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return std::move(warnings);
}

ConvertResult convert_turtle(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kInputCap), "RDF input"));
  return convert_turtle_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options,
                              sink);
}

}  // namespace lq
