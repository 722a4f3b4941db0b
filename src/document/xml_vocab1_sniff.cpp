/*
 * Decides from content whether an input belongs to one of a family of XML vocabularies. Many of
 * the questions pair the root element's name with lower-case text searched for in the folded head;
 * a few rely on one of the two alone. DMN and XMI resolve the root's namespace and compare it
 * exactly with a list. AASX takes a path instead of a head, because its evidence is a relationship
 * inside a ZIP package, which it unpacks under fixed limits. No state is shared between calls.
 */
#include "document/xml_vocab1_sniff.hpp"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "document/xml_vocab_sniff_support.hpp"
#include "read_input.hpp"
#include "sniff_text.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Namespace texts as the sniffers search them: lower case, usually without the scheme and
// often without the first label of the host name, so that every version of a vocabulary
// matches.
constexpr std::string_view kOpenSearchNs = "a9.com/-/spec/opensearch/1.1";
constexpr std::string_view kSpreadsheetNs = "urn:schemas-microsoft-com:office:spreadsheet";
constexpr std::string_view kDublinCoreStem = "purl.org/dc/";
constexpr std::string_view kOaiStem = "openarchives.org/oai";
constexpr std::string_view kHl7V3Ns = "urn:hl7-org:v3";
constexpr std::string_view kCmlStem = "xml-cml.org/schema";
constexpr std::string_view kCip4Core = "cip4.org/jdfschema";
constexpr std::string_view kQifStem = "qifstandards.org/xsd/qif";
// Unlike the stems around it, this one goes to root_is as the expected namespace and is not
// searched for in folded text, hence the full form with its scheme.
constexpr std::string_view kTeiNs = "http://www.tei-c.org/ns/1.0";
constexpr std::string_view kUblStem = "urn:oasis:names:specification:ubl:schema:xsd";
constexpr std::string_view kXdpNs = "ns.adobe.com/xdp";
constexpr std::string_view kXmpWrapperNs = "adobe:ns:meta";
constexpr std::string_view kXmpBasicNs = "ns.adobe.com/xap/1.0/";
// The real namespace has capitals in XMLSchema; it must stay lower case here, or it could not
// match the folded head.
constexpr std::string_view kXsdNs = "www.w3.org/2001/xmlschema";

constexpr std::array<std::string_view, 5> kDmnNamespaces = {
    "http://www.omg.org/spec/DMN/20151101/dmn.xsd",  // DMN 1.1
    "http://www.omg.org/spec/DMN/20180521/MODEL/",   // DMN 1.2
    "https://www.omg.org/spec/DMN/20191111/MODEL/",  // DMN 1.3
    "https://www.omg.org/spec/DMN/20211108/MODEL/",  // DMN 1.4
    "https://www.omg.org/spec/DMN/20230324/MODEL/",  // DMN 1.5
};

// Matched by full equality, so a further XMI version needs its own row.
constexpr std::array<std::string_view, 5> kXmiNamespaces = {
    "http://www.omg.org/XMI",                // XMI 2.0
    "http://schema.omg.org/spec/XMI/2.1",    // XMI 2.1
    "http://www.omg.org/spec/XMI/20110701",  // XMI 2.4.1
    "http://www.omg.org/spec/XMI/20131001",  // XMI 2.5
    "http://www.omg.org/spec/XMI/20161101",  // XMI 2.5.1
};

// The 19 UBL document names, in the order the sniffer tries them.
constexpr std::array<std::string_view, 19> kUblDocuments = {
    "Invoice",       "Order",          "CreditNote",        "DebitNote",         "ReceiptAdvice",
    "DespatchAdvice", "Catalogue",     "ApplicationResponse", "SelfBilledInvoice", "OrderResponse",
    "OrderChange",   "OrderCancellation", "Quotation",      "Tender",            "Statement",
    "RemittanceAdvice", "Waybill",     "TransportationStatus", "FreightInvoice",
};

// 128 MiB for the package; the relationships part below is held to 16 MiB.
constexpr std::uint64_t kAasxMaxBytes = 134217728;
constexpr std::uint64_t kAasxMaxEntries = 100000;
constexpr std::uint64_t kAasxPartBytes = 16777216;
constexpr xml::XmlLimits kAasxRelsLimits{500000, 300000, 96, 25165824};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The size test turns a prefix match into equality: "Relationships" (13) starts with
// "Relationship" (12) but is refused.
bool equals_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ascii_ci(a, b);
}

// The value of the attribute whose key, after its last ':', equals `local` under ASCII
// case folding; nothing when none does.
std::optional<std::string_view> attr_local_folded(const xml::XmlElement& element, std::string_view local) {
  for (const auto& [key, value] : element.attributes) {
    // The first match wins. The returned view points into the element, which must outlive it.
    if (equals_folded(xml::local_name(key), local)) return std::string_view(value);
  }
  return std::nullopt;
}

// The relationships among the descendants (the element itself excluded), in document order.
// The walk keeps its own stack, so the depth of the part does not matter.
void collect_relationships(const xml::XmlElement& element, std::vector<AasxRelationship>& out) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(element, all);
  // Index 0 is the starting element itself, so the loop begins at 1.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const xml::XmlElement& child = *all[i];
    if (!equals_folded(child.name, "Relationship")) continue;
    const std::optional<std::string_view> type = attr_local_folded(child, "Type");
    const std::optional<std::string_view> target = attr_local_folded(child, "Target");
    // Type and Target must both be present and non-empty, or the relationship is dropped. A
    // missing Id is tolerated and becomes an empty string.
    if (type && target && !type->empty() && !target->empty()) {
      const std::optional<std::string_view> id = attr_local_folded(child, "Id");
      out.push_back({std::string(id.value_or("")), std::string(*type), std::string(*target)});
    }
  }
}

// The first start or empty-element tag, read with namespace resolution: its local name and
// its namespace name when it has one.
struct ResolvedRoot {
  std::string local;
  std::optional<std::string> ns;
};

std::optional<ResolvedRoot> resolved_root(HeadBytes head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = true, .doctype_ends = false});
  if (!first) return std::nullopt;
  ResolvedRoot root{std::string(xml::local_name(first->name)), std::nullopt};
  // Any state other than Bound leaves ns empty, which the DMN and XMI sniffers take as a no.
  if (first->state == xml::XmlNsState::Bound) root.ns = first->uri;
  return root;
}

}  // namespace

std::vector<AasxRelationship> list_aasx_relationships(const xml::XmlElement& rels_root) {
  std::vector<AasxRelationship> out;
  collect_relationships(rels_root, out);
  return out;
}

bool sniff_aasx(const Path& input_path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(input_path, ec);
  // The error is tested first because a failed file_size gives the largest uintmax_t value, not a
  // usable size. A file of exactly the limit passes. The read below is bounded again, since the
  // file may change in between.
  if (ec || size > kAasxMaxBytes) return false;
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(input_path, kAasxMaxBytes, "AASX sniff");
  if (!bytes.ok()) return false;
  // The buffer moves into the archive; bytes must not be used after this.
  Result<ZipArchive> archive = open_zip_archive_bytes(std::move(bytes).value(), kAasxMaxEntries);
  if (!archive.ok() || archive->entry_count() > kAasxMaxEntries) return false;
  const std::optional<std::size_t> rels = archive->find("_rels/.rels");
  if (!rels) return false;
  Result<std::vector<std::uint8_t>> part = archive->read_entry(*rels, kAasxPartBytes);
  if (!part.ok()) return false;
  // Borrows the bytes of part, which has to stay alive while the tree is parsed.
  const std::string_view text(reinterpret_cast<const char*>(part->data()), part->size());
  Result<xml::XmlElement> root = xml::parse_xml_tree(text, kAasxRelsLimits, "AASX");
  if (!root.ok()) return false;
  for (const AasxRelationship& rel : list_aasx_relationships(*root)) {
    // Only the end of the type is compared, so the URI in front of it may vary; case matters.
    if (rel.type.ends_with("aasx-origin")) return true;
  }
  return false;
}

bool sniff_alto(std::span<const std::uint8_t> head) {
  if (!root_is(head, "alto")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, "<layout")) return false;
  return contains(text, "<page") || contains(text, "<string");
}

bool sniff_cda(std::span<const std::uint8_t> head) {
  return root_is(head, "ClinicalDocument") && contains(folded_head(head), kHl7V3Ns);
}

bool sniff_cml(std::span<const std::uint8_t> head) {
  return root_is(head, "cml") && contains(folded_head(head), kCmlStem);
}

bool is_dmn_namespace(std::optional<std::string_view> ns) {
  if (!ns) return false;
  for (std::string_view known : kDmnNamespaces) {
    if (*ns == known) return true;
  }
  return false;
}

bool sniff_dmn(std::span<const std::uint8_t> head) {
  if (!root_is(head, "definitions")) return false;
  const std::optional<ResolvedRoot> root = resolved_root(head);
  return root && root->local == "definitions" && root->ns && is_dmn_namespace(*root->ns);
}

bool sniff_dublin_core(std::span<const std::uint8_t> head) {
  if (!root_is(head, "dc") && !root_is(head, "metadata")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kDublinCoreStem) && !contains(text, kOaiStem)) return false;
  return contains(text, ":title") || contains(text, "<title");
}

bool sniff_ead(std::span<const std::uint8_t> head) {
  return root_is(head, "ead") && contains_any(folded_head(head), {"<archdesc", "<eadheader", "<c01"});
}

// "<xjdf" needs its own needle because it does not contain "<jdf". Every head that sniff_xjdf
// accepts is accepted here too, so a caller telling the two apart has to ask sniff_xjdf first.
bool sniff_jdf(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kCip4Core) && contains_any(text, {"<jdf", "<jmf", "<xjdf"});
}

bool sniff_xjdf(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kCip4Core) && contains(text, "<xjdf");
}

bool sniff_opensearch(std::span<const std::uint8_t> head) {
  return root_is(head, "OpenSearchDescription") && contains(folded_head(head), kOpenSearchNs);
}

bool sniff_pvd(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<vtkfile") && contains(text, "type=\"collection\"");
}

bool sniff_qif(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<qifdocument") && contains(text, kQifStem);
}

bool sniff_spreadsheetml(std::span<const std::uint8_t> head) {
  return root_is(head, "Workbook") && contains(folded_head(head), kSpreadsheetNs);
}

bool sniff_tbx(std::span<const std::uint8_t> head) { return root_is(head, "tbx") || root_is(head, "martif"); }

bool sniff_tei(std::span<const std::uint8_t> head) {
  return root_is(head, "TEI", kTeiNs) || root_is(head, "tei", kTeiNs);
}

// The head is folded only after a document name has matched. Names such as Order or Statement are
// common words, so the UBL namespace stem and a typical child element must also appear.
bool sniff_ubl(std::span<const std::uint8_t> head) {
  bool named = false;
  for (std::string_view name : kUblDocuments) {
    if (root_is(head, name)) {
      named = true;
      break;
    }
  }
  if (!named) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kUblStem)) return false;
  return contains_any(text, {"<cbc:id", "<cbc:issuedate", "<cac:", "<ublversionid"});
}

bool sniff_xdp(std::span<const std::uint8_t> head) {
  return root_is(head, "xdp") && contains(folded_head(head), kXdpNs);
}

bool sniff_xmi(std::span<const std::uint8_t> head) {
  const std::optional<ResolvedRoot> root = resolved_root(head);
  if (!root || root->local != "XMI" || !root->ns) return false;
  for (std::string_view known : kXmiNamespaces) {
    if (*root->ns == known) return true;
  }
  return false;
}

bool sniff_xml(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  // A view into decoded, which must live as long as rest is used.
  const std::string_view rest = skip_bom_and_white_space(decoded);
  if (rest.starts_with("<?xml") || rest.starts_with("<!--")) return true;
  // Protects the reads of rest[1] below. The longer prefixes above need no guard, as starts_with
  // is false on short text.
  if (rest.size() < 2) return false;
  if (rest.starts_with("<!")) return true;
  // A name must follow the bracket directly: "<a" and "<_" pass, "< a" and "<1" do not.
  return rest[0] == '<' && (is_ascii_letter(rest[1]) || rest[1] == ':' || rest[1] == '_');
}

bool sniff_xmp(std::span<const std::uint8_t> head) {
  // RDF is also the root of general RDF/XML, so one of the two XMP namespaces has to appear as
  // well.
  if (!root_is(head, "xmpmeta") && !root_is(head, "RDF")) return false;
  const std::string text = folded_head(head);
  return contains(text, kXmpWrapperNs) || contains(text, kXmpBasicNs);
}

bool sniff_xsd(std::span<const std::uint8_t> head) {
  // A bare schema root is not enough without the XML Schema namespace in the head.
  return root_is(head, "schema") && contains(folded_head(head), kXsdNs);
}

}  // namespace lq
