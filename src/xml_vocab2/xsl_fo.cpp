// The "xsl-fo" format: its content sniffer and its converter entry, the formatting objects of
// an XSL-FO document counted by kind (page sequences and masters, flows, blocks, tables,
// graphics, links). No formatter runs and no text, property, coordinate or URL is shown.
#include "xml_vocab2/xml_vocab2.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

// Written in lower case because it is compared with folded text; the real URI has capitals, as
// kXslFoNs shows.
constexpr std::string_view kXslFoFragment = "w3.org/1999/xsl/format";

}  // namespace

// The bare "<root" covers documents that make XSL-FO their default namespace. It is a common name
// and also the start of longer ones, so the namespace fragment is what tells this format apart.
bool sniff_xsl_fo(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<fo:root", "<root"}) && contains(text, kXslFoFragment);
}

namespace xsl_fo_summary {
namespace {

// Keeps the capitals of the standard's URI, since it is matched against the parsed namespace and
// not against folded text.
constexpr std::string_view kXslFoNs = "http://www.w3.org/1999/XSL/Format";

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // The root has to pass before anything is counted; a wrong name and a wrong namespace each have
  // their own message.
  LQ_TRY(xml_kit::check_root(root, "root", "XSL-FO root must be fo:root", kXslFoNs,
                             "XSL-FO root uses an unsupported namespace"));
  const auto n = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryRows rows("XSL-FO", 200000);
  // Both kinds of master share one number: a layout-master-set with two simple-page-master
  // elements and one page-sequence-master gives layoutMasters=1 pageMasters=3.
  LQ_TRY(rows.push("Pages", n({"page-sequence"}),
                   "layoutMasters=" + n({"layout-master-set"}) +
                       " pageMasters=" + n({"simple-page-master", "page-sequence-master"})));
  // Regions are declared inside page masters, so the number grows with the masters: two masters,
  // each with a body and a before region, give regions=4.
  LQ_TRY(rows.push("Flows", n({"flow"}),
                   "staticContent=" + n({"static-content"}) + " regions=" +
                       n({"region-body", "region-before", "region-after", "region-start", "region-end"})));
  LQ_TRY(rows.push("Text", n({"block", "block-container"}),
                   "inlines=" + n({"inline", "inline-container"}) + " lists=" + n({"list-block"}) +
                       " footnotes=" + n({"footnote"})));
  // In XSL-FO a table-and-caption wraps a table of its own, so one captioned table adds 2 to the
  // main number and a plain one adds 1.
  LQ_TRY(rows.push("Tables", n({"table", "table-and-caption"}),
                   "rows=" + n({"table-row"}) + " cells=" + n({"table-cell"})));
  // The bookmark-tree container is added to its entries: a tree with three bookmarks gives
  // bookmarks=4.
  LQ_TRY(rows.push("Media", n({"external-graphic", "instream-foreign-object"}),
                   "links=" + n({"basic-link"}) + " bookmarks=" + n({"bookmark-tree", "bookmark"}) +
                       " pageNumbers=" + n({"page-number", "page-number-citation"})));
  xml_kit::SummaryPages pages;
  // Takes over the rows by move, so a new row has to be pushed above this point.
  pages.blocks = xml_kit::summary_document("XSL-FO layout",
                                           "XSL Formatting Objects structure is summarized without running an FO "
                                           "formatter or loading external media.",
                                           std::move(rows));
  // These texts are fixed and appear whatever the counts are, so they must stay true for a
  // document with no graphics or links as well.
  pages.notices = {
      "XSL-FO properties, text, coordinates, links, graphics, fonts and generated PDF output are omitted or redacted",
      "XSL-FO external graphics, links, resource URLs, pagination, layout engines and PDF/PostScript formatting never "
      "run"};
  return pages;
}

}  // namespace

// Ties the labels, the 128 MiB input cap and the tree limits to build(), which therefore has to be
// defined above it.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xsl-fo",
    .kind_label = "XSL-FO layout",
    .description =
        "XSL-FO formatting-object structure is rendered as bounded inert metadata; FO formatting and external "
        "resources are not executed",
    .input_label = "XSL-FO input",
    .xml_label = "XSL-FO",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace xsl_fo_summary

const xml_kit::XmlSummaryReader& xsl_fo_reader() { return xsl_fo_summary::kReader; }

// Passes the same kReader that xsl_fo_reader() hands out, so both ways in share one set of caps,
// labels and counting rules.
ConvertResult convert_xsl_fo(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xsl_fo_summary::kReader, input_path, options, sink);
}

}  // namespace lq
