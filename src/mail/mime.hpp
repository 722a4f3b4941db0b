// A bounded MIME mail parser (RFC 5322, RFC 2045 to 2047, RFC 2231). One pass over the
// message bytes builds the flat part list: part 0 is the message itself, a multipart's
// children follow it in document order and it records their numbers. Header values are
// typed by field name (addresses, dates, content types, texts), bodies are decoded from
// their transfer encoding and, for text parts, from their character set into UTF-8, and
// the three body lists of RFC 8621 section 4.1.4 (text bodies, HTML bodies, attachments)
// are classified.
//
// Bounds: at most kMaxMimeParts parts are built (one more than the renderer accepts, so the
// renderer can refuse the message), multiparts nest at most kMaxMimeDepth deep (deeper ones
// are kept as one opaque part), and decoded bodies are never larger than their encoded
// bytes. Attached messages stay whole, as attachments: this pass does not parse them; the
// renderer parses each one it shows as a message of its own. A multipart without its
// closing boundary keeps what it read; damaged transfer encodings decode what they can and
// mark the part.
//
// Everything is plain owned data; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/legacy_text.hpp"

namespace lq::mime {

inline constexpr std::size_t kMaxMimeParts = 20001;
inline constexpr std::size_t kMaxMimeDepth = 32;

struct Mailbox {
  std::optional<std::string> name;
  std::optional<std::string> address;
};

// A list of mailboxes is one group without a name.
struct AddressGroup {
  std::optional<std::string> name;
  std::vector<Mailbox> mailboxes;
};

struct AddressList {
  std::vector<AddressGroup> groups;
};

struct MailDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int zone_hours = 0;
  int zone_minutes = 0;
  bool zone_before_gmt = false;
};

struct ContentType {
  std::string type;  // as written, unquoted
  std::optional<std::string> subtype;
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower-cased, in order

  // The first attribute of that (lower-case) name.
  const std::string* attribute(std::string_view name) const;
  bool is(std::string_view t, std::string_view sub) const;
};

using TextList = std::vector<std::string>;
using HeaderValue = std::variant<std::monostate, std::string, TextList, AddressList, MailDateTime, ContentType>;

struct Header {
  std::string name;  // as written
  HeaderValue value;
};

enum class BodyKind : std::uint8_t { Text, Html, Binary, InlineBinary, Message, Multipart };

// A character set label that no decoder knows, as written (printable ASCII, at most
// kMaxShownCharsetLabel bytes; other bytes shown as '?'), and whether its bytes were read as
// UTF-8 (valid UTF-8) or as Windows-1252.
struct UnknownCharset {
  std::string label;
  bool as_utf8 = false;
  friend bool operator==(const UnknownCharset&, const UnknownCharset&) = default;
};
inline constexpr std::size_t kMaxShownCharsetLabel = 40;
inline constexpr std::size_t kMaxUnknownCharsets = 8;  // kept a part; a message names few
// Adds the label to the list when decoding it met no decoder: once each, at most
// kMaxUnknownCharsets entries. Nothing happens for a null list.
void note_unknown_charset(std::vector<UnknownCharset>* list, std::string_view label, const CharsetText& decoded);

struct MimePart {
  std::vector<Header> headers;
  BodyKind kind = BodyKind::Text;
  std::vector<std::uint32_t> children;  // multipart only
  std::string text;                     // Text and Html: decoded UTF-8
  std::string bytes;                    // the content after transfer decoding
  bool encoding_problem = false;
  // Labels of the body's charset and of the header fields' encoded words that no decoder
  // knows.
  std::vector<UnknownCharset> unknown_charsets;

  // The last header of that name (ASCII case-insensitive), or nothing.
  const HeaderValue* last(std::string_view name) const;
  const HeaderValue* first(std::string_view name) const;
  const ContentType* content_type() const;
  // The last header's text (a text list: its last entry), or nothing.
  const std::string* last_text(std::string_view name) const;
};

struct MimeMessage {
  std::vector<MimePart> parts;
  std::vector<std::uint32_t> html_body;
  std::vector<std::uint32_t> text_body;
  std::vector<std::uint32_t> attachments;
};

// Parses the bytes; nothing when they hold no header field at all.
std::optional<MimeMessage> parse_mime_message(std::string_view bytes);

// Header values and bodies, also used on their own.
// With `unknown`, the charsets of encoded words that no decoder knows are noted there.
std::string decode_rfc2047_text(std::string_view raw, std::vector<UnknownCharset>* unknown = nullptr);
std::optional<MailDateTime> parse_mail_date(std::string_view raw);
AddressList parse_address_list(std::string_view raw, std::vector<UnknownCharset>* unknown = nullptr);
ContentType parse_content_type(std::string_view raw);
// Bytes in a MIME character set decoded to UTF-8 (base/legacy_text.hpp).
using ::lq::decode_charset;
// Bytes decoded by an encoding label of the web's encoding standard; nothing for a label
// it does not define. `replaced` is raised when malformed input was met.
std::optional<std::string> decode_web_label(std::string_view bytes, std::string_view label, bool& replaced);
std::string decode_base64_lenient(std::string_view text, bool& problem);
std::string decode_quoted_printable(std::string_view text, bool& problem);

// The parser's conversions between the two text bodies.
std::string mime_html_to_text(std::string_view html);
std::string mime_text_to_html(std::string_view text);

}  // namespace lq::mime
