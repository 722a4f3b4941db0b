// The notice constants and shared list functions of vocab_notices.hpp.
#include "xml_vocab2/vocab_notices.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"

namespace lq::xml_vocab_notices {
namespace {

// The array size is written out: a tenth entry needs a larger number to compile, while a number
// that is too large would leave blank entries that match an empty id. ReqIF has no description on
// purpose of the type's rule, and make_notice passes that on.
constexpr std::array<NoticeConstants, 9> kNotices = {{
    {"junit", "JUnit test report",
     "JUnit-compatible test suites are rendered as inert result metadata; test execution and log payloads are not "
     "accessed"},
    {"reqif", "ReqIF requirements", std::nullopt},
    {"sedml", "SED-ML experiment",
     "SED-ML experiment structure is rendered as bounded inert metadata; models, algorithms and simulations are not "
     "executed"},
    {"xacml", "XACML policy",
     "XACML policy structure is rendered as bounded inert metadata; authorization decisions are not evaluated"},
    {"xproc", "XProc pipeline",
     "XProc pipeline structure is rendered as bounded inert metadata; pipeline steps and external resources are not "
     "executed"},
    {"xsl-fo", "XSL-FO layout",
     "XSL-FO formatting-object structure is rendered as bounded inert metadata; FO formatting and external "
     "resources are not executed"},
    {"biopax", "BioPAX pathway",
     "BioPAX RDF/XML pathway structure is rendered as bounded inert metadata; ontology imports and inference are "
     "not run"},
    {"cellml", "CellML model",
     "CellML model structure is rendered as bounded inert metadata; equations, imports and simulations are not "
     "evaluated"},
    {"mathml", "MathML formula",
     "MathML presentation markup is rendered as a bounded inert formula summary; annotations and external "
     "resources are not evaluated"},
}};

}  // namespace

// Compares ids exactly, so "XSL-FO" does not find "xsl-fo". The pointer leads into the static
// table: callers never free it, but must test it for null.
const NoticeConstants* notice_constants(std::string_view format_id) {
  for (const NoticeConstants& constants : kNotices) {
    if (constants.format_id == format_id) return &constants;
  }
  return nullptr;
}

// Copies the table's views into strings of their own. An absent description stays absent instead
// of becoming an empty one.
FormatNotice make_notice(const NoticeConstants& constants, PageSink& inner, const std::vector<std::string>& notices) {
  std::optional<std::string> description;
  if (constants.description) description = std::string(*constants.description);
  return FormatNotice(inner, std::string(constants.format_id), std::string(constants.kind_label),
                      LabelRule::WhenTitleEmpty, std::move(description), notices);
}

std::string reqif_value_text(const xml::XmlElement& element) {
  // The order of the keys is the priority. A present but empty attribute still wins and returns an
  // empty string, without falling back to the text.
  for (const std::string_view key : {"THE-VALUE", "VALUE", "LONG-NAME", "DESC"}) {
    if (const std::optional<std::string_view> value = xml::element_attr(element, key)) return std::string(*value);
  }
  // Depth first with an explicit stack: each element's own text, then its children's values.
  std::string out;
  // The pointers stay valid because the tree is const and is not changed during the walk. For text
  // "a", a child with VALUE="b" and a child with text "c", the result is "a b c".
  std::vector<const xml::XmlElement*> stack{&element};
  while (!stack.empty()) {
    const xml::XmlElement* node = stack.back();
    stack.pop_back();
    std::string_view piece;
    bool by_attribute = false;
    // The starting element had its attributes tested above, so only descendants are tested here.
    if (node != &element) {
      for (const std::string_view key : {"THE-VALUE", "VALUE", "LONG-NAME", "DESC"}) {
        if (const std::optional<std::string_view> value = xml::element_attr(*node, key)) {
          piece = *value;
          by_attribute = true;
          break;
        }
      }
    }
    // A node with one of the attributes stands for its whole subtree: its children are not pushed.
    if (!by_attribute) {
      piece = trim_unicode_white_space(node->text);
      // Pushed in reverse so that the first child is popped first, which keeps document order.
      for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(&*child);
    }
    // Comes after the push, so an element without text still has its children visited.
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

// Resumes where the last call stopped: values_ is the current child and ref_ the next entry in it.
// An empty text comes back as an empty string, so only nullopt marks the end, and further calls
// repeat it.
std::optional<std::string> EnumValueRefTexts::next() {
  const std::vector<xml::XmlElement>& children = element_.children;
  while (values_ < children.size()) {
    const xml::XmlElement& values = children[values_];
    if (values.name == "VALUES") {
      while (ref_ < values.children.size()) {
        // Advances before returning, otherwise the next call would yield the same reference again.
        const xml::XmlElement& ref = values.children[ref_++];
        if (ref.name == "ENUM-VALUE-REF") return reqif_value_text(ref);
      }
    }
    ++values_;
    // Without this reset, a first VALUES with three children would make the second one start at
    // its fourth.
    ref_ = 0;
  }
  return std::nullopt;
}

}  // namespace lq::xml_vocab_notices
