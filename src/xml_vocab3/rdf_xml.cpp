// The "rdf-xml" format: its content sniffer and its converter entry, an RDF/XML graph as a
// census of its top-level subjects and one row per predicate of each. Predicates show their
// local name and, where safe, their literal text; subject IRIs, resource IRIs, URLs, nested
// descriptions and XML literals never reach a page. Nothing is dereferenced or inferred.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_rdf_xml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "RDF")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, "1999/02/22-rdf-syntax-ns")) return false;
  // An RSS 1.0 (or 0.90) channel is a feed, which the feed reader shows.
  return !contains_any(text, {"purl.org/rss/1.0/", "netscape.com/rdf/simple/0.9/"});
}

namespace rdf_xml_summary {
namespace {

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::uint64_t kMaxPredicates = 200000;

// A direct child of the root is a subject when it is a description (any namespace or none)
// or a typed node: an element of a namespace other than the RDF syntax one.
bool is_subject_node(const xml::XmlElement& element) {
  if (equals_ascii_ci(element.name, "description")) return true;
  return element.namespace_uri.has_value() && *element.namespace_uri != kRdfNs;
}

// The shown object of one predicate element: markers for links, nested content and URLs,
// else its own text trimmed and cut.
std::string predicate_value(const xml::XmlElement& predicate, std::uint64_t& iris_omitted) {
  if (xml_kit::attr_local_ci(predicate, "resource")) {
    xml_kit::bump(iris_omitted);
    return "[IRI omitted]";
  }
  if (!predicate.children.empty()) return "[nested resource omitted]";
  if (xml_kit::holds_url(predicate.text)) return "[URL omitted]";
  return truncate_text_512(trim_unicode_white_space(predicate.text));
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name.size() != 3 || !equals_ascii_ci(root.name, "rdf")) {
    return ConvertError::invalid("RDF/XML root must be <RDF>");
  }
  if (root.namespace_uri != kRdfNs) return ConvertError::invalid("RDF/XML namespace is missing or unsupported");

  std::vector<const xml::XmlElement*> subjects;
  for (const xml::XmlElement& child : root.children) {
    if (is_subject_node(child)) subjects.push_back(&child);
  }
  std::uint64_t predicates = 0;
  std::uint64_t blank_nodes = 0;
  std::uint64_t iris_omitted = 0;
  xml_kit::SummaryRows rows("RDF/XML", kMaxPredicates);
  for (const xml::XmlElement* subject : subjects) {
    if (xml_kit::attr_local_ci(*subject, "nodeID")) xml_kit::bump(blank_nodes);
    for (const xml::XmlElement& predicate : subject->children) {
      if (equals_ascii_ci(predicate.name, "type")) continue;
      if (predicates >= kMaxPredicates) return ConvertError::limit("RDF/XML predicates exceed 200000");
      ++predicates;
      LQ_TRY(rows.push_cut_kind(predicate.name, predicate_value(predicate, iris_omitted), "predicate object"));
    }
  }
  if (subjects.empty() || predicates == 0) {
    return ConvertError::invalid("RDF/XML contains no bounded descriptions or predicates");
  }

  const std::string summary =
      "Subjects: " + std::to_string(subjects.size()) + "\nPredicates: " + std::to_string(predicates) +
      "\nBlank nodes: " + std::to_string(blank_nodes) + "\nIRI values omitted: " + std::to_string(iris_omitted);
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("RDF/XML graph", summary, {"Predicate", "Value", "Detail"}, rows.take());
  pages.notices = {
      "RDF/XML predicate names and safe literals are shown; subject IRIs, resource URLs, blank-node payloads, typed "
      "XML literals, vocabularies and external resources are omitted or redacted",
      "RDF/XML traversal and rows are bounded; DTD/entities, URI dereferencing, schema/vocabulary fetches, inference, "
      "SPARQL, scripts and semantic reasoning never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "rdf-xml",
    .kind_label = "RDF/XML graph",
    .description =
        "RDF/XML predicates and safe literals are rendered as a bounded inert summary; IRIs and linked resources are "
        "not resolved",
    .input_label = "RDF/XML input",
    .xml_label = "RDF/XML",
    .input_cap = 67108864,
    .limits = xml::XmlLimits{1000000, 500000, 96, 50331648},
    .build = build,
};

}  // namespace rdf_xml_summary

const xml_kit::XmlSummaryReader& rdf_xml_reader() { return rdf_xml_summary::kReader; }

ConvertResult convert_rdf_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(rdf_xml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
