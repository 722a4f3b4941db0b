// Format detection by name: the GitHub workflow folder rule, suffixes and exact names of the
// lower-cased file name, plain extensions, and the extension arms that ask content tests
// in a fixed order. What the name does not decide goes to content sniffing with the bare
// path. The head is read at most once, and only by an arm that needs it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "detect.hpp"
#include "detect_content.hpp"
#include "detect_family_sniffers.hpp"
#include "detect_internal.hpp"
#include "detect_sniffers.hpp"
#include "detect_tags.hpp"
#include "sniff/json_prefix.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

using namespace detect_tags;
using detect::Bytes;

constexpr std::string_view kVsdMessage = "VSD input is not a legacy Visio Compound File Binary document";

// ---- name rules -------------------------------------------------------------------------

bool is_test_report_name(std::string_view name) { return name.starts_with("test-") && name.ends_with(".xml"); }

std::optional<FormatTag> match_suffix(std::string_view name, std::span<const detect::NameRule> rules) {
  for (const detect::NameRule& rule : rules) {
    if (name.ends_with(rule.text)) return rule.tag;
  }
  return std::nullopt;
}

// Steps 2 to 4: table A, the JUnit rule, table B.
std::optional<FormatTag> match_name_rules(std::string_view name) {
  if (auto tag = match_suffix(name, detect::name_suffixes_before_junit())) return tag;
  for (const detect::NameRule& rule : detect::exact_names()) {
    if (name == rule.text) return rule.tag;
  }
  if (is_test_report_name(name)) return kTagJunit;
  return match_suffix(name, detect::name_suffixes_after_junit());
}

bool is_github_workflow(const detect::PathTail& tail, std::string_view extension) {
  return (extension == "yml" || extension == "yaml") && tail.parent_name &&
         equals_ascii_ci(*tail.parent_name, "workflows") && tail.grandparent_name &&
         equals_ascii_ci(*tail.grandparent_name, ".github");
}

// ---- extension arms with content tests --------------------------------------------------

struct HeadRule {
  bool (*test)(Bytes head);
  FormatTag tag;
};

std::optional<FormatTag> first_yes(std::span<const HeadRule> rules, Bytes head) {
  for (const HeadRule& rule : rules) {
    if (rule.test(head)) return rule.tag;
  }
  return std::nullopt;
}

bool root_is_tmx(Bytes head) { return xml::xml_root_is(detect::as_chars(head), "tmx"); }
bool root_is_city_model(Bytes head) { return xml::xml_root_is(detect::as_chars(head), "CityModel"); }

constexpr HeadRule kXmlRules[] = {
    {sniff_ipc2581, kTagIpc2581},
    {sniff_flat_opc, kTagFlatOpc},
    {sniff_fhir_xml, kTagFhirXml},
    {root_is_tmx, kTagTmx},
    {sniff_tbx, kTagTbx},
    {sniff_gbxml, kTagGbxml},
    {sniff_oaipmh, kTagOaipmh},
    {sniff_onix, kTagOnix},
    {sniff_xpdl, kTagXpdl},
    {sniff_cda, kTagCda},
    {sniff_iso20022, kTagIso20022},
    {sniff_sbml, kTagSbml},
    {sniff_cellml, kTagCellml},
    {sniff_ocel_xml, kTagOcelXml},
    {sniff_sedml, kTagSedml},
    {sniff_sbgnml, kTagSbgnml},
    {sniff_xdmf, kTagXdmf},
    {sniff_pvd, kTagPvd},
    {sniff_abiword, kTagAbiword},
    {sniff_neuroml, kTagNeuroml},
    {sniff_biopax, kTagBiopax},
    {sniff_xsd, kTagXsd},
    {sniff_xslt, kTagXslt},
    {sniff_xsl_fo, kTagXslFo},
    {sniff_xproc, kTagXproc},
    {sniff_wadl, kTagWadl},
    {sniff_opensearch, kTagOpensearch},
    {sniff_saml, kTagSaml},
    {sniff_xacml, kTagXacml},
    {sniff_cyclonedx_xml, kTagCyclonedx},
    {sniff_projectxml, kTagProjectxml},
    {sniff_junit, kTagJunit},
    {sniff_coverage, kTagCoverage},
};

constexpr HeadRule kJsonRules[] = {
    {sniff_postman, kTagPostman},
    {sniff_kubernetes_json, kTagKubernetes},
    {sniff_compose_json, kTagCompose},
    {sniff_sarif, kTagSarif},
    {sniff_terraform_plan, kTagTerraformPlan},
    {sniff_cyclonedx, kTagCyclonedx},
    {sniff_spdx, kTagSpdx},
    {sniff_stix_json, kTagStixJson},
    {sniff_taxii_json, kTagTaxiiJson},
    {sniff_jsonpatch, kTagJsonpatch},
    {sniff_jsonfeed, kTagJsonfeed},
    {sniff_iiif, kTagIiif},
    {sniff_csl_json, kTagCslJson},
    {sniff_cloudevents, kTagCloudevents},
    {sniff_fhir_json, kTagFhirJson},
    {sniff_avro, kTagAvro},
    {sniff_otlp_json, kTagOtlpJson},
    {sniff_ocel_json, kTagOcelJson},
    {sniff_json_api, kTagJsonApi},
    {sniff_openlabel, kTagOpenlabel},
    {sniff_cityjson, kTagCityjson},
    {sniff_har, kTagHar},
    {sniff_asyncapi_json, kTagAsyncapi},
    {sniff_jsonschema, kTagJsonschema},
    {sniff_openapi_json, kTagOpenapi},
    {sniff_topojson, kTagTopojson},
    {sniff_geojsonseq, kTagGeojsonseq},
    {sniff_jsonld, kTagJsonld},
    {sniff_geojson, kTagGeojson},
};

constexpr HeadRule kYamlRules[] = {
    {sniff_kubernetes, kTagKubernetes},        {sniff_compose, kTagCompose},
    {sniff_github_actions, kTagGithubActions}, {sniff_asyncapi, kTagAsyncapi},
    {sniff_jsonschema_yaml, kTagJsonschema},   {sniff_openapi, kTagOpenapi},
};

// A Gerber layer saved as .gml (a mill or glue layer) shows its %FS / G04 head.
constexpr HeadRule kGmlRules[] = {
    {root_is_city_model, kTagCitygml}, {sniff_graphgml, kTagGraphgml}, {gerber_evidence, kTagGerber}};
constexpr HeadRule kGeojsonRules[] = {{sniff_geojsonseq, kTagGeojsonseq}};
constexpr HeadRule kFeedRules[] = {{sniff_georss, kTagGeorss}};
// RSS 0.9 and 1.0 were often saved as .rdf, and RSS 0.91 too; other RDF is a graph.
constexpr HeadRule kRdfRules[] = {{sniff_feed, kTagFeed}};
constexpr HeadRule kIfcRules[] = {{sniff_ifcxml, kTagIfcxml}};
// Genomic VCF by its header or, headerless, by its tab-separated records; a vCard shows its
// BEGIN:VCARD line. Only a file with none of these is left to the vCard reader's message.
constexpr HeadRule kVcfRules[] = {{sniff_vcf, kTagVcf}, {sniff_vcard, kTagVcard}, {sniff_vcf_records, kTagVcf}};
// A Swiss-Prot entry opens with its ID line; anything else stays a SPICE netlist.
constexpr HeadRule kSpRules[] = {{sniff_uniprot, kTagUniprot}};
// An OpenFOAM field named after its model constant (nut.k) has a FoamFile header.
constexpr HeadRule kKRules[] = {{sniff_openfoam_field, kTagOpenfoamField}};
// NeuroML is XML; a channel configuration or namelist named .nml is not, and is left to
// content sniffing.
bool begins_like_markup(Bytes head) {
  const std::string_view text = trim_unicode_white_space(detect::as_chars(head));
  return text.starts_with("\xEF\xBB\xBF<") || text.starts_with('<');
}
constexpr HeadRule kNmlRules[] = {{sniff_neuroml, kTagNeuroml}, {begins_like_markup, kTagNeuroml}};
constexpr HeadRule kDicomRules[] = {{sniff_dicomdir, kTagDicomdir}, {sniff_dicom_sr, kTagDicomSr}};
constexpr HeadRule kAscRules[] = {{sniff_esri_ascii_grid, kTagEsriAsciiGrid}, {sniff_ltspice_asc, kTagLtspiceAsc}};
constexpr HeadRule kDatRules[] = {{sniff_uniprot, kTagUniprot}, {sniff_tecplot, kTagTecplot}};
constexpr HeadRule kGeoRules[] = {{sniff_ensight, kTagEnsight}};
constexpr HeadRule kSchRules[] = {{sniff_kicad_sch_legacy, kTagKicadSchLegacy}, {sniff_eagle_sch, kTagEagleSch}};
constexpr HeadRule kLcovRules[] = {{sniff_lcov, kTagLcov}};
// A netCDF-4 file is HDF5 underneath (the signature at its start); any other "CDF" head is
// the NetCDF reader's to judge. Neither is ever a G-code program.
bool begins_like_hdf5(Bytes head) { return detect::begins_with(head, "\x89HDF\r\n\x1a\n"); }
bool begins_like_cdf(Bytes head) { return detect::begins_with(head, "CDF"); }
constexpr HeadRule kNetcdfRules[] = {
    {detect::is_netcdf_head, kTagNetcdf}, {begins_like_hdf5, kTagHdf5}, {begins_like_cdf, kTagNetcdf}};
constexpr HeadRule kExodusRules[] = {{detect::is_netcdf_head, kTagExodus}};
// A draw.io SVG export is read for the model it carries.
constexpr HeadRule kSvgRules[] = {{detect::is_drawio_svg_head, kTagDrawio}};

bool begins_like_zip(Bytes head) { return detect::begins_with(head, "PK\x03\x04"); }
// A Keynote presentation is a ZIP package, an LS-DYNA deck opens with keyword cards; the
// data tables other programs keep under the same extension are sniffed or shown as text.
constexpr HeadRule kKeyRules[] = {{begins_like_zip, kTagIwork}, {sniff_lsdyna_deck, kTagLsdyna}};

// Two extensions that other kinds of file share. A density map (.map) is binary, while a
// source map beside a script is JSON: JSON goes to content sniffing, anything else stays
// a density map. An Outlook item (.msg) is a compound file, while message catalogues of
// scripts are text: without the compound-file signature the content decides.
bool is_not_json_text(Bytes head) {
  return !is_json_text_prefix(trim_unicode_white_space(head_text(detect::text_part(head))));
}
bool begins_like_compound_file(Bytes head) {
  return detect::begins_with(head, std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}
constexpr HeadRule kMapRules[] = {{is_not_json_text, kTagMrc}};
// A density map (.mrc) is binary from its first word on, while MARC exchange records, which
// library systems save under the same extension, open with their five-digit record length:
// a MARC leader goes to MARC21, anything else stays a density map.
constexpr HeadRule kMrcRules[] = {{sniff_marc21, kTagMarc21}};
constexpr HeadRule kMsgRules[] = {{begins_like_compound_file, kTagMsg}};

// What an arm sees: the input, the head it read, and the lower-cased name when the file
// name is valid UTF-8.
struct ArmInput {
  const DetectInput& input;
  Bytes head;
  const std::optional<std::string>& name;
  std::string_view extension;
};

// An arm's head tests in order; `otherwise` is the tag when every test says no, or nullopt
// for content sniffing. `before` runs ahead of the head tests (the xml arm's name test),
// `after` behind them (the json arm's text tests). An arm whose name decides unless the
// content proves otherwise (`name_holds_unread`) keeps `otherwise` when the head cannot be
// read, as a plain extension would: the converter meets that read error itself.
struct ContentArm {
  std::string_view extension;
  std::span<const HeadRule> rules;
  std::optional<FormatTag> otherwise;
  std::optional<FormatTag> (*before)(const ArmInput&) = nullptr;
  std::optional<FormatTag> (*after)(const ArmInput&) = nullptr;
  bool name_holds_unread = false;
};

std::optional<FormatTag> reqif_name(const ArmInput& in) {
  if (in.name && in.name->ends_with(".reqif.xml")) return kTagReqif;
  return std::nullopt;
}

// What content sniffing does not place is shown as text, as a .txt file is.
std::optional<FormatTag> sniffed_or_text(const ArmInput& in) {
  if (Result<FormatTag> sniffed = sniff_format(in.input); sniffed.ok()) return *sniffed;
  if (is_valid_utf8(detect::as_chars(in.head))) return kTagMarkdown;
  return std::nullopt;
}

// The json arm's last two tests look at the head as text (decoded with replacement, not
// trimmed).
std::optional<FormatTag> chart_or_drawing_text(const ArmInput& in) {
  const std::string text = head_text(in.head);
  if (sniff_chart(text)) return kTagChart;
  if (sniff_excalidraw(text)) return kTagExcalidraw;
  return std::nullopt;
}

// An API description whose "openapi" or "swagger" member stands past the head (a minified
// or key-sorted document with its schemas first) is found by a bounded scan of the root
// object's members; nothing else in the json arm looks that far.
// The scan runs only when the head's members are those an API description has before its
// version in key order, so other large JSON documents cost no more than their head.
constexpr std::size_t kJsonKeyScanBytes = std::size_t{1} << 20;
constexpr std::string_view kApiMembersBeforeVersion[] = {
    "basePath", "components",          "consumes", "definitions", "externalDocs", "host",
    "info",     "parameters",          "paths",    "produces",    "responses",    "schemes",
    "security", "securityDefinitions", "servers",  "tags"};
bool has_api_member(std::span<const std::string_view> keys) {
  return std::any_of(keys.begin(), keys.end(), [](std::string_view key) {
    return std::find(std::begin(kApiMembersBeforeVersion), std::end(kApiMembersBeforeVersion), key) !=
           std::end(kApiMembersBeforeVersion);
  });
}
std::optional<FormatTag> api_description_by_members(const ArmInput& in) {
  if (json_names_api_version(detect::as_chars(in.head))) return kTagOpenapi;
  const std::optional<std::uint64_t> size = in.input.size();
  if (!size || *size <= in.head.size() || !has_api_member(json_top_level_keys(detect::as_chars(in.head)))) {
    return std::nullopt;
  }
  const Result<std::vector<std::uint8_t>> prefix = in.input.prefix(kJsonKeyScanBytes);
  if (prefix.ok() && json_names_api_version(detect::as_chars(*prefix))) return kTagOpenapi;
  return std::nullopt;
}

// Drill files are often named .cnc, .tap or .txt, and Gerber layers .drd or .off: content
// that proves Excellon or Gerber overrules those names (the CAD front door asks the same
// question). An OFF mesh is asked for first.
std::optional<FormatTag> fabrication_over_name(const ArmInput& in) {
  const std::optional<FabricationFormat> format = fabrication_format_over_name(in.extension, in.head);
  if (!format) return std::nullopt;
  return *format == FabricationFormat::Excellon ? kTagExcellon : kTagGerber;
}
constexpr HeadRule kOffRules[] = {{sniff_off, kTagOff}};

// Analyze 7.5 and NIfTI-1 keep their header and voxels in a .hdr/.img pair; either half
// names the pair when its partner lies beside it (a file only: bytes held under a name have
// no files beside them).
std::optional<FormatTag> analyze_pair(const ArmInput& in) {
  if (!in.input.names_file() || !sniff_analyze_pair(in.input.path())) return std::nullopt;
  return kTagNifti;
}

const ContentArm kContentArms[] = {
    {"xml", kXmlRules, std::nullopt, reqif_name},
    {"json", kJsonRules, kTagJson, api_description_by_members, chart_or_drawing_text},
    {"yaml", kYamlRules, kTagYaml},
    {"yml", kYamlRules, kTagYaml},
    {"gml", kGmlRules, kTagGml},
    {"geojson", kGeojsonRules, kTagGeojson},
    {"atom", kFeedRules, kTagFeed},
    {"georss", kFeedRules, kTagFeed},
    {"rss", kFeedRules, kTagFeed},
    {"rdf", kRdfRules, kTagRdfXml},
    {"ifc", kIfcRules, kTagIfc},
    {"vcf", kVcfRules, kTagVcard},
    {"sp", kSpRules, kTagSpice, nullptr, nullptr, true},
    {"k", kKRules, kTagLsdyna, nullptr, nullptr, true},
    {"nml", kNmlRules, std::nullopt, nullptr, sniffed_or_text},
    {"hdr", {}, std::nullopt, analyze_pair},
    {"img", {}, std::nullopt, analyze_pair},
    {"dcm", kDicomRules, kTagDicom},
    {"dicom", kDicomRules, kTagDicom},
    {"asc", kAscRules, kTagAsciidoc},
    {"dat", kDatRules, std::nullopt},
    {"geo", kGeoRules, std::nullopt},
    {"sch", kSchRules, std::nullopt},
    {"info", kLcovRules, std::nullopt},
    {"lcov", kLcovRules, std::nullopt},
    {"nc", kNetcdfRules, kTagGcode},
    {"svg", kSvgRules, kTagSvg, nullptr, nullptr, true},
    {"e", kExodusRules, std::nullopt},
    {"key", kKeyRules, std::nullopt, nullptr, sniffed_or_text},
    {"map", kMapRules, std::nullopt},
    {"mrc", kMrcRules, kTagMrc},
    {"msg", kMsgRules, std::nullopt},
    {"cnc", {}, kTagGcode, nullptr, fabrication_over_name, true},
    {"tap", {}, kTagGcode, nullptr, fabrication_over_name, true},
    {"drd", {}, kTagExcellon, nullptr, fabrication_over_name, true},
    {"off", kOffRules, kTagOff, nullptr, fabrication_over_name, true},
    {"txt", {}, kTagMarkdown, nullptr, fabrication_over_name, true},
};

Result<FormatTag> run_content_arm(const ContentArm& arm, const DetectInput& input,
                                  const std::optional<std::string>& name) {
  // A head that cannot be read ends detection with its Io error; no other arm is tried.
  Result<std::vector<std::uint8_t>> read = input.head();
  if (!read.ok() && arm.name_holds_unread && arm.otherwise) return *arm.otherwise;
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> head, std::move(read));
  // Markup saved as UTF-16 is tested in UTF-8, like every other text.
  if (auto utf8 = detect::utf16_markup_as_utf8(head)) head = std::move(*utf8);
  // Decoded once here for every sniffer of the arm.
  const ScopedHeadTexts head_texts(head);
  const ArmInput in{input, head, name, arm.extension};
  if (arm.before) {
    if (auto tag = arm.before(in)) return *tag;
  }
  if (auto tag = first_yes(arm.rules, head)) return *tag;
  if (arm.after) {
    if (auto tag = arm.after(in)) return *tag;
  }
  if (arm.otherwise) return *arm.otherwise;
  return sniff_format(input);
}

// Steps 6 to 8 for an extension that is valid UTF-8, lower-cased and not empty.
Result<FormatTag> detect_by_extension(std::string_view extension, const DetectInput& input,
                                      const std::optional<std::string>& name) {
  if (auto tag = detect::plain_extension_tag(extension)) return *tag;
  // Three arms ask a sniffer that opens the file itself; they read no head.
  if (extension == "dot") return sniff_doc(input) ? kTagDoc : kTagDot;
  if (extension == "stc") return sniff_ods(input) ? kTagOds : kTagGerber;
  if (extension == "vsd") {
    if (sniff_vsd(input)) return kTagVsd;
    // Any other compound file goes to the converter, whose message says what it lacks.
    const Result<std::vector<std::uint8_t>> head = input.head();
    if (head.ok() && head->size() >= sizeof kCompoundFileSignature &&
        std::equal(std::begin(kCompoundFileSignature), std::end(kCompoundFileSignature), head->begin())) {
      return kTagVsd;
    }
    return ConvertError::invalid(std::string(kVsdMessage));
  }
  for (const ContentArm& arm : kContentArms) {
    if (arm.extension == extension) return run_content_arm(arm, input, name);
  }
  return sniff_format(input);
}

bool shows_other_root_than_junit(const DetectInput& input) {
  const Result<std::vector<std::uint8_t>> head = input.head();
  if (!head.ok() || sniff_junit(*head)) return false;
  return vocab_sniff::first_element(*head, {.resolve_namespaces = false, .doctype_ends = true}).has_value();
}

}  // namespace

Result<FormatTag> detect_format(const DetectInput& input) {
  const detect::PathTail tail = detect::path_tail(input.path());

  // The extension is taken from the file name on its own, so a file name that is not
  // UTF-8 but ends in ".pdf" still has the extension pdf.
  std::optional<std::string> extension;
  if (tail.file_name) {
    const std::optional<std::string_view> raw = file_name_extension(*tail.file_name);
    if (raw && is_valid_utf8(*raw)) extension = ascii_lower(*raw);
  }

  if (extension && is_github_workflow(tail, *extension)) return detect_tags::kTagGithubActions;

  std::optional<std::string> name;
  if (tail.file_name && is_valid_utf8(*tail.file_name)) name = ascii_lower(*tail.file_name);
  if (name) {
    if (auto tag = match_name_rules(*name)) {
      // A test-*.xml file is a JUnit report unless its head shows another root element (a
      // data file named test-50k.xml): then the xml arm's content tests judge it.
      if (!is_test_report_name(*name) || *tag != kTagJunit || !shows_other_root_than_junit(input)) return *tag;
      if (auto after = match_suffix(*name, detect::name_suffixes_after_junit())) return *after;
    }
  }

  if (!extension || extension->empty()) return sniff_format(input);
  return detect_by_extension(*extension, input, name);
}

namespace {

// Files up to this size are read whole once and detected in memory, where every probe reads
// the bytes in place instead of opening the file again for its own look; the answer is the
// same, since both forms give the same answer for the same name and bytes.
constexpr std::uint64_t kReadWholeBytes = kDetectReadWholeBytes;

// The bytes of a regular file of at most kReadWholeBytes; nothing for any other file, or
// when it cannot be read (the probes of the file form then say why).
std::optional<std::vector<std::uint8_t>> small_file_bytes(const Path& input_path) {
  Result<int> fd = open_input_fd(input_path);
  if (!fd.ok()) return std::nullopt;
  struct stat st {};
  std::optional<std::vector<std::uint8_t>> bytes;
  if (::fstat(*fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kReadWholeBytes) {
    Result<std::vector<std::uint8_t>> read = read_fd_bounded(*fd, kReadWholeBytes, "detection input");
    if (read.ok()) bytes = std::move(read).value();
  }
  ::close(*fd);
  return bytes;
}

}  // namespace

Result<FormatTag> detect_format(const Path& input_path) {
  if (const std::span<const std::uint8_t>* shared = SharedInputBytes::find(input_path);
      shared != nullptr && shared->size() <= kReadWholeBytes) {
    return detect_format(DetectInput::file_bytes(input_path, *shared));
  }
  if (const std::optional<std::vector<std::uint8_t>> bytes = small_file_bytes(input_path)) {
    return detect_format(DetectInput::file_bytes(input_path, *bytes));
  }
  return detect_format(DetectInput(input_path));
}

Result<FormatTag> detect_format_bytes(const Path& name, std::span<const std::uint8_t> bytes) {
  return detect_format(DetectInput::memory(name, bytes));
}

}  // namespace lq
