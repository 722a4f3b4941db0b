// Typed header values of the MIME parser: encoded words (RFC 2047), address lists with
// groups (RFC 5322), dates with their zones and content types with RFC 2231 parameters.
// Every reader here is lenient: what it cannot read is left out, never an error.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "mail/mime.hpp"

namespace lq::mime {
namespace {

constexpr bool is_mime_wsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The charset is a view into the header text passed to encoded_word_at, so an EncodedWord must not
// outlive that text. The bytes are its own.
struct EncodedWord {
  std::string_view charset;
  std::string bytes;  // still in that charset
  std::size_t end = 0;
};

// One encoded word "=?charset?B|Q?text?=" at `at`: its charset, its bytes and its end offset.
std::optional<EncodedWord> encoded_word_at(std::string_view raw, std::size_t at) {
  // Near the end of the text substr gives a shorter view, which fails the comparison, so no
  // separate length test is needed.
  if (raw.substr(at, 2) != "=?") return std::nullopt;
  const std::size_t q1 = raw.find('?', at + 2);
  if (q1 == std::string_view::npos || q1 + 2 >= raw.size() || raw[q1 + 2] != '?') return std::nullopt;
  // Starts after the third '?', or a payload that begins with '=' would be taken for the end mark.
  // In "=?utf-8?Q?=41?=" q1 is 7, the search starts at 10 and finds the mark at 13, and the word
  // ends at offset 15.
  const std::size_t end = raw.find("?=", q1 + 3);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view charset = raw.substr(at + 2, q1 - at - 2);
  // The limit of 64 counts the language suffix too, as that is cut off only afterwards.
  if (charset.empty() || charset.size() > 64) return std::nullopt;
  charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
  const char encoding = ascii_lower(raw[q1 + 1]);
  const std::string_view payload = raw.substr(q1 + 3, end - q1 - 3);
  // An encoded word holds no white space; text that does is left to the caller as plain text.
  if (payload.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  std::string bytes;
  bool problem = false;
  if (encoding == 'b') {
    bytes = decode_base64_lenient(payload, problem);
  } else if (encoding == 'q') {
    std::string spaced(payload);
    // Done before decoding, so that an underscore written as "=5F" survives while a bare '_'
    // becomes a space.
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    // Damage inside the payload is not reported: the problem flag is dropped and whatever bytes
    // were decoded are used.
    bytes = decode_quoted_printable(spaced, problem);
  } else {
    return std::nullopt;
  }
  return EncodedWord{charset, std::move(bytes), end + 2};
}

// Raw header text (8-bit bytes) as UTF-8: valid UTF-8 stays, anything else reads as
// Windows-1252.
std::string raw_header_text(std::string_view raw) {
  // The piece is judged as a whole, so one invalid byte makes all of it read as Windows-1252.
  if (is_valid_utf8(raw)) return std::string(raw);
  return decode_charset(raw, "windows-1252");
}

const std::array<std::string_view, 12> kMailMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Reads digits only: a sign, a blank or an empty text gives nullopt, while leading zeros are fine
// ("08" is 8). The digit limit is also what keeps value from overflowing, so callers must pass a
// small one; those here use 2 to 4.
std::optional<int> small_number(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Zone names of RFC 5322 section 4.3 and "Z"; the offset in minutes east of GMT.
std::optional<int> named_zone(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, int>, 11> kZones = {{{"ut", 0},
                                                                               {"utc", 0},
                                                                               {"gmt", 0},
                                                                               {"z", 0},
                                                                               {"est", -300},
                                                                               {"edt", -240},
                                                                               {"cst", -360},
                                                                               {"cdt", -300},
                                                                               {"mst", -420},
                                                                               {"mdt", -360},
                                                                               {"pst", -480}}};
  for (const auto& [zone, offset] : kZones) {
    if (equals_ascii_ci(name, zone)) return offset;
  }
  // Completes the table above, which has no entry for this name.
  if (equals_ascii_ci(name, "pdt")) return -420;
  return std::nullopt;
}

// Removes (comments), nested, bounded by the text itself.
std::string strip_comments(std::string_view raw) {
  std::string out;
  std::size_t depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (quoted) {
      out.push_back(c);
      if (c == '\\' && i + 1 < raw.size()) {
        out.push_back(raw[++i]);
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (depth > 0) {
      if (c == '\\') {
        // Skips the escaped character, so "\\)" does not close the comment.
        ++i;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      }
      continue;
    }
    if (c == '(') {
      ++depth;
      out.push_back(' ');
    } else {
      if (c == '"') quoted = true;
      out.push_back(c);
    }
  }
  return out;
}

// RFC 2231 value "charset'language'%XX..." decoded.
std::string decode_extended_value(std::string_view value, bool first) {
  std::string_view charset;
  if (first) {
    const std::size_t q1 = value.find('\'');
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
    if (q2 != std::string_view::npos) {
      charset = value.substr(0, q1);
      value = value.substr(q2 + 1);
    }
  }
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands.
    if (value[i] == '%' && i + 2 < value.size() && is_ascii_hex_digit(value[i + 1]) &&
        is_ascii_hex_digit(value[i + 2])) {
      bytes.push_back(static_cast<char>(ascii_hex_value(value[i + 1]) * 16 + ascii_hex_value(value[i + 2])));
      i += 2;
    } else {
      bytes.push_back(value[i]);
    }
  }
  return charset.empty() ? raw_header_text(bytes) : decode_charset(bytes, charset);
}

// What parse_address_list has gathered for the mailbox it is reading. `angle` is set even for an
// empty "<>", and `any` tells that something other than white space or comments was seen.
struct MailboxBuilder {
  std::string phrase;
  std::optional<std::string> angle;
  std::string comment;  // the mailbox's first comment, the name of "addr (Name)"
  bool any = false;
};

// Limits what is kept, not what is read: a longer comment is still scanned to its closing
// parenthesis.
constexpr std::size_t kMaxMailboxComment = 1024;

void finish_mailbox(MailboxBuilder& b, AddressGroup& group, std::vector<UnknownCharset>* unknown) {
  // Empty places, such as the one between the commas of "a,,b", add no mailbox.
  if (!b.any) return;
  Mailbox box;
  // Decoding comes after the phrase was split at its commas and colons, so such characters inside
  // an encoded word cannot act as separators.
  const std::string phrase = decode_rfc2047_text(trim_ascii_white_space(b.phrase), unknown);
  const std::string_view trimmed = trim_unicode_white_space(phrase);
  // Without a phrase, a comment is the display name (RFC 822 "addr (Name)").
  const std::string comment = decode_rfc2047_text(trim_ascii_white_space(b.comment), unknown);
  const std::string_view comment_name = trim_unicode_white_space(comment);
  if (b.angle) {
    const std::string_view addr = trim_ascii_white_space(*b.angle);
    if (!addr.empty()) box.address = std::string(addr);
    if (!trimmed.empty()) {
      box.name = std::string(trimmed);
    } else if (!comment_name.empty()) {
      box.name = std::string(comment_name);
    }
  } else if (!trimmed.empty()) {
    box.address = std::string(trimmed);
    if (!comment_name.empty()) box.name = std::string(comment_name);
  }
  group.mailboxes.push_back(std::move(box));
  b = MailboxBuilder{};
}

}  // namespace

// Records a charset label that could not be recognised, once per distinct entry and up to a fixed
// number. A null list means the caller does not want the report.
void note_unknown_charset(std::vector<UnknownCharset>* list, std::string_view label, const CharsetText& decoded) {
  if (list == nullptr || !decoded.unknown_label || list->size() >= kMaxUnknownCharsets) return;
  UnknownCharset entry;
  entry.as_utf8 = decoded.read_as_utf8;
  for (const char c : trim_ascii_white_space(label).substr(0, kMaxShownCharsetLabel)) {
    // The label comes from the message, so control characters, blanks and bytes outside ASCII are
    // shown as '?'.
    entry.label.push_back(c > ' ' && c < '\x7F' ? c : '?');
  }
  // Compared after shortening and replacing, so labels that would look alike in the report, and
  // were read the same way, count as one.
  if (std::find(list->begin(), list->end(), entry) == list->end()) list->push_back(std::move(entry));
}

// Walks the text once, with plain_start marking the first byte not yet written out. Bytes of
// encoded words wait in pending until the charset changes or real text comes between. For example
// "=?utf-8?Q?=C3?= =?utf-8?Q?=A9?=" collects C3 A9 and yields one "é"; decoded apart, neither half
// would be valid.
std::string decode_rfc2047_text(std::string_view raw, std::vector<UnknownCharset>* unknown) {
  std::string out;
  out.reserve(raw.size());
  std::size_t at = 0;
  std::size_t plain_start = 0;
  bool last_was_word = false;
  // Adjacent encoded words of one charset are decoded together: a writer may cut a
  // multi-byte character between two of them.
  std::string_view pending_charset;
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) {
      CharsetText decoded = decode_charset_text(pending, pending_charset);
      note_unknown_charset(unknown, pending_charset, decoded);
      out += decoded.text;
    }
    pending.clear();
  };
  while (at < raw.size()) {
    if (raw[at] == '=' && at + 1 < raw.size() && raw[at + 1] == '?') {
      if (auto word = encoded_word_at(raw, at)) {
        std::string_view between = raw.substr(plain_start, at - plain_start);
        // White space between two encoded words is dropped.
        const bool adjacent = last_was_word && trim_ascii_white_space(between).empty();
        // Must run before pending_charset is replaced, as the waiting bytes belong to the old
        // charset. It also has to come before the plain text is added, to keep the order of the
        // header.
        if (!adjacent || !equals_ascii_ci(word->charset, pending_charset)) flush();
        if (!adjacent) out += raw_header_text(between);
        pending_charset = word->charset;
        pending += word->bytes;
        at = word->end;
        plain_start = at;
        last_was_word = true;
        continue;
      }
    }
    // White space keeps the chance of joining open; any other character, including the start of a
    // malformed encoded word, closes it.
    if (!is_mime_wsp(raw[at])) last_was_word = false;
    ++at;
  }
  flush();
  // Writes the text after the last word, or the whole header when it held none.
  out += raw_header_text(raw.substr(plain_start));
  return out;
}

// Splits the value at white space and commas and reads the tokens by position: optional weekday,
// day, month, year, clock, zone. "Tue, 3 Feb 98 14:05 EST" gives 3 February 1998, 14:05:00, five
// hours before GMT. A missing or unreadable date or clock gives nullopt, whereas the zone may be
// absent.
std::optional<MailDateTime> parse_mail_date(std::string_view raw) {
  // The tokens below are views into this string, so it must live until the function returns.
  const std::string text = strip_comments(raw);
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  const std::string_view view = text;
  // Sixteen tokens are more than the six read below, and the cap keeps a long header from filling
  // the list.
  while (at < view.size() && tokens.size() < 16) {
    while (at < view.size() && (is_mime_wsp(view[at]) || view[at] == ',')) ++at;
    const std::size_t start = at;
    while (at < view.size() && !is_mime_wsp(view[at]) && view[at] != ',') ++at;
    if (at > start) tokens.push_back(view.substr(start, at - start));
  }
  std::size_t i = 0;
  if (i < tokens.size() && !tokens[i].empty() && is_ascii_letter(tokens[i][0])) ++i;  // weekday
  // Day, month and year must all be present before they are indexed below.
  if (i + 3 > tokens.size()) return std::nullopt;
  MailDateTime dt;
  const std::optional<int> day = small_number(tokens[i], 2);
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  dt.day = *day;
  std::string_view month = tokens[i + 1];
  if (month.size() < 3) return std::nullopt;
  // Three letters are enough, so "September" is read like "Sep".
  month = month.substr(0, 3);
  const auto m = std::find_if(kMailMonths.begin(), kMailMonths.end(),
                              [&](std::string_view name) { return equals_ascii_ci(name, month); });
  if (m == kMailMonths.end()) return std::nullopt;
  dt.month = static_cast<int>(m - kMailMonths.begin()) + 1;
  const std::optional<int> year = small_number(tokens[i + 2], 4);
  if (!year) return std::nullopt;
  dt.year = *year;
  // Two digits below 50 belong to the 2000s and the others to the 1900s: 49 is 2049 and 50 is
  // 1950. Three digits count from 1900, so 103 is 2003.
  if (tokens[i + 2].size() <= 2) dt.year += *year < 50 ? 2000 : 1900;
  if (tokens[i + 2].size() == 3) dt.year += 1900;
  if (i + 3 >= tokens.size()) return std::nullopt;
  const std::string_view clock = tokens[i + 3];
  const std::size_t c1 = clock.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  const std::size_t c2 = clock.find(':', c1 + 1);
  const std::optional<int> hour = small_number(clock.substr(0, c1), 2);
  const std::optional<int> minute =
      small_number(clock.substr(c1 + 1, c2 == std::string_view::npos ? clock.npos : c2 - c1 - 1), 2);
  // Seconds may be left out and then count as 0, but a second colon with no number after it
  // refuses the date.
  const std::optional<int> second =
      c2 == std::string_view::npos ? std::optional<int>(0) : small_number(clock.substr(c2 + 1), 2);
  // A second of 60 is let through for leap seconds.
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  dt.hour = *hour;
  dt.minute = *minute;
  dt.second = *second;
  if (i + 4 < tokens.size()) {
    const std::string_view zone = tokens[i + 4];
    // "+0530" gives 5 hours and 30 minutes after GMT. A signed zone with other characters among
    // its four digits refuses the whole date.
    if ((zone[0] == '+' || zone[0] == '-') && zone.size() == 5) {
      const std::optional<int> hh = small_number(zone.substr(1, 2), 2);
      const std::optional<int> mm = small_number(zone.substr(3, 2), 2);
      if (!hh || !mm) return std::nullopt;
      dt.zone_hours = *hh;
      dt.zone_minutes = *mm;
      dt.zone_before_gmt = zone[0] == '-';
    } else if (const std::optional<int> offset = named_zone(zone)) {
      // Sign and size are stored apart: -300 for "est" becomes 5 hours, 0 minutes and the
      // before-GMT mark.
      dt.zone_hours = std::abs(*offset) / 60;
      dt.zone_minutes = std::abs(*offset) % 60;
      dt.zone_before_gmt = *offset < 0;
    }
  }
  return dt;
}

AddressList parse_address_list(std::string_view raw, std::vector<UnknownCharset>* unknown) {
  AddressList list;
  list.groups.emplace_back();
  // Points into the vector, so it has to be set again after each emplace_back, which may move the
  // groups.
  AddressGroup* group = &list.groups.back();
  bool in_group = false;
  MailboxBuilder b;
  std::size_t depth = 0;
  bool first_comment = false;  // the comment being read is the mailbox's first
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (depth > 0) {
      if (c == '\\') {
        ++i;
        // An escaped character is kept without its backslash and does not change the depth.
        if (first_comment && i < raw.size() && b.comment.size() < kMaxMailboxComment) b.comment.push_back(raw[i]);
        continue;
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      }
      // Tested after the depth has changed, so inner parentheses are kept and the outer pair is
      // not: "(Bob (Sales))" yields "Bob (Sales)".
      if (depth > 0 && first_comment && b.comment.size() < kMaxMailboxComment) {
        b.comment.push_back(c == '\r' || c == '\n' ? ' ' : c);
      }
      continue;
    }
    switch (c) {
      case '(':
        ++depth;
        // Later comments of the same mailbox are read past without being kept.
        first_comment = b.comment.empty();
        break;
      case '"': {
        b.any = true;
        for (++i; i < raw.size() && raw[i] != '"'; ++i) {
          if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
          b.phrase.push_back(raw[i]);
        }
        break;
      }
      case '<': {
        const std::size_t close = raw.find('>', i + 1);
        const std::size_t end = close == std::string_view::npos ? raw.size() : close;
        // Everything up to the '>' is the address, commas and colons included. Without a '>' the
        // rest of the header is taken.
        b.angle = std::string(raw.substr(i + 1, end - i - 1));
        b.any = true;
        i = end;
        break;
      }
      case ',': finish_mailbox(b, *group, unknown); break;
      case ':':
        if (!in_group && !b.angle) {
          // The phrase so far names a group.
          const std::string name = decode_rfc2047_text(trim_ascii_white_space(b.phrase), unknown);
          // Removes a group that has neither name nor mailboxes before the named one is added.
          // `group` dangles from here until it is set again below.
          if (group->mailboxes.empty() && !group->name) list.groups.pop_back();
          list.groups.emplace_back();
          group = &list.groups.back();
          const std::string_view trimmed = trim_unicode_white_space(name);
          if (!trimmed.empty()) group->name = std::string(trimmed);
          in_group = true;
          // The phrase has served as the group's name and must not turn up again in its first
          // mailbox.
          b = MailboxBuilder{};
        } else {
          b.phrase.push_back(c);
        }
        break;
      case ';':
        finish_mailbox(b, *group, unknown);
        // Mailboxes after the group's end go to a fresh unnamed group. Outside a group, ';' just
        // ends a mailbox as ',' does.
        if (in_group) {
          list.groups.emplace_back();
          group = &list.groups.back();
          in_group = false;
        }
        break;
      default:
        if (!is_mime_wsp(c)) b.any = true;
        b.phrase.push_back(c == '\r' || c == '\n' ? ' ' : c);
        break;
    }
  }
  finish_mailbox(b, *group, unknown);
  // Drops the unnamed groups opened in advance that got no mailbox. A named group stays even when
  // empty, as in "undisclosed-recipients:;".
  std::erase_if(list.groups, [](const AddressGroup& g) { return g.mailboxes.empty() && !g.name; });
  return list;
}

// Plain parameters go straight into the attributes as they are met. RFC 2231 pieces wait in
// `extended` until all are read, because they may come in any order, and are then joined and
// appended after the plain ones. Attribute names are stored in lower case.
ContentType parse_content_type(std::string_view raw) {
  ContentType ct;
  const std::string text = strip_comments(raw);
  std::string_view view = text;
  const std::size_t semi = view.find(';');
  std::string_view head = trim_ascii_white_space(view.substr(0, semi));
  const std::size_t slash = head.find('/');
  ct.type = std::string(trim_ascii_white_space(head.substr(0, slash)));
  if (slash != std::string_view::npos) {
    const std::string_view sub = trim_ascii_white_space(head.substr(slash + 1));
    if (!sub.empty()) ct.subtype = std::string(sub);
  }
  if (semi == std::string_view::npos) return ct;
  // Parameters: name=token or name="quoted"; RFC 2231 continuations name*N and encoded
  // values name*= / name*N*= are joined in number order.
  struct Piece {
    int number;
    std::string value;
    bool encoded;
  };
  std::map<std::string, std::vector<Piece>> extended;
  // Keeps the names in the order they first appeared, which the map, sorted by name, would lose.
  std::vector<std::string> order;
  std::size_t at = semi + 1;
  while (at < view.size()) {
    while (at < view.size() && (is_mime_wsp(view[at]) || view[at] == ';')) ++at;
    const std::size_t eq = view.find('=', at);
    if (eq == std::string_view::npos) break;
    std::string name = ascii_lower(trim_ascii_white_space(view.substr(at, eq - at)));
    at = eq + 1;
    while (at < view.size() && is_mime_wsp(view[at])) ++at;
    std::string value;
    if (at < view.size() && view[at] == '"') {
      for (++at; at < view.size() && view[at] != '"'; ++at) {
        if (view[at] == '\\' && at + 1 < view.size()) ++at;
        value.push_back(view[at]);
      }
      // Steps over the closing quote; the loop after it passes whatever else stands before the
      // next ';'.
      ++at;
      while (at < view.size() && view[at] != ';') ++at;
    } else {
      // With no further ';' find gives npos, and min turns that into the end of the text.
      const std::size_t end = std::min(view.find(';', at), view.size());
      value = std::string(trim_ascii_white_space(view.substr(at, end - at)));
      at = end;
    }
    const std::size_t star = name.find('*');
    if (star == std::string::npos) {
      if (name.empty()) continue;
      ct.attributes.emplace_back(
          std::move(name), value.find("=?") != std::string::npos ? decode_rfc2047_text(value) : raw_header_text(value));
      continue;
    }
    const std::string base = name.substr(0, star);
    std::string_view rest = std::string_view(name).substr(star + 1);
    bool encoded = false;
    // "filename*1*" splits into base "filename", number 1 and the encoded mark, while "filename*1"
    // is the same piece with its value taken literally.
    if (rest.ends_with('*')) {
      encoded = true;
      rest.remove_suffix(1);
    }
    int number = 0;
    if (rest.empty()) {
      encoded = true;  // "name*=" carries a charset
    } else if (const std::optional<int> n = small_number(rest, 3)) {
      number = *n;
    } else {
      // A suffix that is not a number of up to three digits drops the parameter.
      continue;
    }
    if (base.empty()) continue;
    if (!extended.contains(base)) order.push_back(base);
    extended[base].push_back({number, std::move(value), encoded});
  }
  for (const std::string& base : order) {
    std::vector<Piece>& pieces = extended[base];
    // Stable, so pieces that carry the same number stay in the order they were written.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.number < b.number; });
    std::string joined;
    for (const Piece& p : pieces) {
      // Pieces are decoded one at a time because encoded and literal ones may be mixed in one
      // value.
      joined += p.encoded ? decode_extended_value(p.value, p.number == 0) : raw_header_text(p.value);
    }
    ct.attributes.emplace_back(base, std::move(joined));
  }
  return ct;
}

// The comparison is exact, and parse_content_type stores names in lower case, so `name` must be
// lower case. If a name occurs more than once the first entry wins. The pointer refers into the
// attributes and lasts only while they are unchanged.
const std::string* ContentType::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// A value without a subtype matches nothing, even when the type agrees.
bool ContentType::is(std::string_view t, std::string_view sub) const {
  return equals_ascii_ci(type, t) && subtype && equals_ascii_ci(*subtype, sub);
}

// Header names compare without regard to case. The pointer refers into the part's own headers, so
// it must not be kept past a change to them.
const HeaderValue* MimePart::last(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (equals_ascii_ci(it->name, name)) return &it->value;
  }
  return nullptr;
}

const HeaderValue* MimePart::first(std::string_view name) const {
  for (const Header& h : headers) {
    if (equals_ascii_ci(h.name, name)) return &h.value;
  }
  return nullptr;
}

// Only the last Content-Type header counts. If its value is not held as a ContentType the result
// is null, without a look at earlier ones.
const ContentType* MimePart::content_type() const {
  const HeaderValue* v = last("Content-Type");
  return v == nullptr ? nullptr : std::get_if<ContentType>(v);
}

// For a header that holds a list of texts this is the last text in it. An empty list or a value of
// another kind gives null, just as a missing header does.
const std::string* MimePart::last_text(std::string_view name) const {
  const HeaderValue* v = last(name);
  if (v == nullptr) return nullptr;
  if (const auto* text = std::get_if<std::string>(v)) return text;
  if (const auto* list = std::get_if<TextList>(v); list != nullptr && !list->empty()) return &list->back();
  return nullptr;
}

}  // namespace lq::mime
