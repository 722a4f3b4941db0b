// The "xslt" format: its content sniffer and its converter entry, a summary of an XSLT
// stylesheet's templates, control, bindings and dependencies. A stylesheet is code that is
// never run: nothing is applied, evaluated, fetched or executed, only counted.
#include "xml_vocab2/xml_vocab2.hpp"

#include <map>
#include <string>

#include "base/ascii.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

constexpr std::string_view kXsltFragment = "w3.org/1999/xsl/transform";

}  // namespace

bool sniff_xslt(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<xsl:stylesheet", "<xsl:transform", "<stylesheet"}) && contains(text, kXsltFragment);
}

namespace xslt_summary {
namespace {

constexpr std::string_view kXsltUri = "http://www.w3.org/1999/XSL/Transform";

// The namespaces whose script elements hold code: XSLT itself and the processors' extension
// namespaces. A script element in any other namespace (an HTML script inside a template) is
// a literal result element and is not counted.
constexpr std::string_view kScriptNamespaces[] = {
    kXsltUri,
    "urn:schemas-microsoft-com:xslt",
    "http://xml.apache.org/xalan",
    "http://xml.apache.org/xslt",
    "http://exslt.org/functions",
    "http://saxon.sf.net/",
    "http://icl.com/saxon",
};

std::uint64_t count_scripts(const xml::XmlElement& root) {
  std::uint64_t scripts = 0;
  for (const xml::XmlElement* element : xml_kit::find_named_descendants(root, "script")) {
    if (!element->namespace_uri) continue;
    for (const std::string_view ns : kScriptNamespaces) {
      if (*element->namespace_uri == ns) {
        xml_kit::bump(scripts);
        break;
      }
    }
  }
  return scripts;
}

// The instruction counts: descendants in the XSLT namespace with these local names, counted
// in one walk, so that a documentation element such as doc:template is not a template.
constexpr std::string_view kInstructions[] = {
    "template", "apply-templates", "call-template", "variable", "param",  "for-each", "if",
    "when",     "choose",          "key",           "include",  "import", "output",   "function"};

std::map<std::string_view, std::uint64_t> count_instructions(const xml::XmlElement& root) {
  std::map<std::string_view, std::uint64_t> counts;
  for (const std::string_view name : kInstructions) counts[name] = 0;
  xml::for_each_in_preorder(root, [&](const xml::XmlElement& element) {
    if (&element == &root || element.namespace_uri != kXsltUri) return;
    const auto found = counts.find(element.name);
    if (found != counts.end()) xml_kit::bump(found->second);
  });
  return counts;
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (!equals_ascii_ci(root.name, "stylesheet") && !equals_ascii_ci(root.name, "transform")) {
    return ConvertError::invalid("XSLT root must be xsl:stylesheet or xsl:transform");
  }
  if (root.namespace_uri != kXsltUri) return ConvertError::invalid("XSLT root uses an unsupported namespace");
  const std::string version(xml::element_attr(root, "version").value_or(""));
  const std::map<std::string_view, std::uint64_t> counts = count_instructions(root);
  const auto n = [&](std::string_view name) { return std::to_string(counts.at(name)); };
  const std::uint64_t conditions = counts.at("if") + counts.at("when");
  xml_kit::SummaryRows rows("XSLT", 200000);
  LQ_TRY(rows.push("Stylesheet", version, "templates=" + n("template") + " applyTemplates=" + n("apply-templates")));
  LQ_TRY(rows.push(
      "Control", n("for-each"),
      "conditions=" + std::to_string(conditions) + " choices=" + n("choose") + " calls=" + n("call-template")));
  LQ_TRY(rows.push("Bindings", n("variable"), "params=" + n("param") + " keys=" + n("key")));
  LQ_TRY(rows.push("Dependencies", n("import"),
                   "includes=" + n("include") + " outputs=" + n("output") +
                       " scripts=" + std::to_string(count_scripts(root)) + " functions=" + n("function")));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document(
      "XSLT stylesheet",
      "XSL Transformations stylesheet structure is summarized without evaluating XPath, templates or external "
      "documents.",
      std::move(rows));
  pages.notices = {
      "XSLT match/select expressions, variables, parameters, URLs, scripts and generated output are omitted or "
      "redacted",
      "XSLT templates, XPath, document()/collection() access, extension functions, include/import resources and "
      "transformation execution never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xslt",
    .kind_label = "XSLT stylesheet",
    .description =
        "XSLT stylesheet structure is rendered as bounded inert metadata; XPath and template execution are disabled",
    .input_label = "XSLT input",
    .xml_label = "XSLT",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace xslt_summary

const xml_kit::XmlSummaryReader& xslt_reader() { return xslt_summary::kReader; }

ConvertResult convert_xslt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xslt_summary::kReader, input_path, options, sink);
}

}  // namespace lq
