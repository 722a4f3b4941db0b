/*
 * Gives the readers their checks and splitters: number parsing and range, caps on items, text
 * bytes, lines and line length, capped notices, and words. The checks return a status and leave
 * stopping to the caller. Lines and words are views into the caller's text, which must outlive
 * them.
 */
#include "electronics/schematic_reading.hpp"

#include <cmath>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

std::optional<double> parse_schematic_number(std::string_view text) { return xml::parse_decimal_f64(text); }

// Parsing can yield an infinity or NaN, so a parsed value must pass here before it serves as a
// coordinate.
bool in_schematic_range(double value) { return std::isfinite(value) && std::fabs(value) <= kSchematicMaxCoordinate; }

// Meant to be asked before the append: with a cap of 3, a count of 2 passes and a count of 3
// fails.
Status check_schematic_room(std::size_t count, std::size_t cap, std::string_view who, std::string_view what) {
  if (count < cap) return ok_status();
  return ConvertError::limit(std::string(who) + " exceeds " + std::to_string(cap) + " " + std::string(what));
}

Status add_schematic_text_bytes(std::uint64_t& total, std::size_t n, std::uint64_t cap, std::string_view who,
                                std::string_view overflow_who) {
  // Tested before adding, since a wrapped unsigned sum would be small and slip under the cap.
  if (total > UINT64_MAX - n) return ConvertError::limit(std::string(overflow_who) + " text byte count overflowed");
  total += n;
  if (total > cap) return ConvertError::limit(std::string(who) + " text exceeds " + std::to_string(cap) + " bytes");
  return ok_status();
}

Result<std::vector<std::string_view>> schematic_lines(std::string_view text, std::string_view who) {
  // The one extra line tells a text of exactly the cap, which passes, from a longer one.
  std::vector<std::string_view> lines = collect_lines(text, kSchematicMaxLines + 1);
  if (lines.size() > kSchematicMaxLines) {
    return ConvertError::limit(std::string(who) + " exceeds " + std::to_string(kSchematicMaxLines) + " lines");
  }
  return lines;
}

Status check_schematic_line(std::string_view line, std::size_t number, std::string_view who) {
  if (line.size() <= kSchematicMaxLineBytes) return ok_status();
  return ConvertError::limit(std::string(who) + " line " + std::to_string(number) + " exceeds " +
                             std::to_string(kSchematicMaxLineBytes) + " bytes");
}

void SchematicLineNotices::add(Warnings& list, std::string text) {
  if (kept >= kSchematicMaxLineNotices) {
    ++dropped;
    return;
  }
  ++kept;
  list.push_back(std::move(text));
}

// The count is not reset, so call this once, after the last add; a second call would append the
// summary again.
void SchematicLineNotices::close(Warnings& list, std::string_view rest) const {
  if (dropped > 0) list.push_back(std::to_string(dropped) + std::string(rest));
}

std::vector<std::string_view> schematic_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_white_space(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !is_ascii_white_space(text[j])) ++j;
    // White space at the end of the text leaves j equal to i, so no empty word is added.
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace lq
