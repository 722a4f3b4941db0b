// The "eac-cpf" format: its content sniffer and its converter entry, the identity names,
// dates, descriptions and relations of an EAC-CPF authority record. Names are shown;
// authority ids, URIs, biographies and relation targets are not.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// Both tests must hold: the root name alone does not claim the input. The needles are in lower
// case because they are searched in the folded head, and they stop before the closing bracket so
// that a start tag with attributes still matches.
bool sniff_eac_cpf(std::span<const std::uint8_t> head) {
  return root_is(head, "eac-cpf") && contains_any(folded_head(head), {"<cpfdescription", "<identity", "<relations"});
}

namespace eac_cpf_summary {
namespace {

using xml_vocab3::child_text_redacted;

// Names, dates and descriptions come from the first cpfDescription, relations from the whole tree.
// Rows are pushed as the counts become known, so the push order is the order of the table: names,
// dates, descriptions, relations.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "eac-cpf", "EAC-CPF XML root must be <eac-cpf>"));
  // Kind and Detail are fixed texts; Type and Name/Count are cut.
  xml_vocab3::WideRows rows("EAC-CPF rendered rows exceed 200000", 200000, 0b0110);
  std::string entity_type;
  std::uint64_t names = 0;
  std::uint64_t dates = 0;
  std::uint64_t descriptions = 0;
  const std::vector<const xml::XmlElement*> cpf = xml_kit::find_named_descendants(root, "cpfDescription");
  // A second cpfDescription adds no names, dates or descriptions; its relations still count, as
  // they are searched from the root.
  if (!cpf.empty()) {
    const xml::XmlElement& description = *cpf.front();
    if (const xml::XmlElement* identity = xml_kit::first_child(description, "identity")) {
      // Read before the loop because each name row repeats it, as do the dates and description
      // rows. It stays empty when there is no identity.
      entity_type = child_text_redacted(*identity, "entityType");
      for (const xml::XmlElement* entry : xml_vocab3::named_children(*identity, "nameEntry")) {
        xml_kit::bump(names);
        // One row per nameEntry makes this the only push that grows with the input; the other
        // kinds add at most three rows together.
        LQ_TRY(rows.push({"name", entity_type, child_text_redacted(*entry, "part"), "identity"}));
      }
    }
    dates = xml::count_named_descendants(description, "existDates");
    // The two counts are summed, so one existDates holding two date elements gives 3.
    xml_kit::bump(dates, xml::count_named_descendants(description, "date"));
    if (dates != 0) LQ_TRY(rows.push({"dates", entity_type, std::to_string(dates) + " date elements", "metadata"}));
    for (const std::string_view name : {"biogHist", "description", "history", "occupation", "function"}) {
      // Nested matches each count: a description wrapping two function elements gives 3.
      xml_kit::bump(descriptions, xml::count_named_descendants(description, name));
    }
    if (descriptions != 0) {
      LQ_TRY(rows.push({"description", entity_type, std::to_string(descriptions) + " elements", "text omitted"}));
    }
  }
  const std::uint64_t cpf_relations = xml::count_named_descendants(root, "cpfRelation");
  const std::uint64_t resource_relations = xml::count_named_descendants(root, "resourceRelation");
  const std::uint64_t function_relations = xml::count_named_descendants(root, "functionRelation");
  // One row carries all three counts, zeros included: 2, 0 and 1 read "CPF 2, resource 0, function
  // 1". It is left out only when all are zero.
  if (cpf_relations != 0 || resource_relations != 0 || function_relations != 0) {
    LQ_TRY(rows.push({"relations", std::string(xml_kit::kDash),
                      "CPF " + std::to_string(cpf_relations) + ", resource " + std::to_string(resource_relations) +
                          ", function " + std::to_string(function_relations),
                      "targets omitted"}));
  }
  // Either a name entry or an entity type is enough. With neither, the document is refused even if
  // dates or relations were already pushed as rows.
  if (names == 0 && entity_type.empty()) {
    return ConvertError::invalid("EAC-CPF document contains no cpfDescription identity");
  }
  // The dash stands in for an empty type in the summary only; the rows above were given
  // entity_type itself.
  const std::string shown = entity_type.empty() ? std::string(xml_kit::kDash) : entity_type;
  const std::string summary =
      "Entity type: " + shown + "\nNames: " + std::to_string(names) + "\nDate elements: " + std::to_string(dates) +
      "\nDescription elements: " + std::to_string(descriptions) + "\nCPF relations: " + std::to_string(cpf_relations) +
      "\nResource relations: " + std::to_string(resource_relations) +
      "\nFunction relations: " + std::to_string(function_relations);
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("EAC-CPF archival authority", summary,
                                           {"Kind", "Type", "Name/Count", "Detail"}, rows.take());
  pages.notices = {
      "EAC-CPF identity names and relationship/date counts are shown; authority IDs, URIs, biographies, "
      "descriptions and target resources are omitted or redacted",
      "EAC-CPF XML traversal and rendered rows are bounded; external entities, XInclude, scripts and linked "
      "archival resources are never opened"};
  return pages;
}

}  // namespace

// Holds the pointer to build, which is how the shared conversion reaches it; both functions below
// use this one object.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "eac-cpf",
    .kind_label = "EAC-CPF archival authority",
    .description =
        "EAC-CPF identity and relationship metadata is rendered inertly; authority URIs, descriptions and "
        "external resources are not resolved",
    .input_label = "EAC-CPF input",
    .xml_label = "EAC-CPF",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 33554432},
    .build = build,
};

}  // namespace eac_cpf_summary

// The reference stays valid for the whole run, since kReader has static storage.
const xml_kit::XmlSummaryReader& eac_cpf_reader() { return eac_cpf_summary::kReader; }

ConvertResult convert_eac_cpf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(eac_cpf_summary::kReader, input_path, options, sink);
}

}  // namespace lq
