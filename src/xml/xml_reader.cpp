#include "xml/xml_reader.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_escape.hpp"

namespace lq::xml {
namespace {

// The longest part of a name that an error description quotes.
constexpr std::size_t kMaxQuotedNameBytes = 64;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kDocTypeOpen = "<!DOCTYPE";

// What a byte is to the tag scans, looked up in one table: inside a name, a byte that ends
// the name (white space, '/', '>'), or one that may not appear in a name at all.
enum class TagByte : std::uint8_t { Name, EndsName, BadName };

constexpr std::array<TagByte, 256> kTagBytes = [] {
  std::array<TagByte, 256> table{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>'}) table[c] = TagByte::EndsName;
  for (unsigned char c : {'<', '"', '\'', '=', '&'}) table[c] = TagByte::BadName;
  return table;
}();

TagByte tag_byte(char c) { return kTagBytes[static_cast<unsigned char>(c)]; }

// Bytes that end a tag name.
bool ends_tag_name(char c) { return tag_byte(c) == TagByte::EndsName; }

// Bytes that end a run of character data.
bool ends_text(char c) { return c == '<' || c == '&'; }

// Bytes that end the name of a reference in character data.
bool ends_reference_name(char c) { return c == ';' || c == '&' || c == '<' || is_xml_white_space(c); }

std::string quoted(std::string_view name) {
  std::string shown = "'";
  shown += utf8_lossy(name.substr(0, kMaxQuotedNameBytes));
  if (name.size() > kMaxQuotedNameBytes) shown += "...";
  shown += "'";
  return shown;
}

bool starts_with_ascii_caseless(std::string_view text, std::size_t pos, std::string_view prefix) {
  if (text.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

XmlLocation xml_location(std::string_view input, std::size_t offset) {
  XmlLocation loc;
  const std::size_t end = offset < input.size() ? offset : input.size();
  // Lines: the line feeds before the offset, counted eight bytes at a time (a byte of
  // the word xor the line feeds is zero exactly where a line feed stands).
  static constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
  static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t i = 0;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, input.data() + i, 8);
    const std::uint64_t x = word ^ (kOnes * '\n');
    const std::uint64_t zero_bytes = ~(((x & kLows) + kLows) | x | kLows);
    // One bit per line feed at the top of its byte: shifted down and summed by a multiply
    // (no population-count instruction is assumed).
    loc.line += ((zero_bytes >> 7) * kOnes) >> 56;
  }
  for (; i < end; ++i) loc.line += input[i] == '\n' ? 1 : 0;
  // Column: the characters after the last line feed; continuation bytes belong to the
  // character before them.
  const std::size_t last_feed = input.substr(0, end).rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  for (std::size_t j = line_start; j < end; ++j) {
    if ((static_cast<unsigned char>(input[j]) & 0xC0) != 0x80) ++loc.column;
  }
  return loc;
}

std::string cut_xml_notice(std::string_view what) {
  return std::string(what) + " is damaged: it ends before its root element closes, so only what was read is shown";
}

std::string xml_location_text(std::string_view input, std::size_t offset) {
  const XmlLocation loc = xml_location(input, offset);
  return " at line " + std::to_string(loc.line) + " column " + std::to_string(loc.column);
}

namespace {

// A UTF-16 document: its byte order mark, or a '<' with a zero byte beside it.
bool is_utf16_xml(std::string_view input) {
  if (input.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(input[0]), b1 = static_cast<unsigned char>(input[1]);
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || (b0 == '<' && b1 == 0) || (b0 == 0 && b1 == '<');
}

}  // namespace

XmlReader::XmlReader(std::string_view input, XmlReaderOptions options) : input_(input), options_(options) {
  if (input_.substr(0, kBom.size()) == kBom) pos_ = kBom.size();
  // Read as UTF-8 such a file is a tag of letters and zero bytes; say what it is instead.
  if (is_utf16_xml(input_)) error_ = ConvertError::unsupported("the document is XML in UTF-16, which is not read");
}

std::size_t XmlReader::offset_of(std::string_view slice) const {
  // Compared as integer addresses: a view from elsewhere gives the end of the input.
  const auto base = reinterpret_cast<std::uintptr_t>(input_.data());
  const auto at = reinterpret_cast<std::uintptr_t>(slice.data());
  if (at < base || at - base > input_.size()) return input_.size();
  return static_cast<std::size_t>(at - base);
}

ConvertError XmlReader::fail(std::string description, std::size_t offset) {
  description += location_text(offset);
  error_ = ConvertError::xml(std::move(description));
  return *error_;
}

// Made for every event: kept inline in the scans.
[[gnu::always_inline]] inline XmlEvent XmlReader::make_event(XmlEventKind kind, std::size_t start, std::size_t end,
                                                             std::size_t content_start, std::size_t content_end) {
  // The offsets always lie within the input: views are made without substr's checks.
  XmlEvent ev;
  ev.kind = kind;
  ev.raw = std::string_view(input_.data() + start, end - start);
  ev.content = std::string_view(input_.data() + content_start, content_end - content_start);
  ev.offset = start;
  return ev;
}

Result<XmlEvent> XmlReader::next() {
  if (error_) return *error_;
  if (pending_pop_) {
    namespaces_.pop_to(*pending_pop_);
    pending_pop_.reset();
  }
  while (pos_ < input_.size()) {
    const char c = input_[pos_];
    if (c == '<') return read_markup();
    if (c == '&') return read_reference();
    auto text = read_text();
    if (!text.ok() || !text->content.empty() || !options_.trim_text) return text;
    // A run of white space only: dropped when trimming.
  }
  XmlEvent eof;
  eof.raw = input_.substr(input_.size());
  eof.content = eof.raw;
  eof.offset = input_.size();
  return eof;
}

Result<XmlEvent> XmlReader::read_text() {
  // One forward scan for either delimiter: a run ends at the first '<' or '&', so the
  // bytes after it are left for the next event and every byte is looked at once.
  const std::size_t start = pos_;
  std::size_t end = start;
  // Eight bytes at a time while none of them is a delimiter (the usual test for a zero
  // byte in a word, applied to the word xor each delimiter), then byte by byte.
  static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  static constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto holds = [](std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  while (end + 8 <= input_.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, input_.data() + end, 8);
    if (holds(word, '<') || holds(word, '&')) break;
    end += 8;
  }
  while (end < input_.size() && !ends_text(input_[end])) ++end;
  pos_ = end;
  XmlEvent ev = make_event(XmlEventKind::Text, start, end, start, end);
  if (options_.trim_text) ev.content = trim_xml_white_space(ev.content);
  return ev;
}

Result<XmlEvent> XmlReader::read_reference() {
  const std::size_t start = pos_;
  std::size_t end = start + 1;
  while (end < input_.size() && !ends_reference_name(input_[end])) ++end;
  if (end >= input_.size() || input_[end] != ';') {
    return fail("'&' does not begin an entity or character reference ('&name;')", start);
  }
  if (end == start + 1) return fail("empty entity reference '&;'", start);
  pos_ = end + 1;
  return make_event(XmlEventKind::Reference, start, pos_, start + 1, end);
}

Result<XmlEvent> XmlReader::read_markup() {
  const std::size_t start = pos_;
  if (start + 1 >= input_.size()) return fail("unexpected end of input after '<'", start);
  switch (input_[start + 1]) {
    case '/': return read_end_tag();
    case '!': return read_bang();
    case '?': return read_question();
    default: return read_start_tag();
  }
}

Result<XmlEvent> XmlReader::read_start_tag() {
  const std::size_t start = pos_;
  std::size_t p = start + 1;
  for (; p < input_.size(); ++p) {
    const TagByte kind = tag_byte(input_[p]);
    if (kind == TagByte::Name) continue;
    if (kind == TagByte::EndsName) break;
    return fail("invalid character in tag name", p);
  }
  const std::size_t name_end = p;
  if (name_end == start + 1) {
    return fail(p < input_.size() ? "'<' is not followed by a tag name" : "unexpected end of input after '<'", start);
  }
  // The tag ends at the first '>' outside quoted attribute values; a value runs from its
  // quote to the next one of the same kind.
  while (p < input_.size()) {
    const char c = input_[p];
    if (c == '>') break;
    if (c == '"' || c == '\'') {
      ++p;
      while (p < input_.size() && input_[p] != c) ++p;
      if (p >= input_.size()) break;
    }
    ++p;
  }
  const std::string_view name(input_.data() + start + 1, name_end - start - 1);
  if (p >= input_.size()) return fail("unterminated start tag " + quoted(name), start);
  const std::size_t close = p;
  const bool empty = close > name_end && input_[close - 1] == '/';
  const std::size_t attrs_end = empty ? close - 1 : close;
  pos_ = close + 1;

  XmlEvent ev = make_event(empty ? XmlEventKind::Empty : XmlEventKind::Start, start, pos_, start + 1, attrs_end);
  ev.tag.name = name;
  ev.tag.attributes = std::string_view(input_.data() + name_end, attrs_end - name_end);
  ev.tag.attributes_offset = name_end;

  const std::size_t mark = namespaces_.mark();
  if (options_.resolve_namespaces) LQ_TRY(declare_namespaces(ev.tag));
  if (empty) {
    if (options_.resolve_namespaces) pending_pop_ = mark;
  } else {
    open_.push_back(OpenElement{name, mark});
  }
  return ev;
}

Status XmlReader::declare_namespaces(const XmlTag& tag) {
  // Every declaration's name begins with "xmlns": most tags hold none.
  if (tag.attributes.find("xmlns") == std::string_view::npos) return ok_status();
  // Faults are left to the consumers that read the attributes; only well-formed
  // declarations bind.
  XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const XmlAttribute& a = item->attr;
    std::string_view prefix;
    if (a.key == "xmlns") {
      prefix = {};
    } else if (a.key.substr(0, 6) == "xmlns:") {
      prefix = a.key.substr(6);
      if (prefix.empty()) return fail("namespace declaration 'xmlns:' has no prefix", a.offset);
    } else {
      continue;
    }
    std::optional<std::string> fault;
    if (a.raw_value.find('&') == std::string_view::npos) {
      fault = namespaces_.declare(prefix, a.raw_value, false);
    } else {
      std::string uri;
      if (auto bad = unescape_xml_into(a.raw_value, uri, entities_)) {
        return fail("invalid namespace URI: " + *bad, a.offset);
      }
      fault = namespaces_.declare(prefix, uri, true);
    }
    if (fault) return fail(std::move(*fault), a.offset);
  }
  return ok_status();
}

Result<XmlEvent> XmlReader::read_end_tag() {
  const std::size_t start = pos_;
  std::size_t p = start + 2;
  // Most often the tag names the innermost open element and '>' follows at once: that name
  // holds no byte that ends a name, so it is the name the scan below would find.
  if (!open_.empty()) {
    const std::string_view expected = open_.back().name;
    if (input_.size() - p > expected.size() && input_[p + expected.size()] == '>' &&
        std::memcmp(input_.data() + p, expected.data(), expected.size()) == 0) {
      p += expected.size();
    }
  }
  while (p < input_.size() && !ends_tag_name(input_[p])) ++p;
  const std::string_view name(input_.data() + start + 2, p - start - 2);
  while (p < input_.size() && is_xml_white_space(input_[p])) ++p;
  if (p >= input_.size()) return fail("unterminated end tag", start);
  if (input_[p] != '>' || name.empty()) return fail("malformed end tag", start);
  if (open_.empty())
    return fail("end tag </" + utf8_lossy(name.substr(0, kMaxQuotedNameBytes)) + "> has no open element", start);
  if (options_.check_end_names && open_.back().name != name) {
    return fail("mismatched end tag: expected </" + utf8_lossy(open_.back().name.substr(0, kMaxQuotedNameBytes)) +
                    ">, found </" + utf8_lossy(name.substr(0, kMaxQuotedNameBytes)) + ">",
                start);
  }
  if (options_.resolve_namespaces) pending_pop_ = open_.back().namespace_mark;
  open_.pop_back();
  pos_ = p + 1;
  XmlEvent ev = make_event(XmlEventKind::End, start, pos_, start + 2, start + 2 + name.size());
  ev.tag.name = name;
  ev.tag.attributes = std::string_view(input_.data() + start + 2 + name.size(), 0);
  ev.tag.attributes_offset = start + 2 + name.size();
  return ev;
}

Result<XmlEvent> XmlReader::read_bang() {
  const std::size_t start = pos_;
  const std::string_view rest = input_.substr(start);
  if (rest.substr(0, kCommentOpen.size()) == kCommentOpen) {
    const std::size_t body = start + kCommentOpen.size();
    const std::size_t close = input_.find("-->", body);
    if (close == std::string_view::npos) return fail("unterminated comment", start);
    pos_ = close + 3;
    return make_event(XmlEventKind::Comment, start, pos_, body, close);
  }
  if (rest.substr(0, kCDataOpen.size()) == kCDataOpen) {
    const std::size_t body = start + kCDataOpen.size();
    const std::size_t close = input_.find("]]>", body);
    if (close == std::string_view::npos) return fail("unterminated CDATA section", start);
    pos_ = close + 3;
    return make_event(XmlEventKind::CData, start, pos_, body, close);
  }
  // HTML writes the keyword in any letter case.
  if (starts_with_ascii_caseless(input_, start, kDocTypeOpen)) return read_doctype(start + kDocTypeOpen.size());
  return fail("unknown markup after '<!'", start);
}

Result<XmlEvent> XmlReader::read_doctype(std::size_t content_start) {
  // The declaration ends at the first '>' outside quoted literals, brackets of an internal
  // subset and comments inside it. Its content is never interpreted.
  const std::size_t start = pos_;
  std::size_t p = content_start;
  std::size_t brackets = 0;
  char quote = 0;
  while (p < input_.size()) {
    const char c = input_[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (brackets > 0) --brackets;
    } else if (c == '<' && brackets > 0 && input_.substr(p, kCommentOpen.size()) == kCommentOpen) {
      const std::size_t close = input_.find("-->", p + kCommentOpen.size());
      if (close == std::string_view::npos) break;
      p = close + 2;
    } else if (c == '>' && brackets == 0) {
      pos_ = p + 1;
      return make_event(XmlEventKind::DocType, start, pos_, content_start, p);
    }
    ++p;
  }
  return fail("unterminated document type declaration", start);
}

Result<XmlEvent> XmlReader::read_question() {
  const std::size_t start = pos_;
  const std::size_t body = start + 2;
  const std::size_t close = input_.find("?>", body);
  if (close == std::string_view::npos) return fail("unterminated processing instruction", start);
  std::size_t target_end = body;
  while (target_end < close && !is_xml_white_space(input_[target_end])) ++target_end;
  if (target_end == body) return fail("processing instruction without a target", start);
  pos_ = close + 2;
  const std::string_view target = input_.substr(body, target_end - body);
  XmlEvent ev = make_event(target == "xml" ? XmlEventKind::Declaration : XmlEventKind::ProcessingInstruction, start,
                           pos_, body, close);
  ev.tag.name = target;
  ev.tag.attributes = input_.substr(target_end, close - target_end);
  ev.tag.attributes_offset = target_end;
  return ev;
}

}  // namespace lq::xml
