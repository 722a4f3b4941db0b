// The "xdmf" format: its content sniffer and its converter entry, the structure of an XDMF
// file as counts of domains, grids, topologies, geometries, attributes and data items.
// Referenced HDF5 or binary data are never opened and functions never evaluated.
#include "xml_vocab2/xml_vocab2.hpp"

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// "version=" is written in lower case because it is sought in the folded head, where an attribute
// such as Version="3.0" has lost its capital.
bool sniff_xdmf(std::span<const std::uint8_t> head) {
  return root_is(head, "Xdmf") && contains(folded_head(head), "version=");
}

namespace xdmf_summary {
namespace {

// Looks at the ItemType attribute of every collected element, whatever the element is called.
// Letter case is ignored, so "Function" and "function" both count, and a missing attribute becomes
// an empty text that matches nothing.
std::uint64_t count_function_items(const xml::XmlElement& root) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(root, all);
  std::uint64_t count = 0;
  for (const xml::XmlElement* element : all) {
    if (equals_ascii_ci(xml::element_attr(*element, "ItemType").value_or(""), "function")) xml_kit::bump(count);
  }
  return count;
}

// The table has a fixed shape of four rows, each made of counts over the tree. There is no minimum
// content: a root with nothing below it is still summarized. A row that cannot be pushed ends the
// conversion with its error.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "Xdmf", "XDMF root must be <Xdmf>"));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  xml_kit::SummaryRows rows("XDMF", 200000);
  // A file with 1 Domain and 2 Grid elements gives the detail "domains=1 grids=2". A root without
  // a Version attribute passes an empty text as the value.
  LQ_TRY(rows.push("Model", xml::element_attr(root, "Version").value_or(""),
                   "domains=" + n("Domain") + " grids=" + n("Grid")));
  LQ_TRY(rows.push("Mesh", n("Topology"), "geometries=" + n("Geometry") + " attributes=" + n("Attribute")));
  LQ_TRY(rows.push("Data", n("DataItem"), "times=" + n("Time") + " references=" + n("Reference")));
  // Functions need their own counter because they are marked by an attribute value, while the
  // counts above go by element name.
  LQ_TRY(rows.push("Functions", std::to_string(count_function_items(root)), "DataItem function expressions omitted"));
  xml_kit::SummaryPages pages;
  // The rows are moved into the document, so nothing may be pushed to them after this point.
  pages.blocks = xml_kit::summary_document("XDMF mesh metadata",
                                           "eXtensible Data Model and Format structure is summarized without "
                                           "opening HDF5/Binary arrays or evaluating mesh functions.",
                                           std::move(rows));
  pages.notices = {
      "XDMF IDs, coordinates, topology arrays, attribute values, DataItem text, HDF5/Binary paths and functions are "
      "omitted or redacted",
      "XDMF external HDF5/Binary references, XPath references, function evaluation, mesh loading and visualization "
      "engines never run"};
  return pages;
}

}  // namespace

// Ties the format's labels and limits to build. The fields must stay in the declared order of the
// struct.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xdmf",
    .kind_label = "XDMF mesh metadata",
    .description =
        "XDMF mesh metadata is rendered as bounded inert structure; referenced HDF5/Binary data are not "
        "opened",
    .input_label = "XDMF input",
    .xml_label = "XDMF",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace xdmf_summary

const xml_kit::XmlSummaryReader& xdmf_reader() { return xdmf_summary::kReader; }

// Adds no logic of its own, so a change to what is shown belongs in build and a change to the
// limits in kReader.
ConvertResult convert_xdmf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xdmf_summary::kReader, input_path, options, sink);
}

}  // namespace lq
