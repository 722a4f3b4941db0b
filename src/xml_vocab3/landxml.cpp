// The "landxml" format: its content sniffer and its converter entry. A LandXML document
// becomes one row per terrain surface with its point and face counts, then its version, date
// and units and the counts of surfaces, alignments, survey points, parcels and pipe networks.
// Coordinates, boundaries, profiles and survey metadata are not shown; no terrain, stationing
// or other calculation runs and nothing is fetched.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// The LandXML schema namespace without its scheme, its host's first label and its version
// suffix: as published (the converter compares it byte for byte) and lower-cased (the
// sniffer's folded head).
constexpr std::string_view kLandxmlNamespace = "landxml.org/schema/LandXML";
// Must stay the lower-case twin of kLandxmlNamespace. If one changes without the other, the
// sniffer and the converter disagree about which documents are LandXML.
constexpr std::string_view kLandxmlFragment = "landxml.org/schema/landxml";

}  // namespace

bool sniff_landxml(std::span<const std::uint8_t> head) {
  // Three tests narrow the match: the root's name, then the schema namespace, then the opening of
  // at least one civil section. The root test runs first, so the head is folded only for a
  // document that already looks right.
  if (!root_is(head, "LandXML") && !root_is(head, "LandXml")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kLandxmlFragment)) return false;
  // Only the given head is searched, so a section that opens beyond it does not count. The bracket
  // is part of each pattern, which leaves out mentions in plain text and tags written with a
  // prefix.
  return contains_any(text, {"<surfaces", "<alignments", "<cgpoints", "<pipenetworks", "<parcels"});
}

namespace landxml_summary {
namespace {

using xml::XmlElement;
using xml_kit::bump;

// The first linearUnit, areaUnit or volumeUnit attribute of the first element of the name,
// cut to 512 bytes; nothing when there is no such element or it has none of the three.
std::optional<std::string> landxml_unit_text(const XmlElement& root, std::string_view name) {
  const std::vector<const XmlElement*> found = xml_kit::find_named_descendants(root, name);
  // Guards the front() below. Only the first element found is consulted: if it carries none of the
  // three attributes, a later element of the same name is not tried.
  if (found.empty()) return std::nullopt;
  // The order is a preference: linearUnit="foot" with areaUnit="acre" gives "foot". An attribute
  // that is present but empty also ends the search and yields an empty text rather than nothing.
  for (const std::string_view attribute : {"linearUnit", "areaUnit", "volumeUnit"}) {
    if (auto value = xml::element_attr(*found.front(), attribute)) return truncate_text_512(*value);
  }
  return std::nullopt;
}

// A missing attribute and an empty one both come back as empty text, so the rows and the summary
// then show the label with nothing after it.
std::string root_attr(const XmlElement& root, std::string_view name) {
  const auto value = xml::element_attr(root, name);
  return value ? std::string(*value) : std::string();
}

// Works in a fixed order: root checks, document-wide counts, one row per surface, the test for any
// civil content, then the closing rows. The surface loop also builds the totals that the Surfaces
// row and the summary need, so it has to run before them.
Result<xml_kit::SummaryPages> build(const XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name.size() != 7 || !equals_ascii_ci(root.name, "landxml")) {
    return ConvertError::invalid("LandXML root must be <LandXML>");
  }
  // A substring test, so a version suffix such as "-1.2" passes. It compares letter case exactly,
  // unlike the root name test above, which takes any case.
  if (!root.namespace_uri || !contains(*root.namespace_uri, kLandxmlNamespace)) {
    return ConvertError::invalid("LandXML namespace is missing or unsupported");
  }
  const std::string version = root_attr(root, "version");
  const std::string date = root_attr(root, "date");
  // Imperial wins when a document holds both. Metric is consulted only if Imperial gave nothing at
  // all; an empty Imperial attribute still counts as an answer and blocks it.
  std::optional<std::string> units = landxml_unit_text(root, "Imperial");
  if (!units) units = landxml_unit_text(root, "Metric");
  const std::string units_text = units ? *units : std::string("unspecified");

  const std::uint64_t surfaces = xml::count_named_descendants(root, "Surface");
  const std::uint64_t alignments = xml::count_named_descendants(root, "Alignment");
  const std::uint64_t parcels = xml::count_named_descendants(root, "Parcel");
  const std::uint64_t survey_points = xml::count_named_descendants(root, "CgPoint");
  const std::uint64_t pipe_networks = xml::count_named_descendants(root, "PipeNetwork");
  const std::uint64_t pipes = xml::count_named_descendants(root, "Pipe");
  const std::uint64_t structures = xml::count_named_descendants(root, "Struct");

  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  xml_kit::SummaryRows rows("LandXML", 200000);
  std::uint64_t total_points = 0;
  std::uint64_t total_faces = 0;
  // The search covers the whole tree, but the point and face counts start from each surface, so a
  // row covers that surface alone. Surfaces with 4 points and 2 faces, then 3 points and 1 face,
  // make two rows and totals of 7 and 3.
  for (const XmlElement* surface : xml_kit::find_named_descendants(root, "Surface")) {
    const std::uint64_t points = xml_vocab3::count_sum(*surface, {"P", "Pnt"});
    const std::uint64_t faces = xml_vocab3::count_sum(*surface, {"F", "PFace"});
    bump(total_points, points);
    bump(total_faces, faces);
    // Only a missing name gets the placeholder; name="" stays empty. The literal is wrapped in a
    // string_view so that both branches of the conditional have one type.
    const auto name = xml::element_attr(*surface, "name");
    LQ_TRY(rows.push("Surface", name ? *name : std::string_view("[unnamed surface]"),
                     "points=" + n(points) + " faces=" + n(faces)));
  }
  std::uint64_t segments = 0;
  // Segments are counted inside the first Alignments container rather than from the root, because
  // parcel geometry also uses Line and Curve and would inflate the number. Without a container the
  // count stays 0.
  const std::vector<const XmlElement*> containers = xml_kit::find_named_descendants(root, "Alignments");
  if (!containers.empty()) segments = xml_vocab3::count_sum(*containers.front(), {"Line", "Curve", "Spiral"});

  // One non-zero count among the five is enough. Pipes, structures and segments are not
  // considered, so a document holding only those is refused. No surface row is lost by testing
  // this late: the refusal needs surfaces to be 0, and then the loop pushed nothing.
  if (surfaces == 0 && alignments == 0 && survey_points == 0 && parcels == 0 && pipe_networks == 0) {
    return ConvertError::invalid("LandXML contains no supported civil structures");
  }
  // Version and date are cut separately before they are joined, so an overlong version cannot push
  // the date out of the row.
  LQ_TRY(rows.push("Document", "LandXML",
                   "version=" + xml_kit::truncate_field_512(version) + " date=" + xml_kit::truncate_field_512(date)));
  LQ_TRY(rows.push("Units", units_text, "root units"));
  LQ_TRY(rows.push("Surfaces", n(surfaces), "points=" + n(total_points) + " faces=" + n(total_faces)));
  LQ_TRY(rows.push("Alignments", n(alignments), "segments=" + n(segments)));
  LQ_TRY(rows.push("Survey points", n(survey_points), "CgPoint coordinates omitted"));
  LQ_TRY(rows.push("Parcels", n(parcels), "boundary geometry omitted"));
  LQ_TRY(rows.push("Pipe networks", n(pipe_networks), "pipes=" + n(pipes) + " structures=" + n(structures)));

  // Repeats the row values as newline-separated text, with the same variables and the same cuts. A
  // figure changed in the rows above has to be changed here as well, or the two will differ on the
  // page.
  const std::string summary =
      "Version: " + xml_kit::truncate_field_512(version) + "\nDate: " + xml_kit::truncate_field_512(date) +
      "\nUnits: " + xml_kit::truncate_field_512(units_text) + "\nSurfaces: " + n(surfaces) + " (" + n(total_points) +
      " points / " + n(total_faces) + " faces)" + "\nAlignments: " + n(alignments) +
      "\nSurvey points: " + n(survey_points) + "\nParcels: " + n(parcels) + "\nPipe networks: " + n(pipe_networks);
  xml_kit::SummaryPages pages;
  // The rows are moved out here, so every push has to happen before this line.
  pages.blocks = xml_kit::summary_document("LandXML civil model", summary, std::move(rows));
  pages.notices = {
      "LandXML version/date/units and surface, alignment, survey-point, parcel and pipe-network counts are shown; "
      "coordinate payloads, boundary geometry, design profiles, external schema URLs and survey metadata are "
      "omitted",
      "LandXML XML traversal and rows are bounded; DTD/entities, XInclude, external schema fetches, file "
      "references, terrain calculations, stationing and CAD/field-device operations never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "landxml",
    .kind_label = "LandXML civil model",
    .description =
        "LandXML civil-engineering structures are rendered as a bounded inert summary; external references and "
        "survey calculations are not resolved",
    .input_label = "LandXML input",
    .xml_label = "LandXML",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace landxml_summary

const xml_kit::XmlSummaryReader& landxml_reader() { return landxml_summary::kReader; }

// Passes the same reader that landxml_reader() hands out, so build and its limits are defined once
// for both ways in.
ConvertResult convert_landxml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(landxml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
