// The "mhtml" format: a saved web page as a MIME message (RFC 2557). The root document of
// the multipart/related body is rendered through the HTML reader with its images taken from
// the archive's own parts; every other reference stays unresolved and nothing is fetched.
#include <algorithm>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "base/url_reference.hpp"
#include "mail/internal.hpp"
#include "mail/mail.hpp"

namespace lq {
namespace {

// Caps of 64 MiB and 32 MiB. The first applies only where the file is read, in convert_mhtml; the
// second is tested on the chosen part's text after sanitizing, just before that text is turned
// into blocks.
constexpr std::uint64_t kMaxMhtmlBytes = 67108864;
constexpr std::uint64_t kMaxMhtmlPartText = 33554432;

enum class MhtmlKind : std::uint8_t { Html, Text, None };

// The outcome of the root search. The part number in root means something only when kind is Html
// or Text; with None it stays 0, which is the message itself. related is also true when a
// multipart/related part was found but gave nothing to show, and it picks the wording of the
// empty-body warning.
struct MhtmlRoot {
  MhtmlKind kind = MhtmlKind::None;
  std::uint32_t root = 0;
  bool related = false;
  std::vector<std::string> warnings;
};

std::string format_content_type(const mime::ContentType& ct) { return ct.type + "/" + ct.subtype.value_or(""); }

const std::string* mhtml_content_id(const mime::MimePart& part) { return part.last_text("Content-ID"); }

// Scans the parts in number order and settles on the first multipart/related that has children;
// later ones are not looked at. Only a bad start parameter or an out-of-range root number is an
// error. Other irregularities become warnings, and kind None tells the caller that there is no
// body.
Result<MhtmlRoot> select_mhtml_root(const mime::MimeMessage& m) {
  MhtmlRoot out;
  bool seen_related = false;
  for (std::uint32_t i = 0; i < m.parts.size(); ++i) {
    const mime::MimePart& candidate = m.parts[i];
    const mime::ContentType* ct = candidate.content_type();
    if (ct == nullptr || !ct->is("multipart", "related")) continue;
    if (candidate.kind != mime::BodyKind::Multipart || candidate.children.empty()) {
      out.warnings.emplace_back("MHTML multipart/related root has no body parts");
      // A related part without children does not end the search, but it is remembered: if no
      // usable one follows, the function returns None instead of falling back to the message's
      // general body lists.
      seen_related = true;
      continue;
    }
    // The first child is the root unless a start parameter names another one.
    std::uint32_t root = candidate.children.front();
    if (const std::string* start = ct->attribute("start")) {
      const std::string wanted = mail::normalize_content_id(*start);
      std::optional<std::uint32_t> found;
      for (const std::uint32_t child : candidate.children) {
        if (child >= m.parts.size()) continue;
        const std::string* id = mhtml_content_id(m.parts[child]);
        // Both IDs pass through the same normalization, so they must be compared in that form and
        // not as written in the headers.
        if (id == nullptr || mail::normalize_content_id(*id) != wanted) continue;
        // The loop runs on after a match so that a second child with the same ID is noticed; the
        // choice would otherwise depend on child order.
        if (found)
          return ConvertError::invalid("MHTML multipart/related start parameter '" + wanted + "' is ambiguous");
        found = child;
      }
      if (!found) {
        return ConvertError::invalid("MHTML multipart/related start parameter '" + wanted +
                                     "' does not match a direct body part");
      }
      root = *found;
    }
    if (root >= m.parts.size()) return ConvertError::invalid("MHTML multipart/related root part index is invalid");
    if (const std::string* type = ct->attribute("type")) {
      const mime::ContentType* root_ct = m.parts[root].content_type();
      // The whole "type/subtype" is compared without regard to ASCII case, so "Text/HTML" matches
      // a text/html root. A mismatch only warns and the root is kept.
      if (root_ct == nullptr || !equals_ascii_ci(trim_unicode_white_space(*type), format_content_type(*root_ct))) {
        add_warning_to_list(out.warnings, "MHTML multipart/related type parameter does not match its root part");
      }
    } else {
      add_warning_to_list(out.warnings, "MHTML multipart/related is missing its required type parameter");
    }
    // Marks the root and everything nested below it through multiparts. The in_scope test keeps a
    // part from being expanded twice, so the walk ends even if child numbers repeat. Stack order
    // does not matter, because the search below goes by part number.
    std::vector<bool> in_scope(m.parts.size(), false);
    std::vector<std::uint32_t> stack{root};
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      if (p >= m.parts.size() || in_scope[p]) continue;
      in_scope[p] = true;
      if (m.parts[p].kind == mime::BodyKind::Multipart) {
        stack.insert(stack.end(), m.parts[p].children.begin(), m.parts[p].children.end());
      }
    }
    out.related = true;
    // HTML anywhere in scope wins over text, and within one kind the lowest part number wins. If
    // the root is an alternative with text as part 2 and HTML as part 3, the first round passes
    // over part 2 and returns part 3.
    for (const mime::BodyKind want : {mime::BodyKind::Html, mime::BodyKind::Text}) {
      for (std::uint32_t p = 0; p < m.parts.size(); ++p) {
        if (in_scope[p] && m.parts[p].kind == want) {
          out.kind = want == mime::BodyKind::Html ? MhtmlKind::Html : MhtmlKind::Text;
          out.root = p;
          return out;
        }
      }
    }
    add_warning_to_list(out.warnings, "MHTML multipart/related root contains no supported HTML/text body");
    return out;
  }
  if (seen_related) {
    out.related = true;
    return out;
  }
  // Reached only when the message has no multipart/related at all.
  if (!m.html_body.empty()) {
    out.kind = MhtmlKind::Html;
    out.root = m.html_body.front();
    out.warnings.emplace_back(
        "MHTML message has no multipart/related root; the first HTML body is used as a compatibility fallback");
  } else if (!m.text_body.empty()) {
    out.kind = MhtmlKind::Text;
    out.root = m.text_body.front();
    out.warnings.emplace_back(
        "MHTML message has no multipart/related root; the first text body is used as a compatibility fallback");
  }
  return out;
}

}  // namespace

ConvertResult convert_mhtml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // max_input_bytes can lower the cap but not raise it above 64 MiB.
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxMhtmlBytes);
  LQ_ASSIGN_OR_RETURN(const std::string bytes, mail::read_capped_input(input_path, cap, "MHTML"));
  return mail::convert_mhtml_bytes(bytes, options, sink);
}

ConvertResult mail::convert_mhtml_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_TRY(check_mail_limits(bytes));
  const std::optional<mime::MimeMessage> parsed = mime::parse_mime_message(bytes);
  if (!parsed) return ConvertError::invalid("MHTML archive contains no parseable MIME message");
  const mime::MimeMessage& m = *parsed;
  // The parser builds at most 20001 parts, so the count reported here can be lower than what the
  // archive really holds.
  if (m.parts.size() > kMaxMailParts) {
    return ConvertError::limit("MHTML archive contains " + std::to_string(m.parts.size()) +
                               " MIME parts; maximum is 20000");
  }
  std::string title;
  // Part 0 is the message itself, so this is the archive's own subject. One that is missing or
  // only white space gives the fixed title.
  if (const std::string* subject = m.parts[0].last_text("Subject")) title = strip_control_chars(*subject);
  if (trim_unicode_white_space(title).empty()) title = "MHTML web archive";
  LQ_ASSIGN_OR_RETURN(MhtmlRoot root, select_mhtml_root(m));
  Warnings warnings = std::move(root.warnings);
  // Stays empty for a text root, and the omission count below still reads it.
  MimeImageSet images;
  if (root.kind == MhtmlKind::Html) {
    images = resolve_mime_images(m.parts, root.root, MimeImageMode::Mhtml);
    for (std::string& w : images.warnings) warnings.push_back(std::move(w));
  }
  std::vector<DocumentBlock> body;
  std::unordered_set<std::string> used_labels;
  if (root.kind == MhtmlKind::Html) {
    // A browser saves the page with CR LF line ends: each pair is one line break, so that a
    // preformatted listing keeps its own lines and no blank line between them.
    const std::string text = sanitize_mail_text(m.parts[root.root].text);
    if (text.size() > kMaxMhtmlPartText) return ConvertError::limit("MHTML HTML part exceeds 33554432 bytes");
    // The base is settled before conversion because the converter resolves references against it.
    // A base element in the page is itself resolved against the archive's base, and one that fails
    // to resolve leaves that base in force.
    std::string base = images.base_url.value_or("thismessage:/");
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string> href, find_html_base_href(text, options.max_xml_events));
    if (href) {
      if (std::optional<std::string> resolved = resolve_url_reference(base, *href)) {
        base = std::move(*resolved);
      } else {
        add_warning_to_list(warnings, "invalid or overlong HTML base URI was ignored");
      }
    }
    LQ_ASSIGN_OR_RETURN(HtmlBlocks converted, html_to_blocks(text, options.max_xml_events, kMaxMailNormalizedHtml,
                                                             images.images, true, base, images.style_sheets));
    for (std::string& w : converted.warnings) warnings.push_back(std::move(w));
    body = std::move(converted.blocks);
    // Kept for the omission count, which needs to know which images the page really used.
    used_labels = std::move(converted.used_image_keys);
    if (contains_ascii_ci(text, "<style")) warnings.emplace_back("MHTML CSS styling is not applied");
  } else if (root.kind == MhtmlKind::Text) {
    const std::string text = sanitize_mail_text(m.parts[root.root].text);
    if (text.size() > kMaxMhtmlPartText) return ConvertError::limit("MHTML text part exceeds 33554432 bytes");
    body = split_text_paragraphs(text);
  }
  // An empty body is not an error: the output still carries the title heading and this warning.
  if (body.empty()) {
    warnings.emplace_back(root.related ? "MHTML related root contains no supported HTML/text body"
                                       : "MHTML archive contains no supported HTML/text body");
  }
  const std::uint64_t used = collect_used_part_indices(used_labels, images.label_parts).size();
  const std::uint64_t attachments = m.attachments.size();
  // Each difference is guarded because the counts are unsigned and would wrap below zero. With 5
  // attachments, 3 embedded parts and 2 used, the differences are 3 and 1, and the larger, 3, is
  // reported; adding them could count one part twice.
  const std::uint64_t omitted = std::max(attachments > used ? attachments - used : 0,
                                         images.embedded_parts > used ? images.embedded_parts - used : 0);
  if (omitted > 0) warnings.push_back(std::to_string(omitted) + " MHTML resource/attachment part(s) were omitted");
  if (std::any_of(m.parts.begin(), m.parts.end(), [](const mime::MimePart& p) { return p.encoding_problem; })) {
    warnings.emplace_back("one or more MHTML MIME parts contain transfer-encoding errors");
  }
  add_unknown_charset_notices(m, "MHTML", warnings);
  std::vector<DocumentBlock> blocks;
  blocks.reserve(body.size() + 1);
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{title, 1}});
  for (DocumentBlock& b : body) blocks.push_back(std::move(b));
  // The wrapper receives the warnings before the first page is rendered, so every notice has to be
  // gathered above this point.
  CountingPageWrapper wrapper(sink, "mhtml", title, warnings, 0);
  LQ_TRY(render_document_blocks(std::move(blocks), wrapper, options));
  return warnings;
}

}  // namespace lq
