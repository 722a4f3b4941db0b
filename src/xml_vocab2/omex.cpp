// The "omex" format: its converter entry, the member and manifest counts of a COMBINE
// archive by format. Only the manifest is read; no model, experiment or metadata member is
// extracted, and no location is followed.
#include "xml_vocab2/xml_vocab2.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_package.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

namespace lq {
namespace {

// 256 MiB. convert_omex applies it while reading the file; convert_omex_bytes does not test the
// size of the bytes it is given.
constexpr std::uint64_t kOmexInputCap = 268435456;
// Passed to open_package together with the message for an archive that has more entries.
constexpr std::uint64_t kOmexMaxEntries = 100000;
// 32 MiB for the manifest member alone. The same number is spelled out in the two messages passed
// to read_member, so they must change together.
constexpr std::uint64_t kOmexManifestCap = 33554432;
// A reserved name under the top-level domain kept for invalid names: a format naming it
// points outside the archive by construction.
constexpr std::string_view kPlaceholderHost = "example.invalid";

// Filled from two sources: entries, manifests, xml and json come from the archive's directory, the
// rest from the content elements of the manifest. The models total is the sum of sbml and cellml.
struct OmexCounts {
  std::uint64_t entries = 0;
  std::uint64_t manifests = 0;
  std::uint64_t contents = 0;
  std::uint64_t models = 0;
  std::uint64_t sedml = 0;
  std::uint64_t sbml = 0;
  std::uint64_t cellml = 0;
  std::uint64_t metadata = 0;
  std::uint64_t external = 0;
  std::uint64_t xml = 0;
  std::uint64_t json = 0;
};

// The value of the attribute whose whole name folds to `name`, itself folded; empty when none.
std::string folded_attr(const xml::XmlElement& element, std::string_view name) {
  // The first matching attribute wins. The value is lowered too, so callers must compare it with
  // lower-case text, and an empty result can mean either a missing or an empty attribute.
  for (const auto& [key, value] : element.attributes) {
    if (equals_ascii_ci(key, name)) return ascii_lower(value);
  }
  return {};
}

// Counts the content entries at every depth below the element (the element itself is not
// tested). The walk keeps its own stack.
void count_omex_content(const xml::XmlElement& element, OmexCounts& counts) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(element, all);
  // Starts at 1 because the list begins with the element itself.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const xml::XmlElement& child = *all[i];
    if (!equals_ascii_ci(child.name, "content")) continue;
    xml_kit::bump(counts.contents);
    const std::string format = folded_attr(child, "format");
    const std::string location = folded_attr(child, "location");
    // The branches run in order and the first match wins, so an entry falls into at most one
    // class. A format naming both "sed-ml" and "sbml" counts as SED-ML only and adds nothing to
    // the models. An entry that matches no branch raises just the contents total.
    if (contains(format, "sed-ml")) {
      xml_kit::bump(counts.sedml);
    } else if (contains(format, "sbml")) {
      xml_kit::bump(counts.sbml);
      xml_kit::bump(counts.models);
    } else if (contains(format, "cellml")) {
      xml_kit::bump(counts.cellml);
      xml_kit::bump(counts.models);
    } else if (contains(format, "metadata") || contains(format, "rdf") || contains(format, "jsonld")) {
      xml_kit::bump(counts.metadata);
    } else if (location.starts_with("http://") || location.starts_with("https://") ||
               contains(format, kPlaceholderHost)) {
      xml_kit::bump(counts.external);
    }
  }
}

// Tests the name as text, without resolving it. Any piece that is exactly ".." is refused, so
// "a/../b" fails even though it would end up inside the root, while "a..b" passes.
bool escapes_root(std::string_view name) {
  if (name.starts_with('/') || name.starts_with('\\')) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    // Without a further slash the piece runs to the end of the name. For "a/" the last piece is
    // empty, which is not "..", and the loop ends with false.
    const std::string_view piece = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (piece == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// The manifest's reader record: its page constants and budgets (the archive is read here).
constexpr xml_kit::XmlSummaryReader kOmexReader{
    .format_id = "omex",
    .kind_label = "COMBINE/OMEX archive",
    .description =
        "COMBINE/OMEX archive structure is rendered as bounded inert metadata; models and simulations are not "
        "extracted or executed",
    .input_label = "OMEX input",
    .xml_label = "OMEX manifest",
    .input_cap = kOmexInputCap,
    .limits = {500000, 300000, 128, 33554432},
};

}  // namespace

// The record has no build callback: it supplies labels and limits for the page, while the archive
// work is done in convert_omex_bytes.
const xml_kit::XmlSummaryReader& omex_reader() { return kOmexReader; }

// Works in stages: check every entry and find the manifest, read and parse that one member, count
// its content entries, then render three rows. Nothing goes to the sink before the last stage, so
// an earlier failure leaves no partial page.
ConvertResult convert_omex_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const ZipArchive archive,
                      xml_package::open_package(std::move(bytes), kOmexMaxEntries, "invalid OMEX ZIP archive: ",
                                                "OMEX entries exceed " + std::to_string(kOmexMaxEntries)));
  OmexCounts counts;
  counts.entries = archive.entry_count();
  std::optional<std::string> manifest;
  for (std::size_t index = 0; index < archive.entry_count(); ++index) {
    // Only success matters here and the returned number is ignored. One entry that cannot be
    // opened fails the whole archive, even if it is not the manifest.
    if (Result<std::uint64_t> opened = archive.open_entry(index); !opened.ok()) return std::move(opened).error();
    const std::string& name = archive.entry(index).name;
    // Runs for every entry before its name is used for anything else, so a single escaping path
    // rejects the archive.
    if (escapes_root(name)) return ConvertError::invalid("OMEX entry path escapes package root: " + name);
    // A nameless entry is left out of the name tests but stays in the entries total, which was
    // taken from the archive.
    if (name.empty()) continue;
    const std::string lower = ascii_lower(name);
    if (lower == "manifest.xml" || lower == "meta-inf/manifest.xml") {
      xml_kit::bump(counts.manifests);
      // The last match wins. With "manifest.xml" followed by "META-INF/manifest.xml", manifests is
      // 2 and the second is read. The name is kept as written, not lowered, because the lookup
      // below uses it.
      manifest = name;
    }
    // The manifest itself is included in this count.
    if (lower.ends_with(".xml")) xml_kit::bump(counts.xml);
    // Both endings are needed, since "x.jsonld" does not end with ".json".
    if (lower.ends_with(".json") || lower.ends_with(".jsonld")) xml_kit::bump(counts.json);
  }
  if (!manifest) return ConvertError::invalid("OMEX archive has no manifest.xml");
  const std::optional<std::size_t> index = archive.find(*manifest);
  if (!index) return ConvertError::zip("specified file not found in archive");
  if (Result<std::uint64_t> opened = archive.open_entry(*index); !opened.ok()) return std::move(opened).error();
  const std::string quoted = "OMEX entry '" + *manifest + "' ";
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> text,
      xml_package::read_member(archive, *index, kOmexManifestCap,
                               {quoted + "exceeds 33554432 bytes", quoted + "expands beyond 33554432 bytes"}));
  // The caller's option can lower the event limit but not raise it: 1000 stays 1000, while 2000000
  // becomes 500000. The numbers repeat those in kOmexReader, so keep the two in step.
  const xml::XmlLimits limits{std::min<std::uint64_t>(options.max_xml_events, 500000), 300000, 128, 33554432};
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement root,
                      xml::parse_xml_tree(xml_package::as_text(text), limits, "OMEX manifest"));
  // Checked after parsing and without regard to case; the namespace is not tested.
  if (!equals_ascii_ci(root.name, "omexManifest")) {
    return ConvertError::invalid("OMEX manifest root must be <omexManifest>");
  }
  count_omex_content(root, counts);
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  xml_kit::SummaryRows rows("OMEX", 200000);
  LQ_TRY(rows.push("Archive", n(counts.entries),
                   "manifest=" + n(counts.manifests) + " xml=" + n(counts.xml) + " json=" + n(counts.json)));
  // The classes need not add up to the total. Three entries, one SBML, one SED-ML and one image,
  // give "3" with models=1, SED-ML=1 and metadata=0.
  LQ_TRY(rows.push("Content", n(counts.contents),
                   "models=" + n(counts.models) + " SED-ML=" + n(counts.sedml) + " metadata=" + n(counts.metadata)));
  LQ_TRY(rows.push("Model formats", "SBML=" + n(counts.sbml) + " CellML=" + n(counts.cellml),
                   "external references=" + n(counts.external) + " targets unopened"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("COMBINE/OMEX archive",
                                           "OMEX scientific-model package structure is summarized without extracting "
                                           "or executing models and simulation experiments.",
                                           std::move(rows));
  pages.notices = {
      "OMEX manifest locations, model IDs, URLs, archive member payloads and metadata values are omitted or "
      "redacted; only bounded package counts are shown",
      "OMEX archive extraction, SBML/CellML/SED-ML execution, external references, scripts, network resources and "
      "simulation engines never run"};
  // Goes straight to rendering, because the manifest has already been parsed from the archive and
  // there is no XML file for the shared converter to open.
  return xml_kit::render_summary(omex_reader(), std::move(pages), options, sink);
}

ConvertResult convert_omex(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The smaller of the two limits applies, so the option can tighten the built-in cap but never
  // exceed it.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kOmexInputCap), "OMEX input"));
  return convert_omex_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
