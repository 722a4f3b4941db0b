// What the schematic readers (KiCad, KiCad legacy, EAGLE, LTspice) share while they read
// and collect items: the bounded read of the input, the number syntax and the range of
// coordinates, the count and text limits with their messages, and for the line formats the
// word split and the cap on line notices. The messages name the reader; each reader keeps
// its own limits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/read_input.hpp"

namespace lq {

// Every coordinate is finite and at most this in magnitude.
inline constexpr double kSchematicMaxCoordinate = 100000000;
// A line format holds at most this many lines, each at most kSchematicMaxLineBytes long.
inline constexpr std::size_t kSchematicMaxLines = 2000000;
inline constexpr std::size_t kSchematicMaxLineBytes = 1048576;
// Per-line notices of a line format beyond this many are only counted.
inline constexpr std::size_t kSchematicMaxLineNotices = 100;

// Reads the whole input under min(`max_input_bytes`, `cap`) bytes, failing as
// read_input_bounded does with `label`, and converts its bytes with `convert` (called with a
// std::string_view, returning a ConvertResult).
template <class Convert>
ConvertResult convert_schematic_file(const Path& path, std::uint64_t max_input_bytes, std::uint64_t cap,
                                     std::string_view label, Convert&& convert) {
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(path, std::min(max_input_bytes, cap), label);
  if (!bytes) return std::move(bytes).error();
  return std::forward<Convert>(convert)(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// A number of a coordinate or a size: the whole text, untrimmed, in the decimal syntax
// (one optional sign, digits with an optional fraction, an optional exponent; inf,
// infinity and nan in any case also read). A value past a double's range reads as an
// infinity, one too small for it as zero. Nothing for any other text.
std::optional<double> parse_schematic_number(std::string_view text);

// Whether a coordinate is finite and within kSchematicMaxCoordinate.
bool in_schematic_range(double value);

// Fails with LimitExceeded "{who} exceeds {cap} {what}" when `count` items already fill
// the cap, so one more would pass it ("EAGLE schematic exceeds 1000000 wires").
Status check_schematic_room(std::size_t count, std::size_t cap, std::string_view who, std::string_view what);

// Adds `n` bytes of collected text to `total`. Fails with LimitExceeded "{overflow_who}
// text byte count overflowed" when the counter would wrap, or "{who} text exceeds {cap}
// bytes" when the total is then above the cap.
Status add_schematic_text_bytes(std::uint64_t& total, std::size_t n, std::uint64_t cap, std::string_view who,
                                std::string_view overflow_who);

// The lines of a line format's text (as collect_lines splits them); more than
// kSchematicMaxLines fail with LimitExceeded "{who} exceeds 2000000 lines".
Result<std::vector<std::string_view>> schematic_lines(std::string_view text, std::string_view who);

// Fails with LimitExceeded "{who} line {number} exceeds 1048576 bytes" for a line longer
// than kSchematicMaxLineBytes.
Status check_schematic_line(std::string_view line, std::size_t number, std::string_view who);

// The notices a line format gives for single lines: the first kSchematicMaxLineNotices
// go to the list, the rest are counted and summed up by `close`.
struct SchematicLineNotices {
  std::size_t kept = 0, dropped = 0;

  void add(Warnings& list, std::string text);
  // Appends "{dropped}{rest}" when any notice was dropped.
  void close(Warnings& list, std::string_view rest) const;
};

// The words of a line: the non-empty pieces between runs of space, tab, line feed, form
// feed and carriage return, borrowed from `text`.
std::vector<std::string_view> schematic_words(std::string_view text);

}  // namespace lq
