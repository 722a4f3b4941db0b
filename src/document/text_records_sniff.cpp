#include "document/text_records_sniff.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

namespace {

using sniff::for_each_line;
using sniff::trim;

// The 15 table names that mark a Nastran Output2 file, in their fixed order.
constexpr std::array<std::string_view, 15> kOp2TableNames = {"GEOM1", "GEOM2", "GEOM3", "GEOM4", "GEOMM1",
                                                             "OUGV1", "OES1",  "OQG1",  "OGPWG", "OEF1",
                                                             "OAG1",  "OPG1",  "MAT1",  "KELM",  "XSOP2DIR"};

// Whether a Fortran unformatted record starts at `p`: a length m of 1 to 64 MiB in the given
// byte order, the payload inside the bytes and the same four length bytes after it.
bool op2_framed_record_at(std::span<const std::uint8_t> b, std::size_t p, bool big_endian) {
  const std::size_t n = b.size();
  if (p > n || n - p < 8) return false;
  const std::uint32_t m = big_endian ? static_cast<std::uint32_t>(b[p]) << 24 | static_cast<std::uint32_t>(b[p + 1]) << 16 |
                                           static_cast<std::uint32_t>(b[p + 2]) << 8 | static_cast<std::uint32_t>(b[p + 3])
                                     : static_cast<std::uint32_t>(b[p]) | static_cast<std::uint32_t>(b[p + 1]) << 8 |
                                           static_cast<std::uint32_t>(b[p + 2]) << 16 | static_cast<std::uint32_t>(b[p + 3]) << 24;
  if (m < 1 || m > 67108864u) return false;
  if (n - p - 8 < m) return false;
  return std::memcmp(b.data() + p, b.data() + p + 4 + m, 4) == 0;
}

// The framing probe: the first 256 candidate offsets 0, 4, 8, ... up to n - 13 are tried
// in little-endian order, then again in big-endian order. Whether either order frames a
// record.
bool op2_framing_found(std::span<const std::uint8_t> b) {
  if (b.size() < 13) return false;
  const std::size_t last = b.size() - 13;
  for (const bool big_endian : {false, true}) {
    std::size_t tried = 0;
    for (std::size_t p = 0; p <= last && tried < 256; p += 4, ++tried)
      if (op2_framed_record_at(b, p, big_endian)) return true;
  }
  return false;
}

// The TTML namespace of the recommendation and the two Timed Text namespaces before it.
constexpr std::array<std::string_view, 3> kTtmlNamespaces = {
    "http://www.w3.org/ns/ttml", "http://www.w3.org/2006/04/ttaf1", "http://www.w3.org/2006/10/ttaf1"};

// Whether a start tag is a TTML root: local name "tt" and an xmlns declaration, under any
// prefix, naming a TTML namespace. A malformed attribute or a value that does not unescape
// answers no.
bool is_ttml_root_tag(const xml::XmlTag& tag) {
  std::string_view local = tag.name;
  if (const std::size_t colon = local.rfind(':'); colon != std::string_view::npos) local.remove_prefix(colon + 1);
  if (!is_valid_utf8(local) || local != "tt") return false;
  xml::XmlAttrIter it = tag.attrs();
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) return false;
    const std::string_view key = item->attr.key;
    if (key != "xmlns" && !key.starts_with("xmlns:")) continue;
    Result<std::string> value = item->attr.value();
    if (!value.ok()) return false;
    for (std::string_view ns : kTtmlNamespaces)
      if (value.value() == ns) return true;
  }
  return false;
}

// Whether a line, after its leading white space, opens a BibTeX entry: '@', a type word,
// optional white space, '{' or '(', and on the same line a comma with a key before it that
// is not empty and does not start with the closing delimiter.
bool is_bib_entry_line(std::string_view line) {
  std::string_view rest = skip_unicode_white_space(line);
  if (!rest.starts_with('@')) return false;
  rest.remove_prefix(1);
  std::size_t word = 0;
  while (word < rest.size()) {
    const char c = rest[word];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
    ++word;
  }
  if (word == 0) return false;
  rest = skip_unicode_white_space(rest.substr(word));
  if (rest.empty() || (rest.front() != '{' && rest.front() != '(')) return false;
  const char closer = rest.front() == '{' ? '}' : ')';
  rest.remove_prefix(1);
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view key = trim(rest.substr(0, comma));
  return !key.empty() && key.front() != closer;
}

}  // namespace

bool sniff_bib(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    found = is_bib_entry_line(line);
    return !found && ++seen < 100;
  });
  return found;
}

bool sniff_dwg(std::span<const std::uint8_t> head) {
  return head.size() >= 6 && std::memcmp(head.data(), "AC10", 4) == 0 && sniff::is_ascii_digit(static_cast<char>(head[4])) &&
         sniff::is_ascii_digit(static_cast<char>(head[5]));
}

bool sniff_energyplus_epw(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view first;
  for_each_line(text, [&](std::string_view line) {
    first = line;
    return false;
  });
  return !first.empty() && sniff::starts_with_upper(first, "LOCATION,");
}

bool sniff_energyplus_idf(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::string_view, 9> kObjectStarts = {
      "version,", "building,", "zone,", "material,", "construction,", "schedule:", "output:", "simulationcontrol,", "site:"};
  const std::string text = head_text(head);
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string lower = ascii_lower(trim(line.substr(0, line.find('!'))));
    if (lower.size() < 5) return true;
    for (std::string_view start : kObjectStarts)
      if (lower.starts_with(start)) found = true;
    return !found;
  });
  return found;
}

bool sniff_fds(std::span<const std::uint8_t> head) {
  std::string text = head_text(head);
  for (char& c : text) c = sniff::upper_ascii(c);
  return contains(text, "&HEAD") && contains(text, "CHID");
}

bool sniff_jt(std::span<const std::uint8_t> head) {
  if (head.size() < 8) return false;
  const std::string_view view = head_view(head);
  return view.starts_with("Version ") && contains(view.substr(0, std::min<std::size_t>(view.size(), 96)), " JT");
}

bool sniff_op2(std::span<const std::uint8_t> head) {
  const std::string_view view = head_view(head);
  bool named = false;
  for (std::string_view name : kOp2TableNames)
    if (name.size() <= view.size() && contains(view, name)) named = true;
  return named && op2_framing_found(head);
}

bool sniff_po(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool msgid = false;
  bool msgstr = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view rest = skip_unicode_white_space(line);
    if (rest.starts_with("msgid ")) msgid = true;
    if (rest.starts_with("msgstr ") || rest.starts_with("msgstr[")) msgstr = true;
    return !(msgid && msgstr) && ++seen < 128;
  });
  return msgid && msgstr;
}

bool sniff_ris(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  std::string_view first;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    first = t;
    return false;
  });
  return first.size() >= 5 && sniff::upper_ascii(first[0]) == 'T' && sniff::upper_ascii(first[1]) == 'Y' &&
         first[2] == ' ' && first[3] == ' ' && first[4] == '-';
}

bool sniff_ttml(std::span<const std::uint8_t> head) {
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(head_view(head), options);
  // At most 127 events other than tags may come before the root element.
  int skips = 0;
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok()) return false;
    switch (event->kind) {
      case xml::XmlEventKind::Eof:
      case xml::XmlEventKind::DocType:
        return false;
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty:
        return is_ttml_root_tag(event->tag);
      default:
        if (++skips == 128) return false;
        break;
    }
  }
}

bool sniff_xliff(std::span<const std::uint8_t> head) {
  const std::string_view view = head_view(head);
  return xml::xml_root_is(view, "xliff", "urn:oasis:names:tc:xliff:document:1.2") ||
         xml::xml_root_is(view, "xliff", "urn:oasis:names:tc:xliff:document:2.0");
}

}  // namespace lq
