// The "wsdl" format: its content sniffer and its converter entry, an inventory of a WSDL 1.1
// or 2.0 description: one row per service, port or endpoint, binding, interface, port type,
// operation, message, import, include and embedded schema, with totals. Endpoint addresses,
// binding details and schemas are not shown; nothing is opened or called.
#include "xml_vocab2/xml_vocab2.hpp"

#include <span>
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;

constexpr std::string_view kWsdl11Ns = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kWsdl20Ns = "http://www.w3.org/ns/wsdl";

}  // namespace

bool sniff_wsdl(std::span<const std::uint8_t> head) {
  return root_is(head, "definitions", kWsdl11Ns) || root_is(head, "description", kWsdl20Ns);
}

namespace wsdl_summary {
namespace {

constexpr std::string_view kXsdUri = "http://www.w3.org/2001/XMLSchema";
constexpr std::size_t kWsdlMaxRows = 200000;
using xml_kit::kDash;

enum Counter : std::size_t {
  kServices,
  kPorts,
  kBindings,
  kInterfaces,
  kPortTypes,
  kOperations,
  kMessages,
  kImports,
  kIncludes,
  kSchemas,
  kCounterCount
};

struct WsdlCounts {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t counters[kCounterCount] = {};
};

struct Recognised {
  std::string_view name;
  std::string_view category;
  Counter counter;
};

// The WSDL elements of the inventory. Only elements in the WSDL 1.1 or 2.0 namespace are
// recognised, so the SOAP, HTTP and MIME extension elements (soap:binding, soap:operation)
// neither make rows nor count; schema elements and their imports and includes are those of
// the XML Schema namespace.
constexpr Recognised kWsdlElements[] = {
    {"service", "service", kServices},       {"port", "endpoint port", kPorts},
    {"endpoint", "endpoint", kPorts},        {"binding", "binding", kBindings},
    {"interface", "interface", kInterfaces}, {"portType", "abstract port type", kPortTypes},
    {"operation", "operation", kOperations}, {"message", "message", kMessages},
    {"import", "external import", kImports}, {"include", "external include", kIncludes},
};
constexpr Recognised kSchemaElements[] = {
    {"schema", "embedded schema", kSchemas},
    {"import", "external import", kImports},
    {"include", "external include", kIncludes},
};

const Recognised* recognise(const xml::XmlElement& element) {
  if (!element.namespace_uri) return nullptr;
  const std::string& ns = *element.namespace_uri;
  std::span<const Recognised> table;
  if (ns == kWsdl11Ns || ns == kWsdl20Ns) {
    table = kWsdlElements;
  } else if (ns == kXsdUri) {
    table = kSchemaElements;
  } else {
    return nullptr;
  }
  for (const Recognised& entry : table) {
    if (element.name == entry.name) return &entry;
  }
  return nullptr;
}

std::string wsdl_name(const xml::XmlElement& element) {
  std::optional<std::string_view> name = xml::element_attr(element, "name");
  if (!name) name = xml::element_attr(element, "id");
  if (!name) return std::string(kDash);
  return truncate_text_bytes(*name, 256);
}

// Pre-order walk; its depth is bounded by the parser's depth limit. An operation counts
// where it is declared (a port type or an interface); a binding's operation keeps its row
// without being counted again.
Status walk_wsdl_elements(const xml::XmlElement& element, const Recognised* parent, WsdlCounts& counts) {
  const Recognised* kind = recognise(element);
  if (kind != nullptr) {
    const bool declared_operation =
        kind->counter != kOperations ||
        (parent != nullptr && (parent->counter == kPortTypes || parent->counter == kInterfaces));
    if (declared_operation) xml_kit::bump(counts.counters[kind->counter]);
    if (counts.rows.size() >= kWsdlMaxRows) return ConvertError::limit("WSDL rows exceed 200000");
    counts.rows.push_back({element.name, wsdl_name(element), "1", std::string(kind->category)});
  }
  for (const xml::XmlElement& child : element.children) LQ_TRY(walk_wsdl_elements(child, kind, counts));
  return {};
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name != "definitions" && root.name != "description") {
    return ConvertError::invalid("WSDL XML root must be definitions (1.1) or description (2.0)");
  }
  WsdlCounts counts;
  LQ_TRY(walk_wsdl_elements(root, nullptr, counts));
  if (counts.rows.empty()) counts.rows.push_back({"WSDL", std::string(kDash), "1", "definitions/description"});
  const auto c = [&](Counter counter) { return std::to_string(counts.counters[counter]); };
  xml_kit::SummaryPages pages;
  if (counts.counters[kImports] != 0 || counts.counters[kIncludes] != 0) {
    pages.notices.push_back(c(kImports) + " WSDL import(s) and " + c(kIncludes) +
                            " include(s) were counted but not opened");
  }
  if (counts.counters[kSchemas] != 0) {
    pages.notices.push_back(c(kSchemas) +
                            " embedded XML Schema element(s) were counted; schema types and imports remain inert");
  }
  pages.notices.push_back(
      "WSDL endpoint addresses, bindings, schema locations, documentation, policies, credentials and message "
      "payloads are omitted; no SOAP/HTTP request or code generation runs");
  pages.notices.push_back(
      "WSDL XML traversal is bounded by input, node/event/depth/text and rendered-row limits; QName references are "
      "shown only as inert attributes");
  std::string paragraph = "Services: " + c(kServices) + "\nPorts: " + c(kPorts) + "\nBindings: " + c(kBindings) +
                          "\nInterfaces: " + c(kInterfaces) + "\nPort types: " + c(kPortTypes) +
                          "\nOperations: " + c(kOperations) + "\nMessages: " + c(kMessages) +
                          "\nImports/includes: " + c(kImports) + "/" + c(kIncludes) +
                          "\nEmbedded schemas: " + c(kSchemas);
  pages.blocks = xml_kit::summary_document("WSDL service description", std::move(paragraph),
                                           {"Kind", "Name", "N", "Detail"}, std::move(counts.rows));
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "wsdl",
    .kind_label = "WSDL service description",
    .description =
        "WSDL service and operation metadata is rendered inertly; imports, schemas, endpoint addresses "
        "and SOAP/HTTP calls are not resolved or executed",
    .input_label = "WSDL input",
    .xml_label = "WSDL",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 67108864},
    .build = build,
};

}  // namespace wsdl_summary

const xml_kit::XmlSummaryReader& wsdl_reader() { return wsdl_summary::kReader; }

ConvertResult convert_wsdl(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(wsdl_summary::kReader, input_path, options, sink);
}

}  // namespace lq
