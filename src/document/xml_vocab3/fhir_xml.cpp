// The "fhir-xml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <array>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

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

// Scans the whole table, so an unknown name costs 137 size comparisons. The caller passes a local
// name with its prefix already removed; "f:Patient" would match nothing. An empty name answers no,
// since no entry is empty.
bool is_fhir_resource_type(std::string_view name) {
  for (std::string_view type : kFhirResourceTypes) {
    // Equal sizes turn the prefix test into a whole-name test that ignores ASCII case: "patient"
    // matches "Patient" (7 characters each), while "Listing" (7) is refused although it begins
    // with "List" (4).
    if (type.size() == name.size() && starts_with_ascii_ci(name, type)) return true;
  }
  return false;
}

}  // namespace

bool sniff_fhir_xml(std::span<const std::uint8_t> head) {
  xml::XmlReaderOptions options;
  // The verdict rests on the namespace a prefix stands for, not on its spelling, so the reader has
  // to track the declarations.
  options.resolve_namespaces = true;
  xml::XmlReader reader(head_view(head), options);
  for (;;) {
    Result<xml::XmlEvent> event = reader.next();
    // The failure test must come first, since the event may be read only when the result is ok. A
    // head cut off in mid-document does no harm once the deciding tag has been seen, because the
    // function has returned by then.
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return false;
    // Declarations, comments and text before the root carry no element name to resolve.
    if (!event->is_tag()) continue;
    const xml::XmlNsResolution resolution = reader.resolve_element(event->tag.name);
    // Elements in no namespace, or under an undeclared prefix, are passed over.
    if (resolution.state != xml::XmlNsState::Bound) continue;
    return resolution.uri == kFhirNs && is_fhir_resource_type(xml::local_name(event->tag.name));
  }
}

// The result depends on the tag alone; the input is not opened and the sink receives no page.
ConvertResult convert_fhir_xml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFhirXml);
}

}  // namespace lq
