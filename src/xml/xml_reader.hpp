// The XML pull parser: a zero-copy tokenizer over a byte buffer.
//
// XmlReader reads one event per call to next(). Every view in an event borrows from the
// input, which the caller keeps alive and unchanged while the reader and its events are in
// use. Nothing outside the given bytes is ever read: document type declarations are
// delivered as one opaque event and never interpreted, and references are delivered as
// their own events for the caller to resolve (the five predefined entities and character
// references are the only ones the helpers know). The one exception is the value of a
// namespace declaration, which the reader itself must resolve to bind the prefix: there it
// also consults the general entities the caller has read from the document type
// declaration (set_entities), under the same bounds as everywhere else.
//
// Strictness: an end tag must name the innermost open element (unless check_end_names is
// off), an end tag with no open element is an error, every '&' in character data must begin
// a reference ("&name;"), and text is delivered untrimmed unless trim_text is set. Reaching
// the end of input with elements still open is not an error of the reader. Character data
// and names are not checked for UTF-8 here; the consumers decide. A UTF-8 byte order mark at
// the very start is skipped.
//
// Errors are Xml errors whose message ends with " at line L column C" (column counted in
// characters from 1). After an error the reader returns the same error again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "xml/xml_attributes.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"

namespace lq::xml {

enum class XmlEventKind : std::uint8_t {
  Start,                  // <name attrs>
  Empty,                  // <name attrs/>
  End,                    // </name>
  Text,                   // character data between markup and references
  CData,                  // <![CDATA[content]]>
  Reference,              // &name; or &#...; (content is the name between '&' and ';')
  Comment,                // <!--content-->
  Declaration,            // <?xml content?>
  ProcessingInstruction,  // <?target content?>
  DocType,                // <!DOCTYPE content>
  Eof,                    // end of input
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Eof;
  // The exact bytes of the event in the input, markup delimiters included (for a trimmed
  // text event: the untrimmed run). Empty for Eof.
  std::string_view raw;
  // Start/Empty: the name and attribute text; End: the name; Text: the (trimmed) text;
  // CData, Comment: the bytes between the delimiters; Reference: the name between '&' and
  // ';'; Declaration and ProcessingInstruction: the bytes between "<?" and "?>"; DocType:
  // the bytes between "<!DOCTYPE" and the closing '>'.
  std::string_view content;
  std::size_t offset = 0;  // byte offset of `raw` in the input (the input's size for Eof)
  // Start, Empty and End: the tag. Declaration and ProcessingInstruction: the target as the
  // name and the text after it as attribute text.
  XmlTag tag;

  bool is_tag() const { return kind == XmlEventKind::Start || kind == XmlEventKind::Empty; }
};

struct XmlReaderOptions {
  // Process xmlns declarations so that resolve_element and resolve_attribute work.
  bool resolve_namespaces = false;
  // An end tag must name the innermost open element.
  bool check_end_names = true;
  // Remove XML white space (space, tab, CR, LF) at both ends of every text event and drop
  // text events that become empty.
  bool trim_text = false;
};

struct XmlLocation {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

// Line and column (both from 1; the column counts characters) of a byte offset.
XmlLocation xml_location(std::string_view input, std::size_t offset);
// " at line L column C" for a byte offset.
std::string xml_location_text(std::string_view input, std::size_t offset);

// The notice of XML that ends before its root element closes (a part cut short): what was
// read before the cut is drawn, and the notice names it ("part word/document.xml").
std::string cut_xml_notice(std::string_view what);

class XmlReader {
 public:
  explicit XmlReader(std::string_view input, XmlReaderOptions options = {});
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // The next event; Eof again and again at the end.
  Result<XmlEvent> next();

  // Namespace resolution of a name of the event just read (requires resolve_namespaces):
  // the declarations of a start or empty-element tag are in scope for its own names, and
  // an end tag still sees the declarations of the element it closes.
  XmlNsResolution resolve_element(std::string_view qname) const { return namespaces_.resolve_element(qname); }
  XmlNsResolution resolve_attribute(std::string_view key) const { return namespaces_.resolve_attribute(key); }
  // The URI that `prefix` (empty: the default namespace) is bound to after the event just
  // read, as its declaration's value resolved it; empty when it is bound to none.
  std::string_view bound_uri(std::string_view prefix) const { return namespaces_.bound_uri(prefix); }

  // The general entities of the document, consulted for references in the values of the
  // namespace declarations that follow (none when null). The table must outlive the reader's
  // use; every expansion counts toward its bounds, and a reference it cannot resolve fails as
  // before ("invalid namespace URI: unknown entity reference ...").
  void set_entities(XmlEntityResolver* entities) { entities_ = entities; }

  // The number of open elements after the event just read.
  std::size_t depth() const { return open_.size(); }
  std::string_view input() const { return input_; }
  // Byte offset of a view that borrows from the input.
  std::size_t offset_of(std::string_view slice) const;
  // " at line L column C" for a byte offset of the input.
  std::string location_text(std::size_t offset) const { return xml_location_text(input_, offset); }

 private:
  struct OpenElement {
    std::string_view name;
    std::size_t namespace_mark;
  };

  ConvertError fail(std::string description, std::size_t offset);
  Result<XmlEvent> read_text();
  Result<XmlEvent> read_reference();
  Result<XmlEvent> read_markup();
  Result<XmlEvent> read_start_tag();
  Result<XmlEvent> read_end_tag();
  Result<XmlEvent> read_bang();
  Result<XmlEvent> read_question();
  Result<XmlEvent> read_doctype(std::size_t content_start);
  Status declare_namespaces(const XmlTag& tag);
  XmlEvent make_event(XmlEventKind kind, std::size_t start, std::size_t end, std::size_t content_start,
                      std::size_t content_end);

  std::string_view input_;
  XmlReaderOptions options_;
  std::size_t pos_ = 0;
  std::vector<OpenElement> open_;
  XmlNamespaceStack namespaces_;
  XmlEntityResolver* entities_ = nullptr;
  // Bindings to drop before the next event: those of an empty-element tag or of the
  // element that an end tag closed.
  std::optional<std::size_t> pending_pop_;
  std::optional<ConvertError> error_;
};

}  // namespace lq::xml
