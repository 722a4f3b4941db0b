// The tokenizer of the DOT-like graph language: a pull reader over the text that hands out
// one token at a time, so that a large text is never held as a token list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagram/graph.hpp"

namespace lq::diagram {

enum class DotTokenKind {
  End,
  Id,      // an unquoted identifier or numeral
  Quoted,  // a double-quoted string
  Html,    // an HTML-like string between balanced angle brackets
  Punct,   // one of , ; = [ ] { }
  EdgeOp,  // "--" or "->"
};

struct DotToken {
  DotTokenKind kind = DotTokenKind::End;
  // As written: without the enclosing quotes or angle brackets for Quoted and Html.
  std::string_view raw;
  // The token's value: quoted strings with their escaped quotes and line continuations
  // resolved; other tokens as written.
  std::string value() const;
  bool is(std::string_view punct) const {
    return (kind == DotTokenKind::Punct || kind == DotTokenKind::EdgeOp) && raw == punct;
  }
  bool is_word(std::string_view word) const { return kind == DotTokenKind::Id && raw == word; }
  bool is_operand() const {
    return kind == DotTokenKind::Id || kind == DotTokenKind::Quoted || kind == DotTokenKind::Html;
  }
};

class DotTokenizer {
 public:
  explicit DotTokenizer(std::string_view text) : text_(text) {}
  DotToken next();

 private:
  void skip_space_and_comments();
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A colour value of the language as "#rrggbb"; nothing for a value it cannot read.
std::optional<std::string> dot_color(std::string_view value);

// The marks an `arrowhead` or `arrowtail` value names, from the tip back: at least one
// (GraphEdgeMark::None for "none"); a name the language does not know is the plain
// arrowhead.
std::vector<GraphMarkPart> dot_arrow_marks(std::string_view value);

// The fields of a record label, the whole first (its fields side by side when `across`),
// with \N and \G as the node's and the graph's names.
std::vector<GraphRecordField> dot_record_fields(std::string_view label, bool across, std::string_view node_id,
                                                std::string_view graph_name);

// The fields of an HTML-like label: a stack of its texts and tables; `table` tells whether
// it held a table.
std::vector<GraphRecordField> dot_html_fields(std::string_view html, bool& table);

// The text an HTML-like label shows: its tags dropped, the named entities and numeric
// references decoded. A <BR/> is a space, or with `record_escapes` the record line end its
// ALIGN asks for ("\l", "\r", "\n"), entities that stand for field marks then escaped.
std::string html_label_text(std::string_view html, bool record_escapes = false);

}  // namespace lq::diagram
