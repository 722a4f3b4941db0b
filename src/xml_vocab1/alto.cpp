// The "alto" format: its content sniffer and its converter entry, one row per page and per
// recognised text line of an ALTO OCR document, with the line's words and their mean
// confidence. Positions, styles, alternatives and the source image are never read.
#include "xml_vocab1/xml_vocab1.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// Recognises ALTO from the head of the input, and turns a parsed ALTO tree into a summary
// paragraph and a table. convert_alto hands kReader to the shared XML converter, whose build hook
// walks pages, then lines, then words. Each word feeds two running means at once, one for its line
// and one for the document. push_alto_row is the one way into the table, so the row cap and the
// text cuts hold for page and line rows alike. Page rows go in before their lines, which keeps the
// table in reading order.
bool sniff_alto(std::span<const std::uint8_t> head) {
  if (!root_is(head, "alto")) return false;
  const std::string text = folded_head(head);
  // The root name alone is not enough: a layout tag and at least one page or string tag must also
  // occur in the head. The needles are lower case to match the folded text, and they are
  // open-ended, so attributes may follow.
  if (!contains(text, "<layout")) return false;
  return contains(text, "<page") || contains(text, "<string");
}

namespace alto_summary {
namespace {

// Page rows and line rows share this cap.
constexpr std::size_t kMaxRows = 200000;
using AltoRows = std::vector<std::vector<std::string>>;

Status push_alto_row(AltoRows& rows, std::string_view kind, std::string_view page, std::string_view text,
                     std::string_view confidence) {
  // The test comes before the push, so row 200000 is accepted and the next one ends the conversion
  // with a limit error instead of a shortened table.
  if (rows.size() >= kMaxRows) return ConvertError::limit("ALTO rendered rows exceed " + std::to_string(kMaxRows));
  rows.push_back({std::string(kind), truncate_text_512(page), truncate_text_512(text), truncate_text_512(confidence)});
  return {};
}

// A word confidence: a whole decimal number (optional sign, fraction, exponent; no white
// space) between 0 and 1 inclusive.
std::optional<double> word_confidence(std::string_view text) {
  std::string_view digits = text;
  // std::from_chars takes no leading plus, so one is removed first: "+0.95" is read as 0.95, while
  // "++0.95" is refused by the next test.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  // Names such as "inf" and "nan" are not numbers here.
  for (const char c : digits) {
    // The cast matters, because std::isdigit is undefined for a negative char value.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) {
      return std::nullopt;
    }
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing must use up the whole text. "0.9-1" passes the character test, but from_chars stops
  // after "0.9", so the word gets no confidence. Values outside the range of double fail here as
  // well.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // A percentage such as "95" is dropped, not scaled to 0.95.
  if (!std::isfinite(value) || value < 0.0 || value > 1.0) return std::nullopt;
  return value;
}

std::string confidence_text(double sum, std::uint64_t count) {
  // Without this test a line with no usable confidence would divide zero by zero. The dash also
  // keeps "not known" apart from a true mean of 0.000.
  if (count == 0) return std::string(xml_kit::kDash);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", sum / static_cast<double>(count));
  return buffer;
}

std::string attr_or_dash(const xml::XmlElement& element, std::string_view first, std::string_view second = {}) {
  // The first name wins whenever it is present, even if its value is empty; the dash stands only
  // for an attribute that is missing under both names.
  if (const std::optional<std::string_view> value = xml::element_attr(element, first)) return std::string(*value);
  if (!second.empty()) {
    if (const std::optional<std::string_view> value = xml::element_attr(element, second)) return std::string(*value);
  }
  return std::string(xml_kit::kDash);
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "alto", "ALTO XML root must be alto"));
  const std::string version = attr_or_dash(root, "VERSION", "version");
  std::uint64_t pages_seen = 0;
  std::uint64_t lines = 0;
  std::uint64_t strings = 0;
  double document_sum = 0.0;
  std::uint64_t document_count = 0;
  AltoRows rows;
  for (const xml::XmlElement* page : xml_kit::find_named_descendants(root, "Page")) {
    xml_kit::bump(pages_seen);
    const std::string page_id = attr_or_dash(*page, "PHYSICAL_IMG_NR", "ID");
    LQ_TRY(push_alto_row(rows, "Page", page_id, "layout", xml_kit::kDash));
    for (const xml::XmlElement* line : xml_kit::find_named_descendants(*page, "TextLine")) {
      xml_kit::bump(lines);
      std::string text;
      double line_sum = 0.0;
      std::uint64_t line_count = 0;
      for (const xml::XmlElement* word : xml_kit::find_named_descendants(*line, "String")) {
        xml_kit::bump(strings);
        // The space goes in only between words, so the line text has none at its start. A word
        // without CONTENT still adds a dash, which leaves its place visible.
        if (!text.empty()) text += ' ';
        text += attr_or_dash(*word, "CONTENT");
        const std::optional<std::string_view> wc = xml::element_attr(*word, "WC");
        // A word with a missing or unusable WC counts as a string but stays out of both means:
        // 0.9, 0.8 and one word without WC give 1.7 / 2, shown as 0.850.
        if (const std::optional<double> confidence = wc ? word_confidence(*wc) : std::nullopt) {
          line_sum += *confidence;
          document_sum += *confidence;
          xml_kit::bump(line_count);
          xml_kit::bump(document_count);
        }
      }
      LQ_TRY(push_alto_row(rows, "Line", page_id, truncate_text_512(text), confidence_text(line_sum, line_count)));
    }
  }
  // A root that passes the name check but holds no Page is refused here, so an empty table is not
  // produced.
  if (pages_seen == 0) return ConvertError::invalid("ALTO document contains no Page elements");
  // The document average is taken over words, not over lines: a line with 0.9 and 0.8 and another
  // with 0.4 give 2.1 / 3, shown as 0.700, where a mean of the line means would give 0.625.
  const std::string paragraph = "Version: " + version + "\nPages: " + std::to_string(pages_seen) +
                                "\nText lines: " + std::to_string(lines) + "\nOCR strings: " + std::to_string(strings) +
                                "\nAverage confidence: " + confidence_text(document_sum, document_count);
  xml_kit::SummaryPages pages;
  pages.blocks =
      xml_kit::summary_document("ALTO OCR layout", paragraph, {"Kind", "Page", "Text", "Confidence"}, std::move(rows));
  pages.notices = {
      "ALTO page, line and OCR-string metadata are shown; source image filenames, URLs, styles, alternatives and "
      "processing details are omitted",
      "ALTO XML traversal and rendered rows are bounded; no image, script, external resource or OCR process is "
      "executed"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "alto",
    .kind_label = "ALTO OCR layout",
    .description =
        "ALTO page, line and OCR-word metadata is rendered inertly; source images, external resources and "
        "processing payloads are not opened",
    .input_label = "ALTO input",
    .xml_label = "ALTO",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 50331648},
    .build = build,
};

}  // namespace alto_summary

const xml_kit::XmlSummaryReader& alto_reader() { return alto_summary::kReader; }

ConvertResult convert_alto(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(alto_summary::kReader, input_path, options, sink);
}

}  // namespace lq
