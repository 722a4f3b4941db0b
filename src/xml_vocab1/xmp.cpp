// The "xmp" format: its content sniffer and its converter entry, the descriptive properties
// of an XMP packet (titles, creators, dates, tools, format, rating, page count), one row per
// value. Identifiers, rights, thumbnails and base addresses are only counted; URLs are masked.
#include "xml_vocab1/xml_vocab1.hpp"

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// URI fragments without scheme or closing slash, since both users search for them as substrings:
// "adobe:ns:meta" is found in "adobe:ns:meta/". They are written in lower case because sniff_xmp
// looks for them in the text from folded_head.
constexpr std::string_view kXmpWrapperNs = "adobe:ns:meta";
constexpr std::string_view kXmpBasicNs = "ns.adobe.com/xap/1.0/";

}  // namespace

// RDF is a general root shared by other vocabularies, so the root name alone is not enough and one
// of the two namespace fragments must also occur somewhere in the head. Dublin Core does not count
// here, although build accepts it.
bool sniff_xmp(std::span<const std::uint8_t> head) {
  if (!root_is(head, "xmpmeta") && !root_is(head, "RDF")) return false;
  const std::string text = folded_head(head);
  return contains(text, kXmpWrapperNs) || contains(text, kXmpBasicNs);
}

namespace xmp_summary {
namespace {

constexpr std::string_view kDublinCoreNs = "purl.org/dc/elements/1.1";

// Pairs the element name to search for with the row label shown for it.
struct XmpProperty {
  std::string_view element;
  std::string_view kind;
};

// Table order is output order: build searches the whole tree once per entry, so titles come before
// creators wherever they stand in the packet. The spellings "title", "creator" and the ending
// "Date" also drive the counters in build.
constexpr XmpProperty kXmpProperties[] = {
    {"title", "Title"},
    {"creator", "Creator"},
    {"subject", "Subject"},
    {"CreateDate", "Create date"},
    {"ModifyDate", "Modify date"},
    {"MetadataDate", "Metadata date"},
    {"CreatorTool", "Creator tool"},
    {"Producer", "Producer"},
    {"Format", "Format"},
    {"Label", "Label"},
    {"Rating", "Rating"},
    {"PageCount", "Page count"},
};

constexpr std::string_view kXmpOmitted[] = {"Identifier", "DocumentID", "InstanceID", "OriginalDocumentID",
                                            "Thumbnail",  "Rights",     "BaseURL"};

// Whether the element or a descendant lies in the XMP wrapper, XMP basic or Dublin Core
// namespace (its URI holding one of their names).
bool uses_xmp_namespace(const xml::XmlElement& root) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(root, all);
  for (const xml::XmlElement* element : all) {
    if (!element->namespace_uri) continue;
    const std::string& uri = *element->namespace_uri;
    if (uri.find(kXmpWrapperNs) != std::string::npos || uri.find(kXmpBasicNs) != std::string::npos ||
        uri.find(kDublinCoreNs) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Checks root and namespace again, because convert_xmp does not ask sniff_xmp first. Each
// non-blank matching element gives one row and counts once, however many list items it holds.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  std::string_view wrapper;
  if (equals_ascii_ci(root.name, "RDF")) {
    wrapper = "RDF";
  } else if (equals_ascii_ci(root.name, "xmpmeta")) {
    wrapper = "xmpmeta";
  } else {
    return ConvertError::invalid("XMP root must be <xmpmeta> or <RDF>");
  }
  if (!uses_xmp_namespace(root)) return ConvertError::invalid("XMP namespace is missing or unsupported");
  xml_kit::SummaryRows rows("XMP", 100000);
  std::uint64_t shown = 0, titles = 0, creators = 0, dates = 0, omitted = 0;
  for (const XmpProperty& property : kXmpProperties) {
    const bool is_date = property.element.ends_with("Date");
    for (const xml::XmlElement* element : xml_kit::find_named_descendants(root, property.element)) {
      const std::string deep = xml::element_text_deep(*element);
      // The URL test runs on the full text, before trimming and cutting, so a URL beyond the cut
      // still masks the value. The whole value is replaced, including any words around the URL.
      const std::string text =
          xml_kit::holds_url(deep) ? std::string("[URL omitted]") : truncate_text_512(trim_unicode_white_space(deep));
      // Blank elements are dropped before counting, so the totals match the property rows.
      if (text.empty()) continue;
      xml_kit::bump(shown);
      if (property.element == "title") xml_kit::bump(titles);
      if (property.element == "creator") xml_kit::bump(creators);
      if (is_date) xml_kit::bump(dates);
      LQ_TRY(rows.push_cut_kind(property.kind, text, "XMP property"));
    }
  }
  for (const std::string_view name : kXmpOmitted) xml_kit::bump(omitted, xml::count_named_descendants(root, name));
  // Omitted elements do not count as content: a packet with only a DocumentID fails here.
  if (shown == 0) return ConvertError::invalid("XMP packet contains no supported descriptive properties");
  // Added last, when the totals are final, and not counted itself. Two titles, one CreateDate and
  // one DocumentID give "properties=3 omitted=1".
  LQ_TRY(rows.push_cut_kind("Packet", wrapper,
                            "properties=" + std::to_string(shown) + " omitted=" + std::to_string(omitted)));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document(
      "XMP metadata",
      "Packet wrapper: " + std::string(wrapper) + "\nProperties shown: " + std::to_string(shown) +
          "\nTitles: " + std::to_string(titles) + "\nCreators: " + std::to_string(creators) +
          "\nDates: " + std::to_string(dates) + "\nPrivate/identifier properties omitted: " + std::to_string(omitted),
      std::move(rows));
  pages.notices = {
      "XMP descriptive properties and packet counts are shown; identifiers, rights/description payloads, "
      "thumbnails, URLs, arbitrary private schemas and embedded binary data are omitted or redacted",
      "XMP XML traversal and rows are bounded; DTD/entities, scripts, external schemas/resources, URL "
      "dereferencing and metadata reconciliation never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xmp",
    .kind_label = "XMP metadata",
    .description =
        "XMP RDF metadata is rendered as a bounded inert summary; thumbnails, identifiers, URLs and "
        "external resources are not resolved",
    .input_label = "XMP input",
    .xml_label = "XMP",
    .input_cap = 33554432,
    .limits = {500000, 300000, 96, 25165824},
    .build = build,
};

}  // namespace xmp_summary

// The reader has static storage, so the reference stays valid for the whole run.
const xml_kit::XmlSummaryReader& xmp_reader() { return xmp_summary::kReader; }

ConvertResult convert_xmp(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xmp_summary::kReader, input_path, options, sink);
}

}  // namespace lq
