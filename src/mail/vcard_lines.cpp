// The vCard content-line reader (versions 2.1, 3.0 and 4.0): physical lines, quoted-
// printable soft breaks, folding (2.1 keeps the fold's white space, later versions drop
// it), the content-line grammar and value decoding, under fixed budgets. Values come back
// decoded but still escaped; the converter unescapes them per property.
#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "mail/internal.hpp"

namespace lq::mail {
namespace {

// Turns the bytes of a vCard file into cards of named properties with parameters and decoded
// values. Input is cut into physical lines, a pre-scan finds the version 2.1 cards, and unfolding
// joins continuations into logical lines. The parser then walks those lines with at most one card
// open, and hands each property's value to the decoder once its parameters are known. The first
// error ends the whole parse, so no partial result comes back, while recoverable oddities are
// added to the result's warnings.
constexpr std::uint64_t kMaxVcardPhysicalLines = 1000000;
// Bounds a physical line and also the logical line built from several of them, so folding cannot
// get round it.
constexpr std::size_t kMaxVcardLineBytes = 1048576;
constexpr std::uint64_t kMaxVcardLogicalLines = 500000;
constexpr std::uint64_t kMaxVcardCards = 100000;
constexpr std::uint64_t kMaxVcardProperties = 250000;
constexpr std::uint64_t kMaxVcardCardProperties = 20000;
constexpr std::size_t kMaxVcardParams = 100;
constexpr std::uint64_t kMaxVcardText = 33554432;

// Upper case, because property names are upper-cased before the lookup. A name outside this list
// only sets a flag on its card; the property is still stored.
constexpr std::array<std::string_view, 30> kKnownVcardNames = {
    "N",     "FN",    "TZ",    "ADR",    "TEL",    "GEO",     "ORG",     "REV",      "UID",        "URL",
    "KEY",   "BDAY",  "IMPP",  "LANG",   "ROLE",   "LOGO",    "NOTE",    "KIND",     "PHOTO",      "EMAIL",
    "TITLE", "SOUND", "AGENT", "MEMBER", "SOURCE", "VERSION", "RELATED", "NICKNAME", "CATEGORIES", "ANNIVERSARY"};

// Accepts only upper-case letters, digits and hyphens, so callers must upper-case first: "X-ABC"
// passes, "x-abc" and the empty name do not.
bool is_vcard_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!(c >= 'A' && c <= 'Z') && !is_ascii_digit(c) && c != '-') return false;
  }
  return true;
}

// The whole line must match, in either case: "begin:vcard" counts, but the same text with a
// trailing space does not.
bool is_begin_vcard(std::string_view line) { return line.size() == 11 && equals_ascii_ci(line, "BEGIN:VCARD"); }
bool is_end_vcard(std::string_view line) { return line.size() == 9 && equals_ascii_ci(line, "END:VCARD"); }

// Looks for the encoding among the parameters before the first colon. The search for ';' starts
// after the property name, so a header without parameters is never quoted-printable.
bool is_quoted_printable_line(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view header = line.substr(0, colon);
  std::size_t at = header.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = header.find(';', at + 1);
    const std::string_view piece =
        trim_unicode_white_space(header.substr(at + 1, next == std::string_view::npos ? header.npos : next - at - 1));
    if (equals_ascii_ci(piece, "ENCODING=QUOTED-PRINTABLE")) return true;
    at = next;
  }
  return false;
}

// The physical lines in order, failing at the first line past the count or length limit.
Result<std::vector<std::string_view>> physical_lines(std::string_view bytes) {
  // With the byte order mark left in place, the first line would not compare equal to BEGIN:VCARD.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, lf == std::string_view::npos ? bytes.npos : lf - at);
    // Only one CR is dropped, and before the length check, so a CRLF ending does not count towards
    // the limit.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (lines.size() == kMaxVcardPhysicalLines)
      return ConvertError::limit("vCard input exceeds 1000000 physical lines");
    if (line.size() > kMaxVcardLineBytes) return ConvertError::limit("vCard physical line exceeds 1048576 bytes");
    lines.push_back(line);
    // The text after the last LF is stored too, so input ending in LF yields a final empty line
    // and empty input yields one empty line. The lines are views into the input, which must
    // outlive them.
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return lines;
}

// Returns one flag per BEGIN line, in order, true when that card holds the exact line VERSION:2.1.
// It runs before unfolding because a folded line may stand ahead of the VERSION line that decides
// how it is joined.
std::vector<bool> scan_vcard21(const std::vector<std::string_view>& lines) {
  std::vector<bool> cards;
  bool in_card = false;
  bool qp_next = false;
  for (const std::string_view line : lines) {
    // A line continuing a quoted-printable value is skipped as plain content, so text in it that
    // reads END:VCARD or VERSION:2.1 changes nothing here. The run lasts as long as lines end in
    // '='.
    if (qp_next) {
      qp_next = line.ends_with('=');
      continue;
    }
    if (is_begin_vcard(line)) {
      cards.push_back(false);
      in_card = true;
    } else if (in_card) {
      const std::size_t colon = line.find(':');
      // The name is 7 characters, the colon 1 and the value 3, hence the total of 11.
      if (colon == 7 && equals_ascii_ci(line.substr(0, 7), "version") && line.size() == 11 && line.ends_with("2.1")) {
        cards.back() = true;
      } else if (is_end_vcard(line)) {
        in_card = false;
      }
    }
    if (line.ends_with('=') && is_quoted_printable_line(line)) qp_next = true;
  }
  return cards;
}

// Collects one logical line in the buffer and stores it when a line arrives that does not continue
// it. Blank lines are not stored, so positions in the result count logical lines and can differ
// from line numbers in the file.
Result<std::vector<std::string>> unfold_vcard(const std::vector<std::string_view>& lines) {
  const std::vector<bool> cards21 = scan_vcard21(lines);
  std::vector<std::string> out;
  std::string buffer;
  std::size_t card_counter = 0;
  bool mode21 = false;
  auto store = [&]() -> Status {
    if (buffer.empty()) return ok_status();
    if (out.size() >= kMaxVcardLogicalLines) return ConvertError::limit("vCard input exceeds 500000 logical lines");
    out.push_back(std::move(buffer));
    // A moved-from string has an unspecified value; clearing it makes the emptiness tests
    // reliable.
    buffer.clear();
    return ok_status();
  };
  auto append = [&](std::string_view piece) -> Status {
    if (buffer.size() + piece.size() > kMaxVcardLineBytes) {
      return ConvertError::limit("unfolded vCard line exceeds 1048576 bytes");
    }
    buffer += piece;
    return ok_status();
  };
  for (const std::string_view line : lines) {
    // This must come before the fold test: white space at the start of a soft-break continuation
    // belongs to the value and is kept in every version. The '=' is removed before joining, so
    // "a=" followed by " b" gives "a b".
    if (!buffer.empty() && buffer.back() == '=' && is_quoted_printable_line(buffer)) {
      buffer.pop_back();
      LQ_TRY(append(line));
      continue;
    }
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (buffer.empty()) return ConvertError::invalid("vCard folded line has no preceding content line");
      // "NOTE:ab" followed by " cd" becomes "NOTE:ab cd" in a 2.1 card and "NOTE:abcd" in the
      // others.
      LQ_TRY(append(mode21 ? line : line.substr(1)));
      continue;
    }
    LQ_TRY(store());
    if (is_end_vcard(line)) {
      ++card_counter;
      mode21 = false;
    } else if (is_begin_vcard(line)) {
      // For cards that begin and end in turn, the number of END lines seen so far is the index of
      // the card now starting.
      mode21 = card_counter < cards21.size() && cards21[card_counter];
    }
    // No length check is needed here, as a single physical line has already passed the same limit.
    buffer = std::string(line);
  }
  LQ_TRY(store());
  return out;
}

// Cuts at `sep` outside double quotes; inside quotes a backslash makes the next byte plain.
std::vector<std::string_view> split_outside_quotes(std::string_view text, char sep, std::size_t max_pieces) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == sep) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
      // Stops as soon as the count is over the maximum, so a header full of separators is not cut
      // to its end. The caller sees the excess from the size of the result.
      if (pieces.size() > max_pieces) return pieces;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Finds the first colon outside double quotes, so TEL;X="a:b":1 is cut at index 11, not at the
// colon inside the quotes. Without such a colon it returns npos, which the parser reports as an
// error.
std::size_t value_separator(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ':') {
      return i;
    }
  }
  return std::string_view::npos;
}

// When a parameter is repeated, the first one wins. Names are compared exactly, which works
// because the parser stores them in upper case. The pointer refers into the vector and is valid
// only while that stays unchanged.
const VcardParam* first_param(const std::vector<VcardParam>& params, std::string_view name) {
  for (const VcardParam& p : params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Undoes quoted-printable first and converts the charset second, because the escapes stand for
// bytes in the declared charset: "=E9" must become the byte E9 before ISO-8859-1 can turn it into
// "é". Values with another encoding, such as base64, keep their encoded text. The line number
// serves only the messages.
Result<std::string> decode_vcard_value(std::string_view raw, const std::vector<VcardParam>& params,
                                       std::string_view name, std::uint64_t line, std::vector<std::string>& warnings) {
  const std::string n = std::to_string(line);
  std::string bytes;
  const VcardParam* encoding = first_param(params, "ENCODING");
  if (encoding != nullptr &&
      (equals_ascii_ci(encoding->value, "quoted-printable") || equals_ascii_ci(encoding->value, "qp"))) {
    const bool structured = name == "N" || name == "ADR" || name == "ORG";
    bytes.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '=') {
        bytes.push_back(raw[i]);
        continue;
      }
      // Both hex digits must be present: "=4" at the end of the value fails here.
      if (i + 2 >= raw.size()) {
        return ConvertError::invalid("vCard content line " + n + " ends with an incomplete quoted-printable escape");
      }
      if (!is_ascii_hex_digit(raw[i + 1]) || !is_ascii_hex_digit(raw[i + 2])) {
        return ConvertError::invalid("vCard content line " + n + " has an invalid quoted-printable escape");
      }
      const char c = static_cast<char>(ascii_hex_value(raw[i + 1]) * 16 + ascii_hex_value(raw[i + 2]));
      // An escaped semicolon is data, not a field separator. In N, "Smith=3BJones;Ann" becomes
      // "Smith\;Jones;Ann" (3 * 16 + 11 = 59, the code of ';'), which split_structured_value cuts
      // into two parts instead of three.
      if (structured && c == ';') bytes.push_back('\\');
      bytes.push_back(c);
      i += 2;
    }
  } else {
    bytes = std::string(raw);
  }
  if (const VcardParam* charset = first_param(params, "CHARSET")) {
    bool replaced = false;
    if (std::optional<std::string> text = mime::decode_web_label(bytes, charset->value, replaced)) {
      if (replaced)
        add_warning_to_list(warnings, "vCard content line " + n + " contains invalid bytes for its declared charset");
      return std::move(*text);
    }
    add_warning_to_list(warnings,
                        "vCard content line " + n + " uses an unsupported charset; Windows-1252 fallback was used");
    return mime::decode_charset(bytes, "windows-1252");
  }
  // Without a CHARSET parameter, valid UTF-8 is returned as it is; only other bytes reach the
  // fallback below.
  if (is_valid_utf8(bytes)) return bytes;
  add_warning_to_list(warnings, "vCard content line " + n +
                                    " is not UTF-8 and has no supported CHARSET; Windows-1252 fallback was used");
  return mime::decode_charset(bytes, "windows-1252");
}

}  // namespace

// Quotes text for messages and escapes control characters, so a value taken from the file cannot
// break the message's line. Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text
// readable.
std::string quoted_debug_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 16) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
          out += "}";
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

// Splits at unescaped semicolons and keeps each backslash pair intact for later unescaping:
// "a\;b;c" gives "a\;b" and "c". There is at least one part, even for an empty value, and a lone
// backslash at the end is kept.
std::vector<std::string> split_structured_value(std::string_view value) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      parts.back().push_back('\\');
      parts.back().push_back(value[++i]);
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back().push_back(value[i]);
    }
  }
  return parts;
}

Result<VcardCards> parse_vcard_cards(std::string_view bytes, std::uint64_t max_pages) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> physical, physical_lines(bytes));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string> lines, unfold_vcard(physical));
  // The caller's page limit can lower the built-in card limit but not raise it; with a limit of 0
  // the first BEGIN line already fails.
  const std::uint64_t card_limit = std::min(max_pages, kMaxVcardCards);
  VcardCards result;
  std::optional<VcardCard> open;
  std::uint64_t total_properties = 0;
  std::uint64_t total_text = 0;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const std::string n = std::to_string(index + 1);
    if (trim_ascii_white_space(line).empty()) continue;
    if (is_end_vcard(line)) {
      if (!open) return ConvertError::invalid("vCard END:VCARD has no matching BEGIN:VCARD");
      if (open->version.empty()) {
        // Cards written without VERSION (many address books do) are read as 3.0.
        open->version = "3.0";
        add_warning_to_list(result.warnings, "vCard without a VERSION property was read as vCard 3.0");
      }
      if (open->version != "2.1" && open->version != "3.0" && open->version != "4.0") {
        return ConvertError::unsupported("vCard version " + quoted_debug_text(open->version) +
                                         " is unsupported; versions 2.1, 3.0, and 4.0 are supported");
      }
      const bool has_fn = std::any_of(open->properties.begin(), open->properties.end(),
                                      [](const VcardProperty& p) { return p.name == "FN"; });
      if (!has_fn) {
        result.warnings.emplace_back(
            "vCard is missing the required FN property; a display name is inferred from N when available");
      }
      if (open->version == "4.0" &&
          (open->properties.empty() || open->properties[0].name != "VERSION" || open->properties[0].value != "4.0")) {
        result.warnings.emplace_back("vCard 4.0 VERSION is not the first property after BEGIN:VCARD");
      }
      result.cards.push_back(std::move(*open));
      // Moving the card out leaves the optional engaged, so without the reset the next BEGIN would
      // be taken for a nested card.
      open.reset();
      continue;
    }
    if (is_begin_vcard(line)) {
      if (open) return ConvertError::invalid("vCard cards cannot be nested");
      if (result.cards.size() >= card_limit) {
        return ConvertError::limit("vCard file exceeds " + std::to_string(card_limit) + " cards/pages");
      }
      open.emplace();
      continue;
    }
    if (!open) return ConvertError::invalid("vCard content line " + n + " is outside a card");
    if (total_properties + 1 > kMaxVcardProperties) return ConvertError::limit("vCard input exceeds 250000 properties");
    if (open->properties.size() >= kMaxVcardCardProperties) {
      return ConvertError::limit("vCard card exceeds 20000 properties");
    }
    const std::size_t colon = value_separator(line);
    if (colon == std::string_view::npos) {
      return ConvertError::invalid("vCard content line " + n + " has no value separator");
    }
    const std::string_view header = line.substr(0, colon);
    // Only the header has to be UTF-8. The value may be in another charset and is converted
    // further down.
    if (const std::optional<std::string> fault = utf8_error_text(header)) {
      return ConvertError::invalid("vCard content line " + n + " property header is not valid UTF-8: " + *fault);
    }
    // The property name is a piece as well, so 100 parameters make 101 pieces; one more parameter
    // gives 102 and is refused.
    const std::vector<std::string_view> pieces = split_outside_quotes(header, ';', kMaxVcardParams + 1);
    if (pieces.size() > kMaxVcardParams + 1) {
      return ConvertError::limit("vCard content line " + n + " exceeds 100 parameters");
    }
    std::string_view name = trim_unicode_white_space(pieces[0]);
    // Drops a group prefix: "item1.TEL" is read as "TEL", and the group itself is not kept.
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    VcardProperty property;
    property.name = ascii_upper(name);
    if (!is_vcard_name(property.name)) {
      return ConvertError::invalid("vCard content line " + n + " has an invalid property name");
    }
    for (std::size_t p = 1; p < pieces.size(); ++p) {
      const std::size_t eq = pieces[p].find('=');
      VcardParam param;
      // Without '=', the position is npos and substr takes the whole piece, so the bare HOME in
      // "TEL;HOME" becomes a parameter named HOME with an empty value.
      param.name = ascii_upper(trim_unicode_white_space(pieces[p].substr(0, eq)));
      if (!is_vcard_name(param.name)) {
        return ConvertError::invalid("vCard content line " + n + " has an invalid parameter name");
      }
      if (eq != std::string_view::npos) {
        std::string_view value = trim_unicode_white_space(pieces[p].substr(eq + 1));
        // The surrounding quotes are removed and \" becomes a plain quote; a backslash before any
        // other character stays.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
          for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '"') {
              param.value.push_back('"');
              ++i;
            } else {
              param.value.push_back(value[i]);
            }
          }
        } else {
          param.value = std::string(value);
        }
      }
      property.params.push_back(std::move(param));
    }
    // The parameters must be complete by now, since ENCODING and CHARSET among them decide how the
    // value is read.
    LQ_ASSIGN_OR_RETURN(property.value, decode_vcard_value(line.substr(colon + 1), property.params, property.name,
                                                           index + 1, result.warnings));
    // Counts decoded bytes over all cards together, not per card.
    total_text += property.value.size();
    if (total_text > kMaxVcardText) return ConvertError::limit("vCard property text exceeds 33554432 bytes");
    if (std::find(kKnownVcardNames.begin(), kKnownVcardNames.end(), property.name) == kKnownVcardNames.end()) {
      open->has_unsupported = true;
    }
    if (property.name == "KEY" || property.name == "LOGO" || property.name == "PHOTO" || property.name == "SOUND" ||
        property.name == "AGENT") {
      open->has_media = true;
    }
    if (property.name == "VERSION") {
      if (!open->version.empty()) return ConvertError::invalid("vCard has more than one VERSION property");
      open->version = property.value;
    }
    ++total_properties;
    // The property is moved away here, so every check that reads its name or value has to come
    // before this line.
    open->properties.push_back(std::move(property));
  }
  if (open) return ConvertError::invalid("vCard is missing END:VCARD");
  return result;
}

}  // namespace lq::mail
