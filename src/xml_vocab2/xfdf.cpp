// The "xfdf" format: its content sniffer and its converter entry, the fields of XFDF form
// data with their safe values. Values of fields whose names hold a sensitive word, and values
// holding a payment card number, are masked; URLs and rich text are replaced; annotations and
// PDF targets are only counted.
#include "xml_vocab2/xml_vocab2.hpp"

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Must stay in lower case for the search in the folded head. build searches the namespace as
// written, without folding it.
constexpr std::string_view kXfdfFragment = "adobe.com/xfdf";

}  // namespace

bool sniff_xfdf(std::span<const std::uint8_t> head) {
  return root_is(head, "xfdf") && contains(folded_head(head), kXfdfFragment);
}

namespace xfdf_summary {
namespace {

// Fields and rows are limited separately because a field with several values takes several rows,
// so the row limit can be reached first. The error messages spell out 100000 themselves and have
// to be changed together with these constants.
constexpr std::uint64_t kXfdfMaxFields = 100000;
constexpr std::size_t kXfdfMaxRows = 100000;

// One instance is passed by reference through the whole recursion, so the tallies and the rows
// cover all fields at every depth. The values tally includes the rich-text ones.
struct XfdfSummary {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t fields = 0;
  std::uint64_t sensitive_values = 0;
  std::uint64_t values = 0;
  std::uint64_t rich_text_values = 0;
};

// Words that make a field's values sensitive, searched in its path folded to lower case with
// '_', '-' and spaces removed ("Card Number", "cc_cvv" and "date-of-birth" are all caught).
constexpr std::string_view kSensitiveWords[] = {
    "password", "passcode", "secret", "token", "ssn",        "socialsecurity", "bankaccount",
    "card",     "cvv",      "cvc",    "pin",   "iban",       "account",        "routing",
    "pwd",      "passwd",   "apikey", "dob",   "credential", "birth"};

// The whole dotted path is searched, so a field nested under a sensitive parent is masked too.
// Words match inside longer ones: "shipping" holds "pin" and is masked. Dots are kept, so a word
// is not pieced together across two levels.
bool sensitive_path(std::string_view path) {
  std::string folded;
  folded.reserve(path.size());
  for (const char c : path) {
    if (c != '_' && c != '-' && c != ' ') folded += ascii_lower(c);
  }
  for (const std::string_view word : kSensitiveWords) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

// Expects digits only. Going from the right, every second digit is doubled, less 9 if above 9: for
// "59" the 9 counts as 9 and the 5 becomes 10 and then 1, which sums to 10 and passes. An empty
// text would pass with sum 0, but the caller's length test keeps it out.
bool passes_luhn(std::string_view digits) {
  unsigned sum = 0;
  bool twice = false;
  // The index is tested before it is lowered, so the unsigned counter ends after position 0
  // without being used below it.
  for (std::size_t i = digits.size(); i-- > 0;) {
    unsigned d = static_cast<unsigned>(digits[i] - '0');
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

// Whether the text holds a run of 13 to 19 digits (single spaces or dashes allowed between
// them, anything else ending the run) that passes the Luhn check: a payment card number,
// whatever the field is called.
bool holds_card_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_digit(text[i])) {
      ++i;
      continue;
    }
    std::string digits;
    std::size_t j = i;
    while (j < text.size()) {
      if (is_ascii_digit(text[j])) {
        // A separator counts as part of the run only if a digit follows at once, so "12-34" gives
        // 1234 while two spaces in a row end the run after 12. The separators themselves are not
        // added to the digits.
        digits += text[j++];
      } else if ((text[j] == ' ' || text[j] == '-') && j + 1 < text.size() && is_ascii_digit(text[j + 1])) {
        ++j;
      } else {
        break;
      }
    }
    if (digits.size() >= 13 && digits.size() <= 19 && passes_luhn(digits)) return true;
    // Continues behind the run just examined. Since text[i] was a digit, j is past i and the loop
    // always moves on.
    i = j;
  }
  return false;
}

// Values must arrive already masked, because this only cuts them to length. The kind is not cut,
// as the callers pass short fixed words.
Status push_xfdf_row(XfdfSummary& summary, std::string_view path, std::string_view kind, std::string_view value,
                     std::string_view detail) {
  if (summary.rows.size() >= kXfdfMaxRows) return ConvertError::limit("XFDF rendered rows exceed 100000");
  summary.rows.push_back(
      {truncate_text_512(path), std::string(kind), truncate_text_512(value), truncate_text_512(detail)});
  return {};
}

// One field, its values and then its nested fields; the depth is bounded by the parser's.
Status walk_xfdf_field(const xml::XmlElement& field, std::string_view parent_path, std::uint64_t depth,
                       XfdfSummary& summary) {
  // Tested on entry, so nested fields count against the same limit as top-level ones.
  if (summary.fields >= kXfdfMaxFields) return ConvertError::limit("XFDF fields exceed 100000");
  ++summary.fields;
  const std::string_view name = xml::element_attr(field, "name").value_or("[unnamed]");
  // A field "city" under "address" gets the path "address.city". At the top level the parent path
  // is empty and no dot is written.
  std::string path = parent_path.empty() ? std::string(name) : std::string(parent_path) + "." + std::string(name);
  const std::string detail = "depth=" + std::to_string(depth);
  // Decided once per field from its full path, then applied to each of its plain values.
  const bool sensitive = sensitive_path(path);
  bool has_value = false;
  for (const xml::XmlElement& child : field.children) {
    if (!equals_ascii_ci(child.name, "value")) continue;
    has_value = true;
    xml_kit::bump(summary.values);
    std::string text = xml::element_text_deep(child);
    // Masking comes before the link test, so a sensitive value that also holds a link is shown and
    // counted as sensitive. The card search sees the full text, before the row cuts it, so a
    // number beyond the cut still masks the value.
    if (sensitive || holds_card_number(text)) {
      xml_kit::bump(summary.sensitive_values);
      text = "[sensitive value omitted]";
    } else if (xml_kit::holds_url(text)) {
      text = "[URL omitted]";
    } else {
      text = std::string(trim_unicode_white_space(text));
    }
    LQ_TRY(push_xfdf_row(summary, path, "value", text, detail));
  }
  // A second pass puts rich-text rows after the plain values, whatever their order in the file.
  // The content is never read, so no sensitivity test is needed here.
  for (const xml::XmlElement& child : field.children) {
    if (!equals_ascii_ci(child.name, "value-richtext")) continue;
    has_value = true;
    xml_kit::bump(summary.values);
    xml_kit::bump(summary.rich_text_values);
    LQ_TRY(push_xfdf_row(summary, path, "richtext", "[rich text omitted]", detail));
  }
  // A field with no value of either kind, such as one that only groups others, still gets a row,
  // so each visited field appears in the table.
  if (!has_value) LQ_TRY(push_xfdf_row(summary, path, "field", "-", detail));
  // Nested fields come last, which places a parent's rows directly ahead of those of its children.
  // The path is passed as a view of the local string, which outlives the call.
  for (const xml::XmlElement& child : field.children) {
    if (equals_ascii_ci(child.name, "field")) LQ_TRY(walk_xfdf_field(child, path, depth + 1, summary));
  }
  return {};
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (!equals_ascii_ci(root.name, "xfdf")) return ConvertError::invalid("XFDF root must be <xfdf>");
  // A missing namespace is refused along with a foreign one. The fragment may stand anywhere in
  // the name.
  if (!root.namespace_uri || root.namespace_uri->find(kXfdfFragment) == std::string::npos) {
    return ConvertError::invalid("XFDF namespace is missing or unsupported");
  }
  std::uint64_t annotations = 0;
  // The counts of these five element names are added up: 2 highlight and 1 underline give 3
  // annotations.
  for (const std::string_view name : {"annot", "freetext", "highlight", "underline", "strikeout"}) {
    xml_kit::bump(annotations, xml::count_descendants_by_name(root, name));
  }
  std::uint64_t targets = 0;
  xml_kit::bump(targets, xml::count_descendants_by_name(root, "f"));
  xml_kit::bump(targets, xml::count_descendants_by_name(root, "ids"));
  XfdfSummary summary;
  // Only the first "fields" element found is read. If there is none, the summary stays empty and
  // the check below depends on the annotations.
  const std::vector<const xml::XmlElement*> fields = xml_kit::find_named_descendants(root, "fields");
  if (!fields.empty()) {
    for (const xml::XmlElement& child : fields.front()->children) {
      if (equals_ascii_ci(child.name, "field")) LQ_TRY(walk_xfdf_field(child, "", 1, summary));
    }
  }
  // Annotations alone are enough for a page, whose table then has no rows. Target and ID elements
  // alone are not.
  if (summary.fields == 0 && annotations == 0) {
    return ConvertError::invalid("XFDF document contains no fields or annotations");
  }
  xml_kit::SummaryPages pages;
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"XFDF form data", 1}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "Fields: " + std::to_string(summary.fields) + "\nSensitive fields: " + std::to_string(summary.sensitive_values) +
      "\nValues: " + std::to_string(summary.values) +
      "\nRich-text fields: " + std::to_string(summary.rich_text_values) +
      "\nAnnotations: " + std::to_string(annotations) + "\nPDF target/ID elements: " + std::to_string(targets)}});
  pages.blocks.push_back(xml_kit::table_block({"Field", "Kind", "Value", "Detail"}, std::move(summary.rows)));
  pages.notices = {
      "XFDF field names, value kinds, safe values and annotation counts are shown; PDF file targets, IDs, actions, "
      "rich-text payloads, appearance data and external URLs are omitted or redacted",
      "XFDF XML traversal and rendered rows are bounded; DTD/entities, submit/reset actions, JavaScript, URI "
      "dereferencing, annotation imports and PDF rendering never run"};
  return pages;
}

}  // namespace

// build relies on the parser's depth limit, set through this reader, to keep the recursion of
// walk_xfdf_field bounded.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xfdf",
    .kind_label = "XFDF form data",
    .description =
        "XFDF field and annotation metadata is rendered as a bounded inert summary; PDF targets, actions "
        "and external resources are not resolved",
    .input_label = "XFDF input",
    .xml_label = "XFDF",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 50331648},
    .build = build,
};

}  // namespace xfdf_summary

const xml_kit::XmlSummaryReader& xfdf_reader() { return xfdf_summary::kReader; }

ConvertResult convert_xfdf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xfdf_summary::kReader, input_path, options, sink);
}

}  // namespace lq
