// The "iso19115" format: its content sniffer and its converter entry. An ISO 19115 metadata
// record (the ISO 19139 or the ISO 19115-3 encoding) becomes a summary of its title, citation
// dates, hierarchy levels, language and character set, topics, reference-system codes and
// geographic bounding box, with its sections, links, contacts and constraints counted.
// Abstracts, lineage, identifiers and contacts are never shown; a shown text holding a URL
// becomes a fixed marker. No coordinate is transformed and nothing is resolved or fetched.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "xml/xml_attr.hpp"
#include "xml_vocab3/deep_text.hpp"
#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// The ISO 19139 metadata namespace without its scheme and its host's first label, the host
// and path that every ISO 19115-3 namespace begins with, and the first one with its whole host.
constexpr std::string_view kGmdFragment = "isotc211.org/2005/gmd";
constexpr std::string_view kIso19115_3Base = "standards.iso.org/iso/19115";
constexpr std::string_view kGmdHostFragment = "www.isotc211.org/2005/gmd";

}  // namespace

bool sniff_iso19115(std::span<const std::uint8_t> head) {
  if (!root_is(head, "MD_Metadata")) return false;
  const std::string text = folded_head(head);
  if (!contains_any(text, {kGmdFragment, kIso19115_3Base, kGmdHostFragment})) return false;
  return contains_any(text, {"identificationinfo", "referencesysteminfo", "dataqualityinfo"});
}

namespace iso19115_summary {
namespace {

using xml::XmlElement;
using xml_kit::find_named_descendants;
using Elements = std::vector<const XmlElement*>;

// Every gathered list, and the candidates of the dates, stop at this many entries.
constexpr std::size_t kListCap = 200000;

// The elements whose deep texts the record shows, gathered first so that one walk of the
// tree reads all their texts.
struct Wanted {
  std::unordered_set<const XmlElement*> set;
  void add(const Elements& elements) { set.insert(elements.begin(), elements.end()); }
};

class Texts {
 public:
  Texts(const XmlElement& root, const Wanted& wanted) : deep_(root, wanted.set) {}
  std::string display(const XmlElement* e) const { return deep_.display(*e); }
  // The first non-empty display text of the elements, or the empty text.
  std::string first(const Elements& elements) const {
    for (const XmlElement* e : elements) {
      std::string text = display(e);
      if (!text.empty()) return text;
    }
    return {};
  }
  // The first of the elements whose deep text reads as a number; later ones are not read.
  // Nested elements that share one text are parsed once.
  std::optional<double> first_number(const Elements& elements) const {
    const char* failed = nullptr;
    for (const XmlElement* e : elements) {
      const std::optional<std::string_view> piece = deep_.only_piece(*e);
      if (!piece || piece->data() == failed) continue;
      if (auto value = xml::parse_decimal_f64(*piece)) return value;
      failed = piece->data();
    }
    return std::nullopt;
  }

 private:
  xml_vocab3::DeepTexts deep_;
};

// A hierarchy level as its scope code gives it: the first direct child with a codeListValue
// or codeList attribute decides (its value unchanged, none when empty); without one the
// element's own deep text is the level.
enum class LevelSource { kAttribute, kText, kNone };
struct Level {
  LevelSource source = LevelSource::kNone;
  std::string value;
};

Level hierarchy_level(const XmlElement& element) {
  for (const XmlElement& child : element.children) {
    auto value = xml::element_attr(child, "codeListValue");
    if (!value) value = xml::element_attr(child, "codeList");
    if (value) {
      if (value->empty()) return {};
      return {LevelSource::kAttribute, std::string(*value)};
    }
  }
  return {LevelSource::kText, {}};
}

std::string bound_text(double value) { return format_shortest_decimal(value); }

// The section counts of the record.
struct SectionCounts {
  std::uint64_t identification = 0;
  std::uint64_t reference_systems = 0;
  std::uint64_t quality = 0;
  std::uint64_t distribution = 0;
  std::uint64_t contacts = 0;
  std::uint64_t links = 0;
  std::uint64_t constraints = 0;
  std::uint64_t graphics = 0;
};

SectionCounts count_sections(const XmlElement& root) {
  SectionCounts c;
  c.identification = xml::count_named_descendants(root, "identificationInfo");
  c.reference_systems = xml::count_named_descendants(root, "referenceSystemInfo");
  c.quality = xml::count_named_descendants(root, "dataQualityInfo");
  c.distribution = xml::count_named_descendants(root, "distributionInfo");
  c.contacts = xml::count_named_descendants(root, "contact");
  c.links = xml_vocab3::count_sum(root, {"onlineResource", "CI_OnlineResource"});
  c.constraints = xml_vocab3::count_sum(root, {"resourceConstraints", "constraint"});
  c.graphics = xml::count_named_descendants(root, "graphicOverview");
  return c;
}

// The elements whose texts are read. Every value a date property may take is itself an
// element named date or DateTime, and every code of a reference system one named code, so
// those names are read wherever they stand and each list is built once the texts are known.
struct RecordElements {
  Elements titles;
  Elements dates;
  Elements levels;
  Elements languages;
  Elements charsets;
  Elements topics;
  Elements systems;
  std::vector<Elements> bounds;  // west, east, south, north of the first box; empty without one
};

RecordElements record_elements(const XmlElement& root) {
  RecordElements r;
  r.titles = find_named_descendants(root, "title");
  r.dates = find_named_descendants(root, "date");
  r.levels = find_named_descendants(root, "hierarchyLevel");
  r.languages = find_named_descendants(root, "language");
  r.charsets = find_named_descendants(root, "characterSet");
  r.topics = find_named_descendants(root, "topicCategory");
  r.systems = find_named_descendants(root, "referenceSystemInfo");
  Elements box = find_named_descendants(root, "EX_GeographicBoundingBox");
  if (box.empty()) box = find_named_descendants(root, "geographicElement");
  constexpr std::string_view kBoundNames[] = {"westBoundLongitude", "eastBoundLongitude", "southBoundLatitude",
                                              "northBoundLatitude"};
  if (!box.empty()) {
    for (const std::string_view name : kBoundNames) r.bounds.push_back(find_named_descendants(*box.front(), name));
  }
  return r;
}

Wanted wanted_elements(const XmlElement& root, const RecordElements& r) {
  Wanted wanted;
  wanted.add(r.titles);
  wanted.add(r.dates);
  wanted.add(find_named_descendants(root, "DateTime"));
  wanted.add(r.levels);
  wanted.add(r.languages);
  wanted.add(r.charsets);
  wanted.add(r.topics);
  wanted.add(find_named_descendants(root, "code"));
  for (const Elements& b : r.bounds) wanted.add(b);
  return wanted;
}

// Citation dates without repeats, in the order first seen; every candidate taken counts
// towards the cap, a repeat too.
std::deque<std::string> citation_dates(const Elements& dates, const Texts& texts) {
  std::deque<std::string> kept_dates;  // stable, so that seen_dates may borrow its texts
  std::unordered_set<std::string_view> seen_dates;
  std::size_t taken = 0;
  for (const XmlElement* date : dates) {
    if (taken == kListCap) break;
    std::vector<std::string> candidates;
    for (const std::string_view name : {"Date", "DateTime"}) {
      for (const XmlElement* value : find_named_descendants(*date, name)) {
        if (candidates.size() == kListCap - taken) break;
        std::string text = texts.display(value);
        if (!text.empty()) candidates.push_back(std::move(text));
      }
    }
    if (candidates.empty()) {
      std::string own = texts.display(date);
      if (!own.empty()) candidates.push_back(std::move(own));
    }
    for (std::string& candidate : candidates) {
      if (taken == kListCap) break;
      ++taken;
      if (seen_dates.count(candidate) != 0) continue;
      kept_dates.push_back(std::move(candidate));
      seen_dates.insert(kept_dates.back());
    }
  }
  return kept_dates;
}

std::vector<std::string> level_texts(const Elements& levels, const Texts& texts) {
  std::vector<std::string> out;
  for (const XmlElement* element : levels) {
    if (out.size() == kListCap) break;
    Level level = hierarchy_level(*element);
    if (level.source == LevelSource::kText) level.value = texts.display(element);
    if (!level.value.empty()) out.push_back(std::move(level.value));
  }
  return out;
}

// The non-empty display texts of the elements, up to the cap.
std::vector<std::string> gather(const Elements& elements, const Texts& texts) {
  std::vector<std::string> out;
  for (const XmlElement* e : elements) {
    if (out.size() == kListCap) break;
    std::string text = texts.display(e);
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> reference_codes(const Elements& systems, const Texts& texts) {
  std::vector<std::string> out;
  for (const XmlElement* system : systems) {
    if (out.size() == kListCap) break;
    for (const XmlElement* code : find_named_descendants(*system, "code")) {
      if (out.size() == kListCap) break;
      std::string text = texts.display(code);
      if (!text.empty()) out.push_back(std::move(text));
    }
  }
  return out;
}

// The box shows only when all four bounds read as finite numbers.
std::optional<std::string> box_text(const std::vector<Elements>& bounds, const Texts& texts) {
  if (bounds.empty()) return std::nullopt;
  double values[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<double> value = texts.first_number(bounds[i]);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    values[i] = *value;
  }
  return "west=" + bound_text(values[0]) + ", east=" + bound_text(values[1]) + ", south=" + bound_text(values[2]) +
         ", north=" + bound_text(values[3]);
}

// The texts a record shows, in the order of its rows.
struct RecordTexts {
  std::string title;
  std::deque<std::string> dates;
  std::vector<std::string> levels;
  std::string language;
  std::string charset;
  std::vector<std::string> topics;
  std::vector<std::string> codes;
  std::optional<std::string> box;
};

RecordTexts record_texts(const XmlElement& root) {
  const RecordElements elements = record_elements(root);
  const Texts texts(root, wanted_elements(root, elements));
  RecordTexts r;
  r.title = texts.first(elements.titles);
  r.dates = citation_dates(elements.dates, texts);
  r.levels = level_texts(elements.levels, texts);
  r.language = texts.first(elements.languages);
  r.charset = texts.first(elements.charsets);
  r.topics = gather(elements.topics, texts);
  r.codes = reference_codes(elements.systems, texts);
  r.box = box_text(elements.bounds, texts);
  return r;
}

std::string count_text(std::uint64_t v) { return std::to_string(v); }

// Kind and detail as given; the value cut to 512 bytes.
Result<std::vector<std::vector<std::string>>> summary_rows(const RecordTexts& r, const SectionCounts& c) {
  const auto n = count_text;
  xml_vocab3::WideRows rows("ISO 19115 rendered rows exceed 200000", 200000, 0b010);
  LQ_TRY(rows.push({"Title", r.title, "identification"}));
  for (const std::string& date : r.dates) LQ_TRY(rows.push({"Date", date, "citation"}));
  for (const std::string& level : r.levels) LQ_TRY(rows.push({"Hierarchy level", level, "scope"}));
  if (!r.language.empty()) LQ_TRY(rows.push({"Language", r.language, "metadata"}));
  if (!r.charset.empty()) LQ_TRY(rows.push({"Character set", r.charset, "metadata"}));
  for (const std::string& topic : r.topics) LQ_TRY(rows.push({"Topic", topic, "identification"}));
  for (const std::string& code : r.codes) LQ_TRY(rows.push({"Reference system", code, "CRS code"}));
  if (r.box) {
    LQ_TRY(rows.push({"Geographic bounding box", *r.box, "coordinates shown without transformation"}));
  }
  LQ_TRY(rows.push({"Section counts",
                    "identification=" + n(c.identification) + " reference-system=" + n(c.reference_systems) +
                        " quality=" + n(c.quality) + " distribution=" + n(c.distribution),
                    "metadata structure"}));
  LQ_TRY(rows.push({"Resource links", n(c.links), "URLs counted but omitted"}));
  LQ_TRY(rows.push({"Contacts", n(c.contacts), "contact payload omitted"}));
  LQ_TRY(rows.push({"Quality/constraints",
                    "quality=" + n(c.quality) + " constraints=" + n(c.constraints) + " graphics=" + n(c.graphics),
                    "payloads omitted"}));
  return rows.take();
}

Result<xml_kit::SummaryPages> build(const XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name.size() != 11 || !equals_ascii_ci(root.name, "md_metadata")) {
    return ConvertError::invalid("ISO 19115 XML root must be <MD_Metadata>");
  }
  const SectionCounts c = count_sections(root);
  const RecordTexts r = record_texts(root);
  if (r.title.empty() && c.identification == 0 && c.reference_systems == 0 && c.quality == 0) {
    return ConvertError::invalid(
        "ISO 19115 metadata contains no identification, reference-system or quality information");
  }
  LQ_ASSIGN_OR_RETURN(auto rows, summary_rows(r, c));
  const auto n = count_text;
  const std::string summary =
      "Title: " + xml_kit::truncate_field_512(r.title) + "\nIdentification sections: " + n(c.identification) +
      "\nReference systems: " + n(c.reference_systems) + "\nData quality sections: " + n(c.quality) +
      "\nDistribution sections: " + n(c.distribution) + "\nGeographic bounding box: " + (r.box ? "present" : "none");
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("ISO 19115 metadata", summary, {"Kind", "Value", "Detail"}, std::move(rows));
  pages.notices = {
      "ISO 19115/19139 titles, dates, topics, CRS codes, bounding boxes and section counts are shown; contacts, "
      "abstract/lineage text, identifiers and online-resource URLs are omitted or redacted",
      "ISO 19115 XML traversal and rendered rows are bounded; DTD/entities, XInclude, network retrieval, URL "
      "dereferencing and CRS coordinate transformation never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "iso19115",
    .kind_label = "ISO 19115 metadata",
    .description =
        "ISO 19115/19139 metadata is rendered as a bounded inert summary; contacts, URLs and descriptive payloads "
        "are not resolved",
    .input_label = "ISO 19115 input",
    .xml_label = "ISO 19115",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 50331648},
    .build = build,
};

}  // namespace iso19115_summary

const xml_kit::XmlSummaryReader& iso19115_reader() { return iso19115_summary::kReader; }

ConvertResult convert_iso19115(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(iso19115_summary::kReader, input_path, options, sink);
}

}  // namespace lq
