// The "rst" format: its content sniffer and its converter entry.
#include "document/markup/markup.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sniff_text.hpp"
#include "text_lines.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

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

}  // namespace

// Of the first 8 lines, the non-blank ones trimmed: the first is a directive, or some title
// is underlined by an adornment at least as long as it.
bool sniff_rst(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // A script's comment banners ("#####") under a docstring read as a title; program
  // statements at the margin never stand in a reStructuredText document.
  if (has_unindented_program_line(text)) return false;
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

ConvertResult convert_rst(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagRst);
}

}  // namespace lq
