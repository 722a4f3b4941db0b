// The "aasx" format: its content sniffer, list_aasx_relationships and its converter entry,
// the shells, submodels, concept descriptions and elements of an Asset Administration Shell
// package counted from its specification parts. Supplementary files and thumbnails are
// counted from the relationships and never opened.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "base/json_reader.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "xml_vocab_kit/xml_package.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace {

// Works from package relationships inwards: the root relationships name an origin part, and the
// origin's own relationships name the specification parts, which are counted as JSON or XML. The
// sniffer stops after the first step and only asks whether an origin is named, turning every
// failure into false. The conversion goes the whole way and returns the first failure as its
// result. One set of counters and one running total of expanded bytes pass through the conversion,
// so the part reader, the byte budget and the counting walks must run in that order for each
// specification part. The summary is built last, when the counters are final.
constexpr std::uint64_t kAasxMaxBytes = 134217728;
constexpr std::uint64_t kAasxMaxEntries = 100000;
constexpr std::uint64_t kAasxPartBytes = 16777216;
// In field order: 500000 events, 300000 elements, 96 open levels and 25165824 bytes of text. The
// sniffer and the conversion share these values, so a relationship part passes or fails the same
// way in both.
constexpr xml::XmlLimits kAasxRelsLimits{500000, 300000, 96, 25165824};

// The value of the attribute whose key, after its last ':', equals `local` under ASCII
// case folding; nothing when none does.
std::optional<std::string_view> attr_local_folded(const xml::XmlElement& element, std::string_view local) {
  // The returned view borrows from the element's attribute map, so it must not outlive the
  // element.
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
  // The pre-order list starts with the element itself, so index 0 is skipped; the list is
  // therefore never empty, and a part without descendants gives no relationships.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const xml::XmlElement& child = *all[i];
    if (!equals_ascii_ci(child.name, "Relationship")) continue;
    const std::optional<std::string_view> type = attr_local_folded(child, "Type");
    const std::optional<std::string_view> target = attr_local_folded(child, "Target");
    // An entry with a missing or empty type or target is dropped without an error, whereas a
    // missing id becomes an empty string. The three values are copied out because the views die
    // with the tree.
    if (type && target && !type->empty() && !target->empty()) {
      const std::optional<std::string_view> id = attr_local_folded(child, "Id");
      out.push_back({std::string(id.value_or("")), std::string(*type), std::string(*target)});
    }
  }
}

}  // namespace

// The result holds its own strings, so a caller may free the tree at once, as read_relationships
// does when it returns.
std::vector<AasxRelationship> list_aasx_relationships(const xml::XmlElement& rels_root) {
  std::vector<AasxRelationship> out;
  collect_relationships(rels_root, out);
  return out;
}

bool sniff_aasx(const Path& input_path) {
  std::error_code ec;
  // The size is asked for first, so an oversized file is turned away before its bytes are loaded.
  // The error-code overload reports a missing file through ec instead of throwing.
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
    // Only the end of the type is compared, so the namespace part in front of it does not matter.
    // The conversion uses the same test to pick its origin.
    if (rel.type.ends_with("aasx-origin")) return true;
  }
  return false;
}

namespace {

// A budget for the whole package, on top of the one for each part: eight parts of 16777216 bytes
// reach it exactly and pass, and one more byte fails.
constexpr std::uint64_t kAasxExpandedCap = 134217728;
constexpr std::uint64_t kAasxJsonDepth = 100;
constexpr std::uint64_t kAasxJsonValues = 300000;
constexpr std::size_t kAasxIdShorts = 100000;

// One instance serves a whole conversion and adds up over its parts. Thumbnails come from the root
// relationships, supplementary files from the origin's relationships, and the rest from the
// specification parts.
struct AasxCounters {
  std::uint64_t spec_parts = 0;
  std::uint64_t json_parts = 0;
  std::uint64_t xml_parts = 0;
  std::uint64_t shells = 0;
  std::uint64_t submodels = 0;
  std::uint64_t concepts = 0;
  std::uint64_t elements = 0;
  std::uint64_t files = 0;
  std::uint64_t blobs = 0;
  std::uint64_t supplementary = 0;
  std::uint64_t thumbnails = 0;
};

// Adds but stops at the maximum. The comparison is made before the addition, so nothing wraps:
// with the counter at UINT64_MAX - 1 and by = 3, the test UINT64_MAX - 1 > UINT64_MAX - 3 holds
// and the result is UINT64_MAX.
void bump(std::uint64_t& counter, std::uint64_t by = 1) {
  counter = counter > UINT64_MAX - by ? UINT64_MAX : counter + by;
}

// The part name of a relationship target: resolved from the source part's folder (or the
// package root for a leading '/'), never above the root. No percent-decoding; '?' and '#'
// are ordinary characters.
Result<std::string> resolve_aasx_target(std::string_view source, std::string_view target) {
  if (target.empty() || target.find('\0') != std::string_view::npos || target.find('\\') != std::string_view::npos) {
    return ConvertError::invalid("unsafe AASX relationship target");
  }
  // Views into source and target, joined into an owned string only at the end. From source
  // "aasx/aasx-origin", target "../docs/a.xml" starts with [aasx], drops it at "..", then adds
  // docs and a.xml, giving "docs/a.xml".
  std::vector<std::string_view> segments;
  // A leading '/' leaves the list empty, which makes the target relative to the package root. A
  // source without a '/' has the same effect.
  if (!target.starts_with('/')) {
    const std::size_t slash = source.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : source.substr(0, slash);
    while (!folder.empty()) {
      const std::size_t next = folder.find('/');
      segments.push_back(folder.substr(0, next));
      if (next == std::string_view::npos) break;
      folder.remove_prefix(next + 1);
    }
  }
  while (target.starts_with('/')) target.remove_prefix(1);
  // A target must name a part: one made only of empty and "." pieces names a folder.
  bool named = false;
  // The last piece is handled before the loop ends: with no further '/', next is npos and substr
  // returns all that remains. Doubled slashes and a trailing slash give empty pieces, which are
  // passed over.
  while (true) {
    const std::size_t next = target.find('/');
    const std::string_view piece = target.substr(0, next);
    if (piece == "..") {
      // The check must come before the pop, since pop_back on an empty vector is undefined. From
      // source "aasx/aasx-origin" one ".." is accepted and a second in a row is refused.
      if (segments.empty()) return ConvertError::invalid("AASX relationship escapes package root");
      segments.pop_back();
    } else if (!piece.empty() && piece != ".") {
      segments.push_back(piece);
      named = true;
    }
    if (next == std::string_view::npos) break;
    target.remove_prefix(next + 1);
  }
  std::string out;
  for (const std::string_view segment : segments) {
    // Empty pieces of the target were already dropped, so an empty segment here can only come from
    // the source's folder, as in "a//b/c".
    if (segment.empty()) return ConvertError::invalid("empty AASX relationship target");
    if (!out.empty()) out += '/';
    out += segment;
  }
  // The flag catches what an empty result would not: target "." from "aasx/aasx-origin" leaves
  // "aasx", a folder that the target did not name.
  if (out.empty() || !named) return ConvertError::invalid("empty AASX relationship target");
  return out;
}

// The relationships of a part lie in a "_rels" folder beside it: "aasx/aasx-origin" gives
// "aasx/_rels/aasx-origin.rels", and a part at the root, "origin", gives "_rels/origin.rels".
std::string aasx_rels_part_name(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

Result<std::vector<std::uint8_t>> read_aasx_part(const ZipArchive& archive, std::string_view name) {
  const std::optional<std::size_t> index = archive.find(name);
  if (!index) {
    return ConvertError::invalid("AASX is missing package part " + std::string(name) +
                                 ": specified file not found in archive");
  }
  // The entry is opened once just to check it, so a failure here carries the part's name in its
  // message. The byte limit is applied by the read below, whose two messages spell out
  // kAasxPartBytes and must change with it.
  if (Result<std::uint64_t> opened = archive.open_entry(*index); !opened.ok()) {
    return ConvertError::invalid("AASX is missing package part " + std::string(name) + ": " + opened.error().message);
  }
  const std::string label = "AASX part " + std::string(name);
  return xml_package::read_member(archive, *index, kAasxPartBytes,
                                  {label + " exceeds 16777216 bytes", label + " expanded beyond 16777216 bytes"});
}

Status add_aasx_expanded_bytes(std::uint64_t& total, std::uint64_t size) {
  // This test comes first so that total + size below cannot wrap. On either failure the total
  // stays as it was.
  if (size > UINT64_MAX - total) return ConvertError::limit("AASX expanded bytes overflow");
  if (total + size > kAasxExpandedCap) return ConvertError::limit("AASX expanded parts exceed 134217728 bytes");
  total += size;
  return {};
}

Result<std::vector<AasxRelationship>> read_relationships(const ZipArchive& archive, std::string_view name,
                                                         std::uint64_t* total) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, read_aasx_part(archive, name));
  // A null total leaves the part out of the package budget. Otherwise the bytes are charged before
  // parsing, so a package over budget fails without building the tree.
  if (total != nullptr) LQ_TRY(add_aasx_expanded_bytes(*total, bytes.size()));
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement root,
                      xml::parse_xml_tree(xml_package::as_text(bytes), kAasxRelsLimits, "AASX"));
  return list_aasx_relationships(root);
}

Status count_aasx_xml_environment(std::string_view bytes, std::uint64_t max_xml_events, AasxCounters& counters) {
  // The caller's event limit can tighten the fixed 500000 but not loosen it; the other three
  // budgets do not depend on the options.
  const xml::XmlLimits limits{std::min<std::uint64_t>(max_xml_events, 500000), 300000, 96, 25165824};
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement root, xml::parse_xml_tree(bytes, limits, "AASX specification"));
  // Each count is a separate walk that excludes the root and compares whole local names without
  // regard to ASCII case. A wrapper such as "submodels" is therefore not counted as a "submodel",
  // while nested matches are.
  bump(counters.shells, xml::count_named_descendants(root, "assetAdministrationShell"));
  bump(counters.submodels, xml::count_named_descendants(root, "submodel"));
  bump(counters.concepts, xml::count_named_descendants(root, "conceptDescription"));
  bump(counters.elements, xml::count_named_descendants(root, "submodelElement"));
  bump(counters.files, xml::count_named_descendants(root, "file"));
  bump(counters.blobs, xml::count_named_descendants(root, "blob"));
  return {};
}

// A member that should be a list but holds another kind of value counts as 0 and does not fail the
// conversion.
std::uint64_t array_length(const JsonValue& value) { return value.is_array() ? value.elements.size() : 0; }

// Counts one JSON environment in pre-order (an object's own idShort first, members in
// ascending key order, array elements in order) with an explicit stack of values to visit.
Status walk_aasx_json(const JsonValue& root, AasxCounters& counters, std::vector<std::string>& id_shorts) {
  // The stack holds pointers into the parsed tree, which must stay alive and unchanged during the
  // walk. The root has depth 0.
  std::vector<std::pair<const JsonValue*, std::uint64_t>> stack{{&root, 0}};
  std::uint64_t values = 0;
  while (!stack.empty()) {
    // The pair is copied, not bound by reference, because the pop destroys the stack's last entry.
    const auto [value, depth] = stack.back();
    stack.pop_back();
    if (depth > kAasxJsonDepth) return ConvertError::limit("AASX JSON nesting exceeds 100");
    // Scalars count as values too, and both limits are inclusive: the 300000th value and depth 100
    // pass, the next of either fails.
    if (++values > kAasxJsonValues) return ConvertError::limit("AASX JSON values exceed 300000");
    if (value->is_array()) {
      // Pushed in reverse because the stack gives back the last one first: for [a, b, c] the
      // pushes are c, b, a and the visits are a, b, c.
      for (auto element = value->elements.rbegin(); element != value->elements.rend(); ++element) {
        stack.emplace_back(&*element, depth + 1);
      }
    } else if (value->is_object()) {
      const JsonValue* id_short = value->member("idShort");
      // Once the list is full, further names are left out silently, but the walk and its counters
      // go on.
      if (id_short != nullptr && id_short->is_string() && id_shorts.size() < kAasxIdShorts) {
        id_shorts.push_back(truncate_text_512(id_short->string));
      }
      for (const JsonMember& member : value->members) {
        // Counting happens at the parent, by key, so a "file" member adds one whatever its value
        // is. Unlike the XML count, the key must match in exact case.
        if (member.name == "file") bump(counters.files);
        if (member.name == "blob") bump(counters.blobs);
        if (member.name == "submodelElements") bump(counters.elements, array_length(member.value));
        // These three lists count only in the outermost object. A "submodels" array of two
        // references inside a shell adds nothing, while one of three at the top adds three;
        // "submodelElements" counts at any depth.
        if (depth == 0) {
          if (member.name == "submodels") bump(counters.submodels, array_length(member.value));
          if (member.name == "conceptDescriptions") bump(counters.concepts, array_length(member.value));
          if (member.name == "assetAdministrationShells") bump(counters.shells, array_length(member.value));
        }
      }
      for (auto member = value->members.rbegin(); member != value->members.rend(); ++member) {
        stack.emplace_back(&member->value, depth + 1);
      }
    }
  }
  return {};
}

Status count_aasx_json_environment(std::string_view bytes, AasxCounters& counters, xml_kit::SummaryRows& rows) {
  JsonParseResult parsed = parse_json(bytes);
  if (!parsed.value) return ConvertError::invalid("invalid AASX JSON specification: " + parsed.error);
  std::vector<std::string> id_shorts;
  // The names are gathered first and become rows only after the whole part has been walked, so a
  // part that breaks a limit adds no rows. XML parts add to the counters alone.
  LQ_TRY(walk_aasx_json(*parsed.value, counters, id_shorts));
  for (const std::string& id_short : id_shorts)
    LQ_TRY(rows.push("idShort", id_short, "identifier/value payload omitted"));
  return {};
}

}  // namespace

ConvertResult convert_aasx_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const ZipArchive archive,
                      xml_package::open_package(std::move(bytes), kAasxMaxEntries,
                                                "invalid AASX archive: ", "AASX entries exceed 100000"));
  std::uint64_t expanded = 0;
  LQ_ASSIGN_OR_RETURN(const std::vector<AasxRelationship> root_rels,
                      read_relationships(archive, "_rels/.rels", &expanded));
  // Points into root_rels, which is const and outlives its use. The first matching relationship
  // wins and later ones are ignored.
  const AasxRelationship* origin_rel = nullptr;
  AasxCounters counters;
  for (const AasxRelationship& rel : root_rels) {
    if (origin_rel == nullptr && rel.type.ends_with("aasx-origin")) origin_rel = &rel;
    if (rel.type.ends_with("metadata/thumbnail")) bump(counters.thumbnails);
  }
  if (origin_rel == nullptr) return ConvertError::invalid("AASX root has no aasx-origin relationship");
  // An empty source has no folder, so the target is taken from the package root with or without a
  // leading '/'. This must precede the next read, whose part name is derived from the resolved
  // origin.
  LQ_ASSIGN_OR_RETURN(const std::string origin, resolve_aasx_target("", origin_rel->target));
  LQ_ASSIGN_OR_RETURN(const std::vector<AasxRelationship> origin_rels,
                      read_relationships(archive, aasx_rels_part_name(origin), &expanded));
  std::vector<std::string> specs;
  for (const AasxRelationship& rel : origin_rels) {
    if (rel.type.ends_with("aas-spec")) {
      // Specification targets are resolved at once, and one bad target ends the conversion.
      // Supplementary targets are only counted, so their paths are never examined.
      LQ_ASSIGN_OR_RETURN(std::string part, resolve_aasx_target(origin, rel.target));
      specs.push_back(std::move(part));
    } else if (rel.type.ends_with("aas-suppl")) {
      bump(counters.supplementary);
    }
  }
  // Used only when the origin names no specification. Parts are then found by the end of their
  // names, in exact case, and an entry that cannot be opened ends the conversion even if its name
  // would not match.
  if (specs.empty()) {
    for (std::size_t index = 0; index < archive.entry_count(); ++index) {
      if (Result<std::uint64_t> opened = archive.open_entry(index); !opened.ok()) return std::move(opened).error();
      const std::string& name = archive.entry(index).name;
      if (name.ends_with(".aas.json") || name.ends_with(".aas.xml")) specs.push_back(name);
    }
  }
  xml_kit::SummaryRows rows("AASX", 100000);
  std::set<std::string, std::less<>> seen;
  for (const std::string& part : specs) {
    // Two relationships may lead to one part. Names are compared after resolution, so
    // "/aasx/a.xml" and "a.xml" from "aasx/aasx-origin" are read, charged and counted once.
    if (!seen.insert(part).second) continue;
    LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> data, read_aasx_part(archive, part));
    LQ_TRY(add_aasx_expanded_bytes(expanded, data.size()));
    bump(counters.spec_parts);
    const std::string_view text = xml_package::as_text(data);
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    // The content decides the format, not the name: a first character '{' after white space means
    // JSON. Anything else goes to the XML parser, a blank part included.
    if (first != std::string_view::npos && text[first] == '{') {
      bump(counters.json_parts);
      LQ_TRY(count_aasx_json_environment(text, counters, rows));
    } else {
      bump(counters.xml_parts);
      LQ_TRY(count_aasx_xml_environment(text, options.max_xml_events, counters));
    }
  }
  // Each part read adds one, so zero means that neither the relationships nor the search by name
  // gave a part.
  if (counters.spec_parts == 0) return ConvertError::invalid("AASX contains no aas-spec XML or JSON part");
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  // The totals are pushed after the loop because the counters are final only now, so these rows
  // follow the idShort rows of the JSON parts.
  LQ_TRY(rows.push("Package", "AASX",
                   "spec_parts=" + n(counters.spec_parts) + " supplementary=" + n(counters.supplementary) +
                       " thumbnails=" + n(counters.thumbnails)));
  LQ_TRY(
      rows.push("AAS", n(counters.shells), "submodels=" + n(counters.submodels) + " concepts=" + n(counters.concepts)));
  LQ_TRY(rows.push("Elements", n(counters.elements), "files=" + n(counters.files) + " blobs=" + n(counters.blobs)));
  const std::string paragraph =
      "Specification parts: " + n(counters.spec_parts) + "\nJSON parts: " + n(counters.json_parts) +
      "\nXML parts: " + n(counters.xml_parts) + "\nAsset Administration Shells: " + n(counters.shells) +
      "\nSubmodels: " + n(counters.submodels) + "\nConcept descriptions: " + n(counters.concepts) +
      "\nSubmodel elements: " + n(counters.elements) + "\nFile elements: " + n(counters.files) +
      "\nBlob elements: " + n(counters.blobs) + "\nSupplementary files skipped: " + n(counters.supplementary) +
      "\nThumbnails skipped: " + n(counters.thumbnails);
  static constexpr xml_kit::XmlSummaryReader kReader{
      .format_id = "aasx",
      .kind_label = "AASX asset package",
      .description =
          "AASX relationships and bounded Asset Administration Shell metadata are rendered; supplementary files and "
          "external resources are not opened",
      .input_label = "AASX input",
      .xml_label = "AASX specification",
      .input_cap = kAasxMaxBytes,
      .limits = {500000, 300000, 96, 25165824},
  };
  xml_kit::SummaryPages pages;
  // Takes over the rows, so every push must come before this.
  pages.blocks = xml_kit::summary_document("AASX asset package", paragraph, std::move(rows));
  pages.notices = {
      "AASX specification metadata and relationship counts are shown; identifiers, property values, URLs, "
      "supplementary CAD/manual payloads, signatures and encryption material are omitted or redacted",
      "AASX ZIP/XML/JSON traversal is bounded; supplementary files, external resources, network operations, scripts "
      "and digital-twin actions never run"};
  return xml_kit::render_summary(kReader, std::move(pages), options, sink);
}

ConvertResult convert_aasx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller may lower the input limit but cannot raise it above kAasxMaxBytes, the same ceiling
  // that the sniffer applies.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kAasxMaxBytes), "AASX input"));
  return convert_aasx_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
