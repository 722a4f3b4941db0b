// The "mathml" format: its content sniffer and its converter entry. A MathML document becomes
// a heading, a summary paragraph (tokens, skipped annotations, structures, the formula) and a
// table of the linear formula and the count of each structure element. Annotations, glyphs,
// links and external resources are left out and nothing is evaluated.
#include "xml_vocab2/xml_vocab2.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "math/mathml_formula.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab2/vocab_notices.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kMathmlFragment = "www.w3.org/1998/math/mathml";

}  // namespace

bool sniff_mathml(std::span<const std::uint8_t> head) {
  return root_is(head, "math") && contains(folded_head(head), kMathmlFragment);
}

namespace mathml {
namespace {

constexpr std::string_view kMathmlNs = "http://www.w3.org/1998/Math/MathML";

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "math", "MathML XML root must be <math>", kMathmlNs,
                             "MathML namespace is missing or unsupported"));
  MathmlSummary summary;
  count_mathml_elements(root, summary);
  summary.formula = render_mathml_formula(root);
  if (summary.formula.empty() || summary.tokens == 0) {
    return ConvertError::invalid("MathML contains no presentation tokens");
  }
  LQ_TRY(push_summary_row(summary.rows, "Formula", summary.formula, "presentation tree"));
  std::uint64_t structures = 0;
  for (const auto& [name, count] : summary.structures) {
    LQ_TRY(push_summary_row(summary.rows, name, std::to_string(count), "element count"));
    xml_kit::bump(structures, count);
  }
  const std::string paragraph =
      "Tokens: " + std::to_string(summary.tokens) + "\nAnnotations skipped: " + std::to_string(summary.annotations) +
      "\nStructures: " + std::to_string(structures) + "\nFormula: " + formula_preview(summary.formula);
  xml_kit::SummaryPages pages;
  pages.blocks =
      xml_kit::summary_document("MathML formula", paragraph, {"Kind", "Value", "Detail"}, std::move(summary.rows));
  pages.notices = {
      "MathML presentation tokens and common fraction/script/root/fence/table structures are shown; annotation, "
      "annotation-xml, mglyph/image, URL, semantic metadata and arbitrary extension payloads are omitted",
      "MathML XML traversal and rows are bounded; DTD/entities, scripts, URL dereferencing, external "
      "styles/resources, content evaluation and symbolic algebra never run"};
  return pages;
}

}  // namespace
}  // namespace mathml

// The page constants are those of the notice table of the readers built apart.
const xml_kit::XmlSummaryReader& mathml_reader() {
  static const xml_kit::XmlSummaryReader reader = [] {
    const xml_vocab_notices::NoticeConstants& notice = *xml_vocab_notices::notice_constants("mathml");
    return xml_kit::XmlSummaryReader{
        .format_id = notice.format_id,
        .kind_label = notice.kind_label,
        .description = notice.description.value_or(std::string_view()),
        .input_label = "MathML input",
        .xml_label = "MathML",
        .input_cap = 33554432,
        .limits = {500000, 300000, 96, 25165824},
        // Formula editors and MathML 2 documents name the MathML DTD; it is passed over,
        // never fetched, and no entity it could declare is expanded.
        .build = mathml::build,
    };
  }();
  return reader;
}

ConvertResult convert_mathml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(mathml_reader(), input_path, options, sink);
}

}  // namespace lq
