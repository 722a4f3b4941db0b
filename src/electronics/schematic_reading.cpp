#include "electronics/schematic_reading.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"

namespace lq {

std::optional<double> parse_schematic_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) return value;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return std::nullopt;
}

bool in_schematic_range(double value) { return std::isfinite(value) && std::fabs(value) <= kSchematicMaxCoordinate; }

Status check_schematic_room(std::size_t count, std::size_t cap, std::string_view who, std::string_view what) {
  if (count < cap) return ok_status();
  return ConvertError::limit(std::string(who) + " exceeds " + std::to_string(cap) + " " + std::string(what));
}

Status add_schematic_text_bytes(std::uint64_t& total, std::size_t n, std::uint64_t cap, std::string_view who,
                                std::string_view overflow_who) {
  if (total > UINT64_MAX - n) return ConvertError::limit(std::string(overflow_who) + " text byte count overflowed");
  total += n;
  if (total > cap) return ConvertError::limit(std::string(who) + " text exceeds " + std::to_string(cap) + " bytes");
  return ok_status();
}

Result<std::vector<std::string_view>> schematic_lines(std::string_view text, std::string_view who) {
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
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace lq
