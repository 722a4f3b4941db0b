// Private helpers of the graph diagram family: fixed-decimal path numbers, the line walk
// and trimming rules of the text diagram languages, and the bounded text read that every
// text diagram converter starts with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"

namespace lq::diagram {

// Fixed notation with exactly `decimals` digits after the point, rounded from the exact
// binary value (ties to even); "-0.00" is written "0.00" and non-finite values as 0.
void append_fixed(std::string& out, double value, int decimals);
// "x,y" with both numbers as above.
void append_point(std::string& out, double x, double y, int decimals);

// Path data built piece by piece: raw command text, points and numbers, every number with
// the same fixed count of decimals.
class PathBuilder {
 public:
  explicit PathBuilder(int decimals) : decimals_(decimals) {}
  PathBuilder& raw(std::string_view text) {
    d_.append(text);
    return *this;
  }
  PathBuilder& pt(double x, double y) {
    append_point(d_, x, y, decimals_);
    return *this;
  }
  PathBuilder& num(double v) {
    append_fixed(d_, v, decimals_);
    return *this;
  }
  std::string take() { return std::move(d_); }

 private:
  std::string d_;
  int decimals_;
};

// The text without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);
// Every leading and trailing occurrence of `c` removed.
std::string_view strip_char(std::string_view text, char c);
inline std::string_view strip_quotes(std::string_view text) { return strip_char(text, '"'); }
// White space, then double quotes, then semicolons removed from both ends.
std::string clean_node_text(std::string_view text);

inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
inline bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// Reads the input under `max_input_bytes` with the read label, and checks that it is
// UTF-8: InvalidInput "{utf8_label} is not valid UTF-8: {decoder's description}".
Result<std::string> read_diagram_text(const Path& path, const ConvertOptions& options, std::string_view read_label,
                                      std::string_view utf8_label);

// The deepest the blocks of a text diagram may nest (subgraphs, containers, packages), the
// same for every language of the family; past it the reader fails with LimitExceeded
// "{label} exceeds maximum nesting depth (512)".
inline constexpr std::size_t kMaxTextDiagramNesting = 512;
inline ConvertError nesting_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum nesting depth (" +
                             std::to_string(kMaxTextDiagramNesting) + ")");
}

// Solid paint and the stroke settings shared by the renderers.
Stroke solid_stroke(std::string_view color, double width, LineCap cap, LineJoin join);
PathNode path_node(std::string d, Paint fill, Stroke stroke);
TextNode text_node(double x, double y, TextAnchor anchor, std::string text, std::string_view family, double size,
                   bool bold, std::string_view color);

}  // namespace lq::diagram
