// The JSON summary kit: reading a text input whole as UTF-8, the summary document most data
// readers write (a heading, lines and a table), and the small JSON value helpers their
// summaries share. The API, configuration and JSON data families and the XML vocabularies
// call these. Pure functions but for the input reads; they keep no state and may run on any
// thread.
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

namespace lq::summary_kit {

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

// A JSON number as the JSON writer spells it (integers in decimal, other numbers in the
// shortest form that reads back the same).
std::string json_number_text(const JsonValue& number);

// The value written as compact JSON: no white space, members in key order.
void append_compact_json(std::string& out, const JsonValue& value);
// The JSON type name of a value: "null", "boolean", "number", "string", "array", "object".
std::string_view json_type_name(const JsonValue& value);

}  // namespace lq::summary_kit
