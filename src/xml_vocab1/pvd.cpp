// The "pvd" format: its content sniffer and its converter entry, a VTK PVD collection as
// counts of data sets, time steps, parts and files. Referenced data sets are never opened.
#include "xml_vocab1/xml_vocab1.hpp"

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

}  // namespace

// Both needles are in lower case to match the folded head. The second one is what separates a
// collection from the other VTK files that share the VTKFile root. This is a text test on the
// head; build checks the parsed root again.
bool sniff_pvd(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<vtkfile") && contains(text, "type=\"collection\"");
}

namespace pvd_summary {
namespace {

// Counts elements rather than attributes, over the whole collected list and whatever the element
// is called. The attribute name is compared without regard to ASCII case.
std::uint64_t count_elements_with_attr(const xml::XmlElement& root, std::string_view name) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(root, all);
  std::uint64_t count = 0;
  for (const xml::XmlElement* element : all) {
    for (const auto& [key, value] : element->attributes) {
      if (equals_ascii_ci(key, name)) {
        xml_kit::bump(count);
        // Stops at the first match, so an element that carries both "part" and "PART" adds one and
        // not two.
        break;
      }
    }
  }
  return count;
}

// Counts references by the prefix of their file attribute, without resolving them. An element with
// no such attribute reads as empty text and matches no prefix, and a relative path such as
// mesh/a.vtu is not counted either. The prefixes are compared in lower case as written.
std::uint64_t count_remote_file_refs(const xml::XmlElement& root) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(root, all);
  std::uint64_t count = 0;
  for (const xml::XmlElement* element : all) {
    const std::string_view file = xml::element_attr(*element, "file").value_or("");
    if (file.starts_with("http://") || file.starts_with("https://") || file.starts_with("file:")) {
      xml_kit::bump(count);
    }
  }
  return count;
}

// Checks the root first, then gathers counts into rows, then hands the rows to the page. Any
// failed check or push returns at once, so no partial summary leaves this function.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "VTKFile", "PVD root must be <VTKFile>"));
  // A missing type reads as empty text, so it is refused in the same way as another VTK type such
  // as UnstructuredGrid.
  if (!equals_ascii_ci(xml::element_attr(root, "type").value_or(""), "collection")) {
    return ConvertError::invalid("PVD VTKFile type must be Collection");
  }
  // The one attribute value that reaches the page, hence the cut to a bounded length. An empty
  // version is shown as a dash in the Collection row.
  const std::string version = truncate_text_512(xml::element_attr(root, "version").value_or(""));
  // Walks the tree again for each call and looks at every collected element, so these figures can
  // differ from the DataSet count: three DataSets of which two have a timestep give 3 and 2.
  const auto with = [&](std::string_view name) { return std::to_string(count_elements_with_attr(root, name)); };
  xml_kit::SummaryRows rows("PVD", 200000);
  LQ_TRY(
      rows.push("Collection", xml_kit::count_text(root, "DataSet"),
                "version=" + (version.empty() ? std::string(xml_kit::kDash) : version) + " groups=" + with("group")));
  LQ_TRY(rows.push("Time", with("timestep"),
                   "partitions=" + with("part") + " collectionNodes=" + xml_kit::count_text(root, "Collection")));
  // The first figure covers every element with a file attribute, the second those whose value
  // starts with one of the remote or file: prefixes.
  LQ_TRY(rows.push("Files", with("file"),
                   "remoteRefs=" + std::to_string(count_remote_file_refs(root)) + " targets unopened"));
  xml_kit::SummaryPages pages;
  // The rows are moved out here, so a further row has to be pushed above this point.
  pages.blocks = xml_kit::summary_document(
      "VTK PVD collection",
      "VTK collection metadata is summarized without opening referenced VTK datasets or following file paths.",
      std::move(rows));
  pages.notices = {
      "PVD timestep, group, part and file path values are omitted or redacted; referenced VTK data remain unopened",
      "PVD external paths, URLs, dataset decoding and time-series rendering never run"};
  return pages;
}

}  // namespace

// Ties the texts and bounds of the format to its build function. The input cap is 128 MiB (128 *
// 1024 * 1024).
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "pvd",
    .kind_label = "VTK PVD collection",
    .description =
        "VTK PVD collection structure is rendered as bounded inert metadata; referenced datasets are not "
        "opened",
    .input_label = "PVD input",
    .xml_label = "PVD",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace pvd_summary

// The reader has static storage, so the returned reference stays valid for the whole run of the
// program.
const xml_kit::XmlSummaryReader& pvd_reader() { return pvd_summary::kReader; }

ConvertResult convert_pvd(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(pvd_summary::kReader, input_path, options, sink);
}

}  // namespace lq
