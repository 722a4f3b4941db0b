// The structure pass of the MIME parser: header blocks, multipart boundaries, body
// decoding, and the body classification of RFC 8621 section 4.1.4. Each multipart level
// scans only its own bytes once, so the whole pass is linear in the message times the
// (bounded) nesting depth.
#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "mail/mime.hpp"

namespace lq::mime {
namespace {

constexpr bool is_header_name_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && c != ':';
}

enum class FieldType : std::uint8_t { Text, Raw, Address, Date, ContentType, Keywords };

FieldType field_type(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kAddress = {
      "from",        "to",        "cc",        "bcc",           "reply-to",  "sender",
      "resent-from", "resent-to", "resent-cc", "resent-sender", "resent-bcc"};
  static constexpr std::array<std::string_view, 8> kRaw = {
      "message-id", "content-id",  "content-location",          "content-base",
      "references", "in-reply-to", "content-transfer-encoding", "resent-message-id"};
  for (const std::string_view n : kAddress) {
    if (equals_ascii_ci(name, n)) return FieldType::Address;
  }
  for (const std::string_view n : kRaw) {
    if (equals_ascii_ci(name, n)) return FieldType::Raw;
  }
  if (equals_ascii_ci(name, "date") || equals_ascii_ci(name, "resent-date")) return FieldType::Date;
  if (equals_ascii_ci(name, "content-type") || equals_ascii_ci(name, "content-disposition")) {
    return FieldType::ContentType;
  }
  if (equals_ascii_ci(name, "keywords")) return FieldType::Keywords;
  return FieldType::Text;
}

// Unfolds a header value: every line end goes; for URL-like fields the white space that
// follows it goes too (RFC 2557 folds long locations).
std::string unfold_value(std::string_view raw, bool drop_fold_space) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r' || c == '\n') {
      if (drop_fold_space) {
        while (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t')) ++i;
      }
      continue;
    }
    out.push_back(c);
  }
  return out;
}

HeaderValue typed_value(std::string_view name, std::string_view raw, std::vector<UnknownCharset>* unknown) {
  const FieldType type = field_type(name);
  const std::string unfolded = unfold_value(raw, type == FieldType::Raw);
  const std::string_view value = trim_ascii_white_space(unfolded);
  switch (type) {
    case FieldType::Address: return parse_address_list(value, unknown);
    case FieldType::Date:
      if (std::optional<MailDateTime> dt = parse_mail_date(value)) return *dt;
      return decode_rfc2047_text(value, unknown);
    case FieldType::ContentType: {
      ContentType ct = parse_content_type(value);
      // A content type without a subtype, or one that does not parse, is text/plain
      // (RFC 2045 section 5.2); its parameters, such as the charset, still count.
      if (equals_ascii_ci(name, "content-type") &&
          (ct.type.empty() || !ct.subtype || ct.subtype->find('/') != std::string::npos)) {
        ct.type = "text";
        ct.subtype = "plain";
      }
      return ct;
    }
    case FieldType::Keywords: {
      TextList list;
      for (std::size_t at = 0; at <= value.size();) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        const std::string word = decode_rfc2047_text(trim_ascii_white_space(value.substr(at, comma - at)), unknown);
        if (!word.empty()) list.push_back(word);
        at = comma + 1;
      }
      return list;
    }
    case FieldType::Raw: return is_valid_utf8(value) ? std::string(value) : utf8_lossy(value);
    case FieldType::Text: break;
  }
  return decode_rfc2047_text(value, unknown);
}

// The header block from `at`: the fields and the offset of the body (after the empty
// line, or the end when there is none). Charsets of encoded words that no decoder knows
// are noted in `unknown`.
std::size_t parse_header_block(std::string_view bytes, std::size_t at, std::vector<Header>& headers,
                               std::vector<UnknownCharset>& unknown) {
  std::string_view name;
  std::size_t value_start = 0;
  std::size_t value_end = 0;
  auto flush = [&] {
    if (!name.empty()) {
      headers.push_back(
          {std::string(name), typed_value(name, bytes.substr(value_start, value_end - value_start), &unknown)});
    }
    name = {};
  };
  while (at < bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    const std::size_t line_end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string_view line = bytes.substr(at, line_end - at);
    const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      flush();
      return next;
    }
    if (line[0] == ' ' || line[0] == '\t') {
      if (!name.empty()) value_end = at + line.size();  // continuation
      at = next;
      continue;
    }
    flush();
    const std::size_t colon = line.find(':');
    std::size_t n = 0;
    while (n < line.size() && is_header_name_byte(line[n])) ++n;
    // "Name:" or "Name :" (obsolete white space before the colon).
    if (colon != std::string_view::npos && n > 0 && trim_ascii_white_space(line.substr(n, colon - n)).empty()) {
      name = line.substr(0, n);
      value_start = at + colon + 1;
      value_end = at + line.size();
    } else if (headers.empty() && name.empty() && !line.starts_with("From ")) {
      // A first line that is no header field ends a block that never began: the bytes are
      // no message. (An mbox-style "From " line before the headers is skipped.)
      return std::string_view::npos;
    } else if (!headers.empty() || !name.empty()) {
      // A header block that runs into its body without the empty line: the first line that
      // is no header field starts the body.
      flush();
      return at;
    }
    at = next;
  }
  flush();
  return bytes.size();
}

std::string lower_or_empty(const std::optional<std::string>& s) { return s ? ascii_lower(*s) : std::string(); }

struct PartBuilder {
  MimeMessage& message;

  // Builds the part for `bytes` (its headers and body) at `index`, which already exists.
  void build(std::uint32_t index, std::string_view bytes, std::size_t depth, bool digest_child) {
    std::vector<Header> headers;
    std::vector<UnknownCharset> unknown;
    std::size_t body_at = parse_header_block(bytes, 0, headers, unknown);
    if (body_at == std::string_view::npos) body_at = 0;  // a part without headers is all body
    message.parts[index].headers = std::move(headers);
    message.parts[index].unknown_charsets = std::move(unknown);
    const std::string_view body = bytes.substr(std::min(body_at, bytes.size()));
    fill(index, body, depth, digest_child);
  }

  void fill(std::uint32_t index, std::string_view body, std::size_t depth, bool digest_child) {
    MimePart& part = message.parts[index];
    const ContentType* ct = part.content_type();
    const std::string type = ct != nullptr ? ascii_lower(ct->type) : (digest_child ? "message" : "text");
    const std::string sub = ct != nullptr ? lower_or_empty(ct->subtype) : (digest_child ? "rfc822" : "plain");
    if (type == "multipart" && depth < kMaxMimeDepth && ct != nullptr && ct->attribute("boundary") != nullptr &&
        !ct->attribute("boundary")->empty()) {
      part.kind = BodyKind::Multipart;
      split_multipart(index, body, *ct->attribute("boundary"), depth, sub == "digest");
      return;
    }
    std::string encoding;
    if (const std::string* cte = part.last_text("Content-Transfer-Encoding")) {
      encoding = ascii_lower(trim_ascii_white_space(*cte));
    }
    bool problem = false;
    if (encoding == "base64") {
      part.bytes = decode_base64_lenient(body, problem);
    } else if (encoding == "quoted-printable") {
      part.bytes = decode_quoted_printable(body, problem);
    } else {
      part.bytes = std::string(body);
    }
    part.encoding_problem = problem;
    const ContentType* disposition = nullptr;
    if (const HeaderValue* v = part.last("Content-Disposition")) disposition = std::get_if<ContentType>(v);
    if (type == "message" && (sub == "rfc822" || sub == "global")) {
      part.kind = BodyKind::Message;
    } else if (type == "text" || type == "multipart") {
      part.kind = sub == "html" ? BodyKind::Html : BodyKind::Text;
      const std::string* charset = ct != nullptr ? ct->attribute("charset") : nullptr;
      if ((charset == nullptr || trim_ascii_white_space(*charset).empty()) && part.kind == BodyKind::Html) {
        // Without a transport charset an HTML body names its own, as a browser reads it.
        part.text = html::decode_html_bytes(part.bytes).text;
      } else {
        const std::string_view label = charset != nullptr ? std::string_view(*charset) : std::string_view();
        CharsetText decoded = decode_charset_text(part.bytes, label);
        note_unknown_charset(&part.unknown_charsets, label, decoded);
        part.text = std::move(decoded.text);
      }
    } else if (disposition != nullptr && equals_ascii_ci(disposition->type, "inline")) {
      part.kind = BodyKind::InlineBinary;
    } else {
      part.kind = BodyKind::Binary;
    }
  }

  // The children between "--boundary" delimiter lines; the preamble and epilogue are
  // dropped. Without a closing delimiter the last child runs to the end.
  void split_multipart(std::uint32_t index, std::string_view body, const std::string& boundary, std::size_t depth,
                       bool digest) {
    const std::string delimiter = "--" + boundary;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // child [begin, end)
    std::optional<std::size_t> open;
    std::size_t search = 0;
    while (search <= body.size()) {
      const std::size_t hit = body.find(delimiter, search);
      if (hit == std::string_view::npos) break;
      search = hit + delimiter.size();
      if (hit != 0 && body[hit - 1] != '\n') continue;
      std::size_t after = hit + delimiter.size();
      const bool closing = body.substr(after, 2) == "--";
      if (closing) after += 2;
      std::size_t eol = after;
      while (eol < body.size() && (body[eol] == ' ' || body[eol] == '\t')) ++eol;
      if (eol < body.size() && body[eol] != '\r' && body[eol] != '\n' && !closing) continue;  // a longer boundary
      std::size_t line_next = body.find('\n', eol);
      line_next = line_next == std::string_view::npos ? body.size() : line_next + 1;
      if (open) {
        std::size_t end = hit;  // the line end before the delimiter belongs to it
        if (end > *open && body[end - 1] == '\n') --end;
        if (end > *open && body[end - 1] == '\r') --end;
        ranges.emplace_back(*open, std::max(end, *open));
      }
      if (closing) {
        open.reset();
        break;
      }
      open = line_next;
      search = line_next;
      if (ranges.size() + message.parts.size() >= kMaxMimeParts) break;
    }
    if (open) ranges.emplace_back(*open, body.size());
    for (const auto& [begin, end] : ranges) {
      if (message.parts.size() >= kMaxMimeParts) break;
      const auto child = static_cast<std::uint32_t>(message.parts.size());
      message.parts.emplace_back();
      message.parts[index].children.push_back(child);
      build(child, body.substr(begin, end - begin), depth + 1, digest);
    }
  }
};

bool is_inline_media(const MimePart& part) {
  const ContentType* ct = part.content_type();
  if (ct == nullptr) return false;
  return equals_ascii_ci(ct->type, "image") || equals_ascii_ci(ct->type, "audio") || equals_ascii_ci(ct->type, "video");
}

std::string part_media_type(const MimePart& part) {
  const ContentType* ct = part.content_type();
  if (ct == nullptr) return "text/plain";
  return ascii_lower(ct->type) + "/" + lower_or_empty(ct->subtype);
}

bool part_has_name(const MimePart& part) {
  if (const HeaderValue* v = part.last("Content-Disposition")) {
    if (const auto* d = std::get_if<ContentType>(v); d != nullptr && d->attribute("filename") != nullptr) return true;
  }
  const ContentType* ct = part.content_type();
  return ct != nullptr && ct->attribute("name") != nullptr;
}

// Whether a part is text to show as plain text: text/plain, or a text type a reader does
// not know, which RFC 2046 reads as plain (a patch, a delivery report's headers); text
// types that are data of their own (calendars, cards, style sheets, tables, rich text,
// markup) are not.
bool is_plain_like(std::string_view type) {
  static constexpr std::string_view kData[] = {"text/html",          "text/calendar",   "text/x-vcalendar",
                                               "text/vcard",         "text/x-vcard",    "text/directory",
                                               "text/css",           "text/csv",        "text/tab-separated-values",
                                               "text/rtf",           "text/richtext",   "text/enriched",
                                               "text/xml",           "text/javascript", "text/ecmascript",
                                               "text/rfc822-headers"};
  return type.starts_with("text/") && std::find(std::begin(kData), std::end(kData), type) == std::end(kData);
}

// A part its sender asked to be shown where it stands (Content-Disposition inline).
bool is_inline_disposition(const MimePart& part) {
  if (const HeaderValue* v = part.last("Content-Disposition")) {
    if (const auto* d = std::get_if<ContentType>(v)) return equals_ascii_ci(d->type, "inline");
  }
  return false;
}

bool is_attachment_disposition(const MimePart& part) {
  if (const HeaderValue* v = part.last("Content-Disposition")) {
    if (const auto* d = std::get_if<ContentType>(v)) return equals_ascii_ci(d->type, "attachment");
  }
  return false;
}

// RFC 8621 section 4.1.4, parseStructure, over the children of one multipart (or the
// message itself at the top). `html` and `text` are null once a branch has set them aside.
void classify(MimeMessage& m, const std::vector<std::uint32_t>& parts, std::string_view multipart_type,
              bool in_alternative, std::vector<std::uint32_t>* html, std::vector<std::uint32_t>* text,
              std::size_t depth) {
  const std::ptrdiff_t text_length = text ? static_cast<std::ptrdiff_t>(text->size()) : -1;
  const std::ptrdiff_t html_length = html ? static_cast<std::ptrdiff_t>(html->size()) : -1;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::uint32_t index = parts[i];
    const MimePart& part = m.parts[index];
    const std::string type = part_media_type(part);
    const bool is_multipart = part.kind == BodyKind::Multipart;
    const bool inline_media = is_inline_media(part);
    // A digest's part without a Content-Type is an attached message, never a text body.
    // Beside RFC 8621's rule, a text of an unknown type reads as plain (RFC 2046), and a
    // plain text its sender marked inline is shown even when it has a file name.
    const bool plain_like = is_plain_like(type);
    const bool is_inline = part.kind != BodyKind::Message && !is_attachment_disposition(part) &&
                           (plain_like || type == "text/html" || inline_media) &&
                           (i == 0 || (multipart_type != "related" && (inline_media || !part_has_name(part) ||
                                                                       (plain_like && is_inline_disposition(part)))));
    if (is_multipart) {
      if (depth >= kMaxMimeDepth) continue;
      const ContentType* ct = part.content_type();
      const std::string sub = ct != nullptr ? lower_or_empty(ct->subtype) : std::string();
      const std::vector<std::uint32_t> children = part.children;
      classify(m, children, sub, in_alternative || sub == "alternative", html, text, depth + 1);
    } else if (is_inline) {
      if (multipart_type == "alternative") {
        if (type == "text/plain") {
          if (text) text->push_back(index);
        } else if (type == "text/html") {
          if (html) html->push_back(index);
        } else {
          m.attachments.push_back(index);
        }
        continue;
      }
      if (in_alternative) {
        if (type == "text/plain") html = nullptr;
        if (type == "text/html") text = nullptr;
      }
      if (text) text->push_back(index);
      if (html) html->push_back(index);
      if ((!text || !html) && inline_media) m.attachments.push_back(index);
    } else {
      m.attachments.push_back(index);
    }
  }
  if (multipart_type == "alternative" && text && html) {
    const auto tl = static_cast<std::ptrdiff_t>(text->size());
    const auto hl = static_cast<std::ptrdiff_t>(html->size());
    if (text_length == tl && html_length != hl) {
      for (std::ptrdiff_t j = html_length; j < hl; ++j) text->push_back((*html)[static_cast<std::size_t>(j)]);
    }
    if (html_length == hl && text_length != tl) {
      for (std::ptrdiff_t j = text_length; j < tl; ++j) html->push_back((*text)[static_cast<std::size_t>(j)]);
    }
  }
}

}  // namespace

std::optional<MimeMessage> parse_mime_message(std::string_view bytes) {
  MimeMessage message;
  std::vector<Header> headers;
  std::vector<UnknownCharset> unknown;
  const std::size_t body_at = parse_header_block(bytes, 0, headers, unknown);
  if (body_at == std::string_view::npos || headers.empty()) return std::nullopt;
  message.parts.emplace_back();
  message.parts[0].headers = std::move(headers);
  message.parts[0].unknown_charsets = std::move(unknown);
  PartBuilder builder{message};
  builder.fill(0, bytes.substr(std::min(body_at, bytes.size())), 0, false);
  classify(message, {0}, "mixed", false, &message.html_body, &message.text_body, 0);
  return message;
}

}  // namespace lq::mime
