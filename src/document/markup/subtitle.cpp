// The "srt" and "vtt" formats: their content sniffer and their converter entry.
#include "document/markup/markup.hpp"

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

ConvertResult convert_subtitle(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                               bool variant) {
  return no_converter(variant ? kTagVtt : kTagSrt);
}

}  // namespace lq
