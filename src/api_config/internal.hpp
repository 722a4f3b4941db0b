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
#include "summary_kit/json_summary.hpp"

namespace lq::api_config {

// The JSON summary kit's helpers, used here unqualified.
using summary_kit::append_compact_json;
using summary_kit::array_member;
using summary_kit::json_number_text;
using summary_kit::json_type_name;
using summary_kit::object_member;
using summary_kit::read_utf8_input;
using summary_kit::read_utf8_input_under_option;
using summary_kit::starts_as_json_object;
using summary_kit::string_member;
using summary_kit::summary_blocks;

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

// Saturating increments of the unsigned 64-bit counters of the summaries.
inline void bump_counter(std::uint64_t& counter, std::uint64_t by = 1) {
  counter = counter > UINT64_MAX - by ? UINT64_MAX : counter + by;
}

// The items joined by `separator`.
std::string join_texts(const std::vector<std::string>& items, std::string_view separator);

}  // namespace lq::api_config
