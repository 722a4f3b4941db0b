// The mail message renderer: one RFC 5322 / MIME message becomes a subject heading, the
// address and date rows, a rule, the first HTML body (with its inline images) or the first
// plain or flowed text body, and a line counting what was left out. Shared by the EML,
// EMLX and mbox readers. Scripts and styles are not applied, remote resources are never
// loaded and attachments are never opened.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "mail/internal.hpp"

namespace lq::mail {
namespace {

constexpr std::string_view kNoBodyNotice = "mail message has no supported HTML or text body";
constexpr std::string_view kEmptyHtmlNotice =
    "mail HTML alternative shows no content; the plain-text alternative is shown instead";

// The shown mailboxes of one address list, joined onto `joined` with ", ".
void append_address_list(std::string& joined, const mime::AddressList& list) {
  for (const mime::AddressGroup& group : list.groups) {
    // A group is shown by its members; one without members (undisclosed recipients) by
    // its name, as written.
    if (group.mailboxes.empty() && group.name && !trim_unicode_white_space(*group.name).empty()) {
      if (!joined.empty()) joined += ", ";
      joined += *group.name + ":;";
      continue;
    }
    for (const mime::Mailbox& box : group.mailboxes) {
      std::string shown;
      if (box.name && box.address && !equals_ascii_ci(*box.name, *box.address)) {
        shown = *box.name + " <" + *box.address + ">";
      } else if (box.address) {
        shown = *box.address;  // a name that only repeats the address is shown once
      } else if (box.name) {
        shown = *box.name;
      }
      if (shown.empty()) continue;
      if (!joined.empty()) joined += ", ";
      joined += shown;
    }
  }
}

// The address lists a row shows: the last From field's; the lists of every To and every
// Cc field, in order (a message may repeat them).
std::vector<const mime::AddressList*> address_lists(std::string_view label, const mime::MimePart& message) {
  std::vector<const mime::AddressList*> lists;
  if (label == "From") {
    const mime::HeaderValue* v = message.last(label);
    if (const auto* list = v == nullptr ? nullptr : std::get_if<mime::AddressList>(v)) lists.push_back(list);
    return lists;
  }
  for (const mime::Header& h : message.headers) {
    if (!equals_ascii_ci(h.name, label)) continue;
    if (const auto* list = std::get_if<mime::AddressList>(&h.value)) lists.push_back(list);
  }
  return lists;
}

void push_mail_address_row(std::vector<DocumentBlock>& blocks, std::string_view label, const mime::MimePart& message) {
  std::string joined;
  for (const mime::AddressList* list : address_lists(label, message)) {
    append_address_list(joined, *list);
  }
  if (!joined.empty()) {
    blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(label) + ": " + sanitize_mail_text(joined)}});
  }
}

std::string two_digits(int v) {
  std::string s = std::to_string(v < 0 ? -v : v);
  return s.size() < 2 ? "0" + s : s;
}

std::string rfc3339(const mime::MailDateTime& d) {
  std::string year = std::to_string(d.year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  std::string out = year + "-" + two_digits(d.month) + "-" + two_digits(d.day) + "T" + two_digits(d.hour) + ":" +
                    two_digits(d.minute) + ":" + two_digits(d.second);
  if (d.zone_hours == 0 && d.zone_minutes == 0) return out + "Z";
  return out + (d.zone_before_gmt ? "-" : "+") + two_digits(d.zone_hours) + ":" + two_digits(d.zone_minutes);
}

enum class Flowed : std::uint8_t { No, Yes, DeletedSpaces };

Flowed flowed_text_mode(const mime::MimePart& part) {
  const mime::ContentType* ct = part.content_type();
  if (ct == nullptr || !ct->is("text", "plain")) return Flowed::No;
  const std::string* format = ct->attribute("format");
  if (format == nullptr || !equals_ascii_ci(*format, "flowed")) return Flowed::No;
  const std::string* delsp = ct->attribute("delsp");
  return delsp != nullptr && equals_ascii_ci(*delsp, "yes") ? Flowed::DeletedSpaces : Flowed::Yes;
}

// The shown name of an attachment: the Content-Disposition filename, else the Content-Type
// name, else "(unnamed)". It is text only; a path in it is shown, never followed.
std::string attachment_name(const mime::MimePart& part) {
  const std::string* name = nullptr;
  if (const mime::HeaderValue* v = part.last("Content-Disposition")) {
    if (const auto* d = std::get_if<mime::ContentType>(v)) name = d->attribute("filename");
  }
  if (name == nullptr || trim_unicode_white_space(*name).empty()) {
    const mime::ContentType* ct = part.content_type();
    name = ct != nullptr ? ct->attribute("name") : nullptr;
  }
  if (name == nullptr) return "(unnamed)";
  const std::string shown = collapse_whitespace(sanitize_mail_text(*name));
  return shown.empty() ? "(unnamed)" : shown;
}

std::string attachment_media_type(const mime::MimePart& part) {
  const mime::ContentType* ct = part.content_type();
  if (ct == nullptr || ct->type.empty()) return "text/plain";
  return ascii_lower(ct->type) + "/" + (ct->subtype ? ascii_lower(*ct->subtype) : std::string());
}

// One line per attachment: "name (type, N bytes)".
std::string attachment_line(const std::string& name, const std::string& media_type, std::uint64_t size) {
  return name + " (" + media_type + ", " + std::to_string(size) + (size == 1 ? " byte)" : " bytes)");
}

enum class Protection : std::uint8_t { None, PgpEncrypted, SmimeEncrypted, SmimeSigned };

// How the message as a whole is protected: PGP/MIME or S/MIME encryption, or an S/MIME
// opaque signature (the content inside the signed data).
Protection message_protection(const mime::MimePart& root) {
  const mime::ContentType* ct = root.content_type();
  if (ct == nullptr) return Protection::None;
  if (ct->is("multipart", "encrypted")) return Protection::PgpEncrypted;
  if (ct->is("application", "pkcs7-mime") || ct->is("application", "x-pkcs7-mime")) {
    const std::string* type = ct->attribute("smime-type");
    if (type != nullptr && equals_ascii_ci(*type, "signed-data")) return Protection::SmimeSigned;
    if (type == nullptr && smime_signed_content(root.bytes)) return Protection::SmimeSigned;
    return Protection::SmimeEncrypted;
  }
  return Protection::None;
}

// The message's own header fields without its Content-* fields, as written: the head of
// a message whose body is the entity of an opaque signature.
std::string header_block_without_content_fields(std::string_view bytes) {
  std::string out;
  bool skipping = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
    std::string_view line = bytes.substr(at, next - at);
    std::string_view bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
    if (bare.empty()) break;
    if (bare[0] != ' ' && bare[0] != '\t') skipping = starts_with_ascii_ci(bare, "content-");
    if (!skipping) {
      out.append(bare);
      out += "\r\n";
    }
    at = next;
  }
  return out;
}

// The parts that are the signatures of multipart/signed parts (their second child).
std::unordered_set<std::uint32_t> signature_parts(const mime::MimeMessage& m) {
  std::unordered_set<std::uint32_t> out;
  for (const mime::MimePart& part : m.parts) {
    const mime::ContentType* ct = part.content_type();
    if (part.kind == mime::BodyKind::Multipart && ct != nullptr && ct->is("multipart", "signed") &&
        part.children.size() >= 2) {
      out.insert(part.children[1]);
    }
  }
  return out;
}

bool is_html_part(const mime::MimePart& part) {
  const mime::ContentType* ct = part.content_type();
  return ct != nullptr && ct->is("text", "html");
}

}  // namespace

Status check_mail_limits(std::string_view bytes) {
  std::uint64_t lines = 0;
  std::uint64_t fields = 0;
  bool in_header = true;
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view piece = bytes.substr(at, lf == std::string_view::npos ? bytes.npos : lf - at);
    if (lines == kMaxMailLines) return ConvertError::limit("mail message exceeds 1000000 lines");
    if (piece.size() > kMaxMailLineBytes) return ConvertError::limit("mail message line exceeds 1048576 bytes");
    ++lines;
    if (in_header) {
      if (piece.ends_with('\r')) piece.remove_suffix(1);
      if (piece.empty()) {
        in_header = false;
      } else if (!is_ascii_white_space(piece[0]) && piece.find(':') != std::string_view::npos) {
        if (fields == kMaxMailHeaderFields) {
          return ConvertError::limit("mail message exceeds 100000 top-level header fields");
        }
        ++fields;
      }
    }
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return ok_status();
}

namespace {

// Opaque signatures are unwrapped this many times at most (a signed message inside one).
constexpr int kMaxSignedUnwrap = 2;

// The message's subject as its title, or "(no subject)".
std::string mail_title(const mime::MimePart& root) {
  std::string title;
  if (const std::string* subject = root.last_text("Subject")) title = sanitize_mail_text(*subject);
  if (trim_unicode_white_space(title).empty()) title = "(no subject)";
  return title;
}

// The heading (at `level`: 1 for the message, deeper for the messages attached to it), the
// address and date rows, and the rule under them.
std::vector<DocumentBlock> mail_head_blocks(const mime::MimePart& root, const std::string& title,
                                            std::uint8_t level = 1) {
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{title, level}});
  push_mail_address_row(blocks, "From", root);
  push_mail_address_row(blocks, "To", root);
  push_mail_address_row(blocks, "Cc", root);
  if (const mime::HeaderValue* date = root.last("Date")) {
    if (const auto* dt = std::get_if<mime::MailDateTime>(date)) {
      blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{"Date: " + rfc3339(*dt)}});
    }
  }
  blocks.push_back(DocumentBlock{DocumentBlock::Rule{}});
  return blocks;
}

// The blocks laid out on pages into the sink, with the notices as every page's warnings.
Result<MailRenderResult> emit_mail_pages(std::vector<DocumentBlock> blocks, std::vector<std::string> notices,
                                         const std::string& title, const ConvertOptions& options,
                                         std::string_view format_id, std::uint64_t page_offset, PageSink& sink) {
  CountingPageWrapper wrapper(sink, std::string(format_id), title, notices, page_offset);
  LQ_TRY(render_document_blocks(std::move(blocks), wrapper, options));
  return MailRenderResult{std::move(notices), wrapper.accepted()};
}

// Only a plain-text alternative that was really set aside earns the notice; a lone HTML body
// is listed as its own text body too, and a text part shown beside it is not set aside.
bool plain_alternative_set_aside(const mime::MimeMessage& m) {
  return std::any_of(m.text_body.begin(), m.text_body.end(), [&](std::uint32_t i) {
    return i < m.parts.size() && !is_html_part(m.parts[i]) &&
           std::find(m.html_body.begin(), m.html_body.end(), i) == m.html_body.end();
  });
}

// What the body parts shown together have given so far.
struct MailBodyState {
  std::uint64_t body_bytes = 0;  // decoded, under the one cap for all of them
  bool any_text = false;
  bool any_part = false;
  bool styled = false;
  std::unordered_set<std::string> used_keys;  // of the inline images the HTML used
  MimeImageBudget image_budget;               // of every image drawn
  std::unordered_set<std::uint32_t> drawn;    // image parts drawn in body order
  std::vector<std::uint32_t> listed;          // media parts of the body that are not drawn
};

// An image or other media part in the body (one a mixed message shows inline): a PNG or
// JPEG is drawn under the image checks and budgets, unless the HTML already drew it; any
// other, or one refused, is listed with the attachments.
void append_body_media(std::uint32_t index, const mime::MimePart& part, const MimeImageSet& images,
                       MailBodyState& state, std::vector<DocumentBlock>& blocks, std::vector<std::string>& notices) {
  for (const auto& [label, at] : images.label_parts) {
    if (at == index && state.used_keys.contains(label)) return;
  }
  const PreparedMimeImage prepared = prepare_mime_image(part, state.image_budget);
  if (prepared.refusal == MimeImageRefusal::None &&
      charge_mime_image(prepared, part.bytes.size(), state.image_budget)) {
    if (prepared.notice) notices.push_back(*prepared.notice);
    blocks.push_back(DocumentBlock{image_block(prepared.image, attachment_name(part))});
    state.drawn.insert(index);
    return;
  }
  state.listed.push_back(index);
}

Status append_html_body_part(const mime::MimePart& part, const MimeImageSet& images, const ConvertOptions& options,
                             MailBodyState& state, std::vector<DocumentBlock>& blocks,
                             std::vector<std::string>& notices) {
  const std::string html =
      sanitize_mail_text(part.kind == mime::BodyKind::Html ? part.text : mime::mime_text_to_html(part.text));
  state.body_bytes += html.size();
  if (state.body_bytes > kMaxMailBodyBytes) return ConvertError::limit("decoded mail HTML body exceeds 33554432 bytes");
  LQ_ASSIGN_OR_RETURN(HtmlBlocks converted, html_to_blocks(html, options.max_xml_events, kMaxMailNormalizedHtml,
                                                           images.images, true, std::nullopt, images.style_sheets));
  state.any_text = state.any_text || !converted.blocks.empty();
  for (DocumentBlock& b : converted.blocks) blocks.push_back(std::move(b));
  for (const std::string& w : converted.warnings) add_warning_to_list(notices, w);
  state.used_keys.merge(converted.used_image_keys);
  state.styled = state.styled || contains_ascii_ci(html, "<style");
  return ok_status();
}

Status append_text_body_part(const mime::MimePart& part, MailBodyState& state, std::vector<DocumentBlock>& blocks,
                             std::vector<std::string>& notices) {
  const std::string text =
      sanitize_mail_text(part.kind == mime::BodyKind::Html ? mime::mime_html_to_text(part.text) : part.text);
  state.body_bytes += text.size();
  if (state.body_bytes > kMaxMailBodyBytes) return ConvertError::limit("decoded mail body exceeds 33554432 bytes");
  const Flowed mode = flowed_text_mode(part);
  if (mode == Flowed::No) {
    plain_text_as_written(blocks, text);
  } else {
    unwrap_flowed_text(blocks, text, mode == Flowed::DeletedSpaces);
    add_warning_to_list(notices, "RFC 3676 flowed plain text was unwrapped for preview");
  }
  state.any_text = state.any_text || !trim_unicode_white_space(text).empty();
  return ok_status();
}

// The body is every part of the chosen body list, in order, as RFC 8621 lists them to be
// shown one after another: the HTML list when it holds an HTML part (a plain-text part
// beside it in a mixed message shown as written), else the plain-text list. An alternative
// contributes one part to each list, so only a mixed message shows more than one. The
// decoded body cap holds for all the parts shown together.
Status append_mail_body(const mime::MimeMessage& m, bool plain_path, const MimeImageSet& images,
                        const ConvertOptions& options, MailBodyState& state, std::vector<DocumentBlock>& blocks,
                        std::vector<std::string>& notices) {
  if (!plain_path && plain_alternative_set_aside(m))
    notices.emplace_back("HTML e-mail alternative is shown; plain-text alternatives are not included");
  for (const std::uint32_t index : plain_path ? m.text_body : m.html_body) {
    if (index >= m.parts.size()) continue;
    const mime::MimePart& part = m.parts[index];
    if (part.kind != mime::BodyKind::Text && part.kind != mime::BodyKind::Html) {
      append_body_media(index, part, images, state, blocks, notices);
      continue;
    }
    state.any_part = true;
    if (!plain_path && is_html_part(part)) {
      LQ_TRY(append_html_body_part(part, images, options, state, blocks, notices));
    } else {
      LQ_TRY(append_text_body_part(part, state, blocks, notices));
    }
  }
  if (state.styled && std::none_of(notices.begin(), notices.end(),
                                   [](const std::string& n) { return n.find("CSS styling") != std::string::npos; })) {
    notices.emplace_back("e-mail CSS styling is not applied");
  }
  return ok_status();
}

// The attachments and resources the body did not show, counted and listed one a line; a
// detached signature is named as one, not counted as an attachment.
// Parts shown in the body's place (attached messages, delivery reports, drawn images) are neither.
// Media parts of the body that were not drawn are listed after the attachments.
void append_attachment_lines(const mime::MimeMessage& m, const std::unordered_set<std::uint32_t>& used_parts,
                             const std::unordered_set<std::uint32_t>& shown_parts,
                             const std::vector<std::uint32_t>& listed_media, std::uint64_t embedded_parts,
                             std::vector<DocumentBlock>& blocks, std::vector<std::string>& notices) {
  std::vector<std::uint32_t> listed;
  for (const std::uint32_t i : listed_media) {
    if (std::find(m.attachments.begin(), m.attachments.end(), i) == m.attachments.end()) listed.push_back(i);
  }
  const std::uint64_t used = used_parts.size();
  const std::unordered_set<std::uint32_t> signatures = signature_parts(m);
  const std::uint64_t signature_count = static_cast<std::uint64_t>(std::count_if(
      m.attachments.begin(), m.attachments.end(), [&](std::uint32_t i) { return signatures.contains(i); }));
  const std::uint64_t shown_count =
      static_cast<std::uint64_t>(std::count_if(m.attachments.begin(), m.attachments.end(), [&](std::uint32_t i) {
        return !signatures.contains(i) && shown_parts.contains(i);
      }));
  const std::uint64_t attachments = m.attachments.size() - signature_count - shown_count;
  const std::uint64_t omitted =
      std::max(attachments > used ? attachments - used : 0, embedded_parts > used ? embedded_parts - used : 0) +
      listed.size();
  if (omitted > 0) {
    notices.push_back(std::to_string(omitted) + " mail attachment/resource part(s) were omitted");
    blocks.push_back(
        DocumentBlock{DocumentBlock::Paragraph{"Attachments/resources: " + std::to_string(omitted) + " omitted"}});
    for (const std::uint32_t i : m.attachments) {
      if (i >= m.parts.size() || used_parts.contains(i) || signatures.contains(i) || shown_parts.contains(i)) continue;
      const mime::MimePart& part = m.parts[i];
      blocks.push_back(DocumentBlock{DocumentBlock::ListItem{
          "\u2022 ", attachment_line(attachment_name(part), attachment_media_type(part), part.bytes.size())}});
    }
    for (const std::uint32_t i : listed) {
      const mime::MimePart& part = m.parts[i];
      blocks.push_back(DocumentBlock{DocumentBlock::ListItem{
          "\u2022 ", attachment_line(attachment_name(part), attachment_media_type(part), part.bytes.size())}});
    }
  }
  if (signature_count > 0) {
    for (const std::uint32_t i : m.attachments) {
      if (!signatures.contains(i)) continue;
      const mime::MimePart& part = m.parts[i];
      const std::string name = attachment_name(part);
      const std::string media = attachment_media_type(part);
      blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
          "Signature: " + (name == "(unnamed)" ? media : name + " (" + media + ")") + ", not checked"}});
    }
    notices.emplace_back("mail signature was not checked");
  }
}

// Attached messages are shown this many levels deep; a deeper one is listed as an attachment.
constexpr int kMaxAttachedMessageDepth = 3;

std::uint8_t nested_level(int depth) { return static_cast<std::uint8_t>(std::min(depth + 1, 6)); }

std::string part_text_utf8(const mime::MimePart& part) {
  return sanitize_mail_text(is_valid_utf8(part.bytes) ? std::string_view(part.bytes) : utf8_lossy(part.bytes));
}

bool is_delivery_status(const mime::MimePart& part) {
  const mime::ContentType* ct = part.content_type();
  return ct != nullptr && (ct->is("message", "delivery-status") || ct->is("message", "global-delivery-status"));
}

bool is_returned_headers(const mime::MimePart& part) {
  const mime::ContentType* ct = part.content_type();
  return ct != nullptr && (ct->is("text", "rfc822-headers") || ct->is("message", "global-headers"));
}

// A delivery report (RFC 3464): its field groups (the message's, then one per recipient),
// one row per field, a folded value joined onto one line.
void append_delivery_status(const mime::MimePart& part, int depth, std::vector<DocumentBlock>& blocks) {
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Delivery report", nested_level(depth + 1)}});
  std::string row;
  auto flush = [&] {
    const std::string shown = collapse_whitespace(row);
    if (!shown.empty()) blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{shown}});
    row.clear();
  };
  const std::string text = part_text_utf8(part);
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t lf = std::min(text.find('\n', at), text.size());
    const std::string_view line = std::string_view(text).substr(at, lf - at);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      row += ' ';
      row += line;
    } else {
      flush();
      row = line;
    }
    at = lf + 1;
  }
  flush();
}

Status append_message_content(const mime::MimeMessage& m, int depth, const ConvertOptions& options,
                              std::uint64_t& body_bytes, bool& shown_text, std::vector<DocumentBlock>& blocks,
                              std::vector<std::string>& notices);

// A message attached to this one, shown as a message of its own under a deeper heading;
// false when its bytes hold no message that can be shown (it is then listed instead).
Result<bool> append_attached_message(const mime::MimePart& part, int depth, const ConvertOptions& options,
                                     std::uint64_t& body_bytes, bool& shown_text, std::vector<DocumentBlock>& blocks,
                                     std::vector<std::string>& notices) {
  std::optional<mime::MimeMessage> parsed = mime::parse_mime_message(part.bytes);
  if (!parsed || parsed->parts.size() > kMaxMailParts) return false;
  blocks.push_back(DocumentBlock{DocumentBlock::Rule{}});
  for (DocumentBlock& b : mail_head_blocks(parsed->parts[0], mail_title(parsed->parts[0]), nested_level(depth))) {
    if (!std::holds_alternative<DocumentBlock::Rule>(b.v)) blocks.push_back(std::move(b));
  }
  LQ_TRY(append_message_content(*parsed, depth, options, body_bytes, shown_text, blocks, notices));
  return true;
}

// The attachments shown in the body's place, in message order: attached messages (to the
// depth limit), delivery reports and returned headers. Their blocks go to `shown_blocks`.
Status append_shown_attachments(const mime::MimeMessage& m, int depth, const ConvertOptions& options,
                                std::uint64_t& body_bytes, bool& shown_text, std::unordered_set<std::uint32_t>& shown,
                                std::vector<DocumentBlock>& shown_blocks, std::vector<std::string>& notices) {
  for (const std::uint32_t i : m.attachments) {
    if (i >= m.parts.size()) continue;
    const mime::MimePart& part = m.parts[i];
    if (part.kind == mime::BodyKind::Message && depth < kMaxAttachedMessageDepth) {
      LQ_ASSIGN_OR_RETURN(const bool attached, append_attached_message(part, depth + 1, options, body_bytes, shown_text,
                                                                       shown_blocks, notices));
      if (attached) shown.insert(i);
    } else if (is_delivery_status(part)) {
      append_delivery_status(part, depth, shown_blocks);
      shown.insert(i);
      shown_text = true;
    } else if (is_returned_headers(part)) {
      shown_blocks.push_back(
          DocumentBlock{DocumentBlock::Heading{"Returned message headers", nested_level(depth + 1)}});
      plain_text_as_written(shown_blocks,
                            part.kind == mime::BodyKind::Binary ? part_text_utf8(part) : sanitize_mail_text(part.text));
      shown.insert(i);
      shown_text = true;
    }
  }
  return ok_status();
}

// The body of a parsed message, its attachment lines and the parts shown in the body's
// place. `body_bytes` is the decoded body size of the whole message so far, under one cap;
// `shown_text` is raised when any text was shown.
Status append_message_content(const mime::MimeMessage& m, int depth, const ConvertOptions& options,
                              std::uint64_t& body_bytes, bool& shown_text, std::vector<DocumentBlock>& blocks,
                              std::vector<std::string>& notices) {
  // The HTML body, when the HTML list holds an HTML part, with the inline images of the first.
  std::vector<std::uint32_t> candidates;
  for (const std::uint32_t i : m.html_body) {
    if (i < m.parts.size() && is_html_part(m.parts[i])) candidates.push_back(i);
  }
  MimeImageSet images;
  if (!candidates.empty()) {
    images = resolve_mime_images(m.parts, candidates[0], MimeImageMode::Email);
    for (const std::string& w : images.warnings) add_warning_to_list(notices, w);
  }
  bool plain_path = candidates.empty();
  MailBodyState body;
  body.body_bytes = body_bytes;
  body.image_budget = images.budget;
  const std::size_t blocks_before = blocks.size();
  const std::size_t notices_before = notices.size();
  LQ_TRY(append_mail_body(m, plain_path, images, options, body, blocks, notices));
  if (!plain_path && !body.any_text && plain_alternative_set_aside(m)) {
    // An HTML alternative that yields nothing gives way to the plain-text one, read in its
    // place under the same decoded body cap.
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(blocks_before), blocks.end());
    notices.erase(notices.begin() + static_cast<std::ptrdiff_t>(notices_before), notices.end());
    const std::uint64_t spent = body.body_bytes;
    body = MailBodyState{};
    body.body_bytes = spent;
    images = MimeImageSet{};
    plain_path = true;
    notices.emplace_back(kEmptyHtmlNotice);
    LQ_TRY(append_mail_body(m, plain_path, images, options, body, blocks, notices));
  }
  shown_text = shown_text || (body.any_part && body.any_text);
  std::unordered_set<std::uint32_t> shown;
  std::vector<DocumentBlock> shown_blocks;
  LQ_TRY(append_shown_attachments(m, depth, options, body.body_bytes, shown_text, shown, shown_blocks, notices));
  body_bytes = body.body_bytes;
  if (depth == 0 && !shown_text) notices.emplace_back(kNoBodyNotice);
  const std::unordered_set<std::uint32_t> used_parts =
      plain_path ? std::unordered_set<std::uint32_t>() : collect_used_part_indices(body.used_keys, images.label_parts);
  // Images drawn in body order are neither attachments nor resources left out.
  std::unordered_set<std::uint32_t> drawn_resources;
  for (const auto& [label, at] : images.label_parts) {
    if (body.drawn.contains(at)) drawn_resources.insert(at);
  }
  shown.insert(body.drawn.begin(), body.drawn.end());
  const std::uint64_t embedded =
      images.embedded_parts > drawn_resources.size() ? images.embedded_parts - drawn_resources.size() : 0;
  append_attachment_lines(m, used_parts, shown, body.listed, embedded, blocks, notices);
  for (DocumentBlock& b : shown_blocks) blocks.push_back(std::move(b));
  if (std::any_of(m.parts.begin(), m.parts.end(), [](const mime::MimePart& p) { return p.encoding_problem; })) {
    add_warning_to_list(notices, "one or more mail MIME parts contain transfer-encoding errors");
  }
  add_unknown_charset_notices(m, "mail", notices);
  return ok_status();
}

Result<MailRenderResult> render_mail(std::string_view bytes, const ConvertOptions& options, std::string_view format_id,
                                     std::uint64_t page_offset, PageSink& sink, int unwrapped,
                                     std::vector<std::string> notices) {
  LQ_TRY(check_mail_limits(bytes));
  std::optional<mime::MimeMessage> parsed = mime::parse_mime_message(bytes);
  if (!parsed) return ConvertError::invalid(std::string(kNoParseableHeaders));
  const mime::MimeMessage& m = *parsed;
  if (m.parts.size() > kMaxMailParts) {
    return ConvertError::limit("mail message contains " + std::to_string(m.parts.size()) +
                               " MIME parts; maximum is 20000");
  }
  const mime::MimePart& root = m.parts[0];
  const Protection protection = message_protection(root);
  if (protection == Protection::SmimeSigned && unwrapped < kMaxSignedUnwrap) {
    // The entity inside the signed data is the message's body, under its own headers.
    if (std::optional<std::string> entity = smime_signed_content(root.bytes)) {
      const std::string inner = header_block_without_content_fields(bytes) + *entity;
      notices.emplace_back("S/MIME signed mail: the signature was not checked");
      return render_mail(inner, options, format_id, page_offset, sink, unwrapped + 1, std::move(notices));
    }
    notices.emplace_back("S/MIME signed data could not be read; its content is not shown");
  }
  const std::string title = mail_title(root);
  std::vector<DocumentBlock> blocks = mail_head_blocks(root, title);
  if (protection == Protection::PgpEncrypted || protection == Protection::SmimeEncrypted) {
    // Nothing of an encrypted message is readable: it is named, never decrypted.
    const std::string kind = protection == Protection::PgpEncrypted ? "PGP/MIME" : "S/MIME";
    blocks.push_back(
        DocumentBlock{DocumentBlock::Paragraph{"This message is encrypted (" + kind + "); it was not decrypted."}});
    notices.push_back("encrypted mail message (" + kind + ") was not decrypted");
    return emit_mail_pages(std::move(blocks), std::move(notices), title, options, format_id, page_offset, sink);
  }
  std::uint64_t body_bytes = 0;
  bool shown_text = false;
  LQ_TRY(append_message_content(m, 0, options, body_bytes, shown_text, blocks, notices));
  return emit_mail_pages(std::move(blocks), std::move(notices), title, options, format_id, page_offset, sink);
}

}  // namespace

Result<MailRenderResult> render_mail_message(std::string_view bytes, const ConvertOptions& options,
                                             std::string_view format_id, std::uint64_t page_offset, PageSink& sink) {
  return render_mail(bytes, options, format_id, page_offset, sink, 0, {});
}

}  // namespace lq::mail
