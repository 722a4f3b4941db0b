/*
 * Reads whole text inputs, looks up JSON members by type, writes JSON values back as text and
 * builds the blocks of a summary page. The two readers differ in how they apply the size cap but
 * share one UTF-8 check. The member lookups return pointers into the caller's JSON tree, with null
 * for both a missing member and one of another type. Nothing is kept between calls, so the
 * functions can be used in any order.
 */
#include "summary_kit/json_summary.hpp"

#include <algorithm>
#include <utility>

#include "base/json_writer.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq::summary_kit {

namespace {

// Copies the bytes first and then checks the copy; a fault is reported behind the caller's prefix,
// so each format keeps its own wording.
Result<std::string> utf8_text(const std::vector<std::uint8_t>& bytes, std::string_view utf8_prefix) {
  std::string text(bytes.begin(), bytes.end());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid(std::string(utf8_prefix) + *fault);
  }
  return text;
}

}  // namespace

Result<std::string> read_utf8_input(const Path& input_path, const ConvertOptions& options, std::uint64_t cap,
                                    std::string_view label, std::string_view utf8_prefix) {
  // The smaller of the option and the format's cap is passed on as a single limit.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, cap), label));
  return utf8_text(bytes, utf8_prefix);
}

Result<std::string> read_utf8_input_under_option(const Path& input_path, const ConvertOptions& options,
                                                 std::uint64_t cap, std::string_view label,
                                                 std::string_view utf8_prefix) {
  // Here the option and the cap go to the reader separately instead of being merged into one limit
  // first.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, read_input_under_option(input_path, options, cap, label));
  return utf8_text(bytes, utf8_prefix);
}

// Looks only at the first significant character and does not parse, so "{oops" passes, while "[1]"
// and empty text do not. Byte order marks may stand before or after the leading white space.
bool starts_as_json_object(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  const std::string_view rest = trim_start_unicode_white_space(text);
  // The recursive call starts with a mark that its loop removes, so the text gets shorter each
  // time and the recursion ends.
  if (rest.starts_with(kBom)) return starts_as_json_object(rest);
  return rest.starts_with('{');
}

// Always gives three blocks in this order: heading, paragraph, table. The lines are joined by line
// breaks into one paragraph.
std::vector<DocumentBlock> summary_blocks(std::string heading, const std::vector<std::string>& lines,
                                          std::vector<std::string> header, std::vector<std::vector<std::string>> rows,
                                          bool wrap_cells) {
  std::string paragraph;
  for (const std::string& line : lines) {
    // Tests the text gathered so far, not the index, so empty lines at the start add no break: "",
    // "a", "b" gives "a" and "b" on two lines.
    if (!paragraph.empty()) paragraph += '\n';
    paragraph += line;
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(heading), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(paragraph)}});
  Table table;
  // Must come before the header is moved, because its size cannot be relied on afterwards.
  table.alignments.assign(header.size(), ColumnAlignment::Left);
  table.header = std::move(header);
  table.rows = std::move(rows);
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), wrap_cells}});
  return blocks;
}

// The pointer refers to the string inside value and is valid only while that tree lives unchanged.
const std::string* string_member(const JsonValue& value, std::string_view name) {
  const JsonValue* member = value.member(name);
  return member != nullptr && member->is_string() ? &member->string : nullptr;
}

const JsonValue* object_member(const JsonValue& value, std::string_view name) {
  const JsonValue* member = value.member(name);
  return member != nullptr && member->is_object() ? member : nullptr;
}

const JsonValue* array_member(const JsonValue& value, std::string_view name) {
  const JsonValue* member = value.member(name);
  return member != nullptr && member->is_array() ? member : nullptr;
}

// Integers are printed from their own 64-bit fields; going through a double would lose digits
// above 2^53. Floats leave the switch and use the JSON writer.
std::string json_number_text(const JsonValue& number) {
  switch (number.number_kind) {
    case JsonValue::NumberKind::Unsigned: return std::to_string(number.unsigned_number);
    case JsonValue::NumberKind::Signed: return std::to_string(number.signed_number);
    case JsonValue::NumberKind::Float: break;
  }
  std::string out;
  append_json_number(out, number.float_number);
  return out;
}

// Appends to out without spaces and keeps members in stored order, so {"a": [1, 2]} becomes
// {"a":[1,2]}. It calls itself once per nested value, so stack use grows with the depth of the
// tree.
void append_compact_json(std::string& out, const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null: out += "null"; return;
    case JsonValue::Kind::Boolean: out += value.boolean ? "true" : "false"; return;
    case JsonValue::Kind::Number: out += json_number_text(value); return;
    case JsonValue::Kind::String: append_json_string(out, value.string); return;
    case JsonValue::Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < value.elements.size(); ++i) {
        if (i != 0) out += ',';
        append_compact_json(out, value.elements[i]);
      }
      out += ']';
      return;
    case JsonValue::Kind::Object:
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i != 0) out += ',';
        append_json_string(out, value.members[i].name);
        out += ':';
        append_compact_json(out, value.members[i].value);
      }
      out += '}';
      return;
  }
}

// The returned views point to string literals and stay valid after value is gone.
std::string_view json_type_name(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return "boolean";
    case JsonValue::Kind::Number: return "number";
    case JsonValue::Kind::String: return "string";
    case JsonValue::Kind::Array: return "array";
    case JsonValue::Kind::Object: return "object";
  }
  // Reached only if kind holds a value outside the enumeration.
  return "null";
}

}  // namespace lq::summary_kit
