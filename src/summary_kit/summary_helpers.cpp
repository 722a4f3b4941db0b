// The shared helpers of the summary readers (summary_helpers.hpp).
#include "summary_kit/summary_helpers.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/json_writer.hpp"
#include "base/text_utf8.hpp"

namespace lq {
namespace {

// Counted from the root at depth 0, so a value inside 100 nested containers still passes. The
// nesting messages of the budgets below spell out this number, so both must change together.
constexpr std::size_t kJsonMaxDepth = 100;
constexpr std::size_t kDisplayTextCap = 2097152;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool is_quote(char c) { return c == '"' || c == '\''; }

// Each end is stripped on its own and the quotes need not match: "a' gives a, and a text of quotes
// alone becomes empty. The result is a view into the argument.
std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Every row leaves out string_limit, so the struct's default of 2097152 applies, the number the
// third message names. The value limit is written twice, in the count message and as the last
// field, and the two must agree.
const JsonValueBudget kJsonSchemaBudget{"JSON Schema nesting exceeds 100 levels",
                                        "JSON Schema document contains more than 300000 values",
                                        "JSON Schema string exceeds 2097152 bytes", 300000};
const JsonValueBudget kKubernetesJsonBudget{"Kubernetes JSON nesting exceeds 100 levels",
                                            "Kubernetes JSON contains more than 300000 values",
                                            "Kubernetes JSON string exceeds 2097152 bytes", 300000};
const JsonValueBudget kCloudEventsBudget{"CloudEvents JSON nesting exceeds 100 levels",
                                         "CloudEvents JSON contains more than 300000 values",
                                         "CloudEvents JSON string exceeds 2097152 bytes", 300000};
const JsonValueBudget kMergePatchBudget{"JSON Merge Patch nesting exceeds 100 levels",
                                        "JSON Merge Patch contains more than 300000 values",
                                        "JSON Merge Patch string exceeds 2097152 bytes", 300000};
// The one row with a value limit of 400000 instead of 300000.
const JsonValueBudget kHarBudget{"HAR nesting exceeds 100 levels", "HAR document contains more than 400000 values",
                                 "HAR string exceeds 2097152 bytes", 400000};
const JsonValueBudget kWaczManifestBudget{"WACZ manifest nesting exceeds 100 levels",
                                          "WACZ manifest contains more than 300000 values",
                                          "WACZ manifest string exceeds 2097152 bytes", 300000};
const JsonValueBudget kJsonApiBudget{"JSON:API nesting exceeds 100 levels", "JSON:API contains more than 300000 values",
                                     "JSON:API string exceeds 2097152 bytes", 300000};
const JsonValueBudget kOpenApiBudget{"OpenAPI nesting exceeds 100 levels",
                                     "OpenAPI document contains more than 300000 values",
                                     "OpenAPI string exceeds 2097152 bytes", 300000};
const JsonValueBudget kPostmanBudget{"Postman nesting exceeds 100 levels",
                                     "Postman collection contains more than 300000 values",
                                     "Postman string exceeds 2097152 bytes", 300000};
const JsonValueBudget kAsyncApiBudget{"AsyncAPI nesting exceeds 100 levels",
                                      "AsyncAPI document contains more than 300000 values",
                                      "AsyncAPI string exceeds 2097152 bytes", 300000};

// Recursion is bounded: the depth test comes first and stops at 101 levels.
Status json_value_budget(const JsonValue& value, std::size_t depth, std::uint64_t& counter,
                         const JsonValueBudget& budget) {
  // After the pre-scan of the same text this test has nothing left to catch, since 100 open
  // brackets put the deepest value at depth 100. It protects callers that walk a value they got
  // another way.
  if (depth > kJsonMaxDepth) return ConvertError::limit(std::string(budget.nesting_message));
  // The counter belongs to the caller and is shared by the whole recursion. Holding it at the
  // maximum keeps it from wrapping to 0 and slipping back under the limit.
  if (counter != UINT64_MAX) ++counter;
  // With a limit of 300000 the 300000th value passes and the next one fails. This comes before the
  // string test, so a value that breaks both limits reports the count message.
  if (counter > budget.value_limit) return ConvertError::limit(std::string(budget.count_message));
  switch (value.kind) {
    case JsonValue::Kind::String:
      // The size is in bytes, not characters, and a string of exactly the limit passes.
      if (value.string.size() > budget.string_limit) return ConvertError::limit(std::string(budget.string_message));
      return ok_status();
    case JsonValue::Kind::Array:
      for (const JsonValue& element : value.elements) LQ_TRY(json_value_budget(element, depth + 1, counter, budget));
      return ok_status();
    case JsonValue::Kind::Object:
      // An object costs one for itself and one for each member value, so {"a": 1, "b": 2} raises
      // the counter by 3.
      for (const JsonMember& member : value.members)
        LQ_TRY(json_value_budget(member.value, depth + 1, counter, budget));
      return ok_status();
    default: return ok_status();
  }
}

Status json_nesting_prescan(std::string_view text, const JsonValueBudget& budget) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Tested before the increment: the 100th open bracket takes the depth from 99 to 100, and
      // the 101st fails.
      if (depth == kJsonMaxDepth) return ConvertError::limit(std::string(budget.nesting_message));
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket at depth 0 is ignored, because the unsigned depth would wrap.
      // Bracket kinds are not matched here; malformed text is left for the JSON reader to report.
      --depth;
    }
  }
  return ok_status();
}

Result<JsonValue> parse_json_under_budget(std::string_view text, const JsonValueBudget& budget,
                                          std::string_view parse_prefix) {
  // Must stay ahead of parse_json, so that text nested too deeply is turned away before the parser
  // sees it. The value and string limits need the parsed tree and so come after.
  LQ_TRY(json_nesting_prescan(text, budget));
  JsonParseResult parsed = parse_json(text);
  if (!parsed.value) return ConvertError::invalid(std::string(parse_prefix) + parsed.error);
  std::uint64_t counter = 0;
  LQ_TRY(json_value_budget(*parsed.value, 0, counter, budget));
  // The move hands over the parsed tree; without it the whole document would be copied into the
  // result.
  return std::move(*parsed.value);
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // The text is longer than max_bytes here, so text[cut] is in range. For "aé" (61 C3 A9) and a
  // limit of 2, the byte at 2 is a continuation byte, cut steps back to 1 and only "a" is kept.
  std::size_t cut = max_bytes;
  // Continuation bytes (10xxxxxx) never begin a character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string truncate_text_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::string out(text.substr(0, utf8_prefix_length(text, max_bytes)));
  // The ellipsis comes on top of the limit, so a cut text can be up to max_bytes + 3 bytes long.
  out += kEllipsis;
  return out;
}

std::string truncate_text_2mib(std::string_view text) { return truncate_text_bytes(text, kDisplayTextCap); }

std::string truncate_text_512(std::string_view text) { return truncate_text_bytes(text, 512); }

// Steps through the text one decoded character at a time, so the work is bounded by max_chars and
// not by the length of the text.
std::string truncate_text_chars(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars; ++n) {
    if (pos >= text.size()) return std::string(text);
    pos += decode_utf8_at(text, pos).length;
  }
  // Reached with exactly max_chars characters passed. "abc" with a limit of 3 ends at the end of
  // the text and comes back whole; with a limit of 2 it becomes "ab…".
  if (pos >= text.size()) return std::string(text);
  std::string out(text.substr(0, pos));
  out += kEllipsis;
  return out;
}

bool is_plain_path_key(std::string_view key) {
  if (key.empty() || is_ascii_digit(key.front())) return false;
  for (const char c : key) {
    if (!is_ascii_alnum(c) && c != '_' && c != '$') return false;
  }
  return true;
}

// With the parent $ the key name gives $.name, while a-b, 2x and the empty key give $["a-b"],
// $["2x"] and $[""]. The JSON quoting keeps a quote or bracket inside a key from being read as
// part of the path.
std::string member_path(std::string_view parent, std::string_view key) {
  std::string path(parent);
  if (is_plain_path_key(key)) {
    path += '.';
    path += key;
  } else {
    path += '[';
    append_json_string(path, key);
    path += ']';
  }
  return path;
}

std::uint64_t count_flow_items(std::string_view text) {
  const std::string_view t = trim_unicode_white_space(text);
  if (t.empty() || t == "null" || t == "{}" || t == "[]") return 0;
  const bool mapping = t.front() == '{';
  if (!mapping && t.front() != '[') return t.front() == '-' ? 1 : 0;
  const char open = mapping ? '{' : '[';
  const char close = mapping ? '}' : ']';
  // All leading and trailing brackets of the value's own kind come off, not just one pair. [a, [b,
  // c]] leaves "a, [b, c", which splits into three pieces and counts 3.
  std::string_view body = t;
  while (!body.empty() && (body.front() == open || body.front() == close)) body.remove_prefix(1);
  while (!body.empty() && (body.back() == open || body.back() == close)) body.remove_suffix(1);
  std::uint64_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = body.find(',', start);
    const std::string_view piece = body.substr(start, comma == std::string_view::npos ? body.npos : comma - start);
    // A mapping piece counts only if it holds a colon, a sequence piece only if it is not blank.
    // So {a: 1, b: 2} gives 2, and the trailing comma in [a, ] adds nothing.
    if (mapping ? piece.find(':') != std::string_view::npos : !trim_unicode_white_space(piece).empty()) ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return count;
}

void append_shown_string(std::string& out, std::string_view text) {
  std::string quoted;
  append_json_string(quoted, text);
  // Only characters beyond ASCII are ever rewritten below, so a quoted form that is all ASCII can
  // be appended as it is.
  const bool plain =
      std::none_of(quoted.begin(), quoted.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (plain) {
    out += quoted;
    return;
  }
  out.reserve(out.size() + quoted.size());
  for (std::size_t i = 0; i < quoted.size();) {
    const Utf8Step step = decode_utf8_at(quoted, i);
    // An invalid sequence becomes 0, which matches none of the tests below, so its bytes are
    // copied unchanged.
    const char32_t c = step.valid ? step.scalar : 0;
    if (c == 0xFFFE || c == 0xFFFF || (c > 0x7F && is_unicode_white_space(c))) {
      // Written as its escape: a page cannot carry the noncharacters, and the line wrapper
      // would break or join the text at any other white space.
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u";
      // Takes four bits at a time from the top: U+2028 gives 2, 0, 2, 8. Four digits are enough
      // because Unicode has no white space above U+FFFF.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    } else {
      out.append(quoted, i, step.length);
    }
    i += step.length;
  }
}

std::string yaml_scalar_text(std::string_view text) {
  std::string_view t = trim_unicode_white_space(text);
  // The space before # is required, so a#b stays whole. The cut comes before the quotes are
  // stripped: "x" # note becomes "x" and then x.
  if (const std::size_t comment = t.find(" #"); comment != std::string_view::npos) {
    t = trim_unicode_white_space(t.substr(0, comment));
  }
  return std::string(strip_quotes(t));
}

std::string unquote_scalar(std::string_view text) { return std::string(strip_quotes(trim_unicode_white_space(text))); }

// Counts bytes, so a tab is 1 and a no-break space is 2. A blank line gives its whole length.
std::size_t line_indent(std::string_view line) { return line.size() - trim_start_unicode_white_space(line).size(); }

std::size_t IndentLevels::level(std::size_t indent, bool dash) {
  // Doubling leaves room for the half column of a dash. A key at indent 2 becomes 4 and gets level
  // 0; a dash line under it at indent 2 becomes 5 and gets level 1; the next key at indent 2 is 4
  // again, closes both and returns to level 0.
  indent = indent * 2 + (dash ? 1 : 0);
  while (!open_.empty() && open_.back() >= indent) open_.pop_back();
  // After the pops every open entry is smaller than this one, so the list stays strictly ascending
  // and its size is the number of ancestors. Lines must therefore be passed in file order.
  const std::size_t level = open_.size();
  open_.push_back(indent);
  return level;
}

}  // namespace lq
