// The page notice constants of the XML vocabulary readers whose converters are built apart
// (JUnit XML, ReqIF, SED-ML, XACML, XProc, XSL-FO, BioPAX, CellML, MathML), and the small
// list functions that the ReqIF and MathML readers share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_sink.hpp"
#include "xml/xml_tree.hpp"

namespace lq::xml_vocab_notices {

// A reader's notice wrapper constants; a reader without a description sentence leaves the
// page's description as it arrived.
struct NoticeConstants {
  std::string_view format_id;
  std::string_view kind_label;
  std::optional<std::string_view> description;
};

// The constants of one of the nine readers by its format id ("junit", "reqif", "sedml",
// "xacml", "xproc", "xsl-fo", "biopax", "cellml", "mathml"); nullptr for any other id.
const NoticeConstants* notice_constants(std::string_view format_id);

// The wrapper of a reader: the format id always, the kind label when the title is empty, the
// description when the reader has one, and each notice text once per page.
FormatNotice make_notice(const NoticeConstants& constants, PageSink& inner, const std::vector<std::string>& notices);

// The display value of a ReqIF element: its "THE-VALUE", "VALUE", "LONG-NAME" or "DESC"
// attribute (the first present, as stored), else its trimmed own text followed by the values
// of its children, the non-empty pieces joined by single spaces.
std::string reqif_value_text(const xml::XmlElement& element);

// The texts of an ATTRIBUTE-VALUE-ENUMERATION one at a time: the reqif_value_text of every
// ENUM-VALUE-REF child of every VALUES child, in document order (empty texts included).
class EnumValueRefTexts {
 public:
  explicit EnumValueRefTexts(const xml::XmlElement& element) : element_(element) {}
  std::optional<std::string> next();

 private:
  const xml::XmlElement& element_;
  std::size_t values_ = 0;
  std::size_t ref_ = 0;
};

}  // namespace lq::xml_vocab_notices
