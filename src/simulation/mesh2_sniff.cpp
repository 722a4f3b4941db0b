#include "simulation/mesh2_sniff.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace {

// Calls visit(line) for each piece of `text` between line feeds (the last piece included
// even when empty), until visit returns true; answers whether it did.
template <typename Visit>
bool any_piece(std::string_view text, Visit&& visit) {
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = text.find('\n', at);
    const std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (visit(line)) return true;
    if (lf == std::string_view::npos) return false;
    at = lf + 1;
  }
}

// A decimal floating-point token (optional sign, digits with an optional fraction or a
// fraction alone, optional exponent; the words for infinity and not-a-number read too).
std::optional<double> read_number_token(std::string_view token) { return xml::parse_decimal_f64(token); }

// The PLOT3D sniffer's line source: the next line of `text` from `at` that, cut at its
// first '#' and trimmed, is not empty; nothing when the text runs out.
std::optional<std::string_view> next_plot3d_content_line(std::string_view text, std::size_t& at) {
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line;
    if (lf == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
    } else {
      line = text.substr(at, lf - at);
      at = lf + 1;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim_unicode_white_space(line);
    if (!line.empty()) return line;
  }
  return std::nullopt;
}

}  // namespace

// Some line, its start trimmed and upper-cased, begins with NBLOCK and another with EBLOCK.
bool sniff_cdb(std::span<const std::uint8_t> head) {
  const std::string text = ascii_upper(head_text(head));
  bool nblock = false;
  bool eblock = false;
  any_piece(text, [&](std::string_view line) {
    const std::string_view t = trim_start_unicode_white_space(line);
    if (t.starts_with("NBLOCK")) {
      nblock = true;
    } else if (t.starts_with("EBLOCK")) {
      eblock = true;
    }
    return nblock && eblock;
  });
  return nblock && eblock;
}

// Valid UTF-8; the first line that trims to exactly "part" decides, by whether the
// lower-cased head names both "coordinates" and "node id".
bool sniff_ensight(std::span<const std::uint8_t> head) {
  const std::string_view raw = head_view(head);
  if (!is_valid_utf8(raw)) return false;
  const std::string text = ascii_lower(raw);
  const bool has_part = any_line(text, [](std::string_view line) { return trim_unicode_white_space(line) == "part"; });
  return has_part && contains(text, "coordinates") && contains(text, "node id");
}

// Valid UTF-8; the first content line holds two or three whole numbers from 2 to 100000 and a
// second content line of numbers follows.
bool sniff_plot3d(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  std::size_t at = 0;
  const std::optional<std::string_view> first = next_plot3d_content_line(text, at);
  if (!first) return false;
  const std::vector<std::string_view> dims = split_number_list(*first);
  if (dims.size() != 2 && dims.size() != 3) return false;
  for (const std::string_view token : dims) {
    const std::optional<double> v = read_number_token(token);
    if (!v || !std::isfinite(*v) || std::floor(*v) != *v || *v < 2 || *v > 100000) return false;
  }
  const std::optional<std::string_view> second = next_plot3d_content_line(text, at);
  if (!second) return false;
  for (const std::string_view token : split_number_list(*second)) {
    if (!read_number_token(token)) return false;
  }
  return true;
}

// The upper-cased head names all three of the dimension, element and point sections.
bool sniff_su2(std::span<const std::uint8_t> head) {
  const std::string text = ascii_upper(head_text(head));
  return contains(text, "NDIME=") && contains(text, "NELEM=") && contains(text, "NPOIN=");
}

namespace {

// Whether an upper-cased zone line names `key` as a parameter: the key as a word of its own,
// then optional blanks and "=" (writers put blanks around it: "NODES = 475").
bool names_zone_key(std::string_view line, std::string_view key) {
  for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
    if (at > 0 && is_ascii_alnum(line[at - 1])) continue;
    std::size_t end = at + key.size();
    while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
    if (end < line.size() && line[end] == '=') return true;
  }
  return false;
}

}  // namespace

// Valid UTF-8; a line starts with TITLE or VARIABLES, and a line starts with ZONE and holds
// "N=" or "I=", or names the N, NODES or I parameter with blanks before its "=" (lines
// upper-cased, leading white space removed).
bool sniff_tecplot(std::span<const std::uint8_t> head) {
  const std::string_view raw = head_view(head);
  if (!is_valid_utf8(raw)) return false;
  const std::string text = ascii_upper(raw);
  bool header = false;
  bool zone = false;
  bool after_zone = false;  // the line before was a ZONE line, which may continue here
  const auto names_size = [](std::string_view t) {
    return contains(t, "N=") || contains(t, "I=") || names_zone_key(t, "N") || names_zone_key(t, "NODES") ||
           names_zone_key(t, "I");
  };
  any_line(text, [&](std::string_view line) {
    const std::string_view t = trim_start_unicode_white_space(line);
    if (t.starts_with("TITLE") || t.starts_with("VARIABLES")) header = true;
    if ((t.starts_with("ZONE") || after_zone) && names_size(t)) zone = true;
    after_zone = t.starts_with("ZONE");
    return header && zone;
  });
  return header && zone;
}

// Among the first 512 line pairs (lines cut at line feeds and trimmed), a "-1" delimiter is
// directly followed by the node dataset number 15 or 2411.
bool sniff_unv(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view previous;
  bool have_previous = false;
  std::size_t index = 0;  // of the current line
  bool found = false;
  any_piece(text, [&](std::string_view line) {
    if (index > 512) return true;  // line k + 1 for k = 511 was the last to look at
    const std::string_view t = trim_unicode_white_space(line);
    if (have_previous && previous == "-1" && (t == "15" || t == "2411")) {
      found = true;
      return true;
    }
    previous = t;
    have_previous = true;
    ++index;
    return false;
  });
  return found;
}

}  // namespace lq
