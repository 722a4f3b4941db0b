// The "vcard" format: its content sniffer and its converter entry.
#include "mail/mail.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "base/text_utf8.hpp"
#include "mail/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

// The UTF-8 byte order mark. It is removed repeatedly, since whitespace trimming is not relied on
// to take it off the first line.
static constexpr std::string_view kVcardBom = "\xEF\xBB\xBF";

// The first line that is not blank, trimmed, is BEGIN:VCARD in any ASCII letter case.
bool sniff_vcard(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view rest = text;
  while (rest.starts_with(kVcardBom)) rest.remove_prefix(kVcardBom.size());
  bool answer = false;
  // Returning false moves on to the next line and true ends the search, so only the first line
  // that is not blank decides. If all lines are blank, answer stays false.
  any_line(rest, [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty()) return false;
    // The prefix test together with the length of 11 amounts to comparing the whole line:
    // "begin:vcard" passes and "BEGIN:VCARDS" does not.
    answer = t.size() == 11 && starts_with_ascii_ci(t, "BEGIN:VCARD");
    return true;
  });
  return answer;
}

namespace {

constexpr std::uint64_t kMaxVcardBytes = 67108864;
// Type words that may stand alone as a parameter, as in "TEL;HOME;VOICE:", without "TYPE=" before
// them. They are compared exactly, so parameter names must arrive in upper case.
constexpr std::array<std::string_view, 18> kBareTypes = {"FAX",   "DOM",   "PCS",   "BBS",    "CAR",    "MSG",
                                                         "HOME",  "WORK",  "CELL",  "ISDN",   "TEXT",   "VOICE",
                                                         "PAGER", "VIDEO", "MODEM", "POSTAL", "PARCEL", "INTERNET"};
// Properties whose own name serves as the label, such as "URL: ...". Adding a name here is enough
// to have it rendered, provided that no earlier branch of vcard_blocks handles it.
constexpr std::array<std::string_view, 13> kNamedLabels = {
    "TZ", "URL", "GEO", "UID", "REV", "KIND", "LANG", "IMPP", "SOURCE", "MEMBER", "RELATED", "NICKNAME", "CATEGORIES"};

// Trimming happens after the control characters are gone, so a value made up only of those and
// blanks adds no paragraph.
void add_labelled_paragraph(std::vector<DocumentBlock>& blocks, std::string_view label, std::string_view value) {
  const std::string cleaned = mail::strip_control_chars(value);
  const std::string_view t = trim_unicode_white_space(cleaned);
  if (!t.empty()) blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(label) + ": " + std::string(t)}});
}

// Gathers types from both notations in the order given and puts them in lower case.
// "TYPE=work,VOICE" followed by a bare CELL gives " (work, voice, cell)". The leading space lets
// callers append the result directly to a label, and without types it is empty. Repeated types are
// kept.
std::string vcard_type_suffix(const mail::VcardProperty& p) {
  std::vector<std::string> entries;
  for (const mail::VcardParam& param : p.params) {
    if (param.name == "TYPE") {
      std::size_t at = 0;
      while (at <= param.value.size()) {
        // Clamping to the size matters for the last piece: find gives npos there, and npos + 1
        // would wrap to 0 and start the loop over. With "work,cell" the positions are 0, 5 and 10,
        // and 10 ends it.
        const std::size_t comma = std::min(param.value.find(',', at), param.value.size());
        const std::string_view piece = trim_unicode_white_space(std::string_view(param.value).substr(at, comma - at));
        if (!piece.empty()) entries.push_back(ascii_lower(piece));
        at = comma + 1;
      }
    } else if (param.value.empty() && std::find(kBareTypes.begin(), kBareTypes.end(), param.name) != kBareTypes.end()) {
      entries.push_back(ascii_lower(param.name));
    }
  }
  if (entries.empty()) return {};
  std::string out = " (";
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
  return out + ")";
}

// Joins the components that are not blank, so empty ones leave no doubled separator: "A;;B" with "
// / " gives "A / B".
std::string joined_components(std::string_view value, std::string_view sep) {
  std::string out;
  for (const std::string& raw : mail::split_structured_value(value)) {
    // Unescaping comes after the split. In the other order an escaped separator inside a component
    // would be taken for a real one.
    const std::string unescaped = mail::unescape_text_value(raw);
    const std::string_view t = trim_unicode_white_space(unescaped);
    if (t.empty()) continue;
    if (!out.empty()) out += sep;
    out += t;
  }
  return out;
}

// Picks the heading of a card: the first FN, else a name built from the first N, else "Contact"
// with the card's one-based number. Only the first property of each kind counts, so a blank first
// FN leads on to N even when another FN follows.
std::string vcard_display_name(const mail::VcardCard& card, std::size_t number) {
  for (const mail::VcardProperty& p : card.properties) {
    if (p.name != "FN") continue;
    std::string name = mail::strip_control_chars(mail::unescape_text_value(p.value));
    if (!trim_unicode_white_space(name).empty()) return name;
    break;
  }
  for (const mail::VcardProperty& p : card.properties) {
    if (p.name != "N") continue;
    const std::vector<std::string> parts = mail::split_structured_value(p.value);
    std::string out;
    // N stores family, given, additional, prefix and suffix in that order. Reading 3, 1, 2, 0, 4
    // gives the spoken order: "Family;Given;;Dr.;Jr." becomes "Dr. Given Family Jr.". A shorter N
    // is accepted and its missing parts are skipped.
    for (const std::size_t i : {3, 1, 2, 0, 4}) {
      if (i >= parts.size()) continue;
      const std::string unescaped = mail::unescape_text_value(parts[i]);
      const std::string_view t = trim_unicode_white_space(unescaped);
      if (t.empty()) continue;
      if (!out.empty()) out.push_back(' ');
      out += t;
    }
    if (!out.empty()) return out;
    break;
  }
  return "Contact " + std::to_string(number);
}

// Renders the properties in the order of the card below a heading. A name that matches no branch
// adds nothing; FN and N are among these, as the heading already shows them.
std::vector<DocumentBlock> vcard_blocks(const mail::VcardCard& card, const std::string& display) {
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{display, 1}});
  for (const mail::VcardProperty& p : card.properties) {
    const std::string& n = p.name;
    if (n == "TEL") {
      add_labelled_paragraph(blocks, "Phone" + vcard_type_suffix(p), mail::unescape_text_value(p.value));
    } else if (n == "EMAIL") {
      add_labelled_paragraph(blocks, "Email" + vcard_type_suffix(p), mail::unescape_text_value(p.value));
    } else if (n == "ADR") {
      add_labelled_paragraph(blocks, "Address" + vcard_type_suffix(p), joined_components(p.value, ", "));
    } else if (n == "ORG") {
      add_labelled_paragraph(blocks, "Organization", joined_components(p.value, " / "));
    } else if (n == "TITLE" || n == "ROLE" || n == "BDAY" || n == "ANNIVERSARY") {
      const std::string_view label = n == "TITLE"  ? "Title"
                                     : n == "ROLE" ? "Role"
                                     : n == "BDAY" ? "Birthday"
                                                   : "Anniversary";
      add_labelled_paragraph(blocks, label, mail::unescape_text_value(p.value));
    } else if (n == "NOTE") {
      // Unescaping first turns an escaped line break into a real one, so that the loop below can
      // split there. Each line that is not blank becomes a paragraph of its own, without a label.
      const std::string note = mail::strip_control_chars(mail::unescape_text_value(p.value));
      std::size_t at = 0;
      while (at <= note.size()) {
        const std::size_t lf = std::min(note.find('\n', at), note.size());
        const std::string_view t = trim_unicode_white_space(std::string_view(note).substr(at, lf - at));
        if (!t.empty()) blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(t)}});
        at = lf + 1;
      }
    } else if (std::find(kNamedLabels.begin(), kNamedLabels.end(), n) != kNamedLabels.end()) {
      add_labelled_paragraph(blocks, n, mail::unescape_text_value(p.value));
    }
  }
  return blocks;
}

}  // namespace

ConvertResult convert_vcard(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxVcardBytes);
  LQ_ASSIGN_OR_RETURN(const std::string bytes, mail::read_capped_input(input_path, cap, "vCard"));
  // A .vcf file may hold genomic variants or contacts; an empty one is neither, and is told
  // so in words that fit both.
  if (lower_path_extension(input_path) == "vcf" && trim_unicode_white_space(bytes).empty())
    return ConvertError::invalid("VCF input is empty: it holds neither variant records nor vCard cards");
  return mail::convert_vcard_bytes(bytes, options, sink);
}

// Renders each card as its own document into the same sink. The cards share one page count and one
// list of warnings, so the pages of a later card continue after those of the earlier ones.
ConvertResult mail::convert_vcard_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(VcardCards parsed, parse_vcard_cards(bytes, options.max_pages));
  if (parsed.cards.empty()) return ConvertError::invalid("vCard input contains no BEGIN:VCARD / END:VCARD cards");
  Warnings warnings = std::move(parsed.warnings);
  // Pages accepted so far. If the first card takes two, the second starts with 2 both in its
  // wrapper and in the calculation of its remaining page allowance.
  std::uint64_t emitted = 0;
  for (std::size_t k = 0; k < parsed.cards.size(); ++k) {
    const VcardCard& card = parsed.cards[k];
    const std::string display = vcard_display_name(card, k + 1);
    // Kept apart for each card so that its wrapper gets only that card's own notes. They are
    // merged into the overall list after the card has been rendered.
    std::vector<std::string> card_warnings;
    if (card.has_media) {
      card_warnings.emplace_back(
          "vCard photo, logo, sound, key, and agent content was omitted; no URI resources are fetched");
    }
    if (card.has_unsupported) {
      card_warnings.emplace_back("one or more unsupported or non-rendered vCard properties were omitted");
    }
    CountingPageWrapper wrapper(sink, "vcard", display, card_warnings, emitted);
    LQ_TRY(render_document_blocks(vcard_blocks(card, display), wrapper, remaining_page_options(options, emitted)));
    // A card without pages fails the whole conversion, even when earlier cards have already
    // reached the sink.
    if (wrapper.accepted() == 0) return ConvertError::invalid("vCard card produced no SVG pages");
    // Tested before the addition, because an unsigned sum would wrap around unnoticed.
    if (wrapper.accepted() > UINT64_MAX - emitted) return ConvertError::limit("vCard page count overflowed");
    emitted += wrapper.accepted();
    for (const std::string& w : card_warnings) add_warning_to_list(warnings, w);
  }
  return warnings;
}

}  // namespace lq
