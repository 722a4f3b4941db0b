// The helpers of internal.hpp that several formats of this folder share.
#include "api_config/internal.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json_writer.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq::api_config {

// A head of the full size may end inside a character that the file goes on to complete.
bool head_is_utf8(HeadBytes head) {
  // The exception depends on the wording of utf8_error_text: if that message changes, a full head
  // cut inside a character would be rejected. A head below kHeadBytes gets no such allowance.
  const std::optional<std::string> fault = utf8_error_text(head_view(head));
  return !fault || (head.size() == kHeadBytes && fault->starts_with("the text ends inside a character"));
}

bool has_leading_white_space(std::string_view line) { return leading_white_space_bytes(line) > 0; }

// The answer is kept in found and not taken from any_line, since the callback also returns true to
// stop at the line limit, where nothing has matched. Blank lines count towards max_lines.
bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2) {
  std::size_t seen = 0;
  bool found = false;
  any_line(text, [&](std::string_view line) {
    if (seen == max_lines) return true;
    ++seen;
    const std::string_view t = skip_unicode_white_space(line);
    // Every text starts with an empty prefix, so an unused prefix2 has to be left out or the first
    // line would match.
    found = t.starts_with(prefix1) || (!prefix2.empty() && t.starts_with(prefix2));
    return found;
  });
  return found;
}

// Looks for a member named "$ref" at any depth, whatever its value. An object's own names are
// checked before its values are entered, which finds a near match without walking the subtrees;
// the recursion goes as deep as the value nests.
bool json_contains_ref(const JsonValue& value) {
  if (value.is_object()) {
    for (const JsonMember& m : value.members) {
      if (m.name == "$ref") return true;
    }
    for (const JsonMember& m : value.members) {
      if (json_contains_ref(m.value)) return true;
    }
    return false;
  }
  if (value.is_array()) {
    for (const JsonValue& e : value.elements) {
      if (json_contains_ref(e)) return true;
    }
  }
  return false;
}

// Splits at the first colon: "a: b: c" has the key "a", and the rest goes into the value. Without
// a colon has_colon keeps its default and key and value are not set, so callers test it first.
YamlKeyLine read_yaml_key_line(std::string_view line) {
  YamlKeyLine out;
  out.t = trim_unicode_white_space(line);
  out.indent = line_indent(line);
  const std::size_t colon = out.t.find(':');
  if (colon != std::string_view::npos) {
    out.has_colon = true;
    out.key = unquote_scalar(out.t.substr(0, colon));
    out.value = yaml_scalar_text(out.t.substr(colon + 1));
  }
  return out;
}

// Expects a trimmed line. The markers must be the whole line; "--- x" is not filler.
bool is_yaml_filler_line(std::string_view t) { return t.empty() || t.front() == '#' || t == "---" || t == "..."; }

namespace {

struct BlockHeader {
  bool folded = false;
  char chomp = 0;          // '-', '+' or 0 (clip)
  std::size_t indent = 0;  // the indentation indicator, 0 when absent
};

// "|", ">", "|-", ">+2", "|2-" ..., after the colon, perhaps followed by a comment.
std::optional<BlockHeader> block_header(std::string_view after_colon) {
  std::string_view h = trim_unicode_white_space(after_colon);
  // A "#" begins a comment only after a space, so "|#" is left whole and then refused as a header.
  if (const std::size_t hash = h.find(" #"); hash != std::string_view::npos) {
    h = trim_unicode_white_space(h.substr(0, hash));
  }
  // A header has at most three characters: the style, one chomping sign and one digit.
  if (h.empty() || (h[0] != '|' && h[0] != '>') || h.size() > 3) return std::nullopt;
  BlockHeader out;
  out.folded = h[0] == '>';
  // The sign and the digit may come in either order, once each: "|2-" and "|-2" both give indent 2
  // and chomp '-', while "|22" and "|0" are refused.
  for (const char c : h.substr(1)) {
    if ((c == '-' || c == '+') && out.chomp == 0) {
      out.chomp = c;
    } else if (c >= '1' && c <= '9' && out.indent == 0) {
      out.indent = static_cast<std::size_t>(c - '0');
    } else {
      return std::nullopt;
    }
  }
  return out;
}

bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::optional<std::string_view> YamlKeyLineReader::take() {
  // A line handed back by block_scalar is served before a new one is read, and taking it empties
  // the slot.
  if (pending_) return std::exchange(pending_, std::nullopt);
  return lines_.next();
}

std::optional<YamlKeyLine> YamlKeyLineReader::next() {
  const std::optional<std::string_view> raw = take();
  if (!raw) return std::nullopt;
  YamlKeyLine out = read_yaml_key_line(*raw);
  if (!out.has_colon) return out;
  // The key's column: a sequence entry's key stands after its dash.
  std::size_t key_column = out.indent;
  if (out.t.starts_with('-')) {
    const std::string_view rest = out.t.substr(1);
    // For "- key: |" at indent 2, the dash adds 1 and the space after it 1, so the key stands at
    // column 4. Content must be deeper than that, not just deeper than the dash.
    key_column += 1 + (rest.size() - trim_start_unicode_white_space(rest).size());
  }
  if (block_header(out.t.substr(out.t.find(':') + 1))) {
    out.value = block_scalar(out.t.substr(out.t.find(':') + 1), key_column);
  }
  return out;
}

std::string YamlKeyLineReader::block_scalar(std::string_view header_text, std::size_t parent_indent) {
  // Dereferenced without a test, so the caller must have checked the same text with block_header.
  const BlockHeader header = *block_header(header_text);
  // Zero means the indent is not known yet; the first line that is not blank then sets it. With an
  // indicator of 2 under a key at column 4 it is 6 from the start.
  std::size_t content_indent = header.indent != 0 ? parent_indent + header.indent : 0;
  std::vector<std::string_view> body;
  while (const std::optional<std::string_view> line = take()) {
    if (is_blank_line(*line)) {
      body.emplace_back();
      continue;
    }
    const std::size_t indent = line_indent(*line);
    if (content_indent == 0) {
      if (indent <= parent_indent) {
        // This line belongs to what follows the scalar. It is put back so that the next call reads
        // it as a key line and it is not lost.
        pending_ = *line;
        break;
      }
      content_indent = indent;
    }
    if (indent < content_indent) {
      pending_ = *line;
      break;
    }
    body.push_back(line->substr(content_indent));
  }
  // Blank lines at the end are counted apart from the body, since the chomping sign decides
  // whether they appear in the value.
  std::size_t trailing = 0;
  while (!body.empty() && body.back().empty()) {
    body.pop_back();
    ++trailing;
  }
  std::string value;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i > 0) {
      const std::string_view prev = body[i - 1];
      const bool prev_normal = !prev.empty() && prev[0] != ' ' && prev[0] != '\t';
      const bool normal = !body[i].empty() && body[i][0] != ' ' && body[i][0] != '\t';
      // After an empty line the break is kept: folding "a", "", "b" adds nothing before the empty
      // line and one newline after it, giving "a\nb", whereas "a", "b" gives "a b".
      if (!header.folded || prev.empty()) {
        value += '\n';
      } else if (prev_normal && normal) {
        value += ' ';  // a folded line break
      } else if (prev_normal && body[i].empty()) {
        // The break before empty lines is dropped; each empty line gives one.
      } else {
        value += '\n';
      }
    }
    value.append(body[i]);
  }
  // With "a" followed by two blank lines, "-" gives "a", no sign gives "a\n", and "+" gives
  // "a\n\n\n". An empty body gets no newline of its own.
  if (header.chomp != '-' && !body.empty()) value += '\n';
  if (header.chomp == '+') value.append(trailing, '\n');
  return value;
}

std::string url_without_password(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme_end + 3;
  // The authority stops at the first "/", "?" or "#", so an "@" later in the path or query is not
  // taken for the end of user information.
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::string_view authority = url.substr(start, end - start);
  // The last "@" counts, so a password that itself contains one is removed whole.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start + colon));
  out += url.substr(start + at);
  return out;
}

// Empty items keep their place: "a", "" and "b" joined with "," give "a,,b". An empty list gives
// an empty text.
std::string join_texts(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace lq::api_config
