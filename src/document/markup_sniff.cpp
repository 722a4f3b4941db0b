#include "document/markup_sniff.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sniff_text.hpp"
#include "text_lines.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {


bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A section adornment: at least 3 ASCII bytes, all equal to the first, which is printable
// punctuation rather than a letter, a digit or white space.
bool is_rst_adornment(std::string_view line) {
  if (line.size() < 3) return false;
  const char first = line.front();
  if (static_cast<unsigned char>(first) >= 0x80 || is_ascii_alnum(first)) return false;
  if (first == '\t' || first == '\n' || first == '\f' || first == '\r' || first == ' ') return false;
  for (const char c : line) {
    if (c != first) return false;
  }
  return true;
}

// A trimmed line ".. name:: argument" whose name is ASCII letters, digits, '-' and '_'.
bool is_rst_directive_line(std::string_view trimmed) {
  if (trimmed.size() < 3 || !trimmed.starts_with(".. ")) return false;
  const std::string_view rest = trimmed.substr(3);
  const std::size_t sep = rest.find("::");
  if (sep == std::string_view::npos) return false;
  const std::string_view name = trim_unicode_white_space(rest.substr(0, sep));
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An unsigned decimal field: an optional '+' and ASCII digits, fitting in 64 bits.
std::optional<std::uint64_t> parse_field(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!is_ascii_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Whether the text reads as a subtitle timestamp of the variant: fields before the first
// millisecond separator, which exactly three digits follow.
bool is_subtitle_timestamp(std::string_view text, bool web_vtt) {
  const char separator = web_vtt ? '.' : ',';
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  const std::string_view millis = text.substr(at + 1);
  if (millis.size() != 3 || !is_ascii_digits(millis)) return false;
  std::vector<std::string_view> fields;
  std::string_view clock = text.substr(0, at);
  while (true) {
    const std::size_t colon = clock.find(':');
    fields.push_back(clock.substr(0, colon));
    if (colon == std::string_view::npos || fields.size() > 3) break;
    clock.remove_prefix(colon + 1);
  }
  std::string_view hours;
  std::string_view minutes;
  std::string_view seconds;
  if (fields.size() == 3) {
    hours = fields[0];
    minutes = fields[1];
    seconds = fields[2];
    if (hours.size() < (web_vtt ? 1u : 2u)) return false;
  } else if (fields.size() == 2 && web_vtt) {
    minutes = fields[0];
    seconds = fields[1];
  } else {
    return false;
  }
  if (minutes.size() != 2 || seconds.size() != 2) return false;
  const std::optional<std::uint64_t> h = hours.empty() ? std::optional<std::uint64_t>(0) : parse_field(hours);
  const std::optional<std::uint64_t> m = parse_field(minutes);
  const std::optional<std::uint64_t> s = parse_field(seconds);
  const std::optional<std::uint64_t> ms = parse_field(millis);
  if (!h || !m || !s || !ms || *m > 59 || *s > 59) return false;
  // hours * 3600000 + minutes * 60000 + seconds * 1000 + milliseconds must fit in 64 bits.
  const std::uint64_t rest = *m * 60000 + *s * 1000 + *ms;
  if (*h > (UINT64_MAX - rest) / 3600000) return false;
  return true;
}

// The first word of `text`: the run of characters after leading Unicode white space up to
// the next Unicode white space.
std::string_view first_word(std::string_view text) {
  std::size_t at = 0;
  std::size_t start = std::string_view::npos;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    const bool space = step.valid && is_unicode_white_space(step.scalar);
    if (start == std::string_view::npos) {
      if (!space) start = at;
    } else if (space) {
      return text.substr(start, at - start);
    }
    at += step.length;
  }
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

}  // namespace

// The lower-cased head opens a DocBook element and names the DocBook 5 namespace, the DocBook
// 4 DTD path, or has a document type declaration that mentions docbook.
bool sniff_docbook(std::span<const std::uint8_t> head) {
  const std::string text = ascii_lower(head_text(head));
  const bool element = contains(text, "<book") || contains(text, "<article") || contains(text, "<chapter") ||
                       contains(text, "<section") || contains(text, "<topic");
  if (!element) return false;
  return contains(text, "http://docbook.org/ns/docbook") || contains(text, "https://docbook.org/ns/docbook") ||
         contains(text, "www.oasis-open.org/docbook") || (contains(text, "<!doctype") && contains(text, "docbook"));
}

// A FictionBook root in either spelling, the root name with the version path, or the
// FictionBook 2.0 namespace name.
bool sniff_fb2(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  const std::string_view text = skip_bom_and_white_space(decoded);
  if (contains(text, "<FictionBook") || contains(text, "<fictionbook")) return true;
  if (contains(text, "FictionBook") && contains(text, "fictionbook/2.0")) return true;
  return contains(text, "http://www.gribuser.ru/xml/fictionbook/2.0");
}

// A package element and a part element of a flat OPC document (case-sensitive).
bool sniff_flat_opc(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  return contains(text, "xmlPackage") && contains(text, "package") &&
         (contains(text, "<pkg:part") || contains(text, ":part"));
}

// One of the first 12 lines, trimmed, is a #+TITLE: keyword line in any letter case.
bool sniff_org(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  for (const std::string_view line : collect_lines(text, 12)) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.size() >= 8 && starts_with_ascii_ci(t, "#+TITLE:")) return true;
  }
  return false;
}

// Of the first 8 lines, the non-blank ones trimmed: the first is a directive, or some title
// is underlined by an adornment at least as long as it.
bool sniff_rst(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::vector<std::string_view> lines;
  for (const std::string_view line : collect_lines(text, 8)) {
    const std::string_view t = trim_unicode_white_space(line);
    if (!t.empty()) lines.push_back(t);
  }
  if (lines.empty()) return false;
  if (is_rst_directive_line(lines.front())) return true;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string_view a = lines[i];
    const std::string_view b = lines[i + 1];
    if (is_rst_adornment(b) && b.size() >= a.size() && !a.starts_with('=') && !a.starts_with('#')) return true;
  }
  return false;
}

// A WEBVTT signature line, else the first timing line among the first 64 lines decides.
SubtitleSniff sniff_srt(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  std::string_view text = decoded;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (first == "WEBVTT" || first.starts_with("WEBVTT ") || first.starts_with("WEBVTT\t")) {
    return SubtitleSniff::WebVtt;
  }
  for (const std::string_view line : collect_lines(text, 64)) {
    const std::size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) continue;
    const std::string_view start = trim_unicode_white_space(line.substr(0, arrow));
    const std::string_view end = first_word(line.substr(arrow + 3));
    if (end.empty()) continue;
    if (is_subtitle_timestamp(start, false) && is_subtitle_timestamp(end, false)) return SubtitleSniff::SubRip;
    if (is_subtitle_timestamp(start, true) && is_subtitle_timestamp(end, true)) return SubtitleSniff::WebVtt;
  }
  return SubtitleSniff::Neither;
}

}  // namespace lq
