// The "aasx" format: its content sniffer, list_aasx_relationships and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "read_input.hpp"
#include "sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kAasxMaxBytes = 134217728;
constexpr std::uint64_t kAasxMaxEntries = 100000;
constexpr std::uint64_t kAasxPartBytes = 16777216;
constexpr xml::XmlLimits kAasxRelsLimits{500000, 300000, 96, 25165824};

// The value of the attribute whose key, after its last ':', equals `local` under ASCII
// case folding; nothing when none does.
std::optional<std::string_view> attr_local_folded(const xml::XmlElement& element, std::string_view local) {
  for (const auto& [key, value] : element.attributes) {
    if (equals_ascii_ci(xml::local_name(key), local)) return std::string_view(value);
  }
  return std::nullopt;
}

// The relationships among the descendants (the element itself excluded), in document order.
// The walk keeps its own stack, so the depth of the part does not matter.
void collect_relationships(const xml::XmlElement& element, std::vector<AasxRelationship>& out) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(element, all);
  for (std::size_t i = 1; i < all.size(); ++i) {
    const xml::XmlElement& child = *all[i];
    if (!equals_ascii_ci(child.name, "Relationship")) continue;
    const std::optional<std::string_view> type = attr_local_folded(child, "Type");
    const std::optional<std::string_view> target = attr_local_folded(child, "Target");
    if (type && target && !type->empty() && !target->empty()) {
      const std::optional<std::string_view> id = attr_local_folded(child, "Id");
      out.push_back({std::string(id.value_or("")), std::string(*type), std::string(*target)});
    }
  }
}

}  // namespace

std::vector<AasxRelationship> list_aasx_relationships(const xml::XmlElement& rels_root) {
  std::vector<AasxRelationship> out;
  collect_relationships(rels_root, out);
  return out;
}

bool sniff_aasx(const Path& input_path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(input_path, ec);
  if (ec || size > kAasxMaxBytes) return false;
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(input_path, kAasxMaxBytes, "AASX sniff");
  if (!bytes.ok()) return false;
  Result<ZipArchive> archive = open_zip_archive_bytes(std::move(bytes).value(), kAasxMaxEntries);
  if (!archive.ok() || archive->entry_count() > kAasxMaxEntries) return false;
  const std::optional<std::size_t> rels = archive->find("_rels/.rels");
  if (!rels) return false;
  Result<std::vector<std::uint8_t>> part = archive->read_entry(*rels, kAasxPartBytes);
  if (!part.ok()) return false;
  const std::string_view text(reinterpret_cast<const char*>(part->data()), part->size());
  Result<xml::XmlElement> root = xml::parse_xml_tree(text, kAasxRelsLimits, "AASX");
  if (!root.ok()) return false;
  for (const AasxRelationship& rel : list_aasx_relationships(*root)) {
    if (rel.type.ends_with("aasx-origin")) return true;
  }
  return false;
}

ConvertResult convert_aasx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagAasx);
}

}  // namespace lq
