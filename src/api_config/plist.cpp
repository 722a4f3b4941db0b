// The "plist" format: its content sniffer and its converter. An XML property list is walked
// as a tree, one row per value (path, element type, shown value, count), with values under
// secret-looking keys redacted, URLs hidden and data payloads only measured. A binary list
// is not decoded: its trailer and offset table are checked and each object is listed by its
// marker byte alone. Nothing in a property list is resolved, fetched or executed.
#include "api_config/api_config.hpp"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>
#include <variant>

#include "api_config/internal.hpp"
#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

using xml::XmlElement;

// 64 MiB, the ceiling on what convert_plist reads. The caller's max_input_bytes can lower it but
// not raise it.
constexpr std::uint64_t kPlistMaxInput = 67108864;
// The number is also spelled out in the error texts that enforce it, in add_plist_row and in both
// readers' loops, so a change here has to be made there too.
constexpr std::size_t kPlistMaxRows = 200000;
// Bounds the object count a binary trailer may claim. Each object also takes one row, so a count
// above kPlistMaxRows passes the trailer check and then ends at the row limit.
constexpr std::uint64_t kPlistMaxObjects = 500000;

// One table row, already cut to display length. The last column is text and not a number because
// binary rows put "header only" there.
struct PlistRow {
  std::string path, type, value, n;
};

// Filled by either reader and consumed by plist_blocks, which is why the two formats share one
// layout. For XML, objects grows with each value walked; for a binary list it is the count taken
// from the trailer.
struct PlistSummary {
  std::string label;
  std::string version;
  std::vector<PlistRow> rows;
  std::uint64_t objects = 0, dictionaries = 0, arrays = 0, scalars = 0, data_bytes = 0;
};

// The single way into summary.rows, so the row limit and the 512 truncation hold for both formats.
// An empty path stands for the root and is shown as "$".
Status add_plist_row(PlistSummary& summary, std::string_view path, std::string_view type, std::string_view value,
                     std::string n) {
  if (summary.rows.size() >= kPlistMaxRows) return ConvertError::limit("Property List rows exceed 200000");
  summary.rows.push_back(PlistRow{truncate_text_512(path.empty() ? std::string_view("$") : path),
                                  truncate_text_512(type), truncate_text_512(value), std::move(n)});
  return ok_status();
}

// Whether a key names a secret: compared in ASCII lower case with "-" and "_" removed, so
// "ApiKey", "api_key" and "API-KEY" all match "apikey".
bool plist_key_is_sensitive(std::string_view key) {
  // Entries must be lower case and free of "-" and "_": the key is folded that way first, so an
  // entry written "api_key" would never match.
  static constexpr std::array<std::string_view, 11> kWords = {"password", "passwd",     "secret", "token",
                                                              "private",  "credential", "cookie", "authorization",
                                                              "apikey",   "pin",        "pwd"};
  std::string folded;
  for (const char c : key) {
    if (c != '-' && c != '_') folded += ascii_lower(c);
  }
  for (const std::string_view word : kWords) {
    // A match anywhere in the folded key counts. "User_Password2" folds to "userpassword2" and
    // matches "password"; a longer word that happens to hold an entry, such as "shipping" with
    // "pin", matches as well.
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

// The number of bytes a data value decodes to; the bytes themselves are dropped.
Result<std::uint64_t> decode_plist_data(std::string_view text) {
  // White space is stripped first because XML lists usually wrap and indent their base64, and the
  // decoder is given one unbroken run. "AAEC" split over two lines still decodes to 3 bytes.
  std::string compact;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    // Bytes that are not valid UTF-8 are kept rather than skipped, so the strict decoder gets to
    // see them.
    if (!(step.valid && is_unicode_white_space(step.scalar))) compact.append(text.substr(at, step.length));
    at += step.length;
  }
  auto decoded = decode_base64_strict(compact);
  if (const Base64Fault* fault = std::get_if<Base64Fault>(&decoded)) {
    return ConvertError::invalid("invalid Property List data value: " + fault->description);
  }
  return static_cast<std::uint64_t>(std::get<std::string>(decoded).size());
}

// Picks the text shown for a scalar. The key test comes first, so a URL under a secret-looking key
// reads "[redacted]". A "://" anywhere hides the whole value, not just the URL part. Without a
// key, as for a scalar at the root, only the URL test applies.
std::string shown_scalar(const XmlElement& element, const std::optional<std::string>& key) {
  if (key && plist_key_is_sensitive(*key)) return "[redacted]";
  if (element.text.find("://") != std::string::npos) return "[URL omitted]";
  return std::string(trim_unicode_white_space(element.text));
}

// The walk keeps its own stack, so a list nested as deep as the tree allows is walked
// without recursion; rows come out in document order.
Status walk_plist_value(const XmlElement& root_value, PlistSummary& summary) {
  struct Pending {
    // Borrowed from the parsed tree, which must stay alive and unchanged until the walk ends.
    const XmlElement* element;
    std::string path;
    // The nearest enclosing dict key, handed down through arrays; empty when no dict lies above
    // the value.
    std::optional<std::string> key;
  };
  std::vector<Pending> stack;
  stack.push_back(Pending{&root_value, std::string(), std::nullopt});
  while (!stack.empty()) {
    // Moved out before the pop, because pop_back destroys the stack's copy and the pushes further
    // down may reallocate the vector.
    Pending item = std::move(stack.back());
    stack.pop_back();
    const XmlElement& element = *item.element;
    if (summary.rows.size() >= kPlistMaxRows) return ConvertError::limit("Property List rows exceed 200000");
    api_config::bump_counter(summary.objects);
    const std::string& name = element.name;
    std::vector<Pending> children;
    if (name == "dict") {
      api_config::bump_counter(summary.dictionaries);
      std::uint64_t n = 0;
      // A dict is a flat run of key and value elements, so the last key seen is held until its
      // value arrives. If two keys follow each other, the second replaces the first.
      std::optional<std::string> pending_key;
      for (const XmlElement& child : element.children) {
        if (child.name == "key") {
          pending_key = truncate_text_512(trim_unicode_white_space(child.text));
          continue;
        }
        ++n;
        // A value with no key before it is included in the entry count but gets no row, and
        // nothing beneath it is walked.
        if (!pending_key) continue;
        // The path is built before the key is moved into the child. For key "Name" at the root it
        // is "$.Name", and a key "First" below that gives "$.Name.First".
        std::string path = (item.path.empty() ? std::string("$") : item.path) + "." + *pending_key;
        children.push_back(Pending{&child, std::move(path), std::move(pending_key)});
        // Needed because moving from an optional leaves it engaged with a moved-from string;
        // without the reset, a following value that has no key would pass the test above.
        pending_key.reset();
      }
      // The container's own row goes in before its children are put on the stack, which keeps
      // parents ahead of their contents.
      LQ_TRY(add_plist_row(summary, item.path, "dict", std::to_string(n) + " entries", std::to_string(n)));
    } else if (name == "array") {
      api_config::bump_counter(summary.arrays);
      const std::size_t n = element.children.size();
      for (std::size_t i = 0; i < n; ++i) {
        std::string path = (item.path.empty() ? std::string("$") : item.path) + "[" + std::to_string(i) + "]";
        // Elements inherit the array's key so that redaction reaches them: under key "tokens", the
        // strings at "$.tokens[0]" and "$.tokens[1]" both show as "[redacted]".
        children.push_back(Pending{&element.children[i], std::move(path), item.key});
      }
      LQ_TRY(add_plist_row(summary, item.path, "array", std::to_string(n) + " items", std::to_string(n)));
    } else if (name == "string" || name == "integer" || name == "real" || name == "date" || name == "uid") {
      api_config::bump_counter(summary.scalars);
      LQ_TRY(add_plist_row(summary, item.path, name, shown_scalar(element, item.key), "1"));
    } else if (name == "true" || name == "false" || name == "null") {
      api_config::bump_counter(summary.scalars);
      // These elements carry their value in their name, so the name fills both the type and value
      // columns, and the key is not consulted.
      LQ_TRY(add_plist_row(summary, item.path, name, name, "1"));
    } else if (name == "data") {
      // A payload that is not valid base64 fails the whole conversion, not just this row.
      LQ_ASSIGN_OR_RETURN(const std::uint64_t length, decode_plist_data(element.text));
      api_config::bump_counter(summary.data_bytes, length);
      LQ_TRY(add_plist_row(summary, item.path, "data", std::to_string(length) + " decoded bytes omitted", "1"));
    } else {
      // An element of any other name is reported by that name, and its children are not visited.
      LQ_TRY(add_plist_row(summary, item.path, name, "unsupported value omitted", "1"));
    }
    // Pushed in reverse because the stack pops from the back: for children a, b the pushes are b,
    // a, so a and everything below it come out before b.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
  return ok_status();
}

Result<PlistSummary> read_xml_plist(std::string_view bytes, const ConvertOptions& options) {
  xml::XmlLimits limits;
  // The caller may tighten the event budget but cannot raise it above 1000000. The other limits
  // are fixed here.
  limits.max_events = std::min<std::uint64_t>(options.max_xml_events, 1000000);
  limits.max_nodes = 500000;
  limits.max_depth = 96;
  limits.max_text_bytes = 33554432;
  // The OpenStep text form ("{ key = value; }") is no XML at all.
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  // Tested before parsing so that this form is reported as unsupported and not as malformed XML.
  // Input of nothing but blanks has no first character and goes on to the parser.
  if (first != std::string_view::npos && (bytes[first] == '{' || bytes[first] == '(')) {
    return ConvertError::unsupported("property list is in the OpenStep text form, which is not read");
  }
  LQ_ASSIGN_OR_RETURN(const XmlElement root, xml::parse_xml_tree(bytes, limits, "XML Property List"));
  if (root.name != "plist") return ConvertError::invalid("XML Property List root must be plist");
  PlistSummary summary;
  summary.label = "XML";
  const std::optional<std::string_view> version = xml::element_attr(root, "version");
  // A missing attribute counts as "1.0". One that is present but empty stays empty, and
  // plist_blocks shows a dash for it.
  summary.version = version ? std::string(*version) : std::string("1.0");
  // Only the first child of the root is walked. A root without children is accepted and yields no
  // rows.
  if (!root.children.empty()) LQ_TRY(walk_plist_value(root.children.front(), summary));
  return summary;
}

// Names an object by the high four bits of its marker and adds it to the matching counter in the
// same step, so it must be called once per object. Marker 0x53 has high bits 5 and is an ASCII
// string. Sets are counted with arrays, while simple and unknown objects raise no counter, so the
// counters need not add up to the object count.
std::string_view binary_marker_type(std::uint8_t marker, PlistSummary& summary) {
  switch (marker >> 4) {
    case 0: return "simple";
    case 1: api_config::bump_counter(summary.scalars); return "integer";
    case 2: api_config::bump_counter(summary.scalars); return "real";
    case 3: api_config::bump_counter(summary.scalars); return "date";
    case 4: api_config::bump_counter(summary.data_bytes, marker & 0x0F); return "data";
    case 5: api_config::bump_counter(summary.scalars); return "ASCII string";
    case 6: api_config::bump_counter(summary.scalars); return "UTF-16 string";
    case 7: api_config::bump_counter(summary.scalars); return "UTF-8 string";
    case 8: api_config::bump_counter(summary.scalars); return "UID";
    case 10: api_config::bump_counter(summary.arrays); return "array";
    case 12: api_config::bump_counter(summary.arrays); return "set";
    case 13: api_config::bump_counter(summary.dictionaries); return "dictionary";
    default: return "unknown";
  }
}

// Works from the end of the file: the trailer gives the table's position, and the table gives each
// object's position. Every number read from the file is range-checked before it is used as an
// index. The "bplist00" magic is not tested here, as convert_plist_bytes has done that.
Result<PlistSummary> read_binary_plist(std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  // 8 header bytes plus 32 trailer bytes. This check also keeps the subtraction below from
  // wrapping and the fixed trailer reads in bounds.
  if (size < 40) return ConvertError::invalid("binary Property List is shorter than its header and trailer");
  const std::size_t trailer = size - 32;
  const std::uint8_t offset_size = data[trailer + 6];
  const std::uint8_t ref_size = data[trailer + 7];
  if (offset_size < 1 || offset_size > 8 || ref_size < 1 || ref_size > 16) {
    return ConvertError::invalid("binary Property List has invalid offset/reference integer sizes");
  }
  const std::uint64_t count = load_u64be(data, trailer + 8);
  const std::uint64_t top = load_u64be(data, trailer + 16);
  const std::uint64_t table = load_u64be(data, trailer + 24);
  // The top object's index is only validated; rows follow the offset table's order and do not
  // start from it.
  if (count == 0 || count > kPlistMaxObjects || top >= count) {
    return ConvertError::limit("binary Property List object count/top object is outside limits");
  }
  // With at most 500000 entries of 8 bytes the product stays small, but the table position is an
  // arbitrary 64-bit number, so adding it can overflow and has to be checked.
  const std::optional<std::uint64_t> table_bytes = checked_mul(count, std::uint64_t{offset_size});
  const std::optional<std::uint64_t> table_end = table_bytes ? checked_add(*table_bytes, table) : std::nullopt;
  if (!table_end) return ConvertError::limit("binary Property List offset table overflows");
  // The table must lie between the header and the trailer. Three entries of 1 byte at position 20
  // end at 23, so the file needs at least 55 bytes.
  if (table < 8 || *table_end > trailer) {
    return ConvertError::invalid("binary Property List offset table is outside the file");
  }
  PlistSummary summary;
  summary.label = "Binary";
  // The two characters after "bplist", so "bplist00" gives "00".
  summary.version = utf8_lossy(std::string_view(reinterpret_cast<const char*>(data.data()) + 6, 2));
  summary.objects = count;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (summary.rows.size() >= kPlistMaxRows) return ConvertError::limit("Property List rows exceed 200000");
    std::uint64_t offset = 0;
    const std::size_t entry = static_cast<std::size_t>(table + i * offset_size);
    // Entries are big-endian: the bytes 0x01 0x2C give 1 * 256 + 44 = 300. The limit of 8 bytes
    // per entry means no bits are shifted out.
    for (std::size_t b = 0; b < offset_size; ++b) offset = (offset << 8) | data[entry + b];
    // Keeps the marker read below inside the object area. One bad offset rejects the whole file.
    if (offset < 8 || offset >= trailer) {
      return ConvertError::invalid("binary Property List object offset is outside the file");
    }
    const std::uint8_t marker = data[static_cast<std::size_t>(offset)];
    const std::string_view type = binary_marker_type(marker, summary);
    std::array<char, 16> hex{};
    // The text is always 11 characters and a terminator, which fits the 16-byte buffer.
    std::snprintf(hex.data(), hex.size(), "marker 0x%02x", marker);
    LQ_TRY(add_plist_row(summary, "object[" + std::to_string(i) + "]", type, hex.data(), "header only"));
  }
  return summary;
}

std::vector<DocumentBlock> plist_blocks(PlistSummary summary) {
  const std::vector<std::string> lines = {
      "Format: " + summary.label + " plist",
      "Version: " + (summary.version.empty() ? std::string(api_config::kEmDash) : summary.version),
      "Objects: " + std::to_string(summary.objects),
      "Dictionaries: " + std::to_string(summary.dictionaries),
      "Arrays: " + std::to_string(summary.arrays),
      "Scalars: " + std::to_string(summary.scalars),
      "Data bytes: " + std::to_string(summary.data_bytes)};
  std::vector<std::vector<std::string>> rows;
  rows.reserve(summary.rows.size());
  for (PlistRow& row : summary.rows) {
    rows.push_back({std::move(row.path), std::move(row.type), std::move(row.value), std::move(row.n)});
  }
  // Keeps the table from being empty when the XML root held no value.
  if (rows.empty())
    rows.push_back(
        {std::string(api_config::kEmDash), std::string(api_config::kEmDash), std::string(api_config::kEmDash), "0"});
  return api_config::summary_blocks("Apple Property List", lines, {"Path", "Type", "Value", "N"}, std::move(rows),
                                    true);
}

}  // namespace

bool sniff_plist(HeadBytes head) {
  const std::string_view bytes = head_view(head);
  if (bytes.size() >= 8 && bytes.starts_with("bplist00")) return true;
  // An XML list opens the file with its markup; program source that quotes one does not.
  return begins_like_markup(head_text(head)) && xml::xml_root_is(bytes, "plist");
}

ConvertResult convert_plist(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kPlistMaxInput), "Property List input"));
  return convert_plist_bytes(bytes, options, sink);
}

// Shared by convert_plist and callers that already hold the bytes. The magic alone picks the
// reader, so anything without it is treated as XML. The sink is first used after reading has
// succeeded, so a rejected list returns its error with nothing rendered.
ConvertResult convert_plist_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const bool binary = text.size() >= 8 && text.starts_with("bplist00");
  Result<PlistSummary> summary = binary ? read_binary_plist(bytes) : read_xml_plist(text, options);
  if (!summary) return std::move(summary).error();
  Warnings warnings;
  if (binary) {
    warnings = {
        "Binary Property List object markers and offsets are shown; strings, keys, URL values and data "
        "payloads are not expanded",
        "Binary Property List references are not dereferenced, and no external resource or application "
        "data is executed"};
  } else {
    warnings = {
        "Property List key paths and types are shown; URL values, secret-like scalar values, data payloads "
        "and arbitrary extension values are redacted or omitted",
        "XML Property List traversal and rendered rows are bounded; DOCTYPE/external entities and resource "
        "resolution are never executed"};
  }
  FormatNotice notice(sink, std::string("plist"), std::string("Apple Property List"), LabelRule::WhenTitleEmpty,
                      std::string("Apple Property List structure is rendered inertly; secret values, URLs, binary "
                                  "payloads and external resources are not resolved"),
                      warnings);
  LQ_TRY(render_document_blocks(plist_blocks(std::move(*summary)), notice, options));
  return warnings;
}

}  // namespace lq
