// Helpers shared by the summary readers of JSON and YAML inputs (this folder's converters
// and the Docker Compose and Terraform plan readers): the per-format budget walk over a
// parsed JSON document, the nesting pre-scan that runs before the JSON reader, display-text
// bounds, node paths, and the line-level YAML text functions of the readers that scan YAML
// text by indentation after the loader accepted it. Pure functions; only the budget walk
// and the pre-scan fail, always with LimitExceeded and the format's own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "core/error.hpp"
#include "core/option_caps.hpp"

namespace lq {

// One format's row of the JSON value budget: its three messages, its value limit and its
// string limit. The nesting limit (100 below the root) is shared.
struct JsonValueBudget {
  std::string_view nesting_message;
  std::string_view count_message;
  std::string_view string_message;
  std::uint64_t value_limit = 300000;
  std::size_t string_limit = 2097152;
};

// The rows of the readers built here.
extern const JsonValueBudget kJsonSchemaBudget;
extern const JsonValueBudget kKubernetesJsonBudget;
extern const JsonValueBudget kCloudEventsBudget;
extern const JsonValueBudget kMergePatchBudget;
extern const JsonValueBudget kHarBudget;
extern const JsonValueBudget kWaczManifestBudget;
extern const JsonValueBudget kJsonApiBudget;
extern const JsonValueBudget kOpenApiBudget;
extern const JsonValueBudget kPostmanBudget;
extern const JsonValueBudget kAsyncApiBudget;

// Walks `value` (at `depth`, the root at 0) depth-first, a container before its contents and
// object members in ascending key order; every value raises `counter` (saturating).
Status json_value_budget(const JsonValue& value, std::size_t depth, std::uint64_t& counter,
                         const JsonValueBudget& budget);

// The byte-level bracket scan over raw JSON text: brackets outside strings nest, and one
// that would take the depth above 100 fails with the format's nesting message.
Status json_nesting_prescan(std::string_view text, const JsonValueBudget& budget);

// The pre-scan, the JSON reader (its failure is InvalidInput `parse_prefix` + message) and
// the budget walk, in that order.
Result<JsonValue> parse_json_under_budget(std::string_view text, const JsonValueBudget& budget,
                                          std::string_view parse_prefix);

// The length of the longest prefix of `text` of at most `max_bytes` bytes that ends on a
// character boundary.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes);

// The text when it has at most `max_bytes` bytes, else its longest prefix on a character
// boundary followed by "…".
std::string truncate_text_bytes(std::string_view text, std::size_t max_bytes);
std::string truncate_text_2mib(std::string_view text);
std::string truncate_text_512(std::string_view text);
// The text when it has at most `max_chars` characters, else its first `max_chars` and "…".
std::string truncate_text_chars(std::string_view text, std::size_t max_chars);

// Appends a string value in its quoted JSON form as a data preview shows it: the two
// characters a page cannot carry (U+FFFE, U+FFFF) and the white space other than ASCII
// (no-break spaces, line and paragraph separators, ...) as their \uXXXX escapes. Runs of
// spaces stay as they are: the listings keep them on the page (Paragraph::keep_spaces).
void append_shown_string(std::string& out, std::string_view text);

// Whether a key may stand in a dotted path: a non-empty run of ASCII letters, digits, '_'
// and '$' that does not begin with a digit.
bool is_plain_path_key(std::string_view key);
// "{parent}.{key}" for a plain key, else "{parent}[{key as a JSON string}]".
std::string member_path(std::string_view parent, std::string_view key);

// The number of entries of a YAML flow value written on one line (nesting and quotes are
// not respected); 1 for a block-sequence dash line, 0 for anything else.
std::uint64_t count_flow_items(std::string_view text);
// The value part of a `key: value` line as display text: trimmed, cut before the first
// " #", trimmed again, quotes stripped from both ends.
std::string yaml_scalar_text(std::string_view text);
// Trimmed, then every double quote and apostrophe stripped from both ends.
std::string unquote_scalar(std::string_view text);

// The indentation of a line: the bytes of white space at its start.
std::size_t line_indent(std::string_view line);

// Reads YAML block structure by relative indentation: a line's level is the number of open
// ancestors (earlier lines indented less than it and not closed by a line at or left of
// their own indentation). A file indented by four spaces per level gets the same levels as
// its two-space twin. A sequence entry ("- ...") written at its key's own indentation is
// still that key's child, so a dash line counts as half a column deeper than its indent.
class IndentLevels {
 public:
  // The level of a line with this indentation (0 for the left margin); `dash` tells that the
  // line's content begins with "-".
  std::size_t level(std::size_t indent, bool dash = false);
  void reset() { open_.clear(); }

 private:
  std::vector<std::size_t> open_;
};

}  // namespace lq
