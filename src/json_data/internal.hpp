// Helpers shared by the sniffers and converters of this folder; private to the folder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/converter.hpp"
#include "sniff/sniff_head.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {

// The listing of one JSON text by the generic viewer: the "JSON data" heading and one
// paragraph per line, with the viewer's warnings. Used by the "json" and "jsonseq" readers.
struct JsonPreview {
  std::vector<DocumentBlock> blocks;
  Warnings warnings;
};
// The text must be valid UTF-8. Budgets fail with LimitExceeded, the reader with
// InvalidInput "invalid JSON input: ..." or "invalid trailing JSON data: ...".
// The value and text caps grow with max_xml_events (preview_cap) when options are given;
// a refusal at either then names that option.
Result<JsonPreview> build_json_preview(std::string_view text, const ConvertOptions* options = nullptr);

// The bounded checks of the JSON vocabularies: the nesting pre-scan of the raw text and the
// bounded walk of the parsed value with a format's limits and messages.
using JsonWalkLimits = JsonValueBudget;
Status prescan_json_nesting(std::string_view text, const JsonWalkLimits& limits);
Status check_json_value(const JsonValue& value, const JsonWalkLimits& limits);
// The text when it has at most 256 bytes, else its first bytes up to a character boundary at
// or before 256 and "…".
std::string truncate_text_256(std::string_view text);

}  // namespace lq

namespace lq::json_data {

inline constexpr std::string_view kEmDash = "\xE2\x80\x94";
inline constexpr std::uint64_t kJsonVocabularyMaxInput = 67108864;

bool is_string_equal(const JsonValue* v, std::string_view text);

bool is_array(const JsonValue* v);

bool is_object(const JsonValue* v);

bool has_any(const DecodedHead& h, std::initializer_list<std::string_view> needles);

// The parsed rest of the head when it is one whole JSON value.
std::optional<JsonValue> parse_rest(const DecodedHead& h);

// The road of most vocabularies: the text (already read and UTF-8 checked) through the
// nesting pre-scan, the JSON reader (its failure InvalidInput `invalid_prefix` + message)
// and the bounded walk.
Result<JsonValue> parse_vocabulary_json(std::string_view text, const JsonWalkLimits& limits,
                                        std::string_view invalid_prefix);
// Reads the input under min(max_input_bytes, 64 MiB) with `label`, checks UTF-8 (failure
// InvalidInput `utf8_prefix` + the decoder's message) and parses it as above.
Result<JsonValue> read_vocabulary_json(const Path& input_path, const ConvertOptions& options, std::string_view label,
                                       std::string_view utf8_prefix, const JsonWalkLimits& limits,
                                       std::string_view invalid_prefix);

// The page stamp of a converter: format id, kind label (set when the page title is empty)
// and notice sentence.
struct PageStamp {
  std::string_view format_id;
  std::string_view kind_label;
  std::string_view notice;
};
// Renders the blocks once through the stamp's FormatNotice carrying `warnings`, and returns
// the warnings as the converter's result.
ConvertResult render_stamped(std::vector<DocumentBlock> blocks, const PageStamp& stamp, Warnings warnings,
                             PageSink& sink, const ConvertOptions& options);

// The string member `name` when it is a string, else `fallback`.
std::string string_or(const JsonValue& object, std::string_view name, std::string_view fallback);
// The number of elements of the array member `name`, else 0.
std::uint64_t array_length(const JsonValue& object, std::string_view name);
// The first `max_chars` characters (Unicode scalar values) of a text, with nothing marking
// the cut.
std::string_view first_chars(std::string_view text, std::size_t max_chars);
// The shortest decimal digits that read back as the same double, written positionally
// without an exponent and without a trailing ".0": 1e20 is "100000000000000000000", 2^64 is
// "18446744073709552000", 1e-7 is "0.0000001", -0.0 is "-0"; infinities are "inf" and "-inf".
void append_plain_shortest(std::string& out, double value);
// Saturating addition of the summary counters.
inline void bump(std::uint64_t& counter, std::uint64_t by = 1) {
  counter = counter > UINT64_MAX - by ? UINT64_MAX : counter + by;
}

}  // namespace lq::json_data
