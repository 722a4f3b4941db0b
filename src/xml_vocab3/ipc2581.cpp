// The "ipc2581" format: its content sniffer and its converter entry, the revision and
// version of an IPC-2581 board exchange document and fifteen element counts over its
// Content, BOM, ECAD and AVL sections. No coordinate, material value, component attribute
// or attachment is shown, and nothing in the document is run.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "blocks_html/document_blocks.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

}  // namespace

bool sniff_ipc2581(std::span<const std::uint8_t> head) {
  return contains_any(folded_head(head), {"<ipc-2581", ":ipc-2581"});
}

namespace ipc2581_summary {
namespace {

// Board files carry large text runs (embedded outlines and attachments), so text gets twice
// the usual budget.
constexpr xml::XmlLimits kLimits{1000000, 500000, 128, 67108864};

// The counted rows in table order: the metric texts and the element names they count (root
// included, any letter case, whole names only), counted in one walk.
constexpr std::string_view kCountedMetrics[] = {
    "Content sections", "Logistic headers", "History records", "BOM items",  "ECAD sections",
    "AVL items",        "Boards",           "Layers",          "Components", "Nets",
    "Routes",           "Padstacks",        "Packages",        "Stackups",   "Features",
};
constexpr std::string_view kCountedNames[] = {
    "Content", "LogisticHeader", "HistoryRec",  "BomItem", "Ecad",    "AvlItem", "Board", "Layer", "Component",
    "Net",     "Route",          "PadstackDef", "Package", "Stackup", "Feature",
};
static_assert(std::size(kCountedMetrics) == std::size(kCountedNames));

// The attribute of exactly this name (no prefix, case-sensitive), shown whole; a missing
// one reads "unspecified" and an empty one stays empty.
std::string root_attribute(const xml::XmlElement& root, std::string_view name) {
  const std::optional<std::string_view> value = xml::element_attr(root, name);
  return value ? std::string(*value) : std::string("unspecified");
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (!equals_ascii_ci(root.name, "ipc-2581")) return ConvertError::invalid("IPC-2581 root must be <IPC-2581>");
  Table table;
  table.header = {"Metric", "Value"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  table.rows.reserve(2 + std::size(kCountedNames));
  table.rows.push_back({"Revision", root_attribute(root, "revision")});
  table.rows.push_back({"Version", root_attribute(root, "version")});
  const std::vector<std::uint64_t> counts = xml::count_names_in_one_walk(root, kCountedNames, true);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    table.rows.push_back({std::string(kCountedMetrics[i]), std::to_string(counts[i])});
  }
  xml_kit::SummaryPages pages;
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"IPC-2581 PCB exchange", 1}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "IPC-2581 Content, BOM, ECAD and AVL structure is summarized without exposing board coordinates, materials, "
      "credentials, external files or manufacturing commands."}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  pages.notices = {
      "IPC-2581 coordinates, stackup/material values, component attributes, tool paths, inspection values, external "
      "references and binary attachments are not rendered",
      "No manufacturing, assembly, inspection, network or file operation is executed"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "ipc2581",
    .kind_label = "IPC-2581 PCB exchange",
    .description =
        "IPC-2581 XML structure is rendered as bounded inert metadata; board geometry and manufacturing payloads are "
        "not executed",
    .input_label = "IPC-2581 input",
    .xml_label = "IPC-2581",
    .input_cap = 134217728,
    .limits = kLimits,
    .build = build,
};

}  // namespace ipc2581_summary

const xml_kit::XmlSummaryReader& ipc2581_reader() { return ipc2581_summary::kReader; }

ConvertResult convert_ipc2581(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(ipc2581_summary::kReader, input_path, options, sink);
}

}  // namespace lq
