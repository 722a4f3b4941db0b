// The "3dxml" format: its converter entry, a 3DXML package summarized from exactly two of
// its entries, the manifest and the product-structure document the manifest names. The
// binary representation entries, textures and external files are never opened.
#include "xml_vocab3/3dxml.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab3/xml_vocab3.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace threedxml_package {
namespace {

constexpr std::uint64_t kInputCap = 536870912;
constexpr std::uint64_t kEntryCap = 33554432;
constexpr std::size_t kMaxTargetBytes = 1024;
// Both documents parse under fixed budgets: the event option does not lower them.
constexpr xml::XmlLimits kLimits{1000000, 500000, 128, 33554432};
constexpr std::string_view kManifestNames[] = {"Manifest.xml", "_3DXML/Manifest.xml", "manifest.xml"};

// The counted element names of the product-structure document (root element included, any
// letter case, whole names only), counted in one walk, and the summary rows after the
// manifest and the root target: each metric with the first of its names and how many
// consecutive names add up to it.
constexpr std::string_view kCountedNames[] = {
    "ProductStructure",  "Reference3D", "Instance3D", "ReferenceRep", "InstanceRep",  "Rep",
    "Representation",    "3DRep",       "Polygon",    "Triangle",     "VertexBuffer", "PLMEntity",
    "UserRefProperties",
};
struct CountedRow {
  std::string_view metric;
  std::size_t first;
  std::size_t names;
};
constexpr CountedRow kCountedRows[] = {
    {"ProductStructure", 0, 1}, {"Reference3D", 1, 1},     {"Instance3D", 2, 1},       {"ReferenceRep", 3, 1},
    {"InstanceRep", 4, 1},      {"Representations", 5, 3}, {"Geometry markers", 8, 3}, {"Metadata markers", 11, 2},
};

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The trimmed own text of the first element named Root (any letter case) that has one, in
// document order from the manifest's root element.
std::optional<std::string_view> find_root_text(const xml::XmlElement& manifest) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(manifest, all);
  for (const xml::XmlElement* element : all) {
    if (!equals_ascii_ci(element->name, "Root")) continue;
    const std::string_view text = trim_unicode_white_space(element->text);
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

// The root document: the target path itself, or, when that entry cannot be read, the entry
// named by the path's last piece at the top of the package (writers differ in whether the
// manifest names a folder). Only the second read's error is reported.
Result<std::vector<std::uint8_t>> read_root_document(const OpcPackage& package, const std::string& target) {
  if (Result<std::vector<std::uint8_t>> bytes = read_package_entry(package, target, kEntryCap); bytes.ok()) {
    return bytes;
  }
  const std::size_t slash = target.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(target) : std::string_view(target).substr(slash + 1);
  return read_package_entry(package, last, kEntryCap);
}

ConvertResult convert_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink) {
  const std::string_view* manifest_name = nullptr;
  for (const std::string_view& name : kManifestNames) {
    if (package_has_entry(package, name)) {
      manifest_name = &name;
      break;
    }
  }
  if (manifest_name == nullptr) return ConvertError::invalid("3DXML package has no Manifest.xml");
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> manifest_bytes,
                      read_package_entry(package, *manifest_name, kEntryCap));
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement manifest,
                      xml::parse_xml_tree(as_text(manifest_bytes), kLimits, "3DXML manifest"));
  std::optional<std::string> target;
  if (const std::optional<std::string_view> text = find_root_text(manifest)) target = normalize_root_target(*text);
  if (!target) return ConvertError::invalid("3DXML manifest has no safe Root target");
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> document_bytes, read_root_document(package, *target));
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement root,
                      xml::parse_xml_tree(as_text(document_bytes), kLimits, "3DXML product structure"));

  Table table;
  table.header = {"Metric", "Value"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  table.rows.push_back({"Manifest", "present"});
  table.rows.push_back({"Root target", *target});
  const std::vector<std::uint64_t> counts = xml::count_names_in_one_walk(root, kCountedNames, true);
  for (const CountedRow& row : kCountedRows) {
    std::uint64_t total = 0;
    for (std::size_t i = row.first; i < row.first + row.names; ++i) total += counts[i];
    table.rows.push_back({std::string(row.metric), std::to_string(total)});
  }
  table.rows.push_back({"ZIP entries", std::to_string(package.archive().entry_count())});

  xml_kit::SummaryPages pages;
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Dassault 3DXML package", 1}});
  pages.blocks.push_back(DocumentBlock{
      DocumentBlock::Paragraph{"The local Manifest.xml \xE2\x86\x92 Root relationship is validated and the product "
                               "structure is summarized without decoding binary 3DRep payloads or opening external "
                               "resources."}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  pages.notices = {
      "3DXML tessellation, NURBS/exact geometry, transforms, materials, textures, annotations, and binary 3DRep data "
      "are not decoded",
      "External files, URLs, scripts, plug-in automation, and viewer operations remain inert and are never opened"};
  static constexpr xml_kit::XmlSummaryReader kStamp{
      .format_id = "3dxml",
      .kind_label = "Dassault 3DXML package",
      .description =
          "3DXML manifest and product-structure metadata are rendered as bounded inert rows; binary representations "
          "are not decoded",
      .input_label = "3DXML input",
      .xml_label = "3DXML product structure",
      .input_cap = kInputCap,
      .limits = kLimits,
      .fixed_events = true,
  };
  return xml_kit::render_summary(kStamp, std::move(pages), options, sink);
}

ConvertError input_too_large(std::uint64_t cap) {
  return ConvertError::limit("3DXML input exceeds maximum bytes (" + std::to_string(cap) + ")");
}

}  // namespace
}  // namespace threedxml_package

using threedxml_package::convert_package;
using threedxml_package::input_too_large;

std::optional<std::string> normalize_root_target(std::string_view text) {
  if (text.size() >= 10 && (text.starts_with("urn:3DXML:") || text.starts_with("urn:3dxml:"))) text.remove_prefix(10);
  if (text.empty() || text.size() > threedxml_package::kMaxTargetBytes) return std::nullopt;
  std::string path(text);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view piece =
        std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece.empty() || piece == "..") return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return path;
}

ConvertResult convert_3dxml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // Only the file's length is looked at before the package is opened: the directory and two
  // entries are all that is ever read.
  if (input_path.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  struct stat st {};
  if (::stat(input_path.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  const std::uint64_t cap = std::min(options.max_input_bytes, threedxml_package::kInputCap);
  if (static_cast<std::uint64_t>(st.st_size) > cap) return input_too_large(cap);
  LQ_ASSIGN_OR_RETURN(const OpcPackage package, open_opc_package(input_path, options.max_zip_entry_bytes));
  return convert_package(package, options, sink);
}

ConvertResult convert_3dxml_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, threedxml_package::kInputCap);
  if (bytes.size() > cap) return input_too_large(cap);
  LQ_ASSIGN_OR_RETURN(const OpcPackage package, open_opc_package_bytes(std::move(bytes), options.max_zip_entry_bytes));
  return convert_package(package, options, sink);
}

}  // namespace lq
