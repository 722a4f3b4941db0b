/*
 * Turns the XML of a relationship part into a map keyed by Id, and answers lookups on that map.
 * The two readers fetch the bytes through the package under a size cap and pass them to
 * parse_relationships, which pulls events from the XML reader until the end of input. Targets are
 * stored unresolved, so resolve_rel_id needs the same source part that the map was read for.
 * Internal and external relationships have separate lookups, and each returns nothing for the
 * other kind.
 */
#include "zip/opc_relationships.hpp"

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_part_names.hpp"

namespace lq {

namespace {

void read_relationship(const xml::XmlTag& tag, RelationshipMap& map) {
  auto id = xml::attr_local(tag, "Id");
  auto target = xml::attr_local(tag, "Target");
  // An incomplete relationship is skipped without an error, so the rest of the part still loads.
  if (!id || id->empty() || !target || target->empty()) return;
  PackageRelationship rel;
  rel.target = std::move(*target);
  rel.rel_type = xml::attr_local(tag, "Type").value_or(std::string());
  const auto mode = xml::attr_local(tag, "TargetMode");
  rel.external = mode && equals_ascii_ci(*mode, "External");
  map.insert_or_assign(std::move(*id), std::move(rel));
}

}  // namespace

Result<RelationshipMap> parse_relationships(std::span<const std::uint8_t> bytes, std::string_view source,
                                            std::uint64_t event_budget) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  xml::XmlReader reader(input);
  RelationshipMap map;
  std::uint64_t events = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    // The count is checked before the event is handled, so with a budget of 5 the fifth event is
    // processed and a sixth fails, even if it is only the end of input.
    if (++events > event_budget) {
      return ConvertError::limit("relationship XML for " + utf8_lossy(source) + " exceeds " +
                                 std::to_string(event_budget) + " events");
    }
    switch (event.kind) {
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty:
        if (event.tag.local_name() == "Relationship") read_relationship(event.tag, map);
        break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("relationship XML document type declarations are not supported");
      case xml::XmlEventKind::Eof:
        return map;
      default:
        break;
    }
  }
}

Result<RelationshipMap> read_root_rels(const OpcPackage& package, std::uint64_t event_budget) {
  LQ_ASSIGN_OR_RETURN(const auto bytes, read_package_entry(package, kRootRelsPart, kRootRelsMaxBytes));
  return parse_relationships(bytes, "", event_budget);
}

Result<RelationshipMap> read_part_rels(const OpcPackage& package, std::string_view part,
                                       std::uint64_t event_budget, std::uint64_t cap) {
  LQ_ASSIGN_OR_RETURN(const std::string rels_name, part_rels_name(part));
  LQ_ASSIGN_OR_RETURN(const auto bytes, read_package_entry_opt(package, rels_name, cap));
  // A missing relationship part is normal for a part without links, whereas read_root_rels treats
  // a missing root part as an error.
  if (!bytes) return RelationshipMap();
  return parse_relationships(*bytes, part, event_budget);
}

std::optional<std::string> resolve_rel_id(const RelationshipMap& rels, std::string_view id,
                                          std::string_view source_part) {
  const auto it = rels.find(std::string(id));
  if (it == rels.end() || it->second.external) return std::nullopt;
  auto resolved = resolve_rel_target(source_part, it->second.target);
  // The reason for the failure is dropped, so callers cannot tell a bad target from an unknown Id.
  if (!resolved.ok()) return std::nullopt;
  return std::move(resolved).value();
}

std::optional<std::string_view> external_rel_target(const RelationshipMap& rels, std::string_view id) {
  const auto it = rels.find(std::string(id));
  if (it == rels.end() || !it->second.external) return std::nullopt;
  // The view points into the map's string, so it must not outlive the map or a change to this
  // entry.
  return std::string_view(it->second.target);
}

}  // namespace lq
