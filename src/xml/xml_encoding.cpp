#include "xml/xml_encoding.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/legacy_text.hpp"
#include "input/text_utf16.hpp"

namespace lq::xml {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Where the declared encoding's name stands in the bytes: [begin, end).
struct EncodingSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

bool is_encoding_name(std::string_view name) {
  if (name.empty() || !is_ascii_letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return is_ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::optional<EncodingSpan> encoding_span(std::string_view bytes) {
  const std::size_t start = bytes.starts_with(kBom) ? kBom.size() : 0;
  const std::string_view head = bytes.substr(start, kMaxXmlDeclarationBytes);
  if (!head.starts_with("<?xml") || head.size() < 6 || !is_xml_white_space(head[5])) return std::nullopt;
  const std::size_t close = head.find("?>");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = head.substr(0, close);
  // The pseudo-attribute is a name standing after white space, then '=' between optional
  // white space, then a quoted value.
  for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    if (!is_xml_white_space(declaration[at - 1])) continue;
    std::size_t i = at + 8;
    while (i < declaration.size() && is_xml_white_space(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && is_xml_white_space(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) continue;
    const std::size_t value_end = declaration.find(declaration[i], i + 1);
    if (value_end == std::string_view::npos) return std::nullopt;
    if (!is_encoding_name(declaration.substr(i + 1, value_end - i - 1))) return std::nullopt;
    return EncodingSpan{start + i + 1, start + value_end};
  }
  return std::nullopt;
}

bool is_ascii_text(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The byte order of a UTF-16 document: its byte order mark, or, without one, "<?" written
// in two-byte units (as a document that declares UTF-16 begins).
std::optional<bool> utf16_little_endian(std::string_view bytes, std::size_t& skip) {
  if (bytes.size() < 4) return std::nullopt;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  skip = 2;
  if (b(0) == 0xFF && b(1) == 0xFE) return true;
  if (b(0) == 0xFE && b(1) == 0xFF) return false;
  skip = 0;
  if (b(0) == '<' && b(1) == 0 && b(2) == '?' && b(3) == 0) return true;
  if (b(0) == 0 && b(1) == '<' && b(2) == 0 && b(3) == '?') return false;
  return std::nullopt;
}

// A UTF-16 document as UTF-8 text, its declaration naming UTF-8 where it named an encoding.
Result<std::string> utf16_document_as_utf8(std::string_view bytes, bool little_endian, std::size_t skip) {
  LQ_ASSIGN_OR_RETURN(std::string text, decode_utf16_text(bytes, little_endian, skip, "XML"));
  if (const std::optional<EncodingSpan> span = encoding_span(text)) {
    text.replace(span->begin, span->end - span->begin, "UTF-8");
  }
  return text;
}

}  // namespace

std::optional<std::string_view> declared_xml_encoding(std::string_view bytes) {
  const std::optional<EncodingSpan> span = encoding_span(bytes);
  if (!span) return std::nullopt;
  return bytes.substr(span->begin, span->end - span->begin);
}

Result<std::optional<std::string>> xml_document_as_utf8(std::string_view bytes) {
  std::size_t skip = 0;
  if (const std::optional<bool> little = utf16_little_endian(bytes, skip)) {
    LQ_ASSIGN_OR_RETURN(std::string text, utf16_document_as_utf8(bytes, *little, skip));
    return std::optional<std::string>(std::move(text));
  }
  const std::optional<EncodingSpan> span = encoding_span(bytes);
  // A byte order mark says UTF-8 whatever the declaration says.
  if (!span || bytes.starts_with(kBom)) return std::optional<std::string>();
  const std::string_view name = bytes.substr(span->begin, span->end - span->begin);
  const std::string label = ascii_lower(name);
  if (label == "utf-8" || label == "utf8" || label.starts_with("utf-16") || is_ascii_text(bytes)) {
    return std::optional<std::string>();
  }
  if (!is_single_byte_charset(label)) {
    return ConvertError::unsupported("the document is XML in the " + std::string(name) +
                                     " encoding, which is not read");
  }
  // The declaration itself is ASCII, so its bytes stand as they are up to the name.
  std::string text(bytes.substr(0, span->begin));
  text += "UTF-8";
  text += decode_charset(bytes.substr(span->end), label);
  return std::optional<std::string>(std::move(text));
}

}  // namespace lq::xml
