// Entity unescaping: the five predefined entities (lt, gt, amp, apos, quot) and decimal and
// hexadecimal character references. Any other name is an error unless the caller passes the
// general entities its document declared (XmlEntityResolver); nothing is ever looked up
// anywhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq::xml {

// The longest part of a reference name that error descriptions quote.
inline constexpr std::size_t kMaxQuotedReferenceBytes = 40;

// The general entities one document declares, consulted for names that are neither
// predefined nor character references.
class XmlEntityResolver {
 public:
  // The finished replacement text of `name`, or nothing when the document declares no such
  // entity or may expand no more.
  virtual const std::string* resolve(std::string_view name) = 0;

 protected:
  XmlEntityResolver() = default;
  XmlEntityResolver(const XmlEntityResolver&) = default;
  XmlEntityResolver& operator=(const XmlEntityResolver&) = default;
  ~XmlEntityResolver() = default;
};

// The text that `raw` stands for, with every reference replaced. Fails with an Xml error
// whose message describes the first bad reference ("unknown entity reference '&nbsp;'",
// "unterminated entity reference at index 3", ...). Does not check UTF-8.
Result<std::string> unescape_xml(std::string_view raw);

// As unescape_xml, appending to `out`. On failure `out` holds an unspecified prefix and the
// description of the fault is returned.
std::optional<std::string> unescape_xml_into(std::string_view raw, std::string& out);
// The same, with the document's own entities (none when `entities` is null).
std::optional<std::string> unescape_xml_into(std::string_view raw, std::string& out, XmlEntityResolver* entities);

// Whether `name` is one of the five predefined entities (lt, gt, amp, apos, quot).
bool is_predefined_entity(std::string_view name);

// Appends the replacement of one reference, given as the bytes between '&' and ';' ("amp",
// "#65", "#x41"). Returns the description of the fault when it has none.
std::optional<std::string> append_reference(std::string_view name, std::string& out);

}  // namespace lq::xml
