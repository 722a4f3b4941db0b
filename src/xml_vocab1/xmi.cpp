// The "xmi" format: its content sniffer and its converter entry, a table of the model
// elements that carry an identifier, a type or a name and a paragraph of the other
// attributes of each. References are shown as attribute text and never followed.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

#include "xml_vocab1/internal.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using xml_vocab1::resolved_root;
using xml_vocab1::ResolvedRoot;

// The array size must equal the number of URIs: a spare slot would hold an empty view, and
// is_xmi_namespace would then accept an empty namespace.
constexpr std::array<std::string_view, 5> kXmiNamespaces = {
    "http://www.omg.org/XMI",                // XMI 2.0
    "http://schema.omg.org/spec/XMI/2.1",    // XMI 2.1
    "http://www.omg.org/spec/XMI/20110701",  // XMI 2.4.1
    "http://www.omg.org/spec/XMI/20131001",  // XMI 2.5
    "http://www.omg.org/spec/XMI/20161101",  // XMI 2.5.1
};

// The five XMI namespaces, compared whole.
bool is_xmi_namespace(const std::optional<std::string>& ns) {
  if (!ns) return false;
  for (std::string_view known : kXmiNamespaces) {
    // No normalizing takes place, so a known URI with an added closing slash is not recognized.
    if (*ns == known) return true;
  }
  return false;
}

}  // namespace

bool sniff_xmi(std::span<const std::uint8_t> head) {
  const std::optional<ResolvedRoot> root = resolved_root(head);
  // The local name is compared, so the prefix chosen for the root does not matter. This is the
  // same name and namespace pair that build demands.
  return root && root->local == "XMI" && is_xmi_namespace(root->ns);
}

namespace xmi_model {
namespace {

constexpr std::size_t kMaxRecords = 200000;
constexpr std::size_t kMaxAttributes = 128;
constexpr std::size_t kMaxAttributeBytes = 2097152;
// One budget for the whole document, spent by the table cells and again by the detail paragraphs.
constexpr std::uint64_t kMaxTextBytes = 67108864;
constexpr std::string_view kHrefNotice = "XMI href references are displayed as attributes and never dereferenced";

// One row of the table and one detail paragraph. An empty string means the element had no such
// value, and depth 0 is the XMI root.
struct XmiElementRecord {
  std::string identifier;
  std::string type;
  std::string name;
  std::string attributes;
  std::uint64_t depth = 0;
};

std::optional<std::string_view> xmi_attr_either(const xml::XmlElement& element, std::string_view first,
                                                std::string_view second) {
  // Presence decides, not content: an empty xmi:id still wins over a filled id.
  if (const std::optional<std::string_view> value = xml::element_attr(element, first)) return value;
  return xml::element_attr(element, second);
}

// The key in double quotes with quote, backslash and control characters escaped.
std::string quoted_key(std::string_view key) {
  std::string out = "\"";
  for (const char c : key) {
    // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative, pass the
    // control character test and index the hex digits out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u{";
      if (byte >= 0x10) out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      out += '}';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Decides which attributes go into the detail text; identifiers, names and namespace declarations
// are left out.
bool listed_key(const xml::XmlElement& element, std::string_view key) {
  if (key == "id" || key == "name" || key == "label" || key == "xmlns" || key == "xmi:id" || key == "xmi:type" ||
      key == "xmi:version" || key.starts_with("xmlns:")) {
    return false;
  }
  // A plain type is listed only beside xmi:type, which then fills the type column. Without
  // xmi:type, the plain value is already in that column and would appear twice.
  return key != "type" || xml::element_attr(element, "xmi:type").has_value();
}

Status add_text(std::uint64_t& total, std::uint64_t bytes) {
  xml_kit::bump(total, bytes);
  // The total is raised before the test, so exactly 67108864 bytes still pass and one more is
  // refused.
  if (total > kMaxTextBytes) return ConvertError::limit("XMI rendered text exceeds 67108864 bytes");
  return {};
}

// The records of the elements that carry an identifier, a type or a name, in pre-order. The
// walk keeps its own stack, so the tree's depth does not matter.
Status walk_xmi_elements(const xml::XmlElement& element, std::uint64_t depth, std::vector<XmiElementRecord>& records,
                         std::vector<std::string>& notices, std::uint64_t& total) {
  // The entries point into the tree, so it must stay unchanged while the walk runs.
  std::vector<std::pair<const xml::XmlElement*, std::uint64_t>> stack{{&element, depth}};
  while (!stack.empty()) {
    // Copied by value, since a reference into the stack would dangle after pop_back.
    const auto [node, at] = stack.back();
    stack.pop_back();
    // Tested before the element is looked at: once 200000 records exist, a further element is
    // refused even if it would give no record.
    if (records.size() >= kMaxRecords) return ConvertError::limit("XMI model exceeds 200000 rendered elements");
    XmiElementRecord record;
    record.identifier = std::string(xmi_attr_either(*node, "xmi:id", "id").value_or(""));
    record.type = std::string(xmi_attr_either(*node, "xmi:type", "type").value_or(""));
    record.name = std::string(xmi_attr_either(*node, "name", "label").value_or(""));
    record.depth = at;
    std::vector<std::pair<std::string_view, std::string_view>> pairs = xml_kit::attribute_pairs(*node);
    // Counted before listed_key filters, so attributes that are not displayed count as well.
    if (pairs.size() > kMaxAttributes) return ConvertError::limit("XMI element exceeds 128 attributes");
    // Sorted by key, then value, so the detail text does not depend on the order in the source.
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::string> listed;
    for (const auto& [key, value] : pairs) {
      if (!listed_key(*node, key)) continue;
      if (value.size() > kMaxAttributeBytes) {
        return ConvertError::limit("XMI attribute " + quoted_key(key) + " exceeds 2097152 bytes");
      }
      listed.push_back(std::string(key) + "=" + std::string(value));
    }
    // An element with none of the three gives no record, but its children are still walked and
    // keep their true depth.
    if (!record.identifier.empty() || !record.type.empty() || !record.name.empty()) {
      record.attributes = xml_kit::join_texts(listed, "; ");
      // The sizes must be added before the record is moved into the list, which may leave its
      // strings empty.
      LQ_TRY(add_text(total, record.identifier.size()));
      LQ_TRY(add_text(total, record.type.size()));
      LQ_TRY(add_text(total, record.name.size()));
      LQ_TRY(add_text(total, record.attributes.size()));
      records.push_back(std::move(record));
    }
    // Added once for each element with an href, whether or not it gave a record.
    if (xml::element_attr(*node, "href")) notices.emplace_back(kHrefNotice);
    // Pushed in reverse so that the first child is popped first: for children A and B, A and
    // everything below it comes out before B.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
      stack.emplace_back(&*child, at + 1);
    }
  }
  return {};
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& options) {
  if (root.name != "XMI" || !is_xmi_namespace(root.namespace_uri)) {
    return ConvertError::unsupported("XMI input must have an OMG XMI root and recognized namespace");
  }
  std::vector<XmiElementRecord> records;
  std::vector<std::string> notices;
  // Carried from the walk into the paragraphs. An element with id a1, type uml:Class, name Order
  // and no other attributes adds 2+9+5=16 bytes in the walk and 24 for its paragraph, 40 in all.
  std::uint64_t total = 0;
  LQ_TRY(walk_xmi_elements(root, 0, records, notices, total));
  if (records.empty()) {
    return ConvertError::unsupported("XMI document contains no model elements with xmi:id, xmi:type, or name");
  }
  std::string heading = "XMI model";
  if (const std::optional<std::string_view> version = xmi_attr_either(root, "xmi:version", "version")) {
    heading += " (version " + std::string(*version) + ")";
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(records.size());
  for (const XmiElementRecord& record : records) {
    // The strings are copied because the paragraphs below still need the records.
    rows.push_back({std::to_string(record.depth), record.identifier, record.type, record.name});
  }
  xml_kit::SummaryPages pages;
  // Two headings and the table, plus one paragraph per record: 5 records make 8 blocks.
  pages.blocks.reserve(records.size() + 3);
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(heading), 1}});
  pages.blocks.push_back(xml_kit::table_block({"Depth", "Identifier", "Type", "Name"}, std::move(rows)));
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Model element details", 2}});
  for (XmiElementRecord& record : records) {
    // The identifier can be moved because this is its last use. The escaped bytes are a dash in
    // UTF-8, which counts as 3 bytes in the text total.
    std::string text = (record.identifier.empty() ? std::string("(no id)") : std::move(record.identifier)) +
                       " \xE2\x80\x94 " + record.name;
    if (!record.type.empty()) text += " [" + record.type + "]";
    if (!record.attributes.empty()) text += ": " + record.attributes;
    LQ_TRY(add_text(total, text.size()));
    pages.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(text)}});
  }
  // Tested last, so a wrong root, an empty model or an exceeded cap is reported ahead of a zero
  // page limit.
  if (options.max_pages == 0) {
    return ConvertError::limit("XMI conversion requires at least one page; max_pages is zero");
  }
  pages.notices = std::move(notices);
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xmi",
    .kind_label = "XMI model",
    .description = {},
    .input_label = "XMI input",
    .xml_label = "XMI",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 67108864},
    .fixed_events = true,
    .build = build,
};

}  // namespace xmi_model

// The reader has static storage, so the returned reference stays valid for the whole run.
const xml_kit::XmlSummaryReader& xmi_reader() { return xmi_model::kReader; }

ConvertResult convert_xmi(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xmi_model::kReader, input_path, options, sink);
}

}  // namespace lq
