#include "document/mail_sniff.hpp"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/temp_file.hpp"
#include "compound_file.hpp"
#include "sniff_head.hpp"
#include "gzip_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "read_input.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_one_of_ci(std::string_view word, std::span<const std::string_view> choices) {
  if (word.size() != 3) return false;
  for (const std::string_view c : choices) {
    if (starts_with_ascii_ci(word, c)) return true;
  }
  return false;
}

// An unsigned 8-bit decimal: an optional "+", then one or more ASCII digits (leading zeros
// allowed) whose value is at most 255.
std::optional<unsigned> parse_u8_decimal(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return value;
}

// HH:MM:SS: exactly three colon-separated parts of exactly two ASCII digits each.
bool is_clock_time(std::string_view text) {
  return text.size() == 8 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && text[2] == ':' &&
         is_ascii_digit(text[3]) && is_ascii_digit(text[4]) && text[5] == ':' && is_ascii_digit(text[6]) &&
         is_ascii_digit(text[7]);
}

bool is_four_digit_year(std::string_view text) {
  return text.size() == 4 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && is_ascii_digit(text[2]) &&
         is_ascii_digit(text[3]);
}

}  // namespace

bool is_mbox_from_line(std::string_view line) {
  static constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (line.size() < 5 || !line.starts_with("From ")) return false;
  // Fields of the rest: runs of ASCII white space separate them, empty ones are dropped.
  // Only the first fields are kept by position; a year field may be any at index 5 or later.
  std::array<std::string_view, 5> fields{};
  std::size_t count = 0;
  bool year = false;
  const std::string_view rest = line.substr(5);
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && is_ascii_space(rest[at])) ++at;
    if (at >= rest.size()) break;
    const std::size_t start = at;
    while (at < rest.size() && !is_ascii_space(rest[at])) ++at;
    const std::string_view field = rest.substr(start, at - start);
    if (count < fields.size()) {
      fields[count] = field;
    } else if (is_four_digit_year(field)) {
      year = true;
    }
    ++count;
  }
  if (count < 6 || !year) return false;
  std::string_view weekday = fields[1];
  if (weekday.ends_with(',')) weekday.remove_suffix(1);
  if (!equals_one_of_ci(weekday, kWeekdays) || !equals_one_of_ci(fields[2], kMonths)) return false;
  const std::optional<unsigned> day = parse_u8_decimal(fields[3]);
  if (!day || *day < 1 || *day > 31) return false;
  return is_clock_time(fields[4]);
}

// A first line of 1 to 20 ASCII digits counting 1 to 67108864 message bytes, then, among
// the next 32 lines, a line that begins with a common message header name.
bool sniff_emlx(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::string_view, 6> kHeaders = {"from:",         "to:",           "date:",
                                                               "subject:",      "mime-version:", "content-type:"};
  const std::string_view bytes = head_view(head);
  const std::size_t lf = bytes.find('\n');
  if (lf == std::string_view::npos) return false;
  std::string_view count = bytes.substr(0, lf);
  if (count.ends_with('\r')) count.remove_suffix(1);
  if (count.empty() || count.size() > 20) return false;
  std::uint64_t value = 0;
  for (const char c : count) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value < 1 || value > 67108864) return false;
  std::size_t at = lf + 1;
  for (int seen = 0; seen < 32; ++seen) {
    const std::size_t next = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (const std::string_view name : kHeaders) {
      if (starts_with_ascii_ci(line, name)) return true;
    }
    if (next == std::string_view::npos) return false;
    at = next + 1;
  }
  return false;
}

// Whether "<" and the name occur in the lower-cased text with, for some occurrence, a byte
// after them that ends a tag name.
static bool head_has_tag(std::string_view text, std::string_view name) {
  const std::string needle = "<" + std::string(name);
  std::size_t at = text.find(needle);
  while (at != std::string_view::npos) {
    const std::size_t after = at + needle.size();
    if (after < text.size()) {
      const char c = text[after];
      if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>') return true;
    }
    at = text.find(needle, at + 1);
  }
  return false;
}

// The first element of the head is an RSS or RDF root with a channel or item tag, or an
// Atom feed root with a title or entry tag; a document type declaration first answers no.
bool sniff_feed(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head);
  xml::XmlReader reader(bytes);
  std::string_view root;
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok()) return false;
    if (event->kind == xml::XmlEventKind::DocType || event->kind == xml::XmlEventKind::Eof) return false;
    if (event->is_tag()) {
      root = xml::local_name(event->tag.name);
      break;
    }
  }
  const std::string text = ascii_lower(head_text(head));
  if ((root.size() == 3 && (starts_with_ascii_ci(root, "rss") || starts_with_ascii_ci(root, "rdf")))) {
    return head_has_tag(text, "channel") || head_has_tag(text, "item");
  }
  if (root == "feed") return head_has_tag(text, "title") || head_has_tag(text, "entry");
  return false;
}

// The first line of the head, its line feed and one carriage return before it removed,
// must be an mbox From_ separator; a byte-order mark or blank lines before it fail.
bool sniff_mbox(std::span<const std::uint8_t> head) {
  std::string_view line = head_view(head);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return is_mbox_from_line(line);
}

// A compound file of 512 bytes to 64 MiB with the property stream of an Outlook item at its
// root. The signature is checked on the head first and the container is then read on
// demand, so a large file that is no compound file costs one head read.
bool sniff_msg(const Path& input_path) {
  constexpr std::uint64_t kMaxMsgBytes = 67108864;
  const Result<CPath> c_path = CPath::make(input_path);
  if (!c_path.ok()) return false;
  struct stat st {};
  if (::stat(c_path->c_str(), &st) != 0 || st.st_size < 512 || static_cast<std::uint64_t>(st.st_size) > kMaxMsgBytes) {
    return false;
  }
  const Result<std::vector<std::uint8_t>> head = read_head(input_path);
  if (!head.ok() || head->size() < sizeof kCompoundFileSignature) return false;
  for (std::size_t i = 0; i < sizeof kCompoundFileSignature; ++i) {
    if ((*head)[i] != kCompoundFileSignature[i]) return false;
  }
  const Result<CompoundFile> file = CompoundFile::open_path(input_path);
  return file.ok() && file->container_size() <= kMaxMsgBytes && file->exists("/__properties_version1.0");
}

// The first line that is not blank, trimmed, is BEGIN:VCARD in any ASCII letter case.
bool sniff_vcard(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view rest = text;
  while (rest.starts_with(kBom)) rest.remove_prefix(kBom.size());
  bool answer = false;
  any_line(rest, [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty()) return false;
    answer = t.size() == 11 && starts_with_ascii_ci(t, "BEGIN:VCARD");
    return true;
  });
  return answer;
}

// Some line of the head, decoded, stripped of its carriage returns at the end and trimmed,
// begins with the WARC version prefix; the version line may stand anywhere in the head.
bool sniff_warc(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head);
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view piece = bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    const std::string line = utf8_lossy(piece);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.size() >= 7 && t.starts_with("WARC/1.")) return true;
    if (lf == std::string_view::npos) return false;
    at = lf + 1;
  }
}

// The first decompressed bytes (at most 4096) of a gzip file pass `sniff_warc`. The decoder
// goes on with the next gzip member when one ends; an open or decoding error answers no.
bool sniff_warc_gz(const Path& input_path) {
  const std::optional<std::string> head = read_gzip_head(input_path, 4096, GzipMembers::All);
  if (!head) return false;
  return sniff_warc({reinterpret_cast<const std::uint8_t*>(head->data()), head->size()});
}

}  // namespace lq
