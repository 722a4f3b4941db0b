// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "base/text_lines.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"
#include "core/options.hpp"

#include "sniff/sniff_text.hpp"

namespace lq::api_config {

// The mark of an empty or absent value in the summary tables.
inline constexpr std::string_view kEmDash = "\xE2\x80\x94";

// Whether the head is well-formed UTF-8 as a whole; a character cut at the end of the head
// makes it ill-formed.
bool head_is_utf8(HeadBytes head);

bool has_leading_white_space(std::string_view line);

// Whether one of the first `max_lines` lines of `text` begins, after its leading white
// space, with `prefix`.
bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2);

// Reads the whole input under min(max_input_bytes, cap) with `label` and decodes it as
// UTF-8; a text that is not fails with InvalidInput `utf8_prefix` + the decoder's description.
Result<std::string> read_utf8_input(const Path& input_path, const ConvertOptions& options, std::uint64_t cap,
                                    std::string_view label, std::string_view utf8_prefix);
// The same with `cap` a default that max_input_bytes raises (read_input_under_option).
Result<std::string> read_utf8_input_under_option(const Path& input_path, const ConvertOptions& options,
                                                 std::uint64_t cap, std::string_view label,
                                                 std::string_view utf8_prefix);

// Whether the text, after leading U+FEFF characters and white space, begins with "{": the
// JSON path of the readers that take JSON or YAML.
bool starts_as_json_object(std::string_view text);

// The summary document of most readers here: a level-1 heading, a paragraph of lines joined
// by line feeds and a table whose columns are all left-aligned. With `wrap_cells` a cell too
// wide for its column wraps onto more lines; without, it is cut with "…".
std::vector<DocumentBlock> summary_blocks(std::string heading, const std::vector<std::string>& lines,
                                          std::vector<std::string> header, std::vector<std::vector<std::string>> rows,
                                          bool wrap_cells = false);

// The string member `name` of an object; nullptr when the value is not an object, the member
// is missing or it is not a string.
const std::string* string_member(const JsonValue& value, std::string_view name);
// The member `name` of an object when it is an object (or array); nullptr otherwise.
const JsonValue* object_member(const JsonValue& value, std::string_view name);
const JsonValue* array_member(const JsonValue& value, std::string_view name);

// Whether any object at or below the value has a member named exactly "$ref". The value has
// passed the budget walk, so the recursion is at most 100 levels deep.
bool json_contains_ref(const JsonValue& value);

// One significant line of a YAML text read by indentation: `t` is the line trimmed of
// Unicode white space, `indent` its leading white-space bytes, and, when `t` holds a colon,
// `key` is the text before the first colon unquoted (`unquote_scalar`) and `value` the text
// after it cleaned as a scalar (`yaml_scalar_text`).
struct YamlKeyLine {
  std::string_view t;
  std::size_t indent = 0;
  bool has_colon = false;
  std::string key;
  std::string value;
};
YamlKeyLine read_yaml_key_line(std::string_view line);
// Whether the trimmed line carries nothing for a scan: empty, a comment, "---" or "...".
bool is_yaml_filler_line(std::string_view t);

// The lines of a YAML text as key lines, in order. A key whose value is a block scalar
// header ("|" or ">", with a chomping and an indentation indicator in either order, perhaps
// a comment) takes the block's text as its value, literal or folded and chomped as YAML
// does, and the block's lines are not returned as lines of their own.
class YamlKeyLineReader {
 public:
  explicit YamlKeyLineReader(std::string_view text) : lines_(text) {}
  std::optional<YamlKeyLine> next();

 private:
  std::optional<std::string_view> take();
  std::string block_scalar(std::string_view header, std::size_t parent_indent);

  TextLines lines_;
  std::optional<std::string_view> pending_;
};

// The text with the password of a URL's userinfo left out: for a text holding "://", the
// authority runs from there to the first "/", "?" or "#"; when it holds an "@", the part of
// the userinfo (before the last "@") from its first ":" on is dropped. "amqp://u:p@h/x"
// becomes "amqp://u@h/x"; any other text is returned unchanged.
std::string url_without_password(std::string_view url);

// A JSON number as the JSON writer spells it (integers in decimal, other numbers in the
// shortest form that reads back the same).
std::string json_number_text(const JsonValue& number);

// The value written as compact JSON: no white space, members in key order.
void append_compact_json(std::string& out, const JsonValue& value);
// The JSON type name of a value: "null", "boolean", "number", "string", "array", "object".
std::string_view json_type_name(const JsonValue& value);

// Saturating increments of the unsigned 64-bit counters of the summaries.
inline void bump_counter(std::uint64_t& counter, std::uint64_t by = 1) {
  counter = counter > UINT64_MAX - by ? UINT64_MAX : counter + by;
}

// The items joined by `separator`.
std::string join_texts(const std::vector<std::string>& items, std::string_view separator);

}  // namespace lq::api_config
