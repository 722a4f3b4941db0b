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

}  // namespace lq::diagram
