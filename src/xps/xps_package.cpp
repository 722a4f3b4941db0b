// The XPS converter entry: the package, its single fixed representation, the documents of
// the fixed document sequence and their pages, and the part reading and text decoding that
// every XPS part shares.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/temp_file.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"
#include "xps/xps.hpp"
#include "zip/opc_part_names.hpp"
#include "zip/opc_relationships.hpp"

namespace lq {
namespace xps {

// A zero budget fails before the first event is read; step() alone would notice only after one had
// been handled.
Status XpsEventCounter::start() const {
  if (budget_ == 0) return ConvertError::limit(message_);
  return ok_status();
}

// With a budget of 3, three calls pass and the fourth fails. The saturating sum keeps the count
// from wrapping back under the budget.
Status XpsEventCounter::step() {
  count_ = sat_add(count_, 1);
  if (count_ > budget_) return ConvertError::limit(message_);
  return ok_status();
}

// The scans take their events through here and not from the reader directly, so a DOCTYPE is
// refused in each of them.
Result<xml::XmlEvent> next_xps_event(xml::XmlReader& reader) {
  LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
  if (event.kind == xml::XmlEventKind::DocType) {
    return ConvertError::invalid("XPS document type declarations are not supported");
  }
  return event;
}

// Two limits apply: the smaller option caps this one part, and the running total across calls is
// held to the input limit. Reading the same part twice counts it twice.
Result<std::vector<std::uint8_t>> read_xps_part(const OpcPackage& package, std::string_view part,
                                                const ConvertOptions& options, std::uint64_t& bytes_read) {
  const std::uint64_t cap = std::min(options.max_input_bytes, options.max_zip_entry_bytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_package_entry(package, part, cap));
  // Checked first, since a wrapped sum would pass the limit test below.
  if (bytes_read > UINT64_MAX - bytes.size()) return ConvertError::limit("XPS package read byte count overflowed");
  bytes_read += bytes.size();
  // The part is already in memory when the total is judged; the cap above bounds how far one read
  // can go past the limit.
  if (bytes_read > options.max_input_bytes) {
    return ConvertError::limit("XPS parts read exceed the " + std::to_string(options.max_input_bytes) +
                               "-byte input limit");
  }
  return bytes;
}

namespace {

// UTF-16 code units to UTF-8; the error names the first unpaired surrogate.
Result<std::string> utf16_to_utf8(std::span<const std::uint8_t> bytes, bool little, std::string_view label) {
  // An even length is what lets `unit` read a second byte at each position without its own check.
  if (bytes.size() % 2 != 0) {
    return ConvertError::invalid("XPS " + std::string(label) + " has an odd-length UTF-16 byte stream");
  }
  std::string out;
  // Exact for ASCII, where two bytes become one; other text makes the string grow.
  out.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t i) -> char32_t {
    return little ? char32_t(bytes[i] | bytes[i + 1] << 8) : char32_t(bytes[i] << 8 | bytes[i + 1]);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate at the very end gets zero here, which fails the range test and is
      // reported as unpaired.
      const char32_t low = i + 2 < bytes.size() ? unit(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF) {
        return ConvertError::invalid("XPS " + std::string(label) +
                                     " contains invalid UTF-16: unpaired surrogate found");
      }
      // Each surrogate carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low half just used, on top of the loop's own step.
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return ConvertError::invalid("XPS " + std::string(label) + " contains invalid UTF-16: unpaired surrogate found");
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace

// Gives UTF-8 text without a byte order mark, whichever encoding the part used. The mark decides,
// or else the pattern of "<" beside a zero byte; other input must be valid UTF-8 as it stands.
Result<std::string> decode_xps_xml_part(std::span<const std::uint8_t> bytes, std::string_view label) {
  const std::string name(label);
  // Bounds the work before decoding. The result is measured again below, because UTF-16 can grow:
  // one two-byte unit from 0x0800 up takes three bytes in UTF-8.
  if (bytes.size() > kMaxRawXmlBytes) {
    return ConvertError::limit("XPS " + name + " exceeds the decoded XML input limit");
  }
  std::string text;
  const auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
  };
  // Only the mark is dropped; the rest still goes through the UTF-8 check below.
  if (starts({0xEF, 0xBB, 0xBF})) {
    bytes = bytes.subspan(3);
  } else if (bytes.size() >= 2 &&
             (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF}) || starts({0x3C, 0x00}) || starts({0x00, 0x3C}))) {
    // The low byte comes first in both little-endian openings, FF FE and 3C 00.
    const bool little = bytes[0] == 0xFF || bytes[0] == 0x3C;
    // Without a mark, the first two bytes are the "<" itself and have to stay.
    if (bytes[0] == 0xFF || bytes[0] == 0xFE) bytes = bytes.subspan(2);
    LQ_ASSIGN_OR_RETURN(text, utf16_to_utf8(bytes, little, label));
    // Emptied so that the UTF-8 step below does not run on the raw UTF-16 bytes and overwrite the
    // decoded text.
    bytes = {};
  }
  // An empty part skips the check and yields empty text; the parsers that need content report that
  // themselves.
  if (!bytes.empty()) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto fault = utf8_error_text(view))
      return ConvertError::invalid("XPS " + name + " is not valid UTF-8: " + *fault);
    text.assign(view);
  }
  if (text.size() > kMaxDecodedXmlBytes) {
    return ConvertError::limit("XPS " + name + " exceeds " + std::to_string(kMaxDecodedXmlBytes) +
                               " decoded XML bytes");
  }
  return text;
}

// Absence is not an error and comes back as an empty value, so the caller can tell it from a zero.
// Text that does not parse, or parses to infinity or NaN, is refused with the label in the
// message.
Result<std::optional<double>> parse_xps_number(const std::optional<std::string>& text, std::string_view label) {
  if (!text) return std::optional<double>();
  const auto value = xml::parse_decimal_f64(*text);
  if (!value) return ConvertError::invalid("invalid XPS " + std::string(label) + " value '" + *text + "'");
  if (!std::isfinite(*value)) return ConvertError::invalid("XPS " + std::string(label) + " is not finite");
  return std::optional<double>(*value);
}

// Returns the document parts in the order written, which is the order they are converted in.
// Repeats are kept, so a document referenced twice is converted twice.
Result<std::vector<std::string>> parse_xps_document_sequence(std::string_view text, std::string_view part,
                                                             std::uint64_t budget) {
  XpsEventCounter counter(budget, "XPS fixed document sequence exceeds " + std::to_string(budget) + " parser events");
  LQ_TRY(counter.start());
  xml::XmlReader reader(text);
  std::vector<std::string> documents;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, next_xps_event(reader));
    if (event.kind == xml::XmlEventKind::Eof) break;
    if (event.is_tag() && event.tag.local_name() == "DocumentReference") {
      const auto source = xml::attr_local(event, "Source");
      if (!source) return ConvertError::invalid("XPS DocumentReference is missing Source");
      // Relative targets are resolved against the sequence's own part, not the package root.
      LQ_ASSIGN_OR_RETURN(std::string resolved, resolve_rel_target(part, *source));
      // Tested before the append, so the list never grows past the limit.
      if (documents.size() >= kMaxDocuments) {
        return ConvertError::limit("XPS document sequence exceeds " + std::to_string(kMaxDocuments) + " documents");
      }
      documents.push_back(std::move(resolved));
    }
    LQ_TRY(counter.step());
  }
  if (documents.empty()) return ConvertError::invalid("XPS fixed document sequence contains no DocumentReference");
  return documents;
}

// Lists the pages of one document in order, without opening them. Their sources are resolved
// against this document's part, and a fault in one entry fails the whole list.
Result<std::vector<XpsPageContent>> parse_xps_fixed_document(std::string_view text, std::string_view part,
                                                             std::uint64_t budget) {
  const std::string name(part);
  XpsEventCounter counter(budget,
                          "XPS FixedDocument '" + name + "' exceeds " + std::to_string(budget) + " parser events");
  LQ_TRY(counter.start());
  xml::XmlReader reader(text);
  std::vector<XpsPageContent> pages;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, next_xps_event(reader));
    if (event.kind == xml::XmlEventKind::Eof) break;
    if (event.is_tag() && event.tag.local_name() == "PageContent") {
      const auto source = xml::attr_local(event, "Source");
      if (!source) return ConvertError::invalid("XPS PageContent in '" + name + "' is missing Source");
      XpsPageContent entry;
      LQ_ASSIGN_OR_RETURN(entry.source, resolve_rel_target(part, *source));
      // A missing Width or Height stays empty and is handed on to the page walk that way.
      LQ_ASSIGN_OR_RETURN(entry.width, parse_xps_number(xml::attr_local(event, "Width"), "PageContent Width"));
      LQ_ASSIGN_OR_RETURN(entry.height, parse_xps_number(xml::attr_local(event, "Height"), "PageContent Height"));
      if (pages.size() >= kMaxPagesPerDocument) {
        return ConvertError::limit("XPS FixedDocument exceeds " + std::to_string(kMaxPagesPerDocument) + " pages");
      }
      pages.push_back(std::move(entry));
    }
    LQ_TRY(counter.step());
  }
  // A document without pages is an error and not an empty result.
  if (pages.empty()) return ConvertError::invalid("XPS FixedDocument '" + name + "' contains no PageContent");
  return pages;
}

// Shared by the code that writes path text, such as rect_path, so numbers come out in one form.
std::string xps_number_text(double value) {
  std::string out;
  append_shortest_decimal(out, value);
  return out;
}

namespace {

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// The one internal fixed-representation root of the package.
Result<std::string> fixed_representation_root(const RelationshipMap& rels) {
  // Candidates are gathered first and counted afterwards, because several relationships may name
  // the same part.
  std::vector<std::string> roots;
  for (const auto& [id, rel] : rels) {
    // Only the end of the type is compared: XPS and OpenXPS use different prefixes before the same
    // last word.
    if (!ends_with(rel.rel_type, "fixedrepresentation") || rel.external) continue;
    // A relationship that does not resolve is passed over; if no other is left, the count below
    // reports it.
    if (auto part = resolve_rel_id(rels, id, "")) roots.push_back(std::move(*part));
  }
  // Sorting puts equal names side by side, which std::unique needs. Two relationships to one part
  // then count as a single root, while two different parts are refused.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  if (roots.size() != 1) {
    return ConvertError::invalid("XPS package must have exactly one internal fixed-representation root");
  }
  return std::move(roots.front());
}

// What the pages of one conversion share. It holds references, so the package, options and sink
// must outlive it. The counters are never reset between documents, which makes their limits apply
// to the package as a whole.
struct XpsRun {
  const OpcPackage& package;
  const ConvertOptions& options;
  PageSink& sink;
  std::uint64_t bytes_read = 0;
  std::uint64_t image_bytes = 0;
  // Runs on across documents: after a first document of three pages, the second one starts at page
  // 4.
  std::uint64_t page_number = 0;
  // Pages listed by the documents so far, counted before they are converted; page_number counts
  // those begun.
  std::uint64_t page_entries = 0;
  std::vector<std::string> warnings;
};

// Turns one page entry into a finished page. Pictures and fonts are loaded before the walk, which
// is handed them ready-made and gets no access to the package.
Status convert_page(XpsRun& run, const XpsPageContent& entry, std::uint64_t document_number) {
  run.page_number += 1;
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_xps_part(run.package, entry.source, run.options, run.bytes_read));
  LQ_ASSIGN_OR_RETURN(std::string text, decode_xps_xml_part(bytes, "FixedPage"));
  bytes = {};
  // The page text is read several times. The image scan, the font scan and the walk are each given
  // the full event limit and do not share one.
  LQ_ASSIGN_OR_RETURN(std::vector<std::string> sources, scan_xps_image_sources(text, run.options.max_xml_events));
  LQ_ASSIGN_OR_RETURN(LoadedImages images, load_xps_page_images(run.package, entry.source, sources, run.options,
                                                                run.bytes_read, run.image_bytes));
  LQ_ASSIGN_OR_RETURN(std::vector<std::string> uris, scan_xps_font_uris(text, run.options.max_xml_events));
  LQ_ASSIGN_OR_RETURN(LoadedFonts fonts,
                      load_xps_page_fonts(run.package, entry.source, uris, run.options, run.bytes_read));
  LQ_ASSIGN_OR_RETURN(WalkedPage walked, walk_xps_fixed_page(text, run.page_number, entry.width, entry.height,
                                                             images.images, run.options.max_xml_events, &fonts.faces));
  // The walk's warnings come first, then those from loading the pictures, though the loading ran
  // earlier.
  std::vector<std::string> page_warnings = std::move(walked.warnings);
  page_warnings.insert(page_warnings.end(), images.warnings.begin(), images.warnings.end());
  Page page = std::move(walked.page);
  page.title = "XPS document " + std::to_string(document_number) + ", page " + std::to_string(run.page_number);
  page.description = "Fixed page " + std::to_string(run.page_number) + " from XPS/OXPS";
  // Replaces the page's list with the merged one; the index is cleared next so that no entries
  // made for the old list remain.
  page.warnings = page_warnings;
  page.warning_index.clear();
  // Copied, not moved: the page keeps its own warnings, and the run gathers them for the final
  // result.
  run.warnings.insert(run.warnings.end(), page_warnings.begin(), page_warnings.end());
  // Handed over as soon as it is done, so if a later page fails, the sink has already received the
  // earlier ones.
  return run.sink.emit_page(std::move(page));
}

}  // namespace

// Follows the package from its relationships to the root sequence, then to each document and its
// pages, with one run state passed along. The first error ends the conversion.
Result<Warnings> convert_xps_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink) {
  auto rels = read_root_rels(package, options.max_xml_events);
  if (!rels.ok()) {
    return in_context("XPS package relationships are invalid", rels.error());
  }
  XpsRun run{package, options, sink, 0, 0, 0, 0, {}};
  // The root relationships were not read through read_xps_part, so their size is charged to the
  // total here.
  if (auto index = package.archive().find(kRootRelsPart)) {
    run.bytes_read = package.archive().entry(*index).uncompressed_size;
  }
  // That charge skipped the usual limit test, so it is made by hand.
  if (run.bytes_read > options.max_input_bytes) {
    return ConvertError::limit("XPS relationship data exceeds the input limit");
  }
  LQ_ASSIGN_OR_RETURN(const std::string root, fixed_representation_root(*rels));
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> root_bytes, read_xps_part(package, root, options, run.bytes_read));
  LQ_ASSIGN_OR_RETURN(std::string root_text, decode_xps_xml_part(root_bytes, "fixed document sequence"));
  root_bytes = {};
  LQ_ASSIGN_OR_RETURN(std::vector<std::string> documents,
                      parse_xps_document_sequence(root_text, root, options.max_xml_events));
  std::uint64_t document_number = 0;
  for (const std::string& document : documents) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_xps_part(package, document, options, run.bytes_read));
    LQ_ASSIGN_OR_RETURN(std::string text, decode_xps_xml_part(bytes, "FixedDocument"));
    bytes = {};
    LQ_ASSIGN_OR_RETURN(std::vector<XpsPageContent> pages,
                        parse_xps_fixed_document(text, document, options.max_xml_events));
    // The whole list of a document is counted before its first page is converted, so a document
    // that breaks the limit emits nothing, though earlier documents may already have done so.
    run.page_entries = sat_add(run.page_entries, pages.size());
    if (run.page_entries > kMaxPackagePages) {
      return ConvertError::limit("XPS package exceeds " + std::to_string(kMaxPackagePages) + " pages");
    }
    // Counted from one, for use in the page titles.
    document_number += 1;
    for (const XpsPageContent& entry : pages) LQ_TRY(convert_page(run, entry, document_number));
  }
  // Different pages often raise the same text; it stays on each page but appears once in the
  // result.
  return dedup_strings(std::move(run.warnings));
}

}  // namespace xps

ConvertResult convert_xps(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(CPath c_path, CPath::make(input_path));
  struct stat st {};
  // The size is checked before the package is opened, so a file that is too big is refused without
  // reading its contents. A size equal to the limit is accepted.
  if (::stat(c_path.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > options.max_input_bytes) {
    return ConvertError::limit("XPS package is " + std::to_string(size) + " bytes; maximum is " +
                               std::to_string(options.max_input_bytes) + " bytes");
  }
  // The entry limit is given at opening too, and a failure keeps its own error under the added
  // context.
  auto package = open_opc_package(input_path, options.max_zip_entry_bytes);
  if (!package.ok()) {
    return in_context("failed to open XPS package", package.error());
  }
  return xps::convert_xps_package(*package, options, sink);
}

}  // namespace lq
