// ASAM OpenSCENARIO XML scenarios: the file header and the recognised scenario elements
// listed with their names and counted. Nothing is resolved or evaluated and no referenced
// file is opened.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "summary_kit/json_summary.hpp"
#include "summary_kit/summary_helpers.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

namespace {

// Parses the XML into a tree, records the file header's revision as the first row, then walks the
// tree and adds one row for each element named in a fixed table. Rows, per-kind counters and a
// road-network flag gather in one OpenScenarioSummary, which later supplies both the warnings and
// the count lines. The header lookup covers only the root's direct children, while the walk
// reaches every depth below the root. Too many rows end the conversion with an error instead of a
// shortened table.
constexpr std::uint64_t kMaxOpenScenarioInputBytes = 67108864;
constexpr std::size_t kMaxOpenScenarioRows = 200000;
constexpr std::size_t kMaxOpenScenarioNameBytes = 256;

// The values index OpenScenarioSummary::counts, and kCounters gives that array its size, so it has
// to stay last when a kind is added.
enum ScenarioCounter { kEntities, kStories, kActs, kManeuvers, kEvents, kActions, kCatalogs, kParameters, kCounters };

// Ties an XML element name to its counter and to the texts of its row. `fallback` is shown only
// when the element lacks the attribute named by `name_attribute`.
struct ScenarioElementKind {
  std::string_view element;
  ScenarioCounter counter;
  std::string_view kind;
  std::string_view name_attribute;
  std::string_view fallback;
  std::string_view detail;
};

// Names are matched exactly, including case, and the first match wins, so each element name should
// appear once. A new entry adds rows and a count by itself, but its count is displayed only if the
// list of lines in the converter gets an entry too.
constexpr ScenarioElementKind kScenarioElements[] = {
    {"ScenarioObject", kEntities, "Entity", "name", "(unnamed)", "object definition"},
    {"Story", kStories, "Story", "name", "(unnamed)", "story"},
    {"Act", kActs, "Act", "name", "(unnamed)", "act"},
    {"Maneuver", kManeuvers, "Maneuver", "name", "(unnamed)", "maneuver"},
    {"Event", kEvents, "Event", "name", "(unnamed)", "event"},
    {"Action", kActions, "Action", "name", "(unnamed)", "action"},
    {"CatalogReference", kCatalogs, "Catalog", "catalogName", "(reference)", "external reference"},
    {"ParameterDeclaration", kParameters, "Parameter", "name", "(unnamed)", "declaration"},
};

struct OpenScenarioSummary {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t counts[kCounters] = {};
  bool road_network_seen = false;
};

// Every row goes through here, the header row included, so the limit covers the whole table. The
// size is tested before the push, so exactly 200000 rows fit.
Status push_openscenario_row(OpenScenarioSummary& summary, std::vector<std::string> row) {
  if (summary.rows.size() >= kMaxOpenScenarioRows) {
    return ConvertError::limit("OpenSCENARIO rows exceed " + std::to_string(kMaxOpenScenarioRows));
  }
  summary.rows.push_back(std::move(row));
  return {};
}

// Depth-first, pre-order, with an explicit stack; the tree's depth is bounded by the parse.
Status walk_openscenario_elements(const xml::XmlElement& root, OpenScenarioSummary& summary) {
  struct Frame {
    const xml::XmlElement* element;
    std::size_t next;
  };
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.element->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the child is pushed, so the walk resumes at the next sibling when
    // this frame is on top again. `child` refers into the tree and outlives the push, whereas
    // `top` may dangle once the stack grows and must not be used after it.
    const xml::XmlElement& child = top.element->children[top.next++];
    if (child.name == "RoadNetwork") summary.road_network_seen = true;
    const auto* kind = std::find_if(std::begin(kScenarioElements), std::end(kScenarioElements),
                                    [&](const ScenarioElementKind& k) { return k.element == child.name; });
    if (kind != std::end(kScenarioElements)) {
      geo::saturating_increment(summary.counts[kind->counter]);
      const std::optional<std::string_view> name = xml::element_attr(child, kind->name_attribute);
      LQ_TRY(push_openscenario_row(
          summary, {std::string(kind->kind),
                    name ? truncate_text_bytes(*name, kMaxOpenScenarioNameBytes) : std::string(kind->fallback), "1",
                    std::string(kind->detail)}));
    }
    // Elements outside the table are pushed as well, because recognised ones can sit at any depth
    // inside them.
    stack.push_back({&child, 0});
  }
  return {};
}

}  // namespace

ConvertResult convert_openscenario_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  const xml::XmlLimits limits{std::min<std::uint64_t>(options.max_xml_events, 1000000), 500000, 96, 67108864};
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement root, xml::parse_xml_tree(text, limits, "OpenSCENARIO"));
  if (root.name != "OpenSCENARIO") return ConvertError::invalid("OpenSCENARIO XML root must be OpenSCENARIO");

  OpenScenarioSummary summary;
  Warnings warnings;
  const auto header = std::find_if(root.children.begin(), root.children.end(),
                                   [](const xml::XmlElement& c) { return c.name == "FileHeader"; });
  if (header != root.children.end()) {
    const std::optional<std::string_view> major = xml::element_attr(*header, "revMajor");
    const std::optional<std::string_view> minor = xml::element_attr(*header, "revMinor");
    LQ_TRY(push_openscenario_row(
        summary,
        {"FileHeader", "rev " + std::string(major ? *major : "\u2014") + "." + std::string(minor ? *minor : "\u2014"),
         "1", "description/author omitted"}));
  } else {
    warnings.emplace_back("OpenSCENARIO FileHeader is missing");
  }
  LQ_TRY(walk_openscenario_elements(root, summary));
  if (!summary.road_network_seen) warnings.emplace_back("OpenSCENARIO RoadNetwork is missing");
  // The counter covers Story elements anywhere in the tree, so this test is valid only after the
  // walk.
  if (summary.counts[kStories] == 0) warnings.emplace_back("OpenSCENARIO Storyboard contains no Story elements");
  // A FileHeader alone is enough to pass, since its row was already pushed. Without one, at least
  // one element from the table is needed.
  if (summary.rows.empty()) return ConvertError::invalid("OpenSCENARIO contains no recognized scenario structure");
  warnings.emplace_back(
      "OpenSCENARIO CatalogLocations, CatalogReference paths, RoadNetwork LogicFile/SceneGraphFile, controllers, "
      "trajectories, parameter values, triggers, expressions and entity attributes remain inert; no external file or "
      "simulator is opened");
  warnings.emplace_back(
      "Only bounded XML structure and selected names/counts are displayed; maneuvers, actions, dynamics and "
      "conditions are never evaluated");

  // A reference suffices here because only the rows are moved out of the summary below; the
  // counters stay in place.
  const auto& c = summary.counts;
  const std::vector<std::string> lines = {
      "Entities: " + std::to_string(c[kEntities]),
      "Stories: " + std::to_string(c[kStories]),
      "Acts: " + std::to_string(c[kActs]),
      "Maneuvers: " + std::to_string(c[kManeuvers]),
      "Events: " + std::to_string(c[kEvents]),
      "Actions: " + std::to_string(c[kActions]),
      "Catalog references: " + std::to_string(c[kCatalogs]),
      "Parameters: " + std::to_string(c[kParameters]),
      std::string("RoadNetwork: ") + (summary.road_network_seen ? "present" : "missing")};
  FormatNotice notice(sink, std::string("openscenario"), std::string("ASAM OpenSCENARIO XML"),
                      LabelRule::WhenTitleEmpty,
                      std::string("OpenSCENARIO scenario structure is rendered inertly; catalogs, controllers, "
                                  "expressions and simulation behavior are not resolved or executed"),
                      warnings);
  LQ_TRY(render_document_blocks(
      summary_kit::summary_blocks("ASAM OpenSCENARIO XML", lines, {"Kind", "Name / revision", "N", "Detail"},
                                  std::move(summary.rows)),
      notice, options));
  return warnings;
}

ConvertResult convert_openscenario(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min<std::uint64_t>(options.max_input_bytes, kMaxOpenScenarioInputBytes),
                         "OpenSCENARIO input"));
  return convert_openscenario_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options,
                                   sink);
}

}  // namespace lq
