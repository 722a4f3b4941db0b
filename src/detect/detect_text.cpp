// Byte, text and path helpers of format detection.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "detect_internal.hpp"
#include "sniff/sniff_text.hpp"

namespace lq::detect {

namespace {

// The length of the white-space character at `at`, or 0 when there is none there.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  const Utf8Step step = decode_utf8_at(text, at);
  return step.valid && is_unicode_white_space(step.scalar) ? step.length : 0;
}

}  // namespace

std::string_view skip_byte_order_marks(std::string_view text) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

std::string_view first_word(std::string_view text) {
  text = skip_unicode_white_space(text);
  std::size_t at = 0;
  while (at < text.size() && white_space_at(text, at) == 0) at += decode_utf8_at(text, at).length;
  return text.substr(0, at);
}

bool has_two_words(std::string_view text) {
  const std::string_view word = first_word(text);
  if (word.empty()) return false;
  const std::size_t after = static_cast<std::size_t>(word.data() - text.data()) + word.size();
  return !first_word(text.substr(after)).empty();
}

std::optional<std::vector<std::uint8_t>> utf16_markup_as_utf8(Bytes head) {
  static constexpr std::size_t kMaxOut = 4096;
  if (head.size() < 4) return std::nullopt;
  // A byte order mark, or without one "<?" in two-byte units: an XML declaration written so.
  const bool bare_little = head[0] == '<' && head[1] == 0 && head[2] == '?' && head[3] == 0;
  const bool bare_big = head[0] == 0 && head[1] == '<' && head[2] == 0 && head[3] == '?';
  const bool little = (head[0] == 0xFF && head[1] == 0xFE) || bare_little;
  const bool big = (head[0] == 0xFE && head[1] == 0xFF) || bare_big;
  if (!little && !big) return std::nullopt;
  const auto unit_at = [&](std::size_t at) -> char16_t {
    return static_cast<char16_t>(little ? head[at] | head[at + 1] << 8 : head[at] << 8 | head[at + 1]);
  };
  std::string out;
  out.reserve(head.size() * 3 / 2);
  std::size_t at = bare_little || bare_big ? 0 : 2;
  while (at + 1 < head.size()) {
    char32_t scalar = unit_at(at);
    at += 2;
    if (scalar >= 0xD800 && scalar <= 0xDBFF) {
      // A high surrogate takes the low one after it; one cut off by the end of the head
      // ends the text.
      if (at + 1 >= head.size()) break;
      const char16_t low = unit_at(at);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      } else {
        scalar = 0xFFFD;
      }
    } else if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
      scalar = 0xFFFD;
    }
    const std::size_t before = out.size();
    append_utf8(out, scalar);
    if (out.size() > kMaxOut) {
      out.resize(before);
      break;
    }
  }
  // Markup only: the first character after white space opens a tag.
  const std::string_view text = skip_unicode_white_space(out);
  if (!text.starts_with('<')) return std::nullopt;
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

bool named_as_program_source(std::string_view path) {
  // Lower-case extensions of program source; none of them names a data format this system
  // reads (an MPEG transport stream ".ts" is binary and still found by its signature).
  static constexpr std::string_view kSourceExtensions[] = {
      "c",  "cc",  "cjs", "cpp", "cs", "cxx", "go", "h",  "hh",    "hpp",   "java", "js", "jsx",
      "kt", "mjs", "php", "pl",  "pm", "py",  "rb", "rs", "scala", "swift", "ts",   "tsx"};
  const std::optional<std::string_view> extension = path_extension(path);
  if (!extension || extension->size() > 5) return false;
  const std::string lower = ascii_lower(*extension);
  return std::find(std::begin(kSourceExtensions), std::end(kSourceExtensions), lower) != std::end(kSourceExtensions);
}

bool opens_as_xml_document(Bytes head) {
  std::string_view rest = skip_bom_and_white_space(as_chars(head));
  while (rest.starts_with("<!--")) {
    const std::size_t end = rest.find("-->", 4);
    if (end == std::string_view::npos) return false;
    rest = skip_bom_and_white_space(rest.substr(end + 3));
  }
  if (rest.starts_with("<?xml") || rest.starts_with("<!DOCTYPE")) return true;
  if (rest.size() < 2 || rest[0] != '<') return false;
  const auto name_start = [](unsigned char c) {
    return is_ascii_letter(static_cast<char>(c)) || c == '_' || c >= 0x80;
  };
  const auto name_char = [&](unsigned char c) {
    return name_start(c) || is_ascii_digit(static_cast<char>(c)) || c == '-' || c == '.' || c == ':';
  };
  if (!name_start(static_cast<unsigned char>(rest[1]))) return false;
  std::size_t at = 2;
  while (at < rest.size() && name_char(static_cast<unsigned char>(rest[at]))) ++at;
  // The head may end inside the first tag.
  if (at == rest.size()) return true;
  const char next = rest[at];
  return next == '>' || is_ascii_white_space(next) || rest.substr(at, 2) == "/>";
}

bool is_netcdf_head(Bytes head) {
  return head.size() >= 4 && begins_with(head, "CDF") && (head[3] == 1 || head[3] == 2 || head[3] == 5);
}

bool is_drawio_svg_head(Bytes head) {
  const std::string_view text = as_chars(head);
  // The root tag: the first tag that is no declaration, comment or processing instruction.
  std::size_t open = text.find('<');
  while (open != std::string_view::npos && open + 1 < text.size() && (text[open + 1] == '?' || text[open + 1] == '!')) {
    open = text.find('<', open + 1);
  }
  if (open == std::string_view::npos || text.substr(open, 4) != "<svg") return false;
  std::string_view tag = text.substr(open);
  tag = tag.substr(0, tag.find('>'));
  for (std::size_t at = tag.find("content="); at != std::string_view::npos; at = tag.find("content=", at + 1)) {
    const char before = tag[at - 1];
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
    if (at + 9 > tag.size() || (tag[at + 8] != '"' && tag[at + 8] != '\'')) continue;
    const std::string_view value = tag.substr(at + 9);
    if (value.starts_with("&lt;mxfile") || value.starts_with("&lt;mxGraphModel")) return true;
  }
  return false;
}

PathTail path_tail(std::string_view path) {
  // Keep the kind of each of the last components: a plain name or something else.
  std::vector<std::optional<std::string_view>> components;
  std::size_t at = 0;
  const bool rooted = path.starts_with('/');
  if (rooted) components.push_back(std::nullopt);
  bool first = !rooted;
  while (at < path.size()) {
    if (path[at] == '/') {
      ++at;
      continue;
    }
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(at, end - at);
    if (piece == ".") {
      if (first) components.push_back(std::nullopt);  // a leading "." stays as a component
    } else if (piece == "..") {
      components.push_back(std::nullopt);
    } else {
      components.push_back(piece);
    }
    first = false;
    at = end;
  }
  PathTail tail;
  const std::size_t n = components.size();
  if (n >= 1) tail.file_name = components[n - 1];
  if (n >= 2) tail.parent_name = components[n - 2];
  if (n >= 3) tail.grandparent_name = components[n - 3];
  return tail;
}

}  // namespace lq::detect
