// The Visio package entry: the document part through the package relationships, the pages
// part through the document's, the list of pages, and for every foreground page its page
// part parsed, drawn and emitted. Every XML part is read whole under a per-part cap and a
// package-wide total.
#include <algorithm>

#include "base/ascii.hpp"
#include "visio/internal.hpp"
#include "visio/visio.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_part_names.hpp"
#include "zip/opc_relationships.hpp"

namespace lq {
namespace visio {
namespace {

// Conversion walks from the package relationships to the document part, from there to the pages
// part, and through its entries to one page part each. A single running total, passed by
// reference, is charged for the parts read on the way, so the order of reads decides which part
// meets the cap. The page list is checked in full before the first page is drawn. Pages then go to
// the sink one by one, and the first error ends the conversion. With part cap 33554432, sixteen
// full parts exactly reach this total.
constexpr std::uint64_t kMaxTotalXmlBytes = 536870912;

struct VisioPageEntry {
  std::string id;
  std::string name;
  std::optional<std::string> rel_id;
  // Holds just the PageWidth and PageHeight cells of the pages part, which draw_page puts ahead of
  // the values in the page part.
  CellMap sheet_cells;
  bool is_background = false;
  bool has_back_page = false;
};

Status add_visio_xml_bytes(std::uint64_t& total, std::uint64_t count, std::uint64_t max_input_bytes) {
  // Tested by subtraction before the addition, because an unsigned sum would wrap round and slip
  // under the cap.
  if (total > UINT64_MAX - count) return ConvertError::limit("Visio XML byte count overflowed");
  total += count;
  const std::uint64_t cap = std::min(max_input_bytes, kMaxTotalXmlBytes);
  // A total equal to the cap still passes. The count has already grown when this fails, so the
  // total is of no use after an error.
  if (total > cap) {
    return ConvertError::limit("Visio package XML exceeds the " + std::to_string(cap) + "-byte total read limit");
  }
  return ok_status();
}

// The part is held to its own cap while it is read, and charged to the package total only
// afterwards, when its real size is known.
Result<std::string> read_visio_xml_part(const OpcPackage& package, std::string_view part, std::uint64_t& total,
                                        std::uint64_t max_input_bytes) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_package_entry(package, part, kMaxPartBytes));
  LQ_TRY(add_visio_xml_bytes(total, bytes.size(), max_input_bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Reads only as far as the first tag, so the part's later markup is not examined here. Text,
// comments and declarations ahead of the root use up budget too. The comparison takes the local
// name, so the root may carry any namespace prefix.
Status check_visio_root(std::string_view text, std::string_view part, std::string_view expected, std::uint64_t budget) {
  xml::XmlReader reader(text);
  const std::string name(part);
  for (std::uint64_t n = 1;; ++n) {
    if (n > budget) {
      return ConvertError::limit("Visio XML part " + name + " exceeds " + std::to_string(budget) + " events");
    }
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) return ConvertError::invalid("Visio XML part " + name + " is empty");
    if (event.kind == xml::XmlEventKind::DocType) {
      return ConvertError::invalid("Visio XML part " + name + " contains a document type declaration");
    }
    if (event.is_tag()) {
      const std::string_view local = event.tag.local_name();
      if (local == expected) return ok_status();
      return ConvertError::invalid("Visio part " + name + " has root <" + std::string(local) + ">; expected <" +
                                   std::string(expected) + ">");
    }
  }
}

// ID names the page, while id in lower case holds the relationship; they are separate attributes.
// An empty NameU gives way to Name. The relationship found here is provisional, since a Rel child
// read later may replace it.
VisioPageEntry read_visio_page_attributes(const xml::XmlTag& tag) {
  VisioPageEntry entry;
  const auto back = xml::attr_local(tag, "BackPage");
  entry.has_back_page = back && !back->empty() && *back != "0";
  entry.id = xml::attr_local(tag, "ID").value_or("");
  auto name = xml::attr_local(tag, "NameU");
  if (!name || name->empty()) name = xml::attr_local(tag, "Name");
  entry.name = name.value_or("");
  entry.rel_id = xml::attr_local(tag, "id");
  const auto background = xml::attr_local(tag, "IsBackground");
  entry.is_background = background && (*background == "1" || equals_ascii_ci(*background, "true"));
  return entry;
}

// Called when the Page is complete, because the relationship id may come from a child element.
// Background entries must satisfy the same checks and count towards this limit, although they are
// not drawn.
Status push_visio_page_entry(std::vector<VisioPageEntry>& list, VisioPageEntry entry) {
  if (entry.id.empty() || !entry.rel_id || entry.rel_id->empty()) {
    return ConvertError::invalid("Visio Page entry is missing ID or relationship id");
  }
  if (list.size() >= kMaxPageEntries) {
    return ConvertError::limit("Visio pages part exceeds " + std::to_string(kMaxPageEntries) + " pages");
  }
  list.push_back(std::move(entry));
  return ok_status();
}

Result<std::vector<VisioPageEntry>> parse_visio_pages_part(std::string_view text, std::uint64_t budget) {
  xml::XmlReader reader(text);
  std::vector<VisioPageEntry> entries;
  // The Page whose end tag is still to come; Rel and PageSheet are looked at only while it is set.
  std::optional<VisioPageEntry> open;
  bool in_sheet = false;
  for (std::uint64_t n = 1;; ++n) {
    if (n > budget) return ConvertError::limit("Visio pages part exceeds " + std::to_string(budget) + " XML events");
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) break;
    if (event.kind == xml::XmlEventKind::DocType) {
      return ConvertError::invalid("Visio pages part contains a document type declaration");
    }
    const std::string_view name = event.tag.local_name();
    const bool start = event.kind == xml::XmlEventKind::Start;
    if (event.is_tag() && name == "Page") {
      if (!start) {
        // An empty Page can have no Rel child, so its own attributes must already supply the
        // relationship id.
        LQ_TRY(push_visio_page_entry(entries, read_visio_page_attributes(event.tag)));
      } else if (open) {
        return ConvertError::invalid("Visio pages part contains nested Page entries");
      } else {
        open = read_visio_page_attributes(event.tag);
      }
    } else if (event.kind == xml::XmlEventKind::End && name == "Page") {
      if (open) {
        LQ_TRY(push_visio_page_entry(entries, std::move(*open)));
        open.reset();
      }
    } else if (event.is_tag() && name == "Rel" && open) {
      // A Rel without an id leaves the value from the Page tag in place.
      if (auto id = xml::attr_local(event.tag, "id")) open->rel_id = std::move(id);
    } else if (start && name == "PageSheet" && open) {
      // Only a real start tag opens the sheet; an empty PageSheet has no end event to clear the
      // flag again.
      in_sheet = true;
    } else if (event.kind == xml::XmlEventKind::End && name == "PageSheet") {
      in_sheet = false;
    } else if (event.is_tag() && name == "Cell" && in_sheet && open) {
      auto n_attr = xml::attr_local(event.tag, "N");
      auto v_attr = xml::attr_local(event.tag, "V");
      if (n_attr && v_attr && (*n_attr == "PageWidth" || *n_attr == "PageHeight")) {
        // A repeated cell overwrites the earlier one, so the last value in the sheet counts.
        open->sheet_cells[*n_attr] = std::move(*v_attr);
      }
    }
  }
  if (open) return ConvertError::invalid("Visio pages part ended inside a Page entry");
  return entries;
}

// The first relationship whose type ends with `suffix` and resolves against `source`.
std::optional<std::string> find_rel(const RelationshipMap& rels, std::string_view suffix, std::string_view source) {
  std::vector<std::string> ids;
  for (const auto& [id, rel] : rels) {
    // Comparing the end of the type accepts the same relationship under different namespace
    // prefixes.
    if (rel.rel_type.ends_with(suffix)) ids.push_back(id);
  }
  // The map has no order; the smallest id is taken so that the choice is stable.
  std::sort(ids.begin(), ids.end());
  // The order is that of strings, not numbers: "rId10" is tried before "rId2". An id that does not
  // resolve is passed over for the next one.
  for (const std::string& id : ids) {
    if (auto part = resolve_rel_id(rels, id, source)) return part;
  }
  return std::nullopt;
}

// The relationship readers return a parsed map without its byte count, so the size is taken from
// the archive entry. A part without a relationships entry adds 0 to the total.
std::uint64_t rels_part_size(const OpcPackage& package, std::string_view part) {
  auto name = part_rels_name(part);
  if (!name.ok()) return 0;
  const auto index = package.archive().find(*name);
  return index ? package.archive().entry(*index).uncompressed_size : 0;
}

// Draws one foreground page from relationship to sink. number is its position among the foreground
// pages, so background pages leave no gaps in the output.
Status draw_page(const OpcPackage& package, const ConvertOptions& options, PageSink& sink, std::uint64_t& total,
                 const VisioPageEntry& entry, std::uint64_t number, const RelationshipMap& rels,
                 const std::string& pages_part, std::vector<std::string>& warnings) {
  const auto part = resolve_rel_id(rels, entry.rel_id.value_or(""), pages_part);
  if (!part) {
    return ConvertError::invalid("Visio page '" + entry.name + "' has no safe internal page relationship");
  }
  LQ_ASSIGN_OR_RETURN(std::string text, read_visio_xml_part(package, *part, total, options.max_input_bytes));
  // The root check and the parser each get the full event budget; neither uses up the other's.
  LQ_TRY(check_visio_root(text, *part, "PageContents", options.max_xml_events));
  LQ_ASSIGN_OR_RETURN(ParsedVisioPage parsed, parse_visio_page_part(text, options.max_xml_events, *part));
  text = {};
  // Each dimension is replaced on its own: a sheet with only PageWidth leaves the height from the
  // page part. The value parsed so far is handed over as the default.
  if (entry.sheet_cells.contains("PageWidth")) {
    LQ_ASSIGN_OR_RETURN(parsed.page_width,
                        read_page_dimension(entry.sheet_cells, "PageWidth", pages_part, parsed.page_width));
    parsed.has_page_width = true;
  }
  if (entry.sheet_cells.contains("PageHeight")) {
    LQ_ASSIGN_OR_RETURN(parsed.page_height,
                        read_page_dimension(entry.sheet_cells, "PageHeight", pages_part, parsed.page_height));
    parsed.has_page_height = true;
  }
  Page page = render_visio_page(parsed, number, entry.name, entry.id);
  if (entry.name.empty()) {
    add_warning(page, "Visio page " + std::to_string(number) + " has no name; a generic title is used");
  }
  // Comes after rendering, when the nodes are known, and before the merge, so that the notice
  // reaches both the page and the converter.
  if (page.nodes.empty()) add_warning(page, std::string(kNoShapesWarning));
  // Must precede emit_page, because the page is moved away there.
  merge_visio_warnings(warnings, page.warnings);
  return sink.emit_page(std::move(page));
}

}  // namespace

Result<Warnings> convert_vsdx_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(RelationshipMap root_rels, read_root_rels(package, options.max_xml_events));
  // The most specific type is tried first, then the general office type, then the usual path,
  // which helps when the relationships name no document. The empty source stands for the package
  // root.
  std::optional<std::string> document = find_rel(root_rels, "visioDocument", "");
  if (!document) document = find_rel(root_rels, "officeDocument", "");
  if (!document && package_has_entry(package, "visio/document.xml")) document = "visio/document.xml";
  if (!document) return ConvertError::invalid("Visio package has no internal document part");
  std::uint64_t total = 0;
  std::vector<std::string> warnings;
  {
    // The document part is read only to confirm its root and to charge its size; the block lets
    // its text go before the pages are loaded.
    LQ_ASSIGN_OR_RETURN(std::string text, read_visio_xml_part(package, *document, total, options.max_input_bytes));
    LQ_TRY(check_visio_root(text, *document, "VisioDocument", options.max_xml_events));
  }
  LQ_ASSIGN_OR_RETURN(RelationshipMap document_rels,
                      read_part_rels(package, *document, options.max_xml_events, kMaxPartBytes));
  // Charged after the read, which has its own per-part cap.
  LQ_TRY(add_visio_xml_bytes(total, rels_part_size(package, *document), options.max_input_bytes));
  std::optional<std::string> pages_part = find_rel(document_rels, "pages", *document);
  if (!pages_part && package_has_entry(package, "visio/pages/pages.xml")) pages_part = "visio/pages/pages.xml";
  if (!pages_part) return ConvertError::invalid("Visio document has no pages part");
  LQ_ASSIGN_OR_RETURN(std::string pages_text,
                      read_visio_xml_part(package, *pages_part, total, options.max_input_bytes));
  LQ_ASSIGN_OR_RETURN(std::vector<VisioPageEntry> entries, parse_visio_pages_part(pages_text, options.max_xml_events));
  pages_text = {};
  // Must run before the background entries are erased, or a drawing would lose the warning about
  // them.
  if (std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.is_background || e.has_back_page; })) {
    add_warning_to_list(warnings, kBackgroundWarning);
  }
  std::erase_if(entries, [](const VisioPageEntry& e) { return e.is_background; });
  if (entries.empty()) return ConvertError::invalid("Visio drawing contains no pages");
  // Counted after the erase, so background pages do not use up max_pages: with a maximum of 2, two
  // drawings and one background page pass. A drawing over the limit fails before a page reaches
  // the sink.
  const std::uint64_t limit = std::min<std::uint64_t>(options.max_pages, kMaxPageEntries);
  if (entries.size() > limit) {
    return ConvertError::limit("Visio drawing contains " + std::to_string(entries.size()) + " pages; maximum is " +
                               std::to_string(limit));
  }
  // Read once and shared by the whole loop, since the page relationships belong to the pages part.
  LQ_ASSIGN_OR_RETURN(RelationshipMap page_rels,
                      read_part_rels(package, *pages_part, options.max_xml_events, kMaxPartBytes));
  LQ_TRY(add_visio_xml_bytes(total, rels_part_size(package, *pages_part), options.max_input_bytes));
  std::uint64_t number = 0;
  for (const VisioPageEntry& entry : entries) {
    // A failure stops the loop, but pages emitted before it have already gone to the sink.
    LQ_TRY(draw_page(package, options, sink, total, entry, ++number, page_rels, *pages_part, warnings));
  }
  return warnings;
}

}  // namespace visio

ConvertResult convert_vsdx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The option can lower the entry limit but not raise it above the part cap.
  auto package =
      open_opc_package(input_path, std::min<std::uint64_t>(options.max_zip_entry_bytes, visio::kMaxPartBytes));
  if (!package.ok()) {
    return in_context("failed to open Visio package", package.error());
  }
  return visio::convert_vsdx_package(*package, options, sink);
}

}  // namespace lq
