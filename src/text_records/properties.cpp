// The "properties" format: Java properties files read the way the platform's loader reads
// them (logical lines joined by odd trailing backslashes, "#" and "!" comments, the key ending
// at its first unescaped separator, \uXXXX escapes, a later duplicate replacing the value),
// shown as one paragraph per key: a JSON-path-like selector and the value as a JSON string,
// so that white space, controls and quotes stay visible. Nothing in a value is interpreted.
//
// The loader reads ISO-8859-1, but most files written today are UTF-8: a file whose bytes
// are valid UTF-8 is read as UTF-8, any other as ISO-8859-1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json_writer.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "text_records/text_records.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kPropertiesMaxInput = 16777216;
constexpr std::size_t kPropertiesMaxPhysicalLines = 100000;
constexpr std::size_t kPropertiesMaxPhysicalLine = 1048576;
constexpr std::size_t kPropertiesMaxLogicalLine = 2097152;
constexpr std::size_t kPropertiesMaxKeys = 200000;
constexpr std::size_t kPropertiesMaxPath = 4096;
constexpr std::size_t kPropertiesMaxText = 33554432;

bool is_properties_space(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string_view skip_properties_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_properties_space(text[i])) ++i;
  return text.substr(i);
}

// The length of the UTF-8 sequence led by `b` (1 for a stray continuation byte, which the
// UTF-8 or ISO-8859-1 decoding of the input never leaves).
std::size_t utf8_sequence_length(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// Where an unescape error happened, for its message: the physical line the logical line
// started on and the escape as written.
std::string escape_context(std::size_t line, std::string_view escape) {
  return " (line " + std::to_string(line) + ", escape " + std::string(escape) + ")";
}

// Unescapes a key or a value. Escapes other than \uXXXX stand for whole characters; \uXXXX
// gives one UTF-16 code unit, and a high surrogate must be followed at once by an escaped low
// one. Literal characters are never surrogates (the text is valid UTF-8).
Result<std::string> unescape_properties(std::string_view text, std::size_t line) {
  std::string out;
  out.reserve(text.size());
  char32_t high = 0;  // a pending high surrogate
  std::size_t high_at = 0;
  auto unpaired = [&](char32_t unit, std::size_t at) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(unit >> shift) & 0xF];
    return ConvertError::invalid("Java properties Unicode escapes do not form valid UTF-16: unpaired surrogate " +
                                 name + escape_context(line, text.substr(at, 6)));
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      if (high != 0) return unpaired(high, high_at);
      const std::size_t n = std::min(utf8_sequence_length(static_cast<unsigned char>(c)), text.size() - i);
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    const char e = text[i + 1];
    if (e != 'u') {
      if (high != 0) return unpaired(high, high_at);
      switch (e) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'f': out += '\f'; break;
        default: {
          const std::size_t n = std::min(utf8_sequence_length(static_cast<unsigned char>(e)), text.size() - i - 1);
          out.append(text.substr(i + 1, n));
          i += n - 1;
        }
      }
      i += 2;
      continue;
    }
    // Four characters must follow; they are counted as characters, not bytes.
    const std::size_t digits_at = i + 2;
    std::size_t end = digits_at;
    int characters = 0;
    while (characters < 4 && end < text.size()) {
      end += std::min(utf8_sequence_length(static_cast<unsigned char>(text[end])), text.size() - end);
      ++characters;
    }
    if (characters < 4)
      return ConvertError::invalid("Java properties Unicode escape must contain exactly four hex digits" +
                                   escape_context(line, text.substr(i)));
    char32_t unit = 0;
    for (std::size_t k = digits_at; k < end; ++k) {
      const int v = ascii_hex_value(text[k]);
      if (v < 0)
        return ConvertError::invalid("Java properties Unicode escape contains a non-hex digit" +
                                     escape_context(line, text.substr(i, end - i)));
      unit = (unit << 4) | static_cast<char32_t>(v);
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (high == 0) return unpaired(unit, i);
      append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else {
      if (high != 0) return unpaired(high, high_at);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high = unit;
        high_at = i;
      } else {
        append_utf8(out, unit);
      }
    }
    i = end;
  }
  if (high != 0) return unpaired(high, high_at);
  return out;
}

struct PropertiesCatalog {
  std::vector<std::pair<std::string, std::string>> entries;
  std::unordered_map<std::string, std::size_t> positions;
  std::uint64_t duplicates = 0;
};

// Splits one complete logical line into key and value and stores the pair.
Status store_logical_line(std::string_view line, std::size_t first_line, PropertiesCatalog& catalog) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (is_properties_space(c) || c == ':' || c == '=') break;
    ++i;
  }
  i = std::min(i, line.size());
  const std::string_view raw_key = line.substr(0, i);
  std::string_view rest;
  if (i < line.size()) {
    const bool at_space = is_properties_space(line[i]);
    rest = skip_properties_space(line.substr(i + 1));
    if (at_space && !rest.empty() && (rest.front() == ':' || rest.front() == '=')) {
      rest = skip_properties_space(rest.substr(1));
    }
  }
  LQ_ASSIGN_OR_RETURN(std::string key, unescape_properties(raw_key, first_line));
  LQ_ASSIGN_OR_RETURN(std::string value, unescape_properties(rest, first_line));
  const auto found = catalog.positions.find(key);
  if (found != catalog.positions.end()) {
    catalog.entries[found->second].second = std::move(value);
    if (catalog.duplicates != UINT64_MAX) ++catalog.duplicates;
    return ok_status();
  }
  if (catalog.entries.size() >= kPropertiesMaxKeys)
    return ConvertError::limit("Java properties input exceeds " + std::to_string(kPropertiesMaxKeys) +
                               " distinct keys");
  catalog.positions.emplace(key, catalog.entries.size());
  catalog.entries.emplace_back(std::move(key), std::move(value));
  return ok_status();
}

// Appends a physical line of the input, in the file's encoding, as UTF-8.
void append_decoded(std::string& out, std::string_view bytes, bool utf8) {
  if (utf8) {
    out.append(bytes);
    return;
  }
  for (const char b : bytes) append_utf8(out, static_cast<unsigned char>(b));
}

Result<PropertiesCatalog> read_properties(std::string_view bytes) {
  const bool utf8 = is_valid_utf8(bytes);
  PropertiesCatalog catalog;
  std::string logical;
  std::size_t logical_first = 0;
  bool continuing = false;
  std::size_t line_number = 0;

  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    const std::string_view physical = bytes.substr(pos, end - pos);
    pos = end;
    if (pos < bytes.size()) pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
    if (++line_number > kPropertiesMaxPhysicalLines)
      return ConvertError::limit("Java properties input exceeds " + std::to_string(kPropertiesMaxPhysicalLines) +
                                 " physical lines");
    if (physical.size() > kPropertiesMaxPhysicalLine)
      return ConvertError::limit("Java properties physical line exceeds " + std::to_string(kPropertiesMaxPhysicalLine) +
                                 " bytes");

    const std::string_view body = skip_properties_space(physical);
    if (!continuing) {
      if (body.empty() || body.front() == '#' || body.front() == '!') continue;
      logical.clear();
      logical_first = line_number;
    }
    append_decoded(logical, body, utf8);
    if (logical.size() > kPropertiesMaxLogicalLine)
      return ConvertError::limit("Java properties logical line exceeds " + std::to_string(kPropertiesMaxLogicalLine) +
                                 " bytes");
    std::size_t backslashes = 0;
    while (backslashes < logical.size() && logical[logical.size() - 1 - backslashes] == '\\') ++backslashes;
    continuing = backslashes % 2 == 1;
    if (continuing) {
      logical.pop_back();
      continue;
    }
    LQ_TRY(store_logical_line(logical, logical_first, catalog));
  }
  if (continuing) LQ_TRY(store_logical_line(logical, logical_first, catalog));
  return catalog;
}

Result<std::vector<DocumentBlock>> properties_blocks(PropertiesCatalog catalog) {
  std::vector<DocumentBlock> blocks;
  blocks.reserve(catalog.entries.size() + 1);
  blocks.push_back({DocumentBlock::Heading{"Java properties", 1}});
  std::size_t total = 0;
  for (auto& [key, value] : catalog.entries) {
    std::string text = "$[";
    append_json_string(text, key);
    text += ']';
    if (text.size() > kPropertiesMaxPath)
      return ConvertError::limit("Java properties path exceeds " + std::to_string(kPropertiesMaxPath) + " bytes");
    text += " = ";
    append_json_string(text, value);
    total += text.size();
    if (total > kPropertiesMaxText)
      return ConvertError::limit("Java properties preview text exceeds " + std::to_string(kPropertiesMaxText) +
                                 " bytes");
    blocks.push_back({DocumentBlock::Paragraph{std::move(text)}});
    std::string().swap(key);
    std::string().swap(value);
  }
  return blocks;
}

}  // namespace

ConvertResult convert_properties_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                       PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  LQ_ASSIGN_OR_RETURN(PropertiesCatalog catalog, read_properties(text));
  Warnings warnings;
  if (catalog.duplicates != 0) {
    warnings.push_back(std::to_string(catalog.duplicates) +
                       " duplicate Java properties key(s) use their last value, matching Properties.load");
  }
  if (options.max_pages == 0)
    return ConvertError::limit("Java properties conversion requires at least one page; max_pages is zero");
  catalog.positions = {};
  LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> blocks, properties_blocks(std::move(catalog)));
  FormatNotice notice(sink, std::string("properties"), std::string("Java properties"), LabelRule::WhenTitleEmpty,
                      std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

ConvertResult convert_properties(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kPropertiesMaxInput), "Java properties input"));
  return convert_properties_bytes(bytes, options, sink);
}

}  // namespace lq
