/*
 * Recognises electronics design files from the bytes at their start, using text tests instead of a
 * parse. The EAGLE, KiCad schematic and LTspice tests judge the first non-blank line or two, and
 * the board test reads the first word after the opening parenthesis. The SPICE test has no
 * signature to look for, so it scans the lines it is given for a typical shape. A marker that lies
 * beyond the given head counts as absent.
 */
#include "electronics/electronics_sniff.hpp"

#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "electronics/kicad_sexpr_space.hpp"
#include "electronics/ltspice_text.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

namespace {

// The first line that is not empty once trimmed of Unicode white space, trimmed.
std::optional<std::string_view> first_non_blank_line(std::string_view text) {
  TextLines lines(text);
  while (auto line = lines.next()) {
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

}  // namespace

bool sniff_eagle_sch(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  const std::optional<std::string_view> first = first_non_blank_line(text);
  if (!first) return false;
  const bool declaration = first->size() > 4 && first->starts_with("<?xml");
  const bool root = first->size() > 5 && first->starts_with("<eagle");
  if (!declaration && !root) return false;
  // The root element may come lines after an XML declaration, so the whole head is searched and
  // not just the first line.
  return contains(text, "<eagle");
}

bool sniff_kicad_pcb(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  std::size_t p = skip_sexpr_space(text, 0);
  if (p >= text.size() || text[p] != '(') return false;
  p = skip_sexpr_space(text, p + 1);
  std::size_t end = p;
  while (end < text.size() && !is_ascii_white_space(text[end]) && text[end] != '(' && text[end] != ')' &&
         text[end] != ';') {
    ++end;
  }
  // The word runs up to white space, a parenthesis or a semicolon and must match in full:
  // "(kicad_pcb(version" passes, while "(kicad_pcb_x" does not.
  return text.substr(p, end - p) == "kicad_pcb";
}

bool sniff_kicad_sch(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  const std::optional<std::string_view> first = first_non_blank_line(text);
  return first && first->starts_with("(kicad_sch");
}

bool sniff_kicad_sch_legacy(std::span<const std::uint8_t> head) {
  std::string_view text = head_view(head);
  // The schematic reader skips a leading byte-order mark; so does its sniffer.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!is_valid_utf8(text)) return false;
  const std::optional<std::string_view> first = first_non_blank_line(text);
  // 31 is the length of the signature itself, so a shorter line cannot match.
  if (!first || first->size() < 31) return false;
  return ascii_upper(*first).starts_with("EESCHEMA SCHEMATIC FILE VERSION");
}

bool sniff_ltspice_asc(std::span<const std::uint8_t> head) {
  const Result<std::string> decoded = decode_ltspice_text(head_view(head));
  if (!decoded.ok()) return false;
  std::string_view found[2];
  std::size_t count = 0;
  TextLines lines(*decoded);
  // Blank lines do not count: the loop ends with the first two lines that hold text, or answers no
  // when the input runs out.
  while (count < 2) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) return false;
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (!trimmed.empty()) found[count++] = trimmed;
  }
  return found[0].size() >= 8 && ascii_upper(found[0]).starts_with("VERSION ") && found[1].size() >= 6 &&
         ascii_upper(found[1]).starts_with("SHEET ");
}

bool sniff_spice(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  std::size_t kept = 0;
  bool end_card = false;
  bool element = false;
  TextLines lines(text);
  while (auto line = lines.next()) {
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (trimmed.empty()) continue;
    ++kept;
    // The length test keeps longer cards such as ".ends", which closes a subcircuit, from passing
    // as the end card.
    if (trimmed.size() == 4 && starts_with_ascii_ci(trimmed, ".end")) end_card = true;
    // The first non-blank line of a SPICE deck is its title, so it never counts as an element even
    // when it starts with a letter.
    if (kept > 1) {
      std::size_t word = 0;
      while (word < trimmed.size() && !is_ascii_white_space(trimmed[word])) ++word;
      const char c = trimmed[0];
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (letter && word <= 65536) element = true;
    }
  }
  return kept >= 2 && end_card && element;
}

}  // namespace lq
