// The helpers of internal.hpp that several formats of this folder share.
#include "api_config/internal.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "api_config/summary_helpers.hpp"
#include "base/json_writer.hpp"
#include "base/read_input.hpp"
#include "base/text_utf8.hpp"
#include "detect/sniff_head.hpp"
#include "detect/sniff_text.hpp"

namespace lq::api_config {

bool head_is_utf8(HeadBytes head) { return is_valid_utf8(head_view(head)); }

bool has_leading_white_space(std::string_view line) { return leading_white_space_bytes(line) > 0; }

bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2) {
  std::size_t seen = 0;
  bool found = false;
  any_line(text, [&](std::string_view line) {
    if (seen == max_lines) return true;
    ++seen;
    const std::string_view t = skip_unicode_white_space(line);
    found = t.starts_with(prefix1) || (!prefix2.empty() && t.starts_with(prefix2));
    return found;
  });
  return found;
}

Result<std::string> read_utf8_input(const Path& input_path, const ConvertOptions& options, std::uint64_t cap,
                                    std::string_view label, std::string_view utf8_prefix) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, cap), label));
  std::string text(bytes.begin(), bytes.end());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid(std::string(utf8_prefix) + *fault);
  }
  return text;
}

bool starts_as_json_object(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  const std::string_view rest = trim_start_unicode_white_space(text);
  if (rest.starts_with(kBom)) return starts_as_json_object(rest);
  return rest.starts_with('{');
}

std::vector<DocumentBlock> summary_blocks(std::string heading, const std::vector<std::string>& lines,
                                          std::vector<std::string> header, std::vector<std::vector<std::string>> rows,
                                          bool wrap_cells) {
  std::string paragraph;
  for (const std::string& line : lines) {
    if (!paragraph.empty()) paragraph += '\n';
    paragraph += line;
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(heading), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(paragraph)}});
  Table table;
  table.alignments.assign(header.size(), ColumnAlignment::Left);
  table.header = std::move(header);
  table.rows = std::move(rows);
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), wrap_cells}});
  return blocks;
}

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

bool is_yaml_filler_line(std::string_view t) { return t.empty() || t.front() == '#' || t == "---" || t == "..."; }

std::string url_without_password(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme_end + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::string_view authority = url.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start + colon));
  out += url.substr(start + at);
  return out;
}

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

std::string_view json_type_name(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return "boolean";
    case JsonValue::Kind::Number: return "number";
    case JsonValue::Kind::String: return "string";
    case JsonValue::Kind::Array: return "array";
    case JsonValue::Kind::Object: return "object";
  }
  return "null";
}

std::string join_texts(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace lq::api_config
