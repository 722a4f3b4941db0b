/*
 * Decides from the head of an input whether it looks like one of twenty formats, mostly XML
 * vocabularies. Most sniffers pair the root's local name, compared byte for byte, with a search
 * for marker texts in a lower-case copy of the head, so a common root name alone is not enough.
 * Some rely on markers only, two read the first elements with the pull parser, and the OpenSCAD
 * and Turtle ones look at the text with its case kept. They share only constants, so no answer
 * depends on an earlier call; where two would say yes, the caller's order decides.
 */
#include "document/xml_vocab3_sniff.hpp"

#include <array>
#include <optional>
#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Namespace texts as the sniffers search them (lower case, scheme and often the first host
// label dropped), and the one namespace name that is compared whole.
constexpr std::string_view kFhirNs = "http://hl7.org/fhir";
// The fragments from here on are searched in the output of folded_head, so they must stay lower
// case: a capital letter in one of them could never match.
constexpr std::string_view kGmdFragment = "isotc211.org/2005/gmd";
constexpr std::string_view kIso19115_3Base = "standards.iso.org/iso/19115";
constexpr std::string_view kGmdHostFragment = "www.isotc211.org/2005/gmd";
constexpr std::string_view kIso20022Marker = "iso:std:iso:20022:tech:xsd:";
// Stops right after the vocabulary name, so a version that follows it in the namespace does not
// affect the match.
constexpr std::string_view kLandxmlFragment = "landxml.org/schema/landxml";
constexpr std::string_view kNeuromlFragment = "neuroml.org/schema/neuroml2";
constexpr std::string_view kOaipmhFragment = "openarchives.org/oai/2.0";
constexpr std::string_view kPlmxmlFragment = "plmxml.org/schemas/plmxmlschema";
constexpr std::string_view kSbgnFragment = "sbgn.org/libsbgn";

// The resource types of FHIR R4, compared with ASCII case folding.
constexpr std::array<std::string_view, 137> kFhirResourceTypes = {
    "Account", "ActivityDefinition", "AdverseEvent", "AllergyIntolerance", "Appointment", "AppointmentResponse",
    "AuditEvent", "Basic", "Binary", "BiologicallyDerivedProduct", "BodyStructure", "Bundle",
    "CapabilityStatement", "CarePlan", "CareTeam", "CatalogEntry", "ChargeItem", "ChargeItemDefinition", "Claim",
    "ClaimResponse", "ClinicalImpression", "CodeSystem", "Communication", "CommunicationRequest",
    "CompartmentDefinition", "Composition", "ConceptMap", "Condition", "Consent", "Contract", "Coverage",
    "DetectedIssue", "Device", "DeviceDefinition", "DeviceMetric", "DeviceRequest", "DeviceUseStatement",
    "DiagnosticReport", "DocumentManifest", "DocumentReference", "DomainResource", "EffectEvidenceSynthesis",
    "Encounter", "Endpoint", "EnrollmentRequest", "EnrollmentResponse", "EpisodeOfCare", "EventDefinition",
    "Evidence", "EvidenceVariable", "ExampleScenario", "ExplanationOfBenefit", "FamilyMemberHistory", "Flag",
    "Goal", "GraphDefinition", "Group", "GuidanceResponse", "HealthcareService", "ImagingStudy", "Immunization",
    "ImmunizationEvaluation", "ImmunizationRecommendation", "ImplementationGuide", "InsurancePlan", "Invoice",
    "Library", "Linkage", "List", "Location", "Measure", "MeasureReport", "Media", "Medication",
    "MedicationAdministration", "MedicationDispense", "MedicationKnowledge", "MedicationRequest",
    "MedicationStatement", "MedicinalProduct", "MedicinalProductAuthorization", "MedicinalProductContraindication",
    "MedicinalProductIndication", "MedicinalProductIngredient", "MedicinalProductInteraction",
    "MedicinalProductManufactured", "MedicinalProductPackaged", "MedicinalProductPharmaceutical",
    "MedicinalProductUndesirableEffect", "MessageDefinition", "MessageHeader", "MolecularSequence", "NamingSystem",
    "NutritionOrder", "Observation", "OperationDefinition", "OperationOutcome", "Organization",
    "OrganizationAffiliation", "Parameters", "Patient", "PaymentNotice", "PaymentReconciliation", "Person",
    "PlanDefinition", "Practitioner", "PractitionerRole", "Procedure", "Provenance", "Questionnaire",
    "QuestionnaireResponse", "RelatedPerson", "RequestGroup", "ResearchDefinition", "ResearchElementDefinition",
    "ResearchStudy", "ResearchSubject", "RiskAssessment", "RiskEvidenceSynthesis", "Schedule", "SearchParameter",
    "ServiceRequest", "Slot", "Specimen", "StructureDefinition", "StructureMap", "Subscription", "Substance",
    "SupplyDelivery", "SupplyRequest", "Task", "TerminologyCapabilities", "TestReport", "TestScript", "ValueSet",
    "VerificationResult", "VisionPrescription",
};

// Takes a local name, so the caller strips the prefix first. Folding makes "patient" equal to
// "Patient".
bool is_fhir_resource_type(std::string_view name) {
  for (std::string_view type : kFhirResourceTypes) {
    // Equal length turns the prefix test into whole-name equality. Without it "MedicationRequest"
    // (17 bytes) would already match the entry "Medication" (10 bytes), and so would made-up names
    // that merely begin with a type.
    if (type.size() == name.size() && starts_with_ascii_ci(name, type)) return true;
  }
  return false;
}

}  // namespace

bool sniff_abiword(std::span<const std::uint8_t> head) {
  return root_is(head, "abiword") && contains(folded_head(head), "abiword");
}

// Reads the first element itself because two root names are accepted and the prefix does not
// matter. The search for "<package" uses the raw head, so its case counts, and it also matches
// "<packages".
bool sniff_coverage(std::span<const std::uint8_t> head) {
  // A document type declaration may stand before the root of a coverage report, so it must not end
  // the search. Namespaces stay unresolved because only the local name is used.
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = false, .doctype_ends = false});
  if (!first) return false;
  const std::string_view local = xml::local_name(first->name);
  if (local != "coverage" && local != "report") return false;
  return head.size() >= 8 && contains(head_view(head), "<package");
}

bool sniff_eac_cpf(std::span<const std::uint8_t> head) {
  return root_is(head, "eac-cpf") && contains_any(folded_head(head), {"<cpfdescription", "<identity", "<relations"});
}

// Lets the first element that is bound to a namespace decide, whichever way the answer falls. A
// head cut off later in the document does no harm, since reading stops at that element.
bool sniff_fhir_xml(std::span<const std::uint8_t> head) {
  xml::XmlReaderOptions options;
  // resolve_element below needs the reader to track namespace declarations.
  options.resolve_namespaces = true;
  xml::XmlReader reader(head_view(head), options);
  for (;;) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return false;
    if (!event->is_tag()) continue;
    const xml::XmlNsResolution resolution = reader.resolve_element(event->tag.name);
    // Elements in no namespace, or under an undeclared prefix, are passed over.
    if (resolution.state != xml::XmlNsState::Bound) continue;
    // Both parts must hold: the namespace is compared whole and with its case, the type name
    // without case. A Patient nested under a root bound to some other namespace answers no,
    // because that root is reached first.
    return resolution.uri == kFhirNs && is_fhir_resource_type(xml::local_name(event->tag.name));
  }
}

// Works without a root test. The second needle accepts the name behind any prefix, as in
// "<x:IPC-2581", which the first one would miss.
bool sniff_ipc2581(std::span<const std::uint8_t> head) {
  return contains_any(folded_head(head), {"<ipc-2581", ":ipc-2581"});
}

// Asks for three things in turn: the root, a metadata namespace and one typical section. The root
// test comes first, so other documents are not copied and folded for nothing.
bool sniff_iso19115(std::span<const std::uint8_t> head) {
  if (!root_is(head, "MD_Metadata")) return false;
  const std::string text = folded_head(head);
  if (!contains_any(text, {kGmdFragment, kIso19115_3Base, kGmdHostFragment})) return false;
  // Written without '<' so that prefixed elements such as "<gmd:identificationInfo" match too.
  return contains_any(text, {"identificationinfo", "referencesysteminfo", "dataqualityinfo"});
}

// Does not look at the root, since a message may start with its header or an outer wrapper. The
// marker ends before the message identifier, so it covers every message type.
bool sniff_iso20022(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kIso20022Marker) && contains_any(text, {"<document", "<apphdr", "<busmsg"});
}

bool sniff_landxml(std::span<const std::uint8_t> head) {
  // Two spellings are listed because root_is compares case exactly, unlike the folded searches
  // below it.
  if (!root_is(head, "LandXML") && !root_is(head, "LandXml")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kLandxmlFragment)) return false;
  return contains_any(text, {"<surfaces", "<alignments", "<cgpoints", "<pipenetworks", "<parcels"});
}

// "collection" and "record" are names many vocabularies use, so a MARC field or leader has to
// appear in the head as well.
bool sniff_marcxml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "collection") && !root_is(head, "record")) return false;
  return contains_any(folded_head(head), {"<datafield", "<controlfield", "<leader"});
}

bool sniff_neuroml(std::span<const std::uint8_t> head) {
  return root_is(head, "neuroml") && contains(folded_head(head), kNeuromlFragment);
}

bool sniff_oaipmh(std::span<const std::uint8_t> head) {
  return root_is(head, "OAI-PMH") && contains(folded_head(head), kOaipmhFragment);
}

// "log" is a common root name; the event-types section is what tells this format from other logs.
bool sniff_ocel_xml(std::span<const std::uint8_t> head) {
  return root_is(head, "log") && contains(folded_head(head), "event-types");
}

// Needs a known call or a typical line opening, and also a brace or semicolon. "cube(5);" passes,
// while "cube(5)" alone does not. The text is not folded, so the names match only in lower case.
bool sniff_openscad(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // OpenSCAD source never begins with '<'; markup that mentions translate( does.
  if (begins_like_markup(text)) return false;
  const bool call = contains_any(
      text, {"cube(", "sphere(", "cylinder(", "translate(", "rotate(", "linear_extrude(", "import("});
  // The lines are walked only when no call was found; the 0 means the whole head is searched. The
  // space inside "module " keeps a word such as "modules" from matching.
  const bool line = call ? false : vocab_sniff::any_line(text, 0, [](std::string_view raw) {
    const std::string_view stripped = skip_unicode_white_space(raw);
    return stripped.starts_with("module ") || stripped.starts_with("function ") || stripped.starts_with("use <") ||
           stripped.starts_with("include <");
  });
  if (!call && !line) return false;
  return contains_any(text, {"{", ";"});
}

// Both needles are lower case because the tag and the namespace are searched in folded text.
bool sniff_plmxml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<plmxml") && contains(text, kPlmxmlFragment);
}

bool sniff_premis(std::span<const std::uint8_t> head) {
  return root_is(head, "premis") && contains_any(folded_head(head), {"<object", "<event", "<agent", "<rights"});
}

// The root's prefix is free because only the local name "RDF" is compared. The fragment leaves out
// scheme and host.
bool sniff_rdf_xml(std::span<const std::uint8_t> head) {
  return root_is(head, "RDF") && contains(folded_head(head), "1999/02/22-rdf-syntax-ns");
}

bool sniff_s1000d(std::span<const std::uint8_t> head) {
  return root_is(head, "dmodule") && contains_any(folded_head(head), {"<dmc", "<dmaddress", "<content"});
}

// "map" says little by itself, so the namespace fragment has to confirm it.
bool sniff_sbgnml(std::span<const std::uint8_t> head) {
  return root_is(head, "map") && contains(folded_head(head), kSbgnFragment);
}

// Has no root test; instead three independent hints must all occur: the standard's name, a mention
// of XML Schema and a typical STEP entity.
bool sniff_stepxml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "iso_10303_28") && contains(text, "xmlschema") &&
         contains_any(text, {"product_definition", "cartesian_point"});
}

bool sniff_turtle(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  return vocab_sniff::any_line(text, 64, [](std::string_view raw) {
    const std::string_view stripped = skip_unicode_white_space(raw);
    return stripped.starts_with("@prefix") || stripped.starts_with("@base") || stripped.starts_with("PREFIX ") ||
           stripped.starts_with("BASE ");
  });
}

}  // namespace lq
