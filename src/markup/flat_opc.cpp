// The "flat-opc" format: an Office Open XML package written as one XML document. The file
// is validated in one pass of the pull parser, its parts are rebuilt into a ZIP package in
// memory, and the Word, spreadsheet or presentation converter draws that package. Part
// names only ever become entry names inside the in-memory package; nothing is extracted.
#include "markup/flat_opc.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "core/out_buffer.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "markup/markup.hpp"
#include "ooxml/docx/docx_entries.hpp"
#include "ooxml/pptx/pptx_entries.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_reader.hpp"
#include "zip/zip_writer.hpp"

namespace lq {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;
using xml::XmlReader;

// Input cap of 128 MiB. convert_flat_opc takes the smaller of this and options.max_input_bytes, so
// an option can lower the cap but not raise it.
constexpr std::uint64_t kMaxFlatOpcInputBytes = 134217728;
// The error texts for this and for the part count, XML part, binary part and expanded limits spell
// the number out, so a changed limit needs its message changed too.
constexpr std::uint64_t kMaxFlatOpcEvents = 500000;
constexpr std::size_t kMaxFlatOpcParts = 100000;
constexpr std::size_t kMaxFlatOpcPartName = 1024;
constexpr std::size_t kMaxFlatOpcXmlPart = 16777216;
// Bounds the encoded text with its white space. Base64 turns 4 characters into 3 bytes, so
// 33554432 characters can still decode to 25165824 bytes, which is over kMaxFlatOpcBinaryPart;
// that is why the decoded size has a check of its own.
constexpr std::size_t kMaxFlatOpcBase64Text = 33554432;
constexpr std::size_t kMaxFlatOpcBinaryPart = 16777216;
// Bounds the sum of all payloads, XML and decoded binary together. It equals eight parts of the
// largest allowed size.
constexpr std::uint64_t kMaxFlatOpcExpanded = 134217728;
constexpr std::string_view kPackageNamespace = "http://schemas.microsoft.com/office/2006/xmlPackage";

constexpr std::string_view kFlatOpcNoticePackage =
    "Flat OPC parts were reconstructed as a bounded DOCX/XLSX/PPTX package; package XML is rendered but macros, "
    "external relationships, URLs and embedded active content remain inert";
constexpr std::string_view kFlatOpcNoticeValidated =
    "Flat OPC XML and base64 parts are validated before reconstruction; part names stay confined to the in-memory "
    "package and no filesystem extraction occurs";
constexpr std::string_view kFlatOpcDescription =
    "Flat OPC was validated and reconstructed as a bounded inert Open XML package; macros and external resources "
    "are not executed";

// The event stream of the file under its one budget.
class FlatOpcEvents {
 public:
  explicit FlatOpcEvents(std::string_view text) : reader_(text) {}
  Result<XmlEvent> next() {
    // Each call counts, whatever the event, so comments, white space and the final Eof use up the
    // budget too. The 500000th call still passes and the next one fails before the reader does
    // more work.
    if (++count_ > kMaxFlatOpcEvents) return ConvertError::limit("Flat OPC XML events exceed 500000");
    return reader_.next();
  }
  std::size_t depth() const { return reader_.depth(); }

 private:
  XmlReader reader_;
  std::uint64_t count_ = 0;
};

// Whether a text event is white space; its bytes must be UTF-8.
Result<bool> is_blank_text(std::string_view raw) {
  // The encoding check comes first, so a stray run of broken bytes is reported as invalid text and
  // not as an unexpected child.
  if (std::optional<std::string> fault = utf8_error_text(raw)) {
    return ConvertError::invalid("invalid Flat OPC text: " + *fault);
  }
  // True for an empty run as well. Only the four XML white space characters count; a no-break
  // space does not.
  return std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// A value quoted as a debugging view shows it: double quotes, backslash escapes for the
// quote, the backslash and control characters.
std::string quoted_part_name(std::string_view value) {
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size();) {
    const Utf8Step step = decode_utf8_at(value, i);
    // An invalid sequence shows as the replacement character, so the error message stays valid
    // UTF-8 whatever the attribute held.
    const char32_t c = step.valid ? step.scalar : U'\uFFFD';
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
          out.push_back('}');
        } else {
          append_utf8(out, c);
        }
    }
    i += step.length;
  }
  out.push_back('"');
  return out;
}

// Turns a part name into a ZIP entry name by dropping its leading slashes: "/word/document.xml"
// becomes "word/document.xml", the form flat_opc_main_kind compares with. Case is kept and percent
// escapes are not decoded.
Result<std::string> normalise_part_name(std::string_view value) {
  std::string_view name = value;
  while (name.starts_with('/')) name.remove_prefix(1);
  // Emptiness and length are judged after the slashes are gone, so "/" alone is refused and the
  // 1024 bytes are those of the entry name.
  bool safe = !name.empty() && name.size() <= kMaxFlatOpcPartName && name.find('\\') == std::string_view::npos;
  // The bound is <= so that a trailing slash yields one last, empty segment. For "word/" the slash
  // is at 4, start becomes 5, equal to the size, and the empty segment is refused; with < it would
  // pass.
  for (std::size_t start = 0; safe && start <= name.size();) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string_view segment = name.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") safe = false;
    start = slash + 1;
  }
  // The message quotes the name as the document gave it, leading slashes included.
  if (!safe) return ConvertError::invalid("unsafe Flat OPC part name " + quoted_part_name(value));
  return std::string(name);
}

// The first attribute of the tag with that local name, unescaped.
Result<std::optional<std::string>> part_attribute(const xml::XmlTag& tag, std::string_view local) {
  xml::XmlAttrIter it = tag.attrs(false);
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    // A malformed attribute fails the part only if it stands before the wanted one, since the
    // search stops at the first match.
    if (!item->ok())
      return ConvertError::invalid("invalid Flat OPC part attribute: " + xml::xml_attr_fault_text(*item));
    // The prefix is ignored, so "pkg:name" and "name" both match.
    if (item->attr.local_name() != local) continue;
    std::string value;
    if (std::optional<std::string> fault = xml::unescape_xml_into(item->attr.raw_value, value)) {
      return ConvertError::invalid("invalid Flat OPC part attribute value: " + *fault);
    }
    return std::optional<std::string>(std::move(value));
  }
  // A missing attribute is an empty optional and not an error; read_one_part picks the message.
  return std::optional<std::string>();
}

// Accepts an element with the local name "package", under any prefix, when a namespace declaration
// on that same tag has the package namespace as its value.
Status check_package_root(const xml::XmlTag& tag) {
  if (tag.local_name() != "package") {
    return ConvertError::invalid("Flat OPC root must be pkg:package in the Office XML package namespace");
  }
  xml::XmlAttrIter it = tag.attrs(false);
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok())
      return ConvertError::invalid("invalid Flat OPC package attribute: " + xml::xml_attr_fault_text(*item));
    const std::string_view key = item->attr.key;
    // The colon is part of the test, so an ordinary attribute whose name merely begins with
    // "xmlns" is passed over.
    if (key != "xmlns" && !key.starts_with("xmlns:")) continue;
    std::string value;
    if (std::optional<std::string> fault = xml::unescape_xml_into(item->attr.raw_value, value)) {
      return ConvertError::invalid("invalid Flat OPC namespace: " + *fault);
    }
    // The comparison is made on the unescaped value, exactly and with case; the first declaration
    // that matches ends the search.
    if (value == kPackageNamespace) return {};
  }
  return ConvertError::invalid("Flat OPC root must be pkg:package in the Office XML package namespace");
}

// The inline XML of a part, written back as it stands.
Result<std::string> read_xml_payload(FlatOpcEvents& events) {
  std::string out;
  // Counts the elements open inside xmlData, whose own start tag the caller has already taken. For
  // <a><b/></a>, a raises roots and depth to 1, b changes neither, and a's end brings depth back
  // to 0; the next end tag is that of xmlData.
  std::size_t depth = 0;
  std::size_t roots = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    switch (event.kind) {
      case XmlEventKind::Eof: return ConvertError::invalid("Flat OPC XML payload is not closed");
      case XmlEventKind::DocType:
        return ConvertError::invalid("Flat OPC XML payload contains a document type declaration");
      case XmlEventKind::Reference: {
        // The predefined entities and character references stay in their escaped form;
        // any other name would need a declaration that a package part cannot carry.
        std::string scratch;
        // A returned value means the reference could not be resolved. The decoded text in scratch
        // is dropped, because the raw form is what gets copied below.
        if (xml::append_reference(event.content, scratch)) {
          return ConvertError::invalid("Flat OPC XML payload contains a general entity reference");
        }
        break;
      }
      case XmlEventKind::End:
        if (depth == 0) {
          // Two siblings such as <a/><b/> make roots 2, and an xmlData without an element leaves
          // it 0; both are refused.
          if (roots != 1 || out.empty()) {
            return ConvertError::invalid("Flat OPC xmlData must contain exactly one XML root");
          }
          // Returns before the append below, so the closing tag of xmlData never gets into the
          // part.
          return out;
        }
        --depth;
        break;
      case XmlEventKind::Start:
        if (depth == 0) ++roots;
        ++depth;
        break;
      case XmlEventKind::Empty:
        // An empty element can be the root but leaves depth alone, since no end event is expected
        // to lower it again.
        if (depth == 0) ++roots;
        break;
      // Text, CDATA, comments, processing instructions and an XML declaration are copied
      // unchanged.
      default: break;
    }
    out.append(event.raw);
    // Checked after each event, so the buffer can pass the limit by at most one event before the
    // read fails.
    if (out.size() > kMaxFlatOpcXmlPart) return ConvertError::limit("Flat OPC XML part exceeds 16777216 bytes");
  }
}

// The Base64 text of a part, decoded.
Result<std::string> read_binary_payload(FlatOpcEvents& events) {
  std::string text;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    switch (event.kind) {
      case XmlEventKind::Text: text.append(event.raw); break;
      // CDATA gives its content and not its raw form, which would bring the section's delimiters
      // into the Base64 text. Pieces split by comments or CDATA join into one payload.
      case XmlEventKind::CData: text.append(event.content); break;
      case XmlEventKind::Comment:
      case XmlEventKind::ProcessingInstruction: break;
      case XmlEventKind::Start:
      case XmlEventKind::Empty: return ConvertError::invalid("Flat OPC binaryData contains nested XML");
      case XmlEventKind::Declaration: return ConvertError::invalid("Flat OPC binaryData contains an XML declaration");
      case XmlEventKind::DocType:
        return ConvertError::invalid("Flat OPC binaryData contains a document type declaration");
      case XmlEventKind::Reference:
        return ConvertError::invalid("Flat OPC binaryData contains a general entity reference");
      case XmlEventKind::Eof: return ConvertError::invalid("Flat OPC binaryData is not closed");
      case XmlEventKind::End: {
        // Removes the line breaks and indents of wrapped Base64 once all pieces are joined, so the
        // decoder gets the characters alone.
        std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
        auto decoded = decode_base64_strict(text);
        if (auto* fault = std::get_if<Base64Fault>(&decoded)) {
          return ConvertError::invalid("invalid Flat OPC base64 payload: " + fault->description);
        }
        std::string bytes = std::move(std::get<std::string>(decoded));
        if (bytes.size() > kMaxFlatOpcBinaryPart) {
          return ConvertError::limit("Flat OPC binary part exceeds 16777216 bytes");
        }
        return bytes;
      }
    }
    // Measured before white space is removed, and after each piece, so an oversized payload stops
    // early instead of at its end tag.
    if (text.size() > kMaxFlatOpcBase64Text) return ConvertError::limit("Flat OPC base64 payload exceeds entry limit");
  }
}

// Reads one part from just after its start tag through its end tag, leaving the stream at the next
// sibling. The caller owns expanded and passes the same total for each part.
Result<FlatOpcPart> read_one_part(FlatOpcEvents& events, const xml::XmlTag& start, std::uint64_t& expanded) {
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> name, part_attribute(start, "name"));
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> content_type, part_attribute(start, "contentType"));
  if (!name) return ConvertError::invalid("Flat OPC part is missing name");
  // Only the presence of contentType is required; its value is not stored in the part.
  if (!content_type) return ConvertError::invalid("Flat OPC part is missing contentType");
  FlatOpcPart part;
  LQ_ASSIGN_OR_RETURN(part.name, normalise_part_name(*name));
  // A flag of its own, so that the missing and repeated payload checks do not depend on whether
  // part.data holds any bytes.
  bool has_payload = false;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    switch (event.kind) {
      case XmlEventKind::Start: {
        const std::string_view local = event.tag.local_name();
        if (local != "xmlData" && local != "binaryData") {
          return ConvertError::invalid("Flat OPC part contains an unexpected child");
        }
        if (has_payload) return ConvertError::invalid("Flat OPC part has multiple payloads");
        if (local == "xmlData") {
          // The payload readers consume the closing tag of their element, so an end tag seen by
          // this loop is not theirs.
          LQ_ASSIGN_OR_RETURN(part.data, read_xml_payload(events));
        } else {
          LQ_ASSIGN_OR_RETURN(part.data, read_binary_payload(events));
        }
        has_payload = true;
        // Tested by subtraction before the addition, because an unsigned sum would wrap round and
        // slip under the limit below.
        if (expanded > UINT64_MAX - part.data.size()) return ConvertError::limit("Flat OPC expanded bytes overflow");
        expanded += part.data.size();
        if (expanded > kMaxFlatOpcExpanded)
          return ConvertError::limit("Flat OPC expanded parts exceed 134217728 bytes");
        break;
      }
      case XmlEventKind::Comment:
      case XmlEventKind::ProcessingInstruction: break;
      case XmlEventKind::Text: {
        LQ_ASSIGN_OR_RETURN(const bool blank, is_blank_text(event.raw));
        if (!blank) return ConvertError::invalid("Flat OPC part contains an unexpected child");
        break;
      }
      case XmlEventKind::DocType:
      // A reference is refused even where it would stand for white space.
      case XmlEventKind::Reference: return ConvertError::invalid("Flat OPC part contains a document type declaration");
      case XmlEventKind::End:
        if (event.tag.local_name() != "part")
          return ConvertError::invalid("Flat OPC part contains an unexpected child");
        if (!has_payload) return ConvertError::invalid("Flat OPC part " + part.name + " has no XML or binary payload");
        return part;
      // Takes Eof, CDATA, a declaration and empty elements; a self-closed <pkg:binaryData/>
      // therefore fails here and is not read as an empty payload.
      default: return ConvertError::invalid("Flat OPC part contains an unexpected child");
    }
  }
}

// Stands between the Office converter and the real sink and relabels each page on its way through.
// It holds a reference, so the inner sink must outlive it.
class FlatOpcPageNotice final : public PageSink {
 public:
  explicit FlatOpcPageNotice(PageSink& inner) : inner_(inner) {}
  Status emit_page(Page page) override {
    // Format and description replace what the Office converter set, while the two notices are
    // added to the page's warnings.
    page.source_format = "flat-opc";
    page.description = std::string(kFlatOpcDescription);
    add_warning_str(page, kFlatOpcNoticePackage);
    add_warning_str(page, kFlatOpcNoticeValidated);
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
};

}  // namespace

// Reads the whole document in three stages: what precedes the root, the parts inside it, and what
// follows it. The first fault ends the read, so a caller gets all the parts or none.
Result<std::vector<FlatOpcPart>> read_flat_opc_parts(std::string_view text) {
  FlatOpcEvents events(text);
  // Before the root.
  XmlEvent root;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(root, events.next());
    if (root.kind == XmlEventKind::Comment || root.kind == XmlEventKind::Declaration ||
        root.kind == XmlEventKind::ProcessingInstruction) {
      continue;
    }
    if (root.kind == XmlEventKind::Text) {
      LQ_ASSIGN_OR_RETURN(const bool blank, is_blank_text(root.raw));
      if (blank) continue;
    }
    // Anything else ends the search, including a document type or stray text; the kind check below
    // then refuses whatever is not a start tag, a self-closed package among them.
    break;
  }
  if (root.kind != XmlEventKind::Start) return ConvertError::invalid("Flat OPC document has no package root");
  LQ_TRY(check_package_root(root.tag));

  std::vector<FlatOpcPart> parts;
  // Holds normalised names, so "/word/a.xml" and "word/a.xml" count as duplicates, while names
  // that differ in case do not.
  std::unordered_set<std::string> names;
  std::uint64_t expanded = 0;
  for (bool open = true; open;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    switch (event.kind) {
      case XmlEventKind::Start: {
        if (event.tag.local_name() != "part")
          return ConvertError::invalid("Flat OPC package contains an unexpected child");
        // Checked before the part is read, so the payload of part 100001 is never decoded.
        if (parts.size() >= kMaxFlatOpcParts) return ConvertError::limit("Flat OPC parts exceed 100000");
        LQ_ASSIGN_OR_RETURN(FlatOpcPart part, read_one_part(events, event.tag, expanded));
        // The set takes a copy of the name, which the error text and the later move of the part
        // both rely on.
        if (!names.insert(part.name).second) {
          return ConvertError::invalid("Flat OPC contains duplicate part " + part.name);
        }
        parts.push_back(std::move(part));
        break;
      }
      case XmlEventKind::Comment:
      case XmlEventKind::ProcessingInstruction: break;
      case XmlEventKind::Text: {
        LQ_ASSIGN_OR_RETURN(const bool blank, is_blank_text(event.raw));
        if (!blank) return ConvertError::invalid("Flat OPC package contains an unexpected child");
        break;
      }
      case XmlEventKind::DocType:
      case XmlEventKind::Reference: return ConvertError::invalid("Flat OPC document type declarations are unsupported");
      case XmlEventKind::Eof: return ConvertError::invalid("Flat OPC package root is not closed");
      case XmlEventKind::End:
        if (event.tag.local_name() != "package") {
          return ConvertError::invalid("Flat OPC package contains an unexpected child");
        }
        // A break here leaves only the switch, so the flag is what ends the loop.
        open = false;
        break;
      default: return ConvertError::invalid("Flat OPC package contains an unexpected child");
    }
  }
  // After the root.
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    if (event.kind == XmlEventKind::Eof) break;
    if (event.kind == XmlEventKind::Comment || event.kind == XmlEventKind::ProcessingInstruction) continue;
    if (event.kind == XmlEventKind::Text) {
      LQ_ASSIGN_OR_RETURN(const bool blank, is_blank_text(event.raw));
      if (blank) continue;
    }
    // Reached by a second root, a reference, CDATA or non-blank text after the package.
    return ConvertError::invalid("Flat OPC contains data after the package root");
  }
  return parts;
}

// Picks the converter by exact part name. A package without parts passes the reader and is refused
// here.
Result<FlatOpcMainKind> flat_opc_main_kind(const std::vector<FlatOpcPart>& parts) {
  std::optional<FlatOpcMainKind> kind;
  // Counts matches because kind keeps only the last one: a document with both a Word and a
  // spreadsheet main part gives 2 and is refused. A count of 1 also guarantees that kind has a
  // value when it is dereferenced.
  std::size_t found = 0;
  for (const FlatOpcPart& part : parts) {
    if (part.name == "word/document.xml") {
      kind = FlatOpcMainKind::Word;
    } else if (part.name == "xl/workbook.xml") {
      kind = FlatOpcMainKind::Spreadsheet;
    } else if (part.name == "ppt/presentation.xml") {
      kind = FlatOpcMainKind::Presentation;
    } else {
      continue;
    }
    ++found;
  }
  if (found != 1) return ConvertError::invalid("Flat OPC must contain exactly one DOCX, XLSX or PPTX main part");
  return *kind;
}

Result<std::vector<std::uint8_t>> build_flat_opc_package(const std::vector<FlatOpcPart>& parts) {
  std::string zip;
  StringTarget target(zip);
  ZipWriter writer(target);
  // Entries are written in document order under their normalised names.
  for (const FlatOpcPart& part : parts) LQ_TRY(writer.add_entry(part.name, part.data));
  // Must come before the bytes are copied out, since a ZIP archive ends with its central
  // directory.
  LQ_TRY(writer.finish());
  return std::vector<std::uint8_t>(zip.begin(), zip.end());
}

// A package element and a part element of a flat OPC document (case-sensitive).
bool sniff_flat_opc(std::span<const std::uint8_t> head) {
  // A cheap substring test on the head of the file alone; the full check is left to
  // read_flat_opc_parts.
  const std::string text = head_text(head);
  // The search for "package" is not met by "xmlPackage", whose P is a capital, so the element name
  // must occur as well. The ":part" form admits prefixes other than pkg.
  return contains(text, "xmlPackage") && contains(text, "package") &&
         (contains(text, "<pkg:part") || contains(text, ":part"));
}

ConvertResult convert_flat_opc(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxFlatOpcInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "Flat OPC input"));
  // A view into bytes, which must stay alive and unchanged while the parts are read.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  LQ_ASSIGN_OR_RETURN(const std::vector<FlatOpcPart> parts, read_flat_opc_parts(text));
  LQ_ASSIGN_OR_RETURN(const FlatOpcMainKind kind, flat_opc_main_kind(parts));
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> package, build_flat_opc_package(parts));
  // The converters below get this wrapper in place of the sink, so no page reaches the caller
  // without the Flat OPC label and notices.
  FlatOpcPageNotice notice(sink);
  Warnings warnings;
  switch (kind) {
    case FlatOpcMainKind::Word: {
      LQ_ASSIGN_OR_RETURN(warnings, convert_docx_package(std::move(package), options, notice));
      break;
    }
    case FlatOpcMainKind::Spreadsheet: {
      LQ_ASSIGN_OR_RETURN(warnings, convert_xlsx_package(std::move(package), options, notice));
      break;
    }
    case FlatOpcMainKind::Presentation: {
      LQ_ASSIGN_OR_RETURN(warnings, convert_pptx_package(std::move(package), options, notice));
      break;
    }
  }
  // Added to the document's warnings as well as to each page, so they are reported even if no page
  // was emitted.
  warnings.emplace_back(kFlatOpcNoticePackage);
  warnings.emplace_back(kFlatOpcNoticeValidated);
  // std::unique drops only neighbouring repeats, so the sort has to come first. The result is in
  // text order, not in the order the warnings arose.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace lq
