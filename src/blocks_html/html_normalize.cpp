// The two passes that make ordinary HTML acceptable to the XML pull parser: void elements
// gain their closing slash and names are lowered, and every '&' that does not begin a
// well-formed reference is escaped; and the one that readies tag soup for its parser, named
// references written as numbers. Each pass is one forward copy of the text under a byte limit.
#include <cstdio>
#include <string>

#include "base/ascii.hpp"
#include "base/html_entities.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/internal.hpp"
#include "sniff/sniff_text.hpp"

namespace lq::html {
namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

ConvertError input_too_long(std::uint64_t limit) {
  return ConvertError::limit("HTML input exceeds normalized size limit of " + std::to_string(limit) + " bytes");
}

bool is_tag_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

bool is_entity_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '_';
}

// An output copy that refuses to grow beyond its limit.
class BoundedOutput {
 public:
  BoundedOutput(std::uint64_t limit, std::string_view overflow_prefix, std::size_t expected)
      : limit_(limit), overflow_prefix_(overflow_prefix) {
    out_.reserve(expected);
  }
  Status append(std::string_view bytes) {
    if (bytes.size() > limit_ - std::min<std::uint64_t>(limit_, out_.size())) {
      return ConvertError::limit(std::string(overflow_prefix_) + std::to_string(limit_) + " bytes");
    }
    out_.append(bytes);
    return {};
  }
  std::string take() { return std::move(out_); }

 private:
  std::uint64_t limit_;
  std::string_view overflow_prefix_;
  std::string out_;
};

// The position of the first '>' at or after `from` that is not inside a run opened by '"'
// or '\'' and closed by the same character; npos when there is none.
std::size_t find_tag_end(std::string_view text, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether the '&' at `pos` begins "&#digits;", "&#xhex;" or "&name;".
bool begins_reference(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    bool hex = false;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
      hex = true;
      ++i;
    }
    const std::size_t digits = i;
    while (i < text.size() && (hex ? is_ascii_hex_digit(text[i]) : is_ascii_digit(text[i]))) ++i;
    // '#' is no name character, so a failed character reference is a stray '&'.
    return i > digits && i < text.size() && text[i] == ';';
  }
  const std::size_t start = i;
  while (i < text.size() && is_entity_name_char(text[i])) ++i;
  return i > start && i < text.size() && text[i] == ';';
}

// HTML names ignore ASCII case and the reader compares them in lower case: the element name
// of a tag from '<' up to its '>' (`end_tag`: "</name"), and in a start tag the attribute
// names, are lowered; quoted and unquoted values keep their case. Empty when the tag holds
// no upper-case name letter, so that the copy is left as it is.
std::string lowered_tag_names(std::string_view tag, bool end_tag) {
  std::string out;
  const auto lower = [&](std::size_t at) {
    if (tag[at] < 'A' || tag[at] > 'Z') return;
    if (out.empty()) out.assign(tag);
    out[at] = ascii_lower(tag[at]);
  };
  std::size_t i = end_tag ? 2 : 1;
  for (; i < tag.size() && is_tag_name_char(tag[i]); ++i) lower(i);
  if (end_tag) return out;
  while (i < tag.size()) {
    const char c = tag[i];
    if (is_ascii_white_space(c) || c == '/') {
      ++i;
    } else if (c == '"' || c == '\'' || c == '=') {
      // A value: quoted up to its closing quote, else up to white space.
      std::size_t at = c == '=' ? i + 1 : i;
      while (at < tag.size() && is_ascii_white_space(tag[at])) ++at;
      if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
        const std::size_t close = tag.find(tag[at], at + 1);
        i = close == std::string_view::npos ? tag.size() : close + 1;
      } else {
        while (at < tag.size() && !is_ascii_white_space(tag[at])) ++at;
        i = at;
      }
    } else {
      for (; i < tag.size() && !is_ascii_white_space(tag[i]) && tag[i] != '=' && tag[i] != '/'; ++i) lower(i);
    }
  }
  return out;
}

}  // namespace

Result<std::string> normalize_html_tags(std::string_view text, std::uint64_t limit) {
  if (text.size() > limit) return input_too_long(limit);
  BoundedOutput out(limit, "HTML tag normalization exceeds ", text.size());
  std::size_t copied = 0;  // text before this offset is already in the output
  std::size_t i = 0;
  while (i + 1 < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (rest.substr(0, kCommentOpen.size()) == kCommentOpen) {
      const std::size_t close = text.find(kCommentClose, i + kCommentOpen.size());
      if (close == std::string_view::npos) return ConvertError::invalid("HTML comment is not terminated");
      i = close + kCommentClose.size();
      continue;
    }
    if (rest.substr(0, kCDataOpen.size()) == kCDataOpen) {
      const std::size_t close = text.find(kCDataClose, i + kCDataOpen.size());
      if (close == std::string_view::npos) return ConvertError::invalid("HTML CDATA block is not terminated");
      i = close + kCDataClose.size();
      continue;
    }
    const char next = text[i + 1];
    if (next == '/') {
      const std::size_t end = find_tag_end(text, i + 1);
      if (end == std::string_view::npos) break;
      // Every void start tag leaves this pass closed, so an end tag of a void element
      // ("<br></br>", "<img ...></img>", as XHTML-minded writers produce) can only be
      // stray: it is dropped instead of ending the document as mis-nested.
      std::size_t name_end = i + 2;
      while (name_end < end && is_tag_name_char(text[name_end])) ++name_end;
      const std::string_view after = trim_ascii_white_space(text.substr(name_end, end - name_end));
      if (name_end > i + 2 && after.empty() && is_void_element(ascii_lower(text.substr(i + 2, name_end - i - 2)))) {
        LQ_TRY(out.append(text.substr(copied, i - copied)));
        copied = end + 1;
      } else if (const std::string lowered = lowered_tag_names(text.substr(i, end - i), true); !lowered.empty()) {
        LQ_TRY(out.append(text.substr(copied, i - copied)));
        LQ_TRY(out.append(lowered));
        copied = end;
      }
      i = end + 1;
      continue;
    }
    if (next == '!' || next == '?') {
      const std::size_t end = find_tag_end(text, i + 1);
      if (end == std::string_view::npos) break;
      i = end + 1;
      continue;
    }
    if (!is_tag_name_char(next)) {
      ++i;
      continue;
    }
    std::size_t name_end = i + 1;
    while (name_end < text.size() && is_tag_name_char(text[name_end])) ++name_end;
    const std::size_t end = find_tag_end(text, name_end);
    if (end == std::string_view::npos) break;
    std::size_t last = end;
    while (last > i && is_ascii_white_space(text[last - 1])) --last;
    if (const std::string lowered = lowered_tag_names(text.substr(i, end - i), false); !lowered.empty()) {
      LQ_TRY(out.append(text.substr(copied, i - copied)));
      LQ_TRY(out.append(lowered));
      copied = end;
    }
    if (is_void_element(ascii_lower(text.substr(i + 1, name_end - i - 1))) && text[last - 1] != '/') {
      LQ_TRY(out.append(text.substr(copied, end - copied)));
      LQ_TRY(out.append("/"));
      copied = end;
    }
    i = end + 1;
  }
  LQ_TRY(out.append(text.substr(copied)));
  std::string result = out.take();
  if (!is_valid_utf8(result)) return ConvertError::invalid("HTML normalization produced invalid UTF-8");
  return result;
}

Result<std::string> escape_stray_ampersands(std::string_view text, std::uint64_t limit) {
  if (text.size() > limit) return input_too_long(limit);
  BoundedOutput out(limit, "HTML entity normalization exceeds ", text.size());
  std::size_t copied = 0;
  for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
    if (begins_reference(text, i)) continue;
    LQ_TRY(out.append(text.substr(copied, i - copied)));
    LQ_TRY(out.append("&amp;"));
    copied = i + 1;
  }
  LQ_TRY(out.append(text.substr(copied)));
  return out.take();
}

Result<std::string> named_references_as_numbers(std::string_view text, std::uint64_t limit) {
  if (text.size() > limit) return input_too_long(limit);
  BoundedOutput out(limit, "HTML entity normalization exceeds ", text.size());
  std::size_t copied = 0;
  for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
    std::size_t end = i + 1;
    while (end < text.size() && is_entity_name_char(text[end])) ++end;
    if (end == i + 1 || end >= text.size() || text[end] != ';') continue;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    // The names of markup characters the parser knows stay as they are.
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
    const std::optional<std::string> replacement = html_reference_text(name);
    if (!replacement) continue;
    LQ_TRY(out.append(text.substr(copied, i - copied)));
    for (std::size_t at = 0; at < replacement->size();) {
      const Utf8Step step = decode_utf8_at(*replacement, at);
      char number[16];
      std::snprintf(number, sizeof number, "&#x%X;", static_cast<unsigned>(step.scalar));
      LQ_TRY(out.append(number));
      at += step.length;
    }
    copied = end + 1;
  }
  LQ_TRY(out.append(text.substr(copied)));
  return out.take();
}

}  // namespace lq::html
