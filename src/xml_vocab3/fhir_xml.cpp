// The "fhir-xml" format: its content sniffer and its converter entry, an HL7 FHIR resource or
// Bundle as counts: the resources and their type names, Bundle entries, contained resources,
// narratives and extensions. No clinical value, narrative, identifier or reference is shown.
#include "xml_vocab3/xml_vocab3.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

// Namespace texts as the sniffers search them (lower case, scheme and often the first host
// label dropped), and the one namespace name that is compared whole.
constexpr std::string_view kFhirNs = "http://hl7.org/fhir";

// The resource types of FHIR R4, compared with ASCII case folding.
constexpr std::array<std::string_view, 137> kFhirResourceTypes = {
    "Account",
    "ActivityDefinition",
    "AdverseEvent",
    "AllergyIntolerance",
    "Appointment",
    "AppointmentResponse",
    "AuditEvent",
    "Basic",
    "Binary",
    "BiologicallyDerivedProduct",
    "BodyStructure",
    "Bundle",
    "CapabilityStatement",
    "CarePlan",
    "CareTeam",
    "CatalogEntry",
    "ChargeItem",
    "ChargeItemDefinition",
    "Claim",
    "ClaimResponse",
    "ClinicalImpression",
    "CodeSystem",
    "Communication",
    "CommunicationRequest",
    "CompartmentDefinition",
    "Composition",
    "ConceptMap",
    "Condition",
    "Consent",
    "Contract",
    "Coverage",
    "DetectedIssue",
    "Device",
    "DeviceDefinition",
    "DeviceMetric",
    "DeviceRequest",
    "DeviceUseStatement",
    "DiagnosticReport",
    "DocumentManifest",
    "DocumentReference",
    "DomainResource",
    "EffectEvidenceSynthesis",
    "Encounter",
    "Endpoint",
    "EnrollmentRequest",
    "EnrollmentResponse",
    "EpisodeOfCare",
    "EventDefinition",
    "Evidence",
    "EvidenceVariable",
    "ExampleScenario",
    "ExplanationOfBenefit",
    "FamilyMemberHistory",
    "Flag",
    "Goal",
    "GraphDefinition",
    "Group",
    "GuidanceResponse",
    "HealthcareService",
    "ImagingStudy",
    "Immunization",
    "ImmunizationEvaluation",
    "ImmunizationRecommendation",
    "ImplementationGuide",
    "InsurancePlan",
    "Invoice",
    "Library",
    "Linkage",
    "List",
    "Location",
    "Measure",
    "MeasureReport",
    "Media",
    "Medication",
    "MedicationAdministration",
    "MedicationDispense",
    "MedicationKnowledge",
    "MedicationRequest",
    "MedicationStatement",
    "MedicinalProduct",
    "MedicinalProductAuthorization",
    "MedicinalProductContraindication",
    "MedicinalProductIndication",
    "MedicinalProductIngredient",
    "MedicinalProductInteraction",
    "MedicinalProductManufactured",
    "MedicinalProductPackaged",
    "MedicinalProductPharmaceutical",
    "MedicinalProductUndesirableEffect",
    "MessageDefinition",
    "MessageHeader",
    "MolecularSequence",
    "NamingSystem",
    "NutritionOrder",
    "Observation",
    "OperationDefinition",
    "OperationOutcome",
    "Organization",
    "OrganizationAffiliation",
    "Parameters",
    "Patient",
    "PaymentNotice",
    "PaymentReconciliation",
    "Person",
    "PlanDefinition",
    "Practitioner",
    "PractitionerRole",
    "Procedure",
    "Provenance",
    "Questionnaire",
    "QuestionnaireResponse",
    "RelatedPerson",
    "RequestGroup",
    "ResearchDefinition",
    "ResearchElementDefinition",
    "ResearchStudy",
    "ResearchSubject",
    "RiskAssessment",
    "RiskEvidenceSynthesis",
    "Schedule",
    "SearchParameter",
    "ServiceRequest",
    "Slot",
    "Specimen",
    "StructureDefinition",
    "StructureMap",
    "Subscription",
    "Substance",
    "SupplyDelivery",
    "SupplyRequest",
    "Task",
    "TerminologyCapabilities",
    "TestReport",
    "TestScript",
    "ValueSet",
    "VerificationResult",
    "VisionPrescription",
};

bool is_fhir_resource_type(std::string_view name) {
  for (std::string_view type : kFhirResourceTypes) {
    if (type.size() == name.size() && starts_with_ascii_ci(name, type)) return true;
  }
  return false;
}

}  // namespace

bool sniff_fhir_xml(std::span<const std::uint8_t> head) {
  xml::XmlReaderOptions options;
  options.resolve_namespaces = true;
  xml::XmlReader reader(head_view(head), options);
  for (;;) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return false;
    if (!event->is_tag()) continue;
    const xml::XmlNsResolution resolution = reader.resolve_element(event->tag.name);
    // Elements in no namespace, or under an undeclared prefix, are passed over.
    if (resolution.state != xml::XmlNsState::Bound) continue;
    return resolution.uri == kFhirNs && is_fhir_resource_type(xml::local_name(event->tag.name));
  }
}

namespace fhir_summary {
namespace {

constexpr std::uint64_t kMaxResources = 100000;

struct FhirTally {
  std::uint64_t resources = 0;
  std::uint64_t bundles = 0;
  std::uint64_t entries = 0;
  std::uint64_t narratives = 0;
  std::uint64_t contained = 0;
  std::uint64_t extensions = 0;
  std::set<std::string> type_names;
};

// The elements whose children may be resources: a Bundle and its entries, the resource
// wrapper of an entry or a parameter, and the contained list of a resource.
bool holds_resources(std::string_view name) {
  return equals_ascii_ci(name, "Bundle") || equals_ascii_ci(name, "resource") || equals_ascii_ci(name, "entry") ||
         equals_ascii_ci(name, "contained");
}

bool has_div_child(const xml::XmlElement& element) {
  for (const xml::XmlElement& child : element.children) {
    if (equals_ascii_ci(child.name, "div")) return true;
  }
  return false;
}

// Counts the element and its descendants in pre-order. An element is taken as a resource
// when it is the root or a child of an element that holds resources and its name is a
// resource type; an element of a resource that merely shares a type's name (the location of
// an Encounter, the patient reference of an AllergyIntolerance) is a field, not a resource.
Status count_fhir_resources(const xml::XmlElement& root, FhirTally& tally, bool root_flag) {
  std::vector<std::pair<const xml::XmlElement*, bool>> stack{{&root, root_flag}};
  while (!stack.empty()) {
    const auto [element, flag] = stack.back();
    stack.pop_back();
    const std::string_view name = element->name;
    if (flag && is_fhir_resource_type(name)) {
      xml_kit::bump(tally.resources);
      if (tally.resources > kMaxResources) return ConvertError::limit("FHIR XML resources exceed 100000");
      tally.type_names.insert(element->name);
      if (equals_ascii_ci(name, "Bundle")) xml_kit::bump(tally.bundles);
    }
    if (equals_ascii_ci(name, "text")) {
      if (has_div_child(*element)) xml_kit::bump(tally.narratives);
    } else if (equals_ascii_ci(name, "entry")) {
      xml_kit::bump(tally.entries);
    } else if (equals_ascii_ci(name, "extension")) {
      xml_kit::bump(tally.extensions);
    } else if (equals_ascii_ci(name, "contained")) {
      xml_kit::bump(tally.contained);
    }
    const bool container = holds_resources(name);
    for (auto it = element->children.rbegin(); it != element->children.rend(); ++it) {
      stack.emplace_back(&*it, container && is_fhir_resource_type(it->name));
    }
  }
  return {};
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.namespace_uri != kFhirNs) return ConvertError::invalid("FHIR XML root uses an unsupported namespace");
  if (!is_fhir_resource_type(root.name)) {
    return ConvertError::invalid("FHIR XML root '" + root.name + "' is not a recognized resource");
  }
  FhirTally tally;
  LQ_TRY(count_fhir_resources(root, tally, true));
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  xml_kit::SummaryRows rows("FHIR XML", 200000);
  LQ_TRY(rows.push("Root", root.name, "resources=" + n(tally.resources) + " bundles=" + n(tally.bundles)));
  LQ_TRY(rows.push("Types", n(tally.type_names.size()), xml_kit::summarize_list(tally.type_names)));
  LQ_TRY(rows.push("Bundle entries", n(tally.entries),
                   "contained=" + n(tally.contained) + " narratives=" + n(tally.narratives)));
  LQ_TRY(rows.push("Extensions", n(tally.extensions), "extension elements counted; values omitted"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document(
      "FHIR XML",
      "HL7 FHIR XML resource structure is summarized without exposing clinical values or narrative content.",
      std::move(rows));
  pages.notices = {
      "FHIR XML clinical values, text, identifiers, names, addresses, telecom, coded displays, URLs, references, "
      "extensions and contained payloads are omitted or redacted",
      "FHIR XML schemas, profiles, terminology services, narrative XHTML, URLs and clinical operations are never "
      "fetched, validated or executed"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "fhir-xml",
    .kind_label = "FHIR XML",
    .description =
        "FHIR XML resource structure is rendered inertly; clinical values, narrative XHTML, identifiers and "
        "references are not displayed or resolved",
    .input_label = "FHIR XML input",
    .xml_label = "FHIR XML",
    .input_cap = 67108864,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace fhir_summary

const xml_kit::XmlSummaryReader& fhir_xml_reader() { return fhir_summary::kReader; }

ConvertResult convert_fhir_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(fhir_summary::kReader, input_path, options, sink);
}

}  // namespace lq
