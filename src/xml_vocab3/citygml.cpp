// The "citygml" format: its converter entry. A CityGML city model becomes a row for the
// model and one per recognised city-object class, with the objects that carry an id and the
// level-of-detail (LoD) property elements counted per class. Geometry, appearances, names,
// addresses and attributes are not shown; XLinks are counted, never resolved, no coordinate
// reference system is transformed and no 3D operation runs. (Format detection recognises a
// city model by its CityModel root, so this format has no content sniffer of its own.)
#include "xml_vocab3/xml_vocab3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

namespace lq {
namespace citygml_summary {
namespace {

using xml::XmlElement;
using xml_kit::bump;

// The city-object classes counted by name, matched byte for byte.
constexpr std::array<std::string_view, 20> kInventory = {"Road",
                                                         "Track",
                                                         "Railway",
                                                         "Square",
                                                         "TrafficArea",
                                                         "AuxiliaryTrafficArea",
                                                         "TransportationComplex",
                                                         "Building",
                                                         "Bridge",
                                                         "Tunnel",
                                                         "WaterBody",
                                                         "WaterBoundarySurface",
                                                         "PlantCover",
                                                         "SolitaryVegetationObject",
                                                         "VegetationObject",
                                                         "LandUse",
                                                         "ReliefFeature",
                                                         "CityFurniture",
                                                         "GenericCityObject",
                                                         "ClosureSurface"};

// Numbers for one class name. visit() raises lod_tags together with one slot of lod, so lod_tags
// equals the sum of the five slots.
struct CityClassCounts {
  std::uint64_t identified = 0;
  std::uint64_t lod_tags = 0;
  std::array<std::uint64_t, 5> lod{};  // lod0 .. lod4
};

// The state of one walk: visit() fills it element by element, and build() reads it once the walk
// is over. A class has an entry only if it occurred, so the size of the map is the number of
// different classes found.
struct CityModelTally {
  std::map<std::string, CityClassCounts, std::less<>> classes;  // byte order of the names
  // Counts every listed object, with or without an id, so it can exceed the sum of the identified
  // numbers.
  std::uint64_t objects = 0;
  std::uint64_t lod_tags = 0;
  std::uint64_t xlinks = 0;
  std::uint64_t unlisted = 0;
  // These two only record that something was seen; once set, they are not cleared by a later
  // Envelope.
  bool has_envelope = false;
  bool has_srs_name = false;
};

// The whole name must match including case, so "Building" is found but "building" and
// "BuildingPart" are not.
bool in_inventory(std::string_view name) {
  for (const std::string_view entry : kInventory) {
    if (entry == name) return true;
  }
  return false;
}

// The length test has to come first: with a tail longer than the text the unsigned subtraction
// would wrap around.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The digit of an LoD property name ("lod0" .. "lod4" followed by anything), or -1.
int lod_digit(std::string_view name) {
  // The length test guards the access to name[3]. "lod2Solid" gives 2, while "lod5Solid",
  // "Lod2Solid" and "lod" give -1.
  if (name.size() < 4 || name.substr(0, 3) != "lod" || name[3] < '0' || name[3] > '4') return -1;
  return name[3] - '0';
}

// Called once for each element, the root included. An element can add to the link count and to the
// object counts in the same call, because the two tests are independent.
void visit(const XmlElement& e, CityModelTally& tally) {
  // An element that is itself named href counts as one link, and its attributes are then not
  // searched for another.
  if (e.name == "href") {
    bump(tally.xlinks);
  } else {
    if (e.name == "Envelope") {
      tally.has_envelope = true;
      if (xml::element_attr(e, "srsName")) tally.has_srs_name = true;
    }
    // The attribute may be stored with or without its prefix. The two lookups are joined, so an
    // element adds one link even if both succeed.
    if (xml::element_attr(e, "href") || xml::element_attr(e, "xlink:href")) bump(tally.xlinks);
  }
  if (in_inventory(e.name)) {
    bump(tally.objects);
    // The first object of a class creates its entry with all counts at zero, which is how a class
    // gets its row.
    CityClassCounts& counts = tally.classes[e.name];
    if (xml::element_attr(e, "id") || xml::element_attr(e, "gml:id")) bump(counts.identified);
    // Only direct children are looked at, so level-of-detail elements deeper down are not credited
    // to this object. A listed object nested inside it gets its own visit and its own counts.
    for (const XmlElement& child : e.children) {
      const int digit = lod_digit(child.name);
      if (digit < 0) continue;
      bump(counts.lod_tags);
      bump(tally.lod_tags);
      // The digit is between 0 and 4 here, because -1 was skipped above, so the index stays inside
      // the five slots.
      bump(counts.lod[static_cast<std::size_t>(digit)]);
    }
  } else if (ends_with(e.name, "Surface") || ends_with(e.name, "Feature") || ends_with(e.name, "Object")) {
    // Guesses by the end of the name that this is a class the inventory lacks: WallSurface is
    // counted here, lod2Solid is not. Listed names such as ClosureSurface took the first branch.
    bump(tally.unlisted);
  }
}

Result<xml_kit::SummaryPages> build(const XmlElement& root, const ConvertOptions& /*options*/) {
  // Unlike the object classes, a wrong root stops the conversion. The comparison is exact, so
  // "citymodel" is refused.
  if (root.name != "CityModel") return ConvertError::invalid("CityGML XML root must be CityModel");
  // A root without a namespace is accepted. If there is one it must contain "citygml", which lets
  // different versions of the URI through; others are reported as unsupported rather than invalid.
  if (root.namespace_uri && !contains(*root.namespace_uri, "citygml")) {
    return ConvertError::unsupported("CityGML namespace '" + *root.namespace_uri + "' is unsupported");
  }
  CityModelTally tally;
  // Children of city objects are walked too.
  xml::for_each_in_preorder(root, [&](const XmlElement& e) { visit(e, tally); });

  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  std::vector<std::vector<std::string>> rows;
  rows.push_back(
      {"CityModel", std::string(xml_kit::kDash), n(tally.objects), n(tally.classes.size()) + " thematic types"});
  // The map's byte order makes the row order independent of the document's order: Bridge comes
  // before Building, and Building before Road.
  for (const auto& [name, counts] : tally.classes) {
    std::string breakdown;
    for (std::size_t i = 0; i < counts.lod.size(); ++i) {
      // The separator, a middle dot in UTF-8, goes between entries only. All five levels are shown
      // even when zero: one lod1 and two lod2 children give "lod0 0", "lod1 1", "lod2 2", "lod3 0"
      // and "lod4 0".
      if (i > 0) breakdown += " \xC2\xB7 ";
      breakdown += "lod" + n(i) + " " + n(counts.lod[i]);
    }
    // The second cell counts the objects with an id: three Building elements of which two have one
    // show 2 here, while tally.objects grew by 3.
    rows.push_back({name, n(counts.identified), n(counts.lod_tags), breakdown});
  }

  xml_kit::SummaryPages pages;
  // The two counted notices appear only when there is something to report and come before the two
  // fixed ones.
  if (tally.unlisted != 0) {
    pages.notices.push_back(n(tally.unlisted) +
                            " CityGML thematic/extension element(s) were not in the supported object inventory");
  }
  if (tally.xlinks != 0) {
    pages.notices.push_back(n(tally.xlinks) + " CityGML XLink/external reference(s) were counted but not resolved");
  }
  pages.notices.push_back(
      "CityGML geometry, appearance/textures, address data, names, attributes, XLinks and external "
      "schemas/resources remain omitted; no CRS transformation or 3D operation runs");
  pages.notices.push_back(
      "CityGML XML is bounded by input, XML event/node/depth/text, object and rendered-row limits; LoD tags are "
      "counted without expanding geometry");

  const std::string summary = "Objects: " + n(tally.objects) + "\nThematic types: " + n(tally.classes.size()) +
                              "\nLoD-tagged objects: " + n(tally.lod_tags) +
                              "\nEnvelope: " + (tally.has_envelope ? "present" : "missing") +
                              "\nCRS metadata: " + (tally.has_srs_name ? "present" : "missing");
  // The rows are moved into the table here; the summary text above takes its numbers from the
  // tally, not from them.
  pages.blocks =
      xml_kit::summary_document("OGC CityGML", summary, {"Kind", "Objects", "LoD", "LoD breakdown"}, std::move(rows));
  return pages;
}

}  // namespace

// The input cap is 64 MiB. The record stores build(), so it has to follow it.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "citygml",
    .kind_label = "OGC CityGML",
    .description =
        "CityGML thematic and LoD metadata is rendered inertly; geometry, XLinks, textures and external resources "
        "are not displayed or resolved",
    .input_label = "CityGML input",
    .xml_label = "CityGML",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 67108864},
    .build = build,
};

}  // namespace citygml_summary

const xml_kit::XmlSummaryReader& citygml_reader() { return citygml_summary::kReader; }

// Goes through the shared converter with the record that citygml_reader() returns, so build() is
// reached through that record and not called here.
ConvertResult convert_citygml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(citygml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
