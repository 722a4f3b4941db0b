// The sniffers of the detection module.
//
// Several tests are defined on the head decoded as UTF-8 with replacement. Where a test only
// skips leading byte-order marks and white space and then searches for ASCII needles, it
// runs on the raw bytes: an ill-formed byte is neither white space nor ASCII, and decoding
// never joins or splits ASCII bytes, so the answers are the same without the copy.
#include "detect_sniffers.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "detect_internal.hpp"

namespace lq {
namespace {

using detect::as_chars;
using detect::Bytes;

// The text after leading byte-order marks and then leading white space: where GeoJSON
// and notebooks must begin with '{'.
std::string_view json_object_start(Bytes head) {
  return skip_unicode_white_space(detect::skip_byte_order_marks(as_chars(head)));
}

// A line trimmed, stripped of leading U+FEFF and trimmed again (the deck sniffers).
std::string_view deck_line(std::string_view line) {
  return trim_unicode_white_space(detect::skip_byte_order_marks(trim_unicode_white_space(line)));
}

// The first significant line of sniff_off and sniff_medit: trimmed, neither empty nor a
// '#' comment. Empty when there is none.
std::string_view first_significant_line(const std::string& text) {
  std::string_view found;
  for_each_line(text, [&](std::string_view line) {
    line = trim_unicode_white_space(line);
    if (line.empty() || line.starts_with('#')) return true;
    found = line;
    return false;
  });
  return found;
}

// The first two fields of a Nastran card line, or nullopt when the line cannot carry a
// first one. The second is empty when the line ends after the first.
struct NastranFields {
  std::string_view first;
  std::string_view second;
};

std::optional<NastranFields> nastran_fields(std::string_view line) {
  const std::size_t comma = line.find(',');
  if (comma != std::string_view::npos) {
    // Free-field format: fields between commas.
    const std::string_view rest = line.substr(comma + 1);
    return NastranFields{trim_unicode_white_space(line.substr(0, comma)),
                         trim_unicode_white_space(rest.substr(0, rest.find(',')))};
  }
  // Small- and large-field cards: the first eight columns, when they end on a character.
  const bool boundary = line.size() == 8 || (line.size() > 8 && (static_cast<unsigned char>(line[8]) & 0xC0) != 0x80);
  if (line.size() < 8 || !boundary) return std::nullopt;
  const std::string_view columns = line.substr(0, 8);
  if (detect::has_two_words(columns)) {
    // Not column-aligned: fields are words.
    const std::string_view first = detect::first_word(line);
    const std::size_t after = static_cast<std::size_t>(first.data() + first.size() - line.data());
    return NastranFields{first, detect::first_word(line.substr(after))};
  }
  const std::string_view first = trim_unicode_white_space(columns);
  // A large-field card (its name ends in '*') has fields of sixteen columns.
  const std::size_t width = first.ends_with('*') ? 16 : 8;
  const std::string_view rest = line.substr(8);
  return NastranFields{first, trim_unicode_white_space(rest.substr(0, std::min(width, rest.size())))};
}

bool is_decimal_id(std::string_view field) {
  if (field.empty()) return false;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool sniff_eml(std::span<const std::uint8_t> head) {
  // A header block: field lines up to an empty line, which must be among the first 64. It
  // is a message when it has From with Subject or Date, or when its fields (each name
  // printable ASCII without spaces) declare MIME: MIME-Version, a multipart or message
  // Content-Type, or a Content-Type beside an address or routing field.
  static constexpr int kMaxHeaderLines = 64;
  const std::string_view text = as_chars(head);
  bool from = false;
  bool subject_or_date = false;
  bool mime_version = false;
  bool container_type = false;
  bool content_type = false;
  bool address = false;
  bool names_valid = true;
  const auto verdict = [&] {
    return (from && subject_or_date) ||
           (names_valid && (mime_version || container_type || (content_type && (from || address))));
  };
  std::size_t at = 0;
  for (int line_no = 0; line_no < kMaxHeaderLines; ++line_no) {
    if (at == text.size()) return verdict();  // ended right after a line feed
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return false;  // ended inside a line
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return verdict();
    if (is_ascii_white_space(line[0])) continue;  // continuation line
    const std::size_t colon = line.find(':');
    // A line that is no field ends a block of From and Subject or Date early, as readers of
    // mail take it (the body begins there); any other block is not a message's.
    if (colon == std::string_view::npos) return from && subject_or_date;
    const std::string_view name = line.substr(0, colon);
    names_valid = names_valid && !name.empty() && std::ranges::all_of(name, [](char c) { return c > ' ' && c < 127; });
    const std::string_view value = trim_ascii_white_space(line.substr(colon + 1));
    if (equals_ascii_ci(name, "from")) from = true;
    if (equals_ascii_ci(name, "subject") || equals_ascii_ci(name, "date")) subject_or_date = true;
    if (equals_ascii_ci(name, "mime-version")) mime_version = true;
    if (equals_ascii_ci(name, "content-type")) {
      content_type = true;
      container_type =
          container_type || starts_with_ascii_ci(value, "multipart/") || starts_with_ascii_ci(value, "message/");
    }
    for (const std::string_view field : {"to", "cc", "received", "return-path", "message-id", "sender"}) {
      address = address || equals_ascii_ci(name, field);
    }
  }
  return false;
}

bool sniff_ical(std::span<const std::uint8_t> head) {
  const std::string_view text = as_chars(head);
  if (!contains_ascii_ci(text, "BEGIN:VCALENDAR")) return false;
  for (std::string_view component : {"BEGIN:VEVENT", "BEGIN:VTODO", "BEGIN:VJOURNAL", "BEGIN:VFREEBUSY"}) {
    if (contains_ascii_ci(text, component)) return true;
  }
  return false;
}

bool sniff_vcalendar(std::span<const std::uint8_t> head) {
  const std::string_view text = as_chars(head);
  return contains_ascii_ci(text, "BEGIN:VCALENDAR") && contains_ascii_ci(text, "VERSION:1.0") &&
         (contains_ascii_ci(text, "BEGIN:VEVENT") || contains_ascii_ci(text, "BEGIN:VTODO"));
}

bool sniff_mhtml(std::span<const std::uint8_t> head) {
  std::string_view header = as_chars(head);
  const std::size_t end = header.find("\r\n\r\n");
  if (end != std::string_view::npos) header = header.substr(0, end);
  return contains_ascii_ci(header, "multipart/related") && contains_ascii_ci(header, "text/html");
}

bool sniff_jupyter(std::span<const std::uint8_t> head) {
  const std::string_view text = json_object_start(head);
  return text.starts_with('{') && contains(text, "\"nbformat\"") && contains(text, "\"cells\"") &&
         contains(text, "\"cell_type\"");
}

bool sniff_chart(std::string_view text) {
  if (!contains(text, "\"series\"") || !contains(text, "\"labels\"")) return false;
  for (std::string_view kind : {"\"bar\"", "\"line\"", "\"pie\"", "\"doughnut\"", "\"area\"", "\"scatter\""}) {
    if (contains(text, kind)) return true;
  }
  return false;
}

bool sniff_excalidraw(std::string_view text) {
  if (contains(text, "\"type\"") && contains(text, "\"excalidraw\"")) return true;
  return contains(text, "\"elements\"") && (contains(text, "\"appState\"") || contains(text, "\"files\""));
}

bool sniff_visio(std::string_view text) {
  // Skip the prolog's declarations, processing instructions and comments.
  while (true) {
    text = skip_unicode_white_space(text);
    std::string_view terminator;
    std::size_t opener = 0;
    if (text.starts_with("<?")) {
      terminator = "?>";
      opener = 2;
    } else if (text.starts_with("<!--")) {
      terminator = "-->";
      opener = 4;
    } else {
      break;
    }
    const std::size_t end = text.find(terminator, opener);
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + terminator.size());
  }
  if (!text.starts_with('<')) return false;
  const std::string_view rest = text.substr(1);
  const std::string_view name = rest.substr(0, rest.find_first_of("\t\n\f\r />"));
  const std::size_t colon = name.rfind(':');
  const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  return local == "VisioDocument";
}

bool sniff_off(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  const std::string_view word = detect::first_word(first_significant_line(text));
  for (std::string_view keyword : {"OFF", "COFF", "NOFF", "CNOFF"}) {
    if (equals_ascii_ci(word, keyword)) return true;
  }
  return false;
}

bool sniff_medit(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  return equals_ascii_ci(detect::first_word(first_significant_line(text)), "MeshVersionFormatted");
}

bool sniff_medit_binary(std::span<const std::uint8_t> head) {
  static constexpr std::uint32_t kDimensionKeyword = 3;
  if (head.size() < 20) return false;
  bool little;
  if (head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 0) {
    little = true;
  } else if (head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 1) {
    little = false;
  } else {
    return false;
  }
  const auto word = [&](std::size_t at) { return little ? load_u32le(head, at) : load_u32be(head, at); };
  const std::uint32_t version = word(4);
  if (version < 1 || version > 4) return false;
  if (word(8) != kDimensionKeyword) return false;
  // The keyword's next-position field is 32 bits wide up to version 2 and 64 bits after.
  const std::size_t dimension_at = version <= 2 ? 16 : 20;
  if (head.size() < dimension_at + 4) return false;
  const std::uint32_t dimension = word(dimension_at);
  return dimension == 2 || dimension == 3;
}

bool sniff_abaqus(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool node = false;
  bool heading_or_element = false;
  for_each_line(text, [&](std::string_view raw) {
    const std::string_view line = deck_line(raw);
    if (!line.starts_with('*') || line.starts_with("**")) return true;
    const std::string keyword = ascii_upper(trim_unicode_white_space(line.substr(0, line.find(','))));
    if (keyword == "*NODE") node = true;
    if (keyword == "*HEADING" || keyword == "*ELEMENT") heading_or_element = true;
    return true;
  });
  return node && heading_or_element;
}

bool sniff_lsdyna(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool keyword = false;
  bool node = false;
  bool element = false;
  for_each_line(text, [&](std::string_view raw) {
    const std::string_view trimmed = deck_line(raw);
    if (trimmed.empty() || trimmed.starts_with('$')) return true;
    const std::string line = ascii_upper(trimmed);
    if (line == "*KEYWORD" || line.starts_with("*KEYWORD ")) keyword = true;
    if (line == "*NODE" || line.starts_with("*NODE ") || line.starts_with("*NODE,")) node = true;
    if (line.starts_with("*ELEMENT_")) element = true;
    return true;
  });
  return keyword || (node && element);
}

bool sniff_lsdyna_deck(std::span<const std::uint8_t> head) {
  if (sniff_lsdyna(head)) return true;
  const std::string text = head_text(head);
  bool keyword = false;
  for_each_line(text, [&](std::string_view raw) {
    const std::string_view line = deck_line(raw);
    if (line.empty() || line.starts_with('$')) return true;
    keyword = line.size() > 1 && line[0] == '*' && is_ascii_letter(line[1]);
    return false;
  });
  return keyword;
}

bool sniff_nastran(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    while (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view content = skip_unicode_white_space(line);
    if (content.empty() || content.starts_with('$')) return true;
    // A GRID card names its point by a number in the next field: a line such as
    // "    grid_samples = 1" in a script has the letters in the first columns but no id.
    const std::optional<NastranFields> fields = nastran_fields(line);
    found = fields && (equals_ascii_ci(fields->first, "GRID") || equals_ascii_ci(fields->first, "GRID*")) &&
            is_decimal_id(fields->second);
    return !found;
  });
  return found;
}

}  // namespace lq
