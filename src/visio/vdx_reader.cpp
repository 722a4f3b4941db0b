// The Visio 2003 XML drawing entry: one streaming scan of the drawing; each Page element is
// copied event by event into a PageContents document of its own, which the shared page
// parser and renderer draw as soon as the page ends. One page document is held at a time.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "visio/internal.hpp"
#include "visio/visio.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace visio {
namespace {

// One VdxScan lasts for the whole drawing: convert_vdx_bytes pulls the events and hands start,
// empty and end tags to handlers, which skip them or append their raw bytes to the open
// CapturedPage. When the page's own end tag arrives, the captured text is closed as a standalone
// document and goes to render_vdx_page, which parses, draws and emits it. Text between tags
// follows the same rule: kept inside a page, dropped outside. The root must come first, because
// its namespace declarations are repeated in each page document.
constexpr std::uint64_t kMaxVdxInputBytes = 536870912;
constexpr std::size_t kMaxVdxDepth = 256;

struct VdxPageAttributes {
  std::string id;
  std::string name;
  bool is_background = false;
  bool has_back_page = false;
};

struct CapturedPage {
  std::string document;
  VdxPageAttributes attributes;
  // Counts the open elements of the capture, Page itself included, so it is 1 while only the Page
  // is open.
  std::uint64_t depth = 0;
};

// convert_vdx_bytes fills this aggregate by position, so a field added or moved here needs the
// same change there. pages_met includes background pages; emitted counts only pages numbered for
// output.
struct VdxScan {
  const ConvertOptions& options;
  PageSink& sink;
  std::string namespace_attributes;
  bool root_seen = false;
  std::uint64_t depth = 0;
  std::uint64_t pages_met = 0;
  std::optional<CapturedPage> page;
  bool background = false;
  std::uint64_t emitted = 0;
  std::vector<std::string> warnings;
};

// The root's xmlns, xmlns:* and xml:space attributes, as written.
std::string collect_namespace_attributes(const xml::XmlTag& tag) {
  // A prefix declared on the root would be undeclared once a Page is cut out of the drawing, so
  // the declarations travel with it. The leading space of each attribute lets the result follow
  // the element name directly.
  std::string out;
  for (auto it = tag.attrs(false); auto item = it.next();) {
    if (!item->ok()) continue;
    const std::string_view key = item->attr.key;
    if (!is_valid_utf8(key)) continue;
    if (key == "xmlns" || key.starts_with("xmlns:") || key == "xml:space") {
      out += ' ';
      out += item->attr.raw;
    }
  }
  return out;
}

// An empty NameU counts as absent and gives way to Name; with neither, the name stays empty and
// render_vdx_page adds a warning. An empty BackPage or "0" is read as no back page.
VdxPageAttributes read_vdx_page_attributes(const xml::XmlTag& tag) {
  VdxPageAttributes page;
  page.id = xml::attr_local(tag, "ID").value_or("");
  auto name = xml::attr_local(tag, "NameU");
  if (!name || name->empty()) name = xml::attr_local(tag, "Name");
  page.name = name.value_or("");
  const auto background = xml::attr_local(tag, "IsBackground");
  page.is_background = background && (*background == "1" || equals_ascii_ci(*background, "true"));
  const auto back = xml::attr_local(tag, "BackPage");
  page.has_back_page = back && !back->empty() && *back != "0";
  return page;
}

std::string start_vdx_page_document(const std::string& namespace_attributes) {
  return "<PageContents" + namespace_attributes + ">";
}

std::string finish_vdx_page_document(std::string document) { return document + "</PageContents>"; }

// Runs after each append, so a capture passes the cap by one event at most before the scan fails.
// The closing tag added at the end is not measured.
Status check_size(const CapturedPage& page) {
  if (page.document.size() > kMaxPartBytes) {
    return ConvertError::limit("VDX page exceeds " + std::to_string(kMaxPartBytes) + " bytes");
  }
  return ok_status();
}

Status render_vdx_page(VdxScan& scan, std::string_view document, const VdxPageAttributes& attributes) {
  // Background pages leave before the counter moves, so output numbers have no gaps: a background
  // page followed by two drawings gives pages 1 and 2.
  if (attributes.is_background) return ok_status();
  const std::uint64_t limit = std::min<std::uint64_t>(scan.options.max_pages, kMaxPageEntries);
  if (scan.emitted >= limit)
    return ConvertError::limit("VDX document exceeds " + std::to_string(limit) + " output pages");
  const std::uint64_t number = ++scan.emitted;
  // The event budget starts afresh for each page document, apart from the count kept by the outer
  // scan.
  LQ_ASSIGN_OR_RETURN(ParsedVisioPage parsed, parse_visio_page_part(document, scan.options.max_xml_events, "VDX Page"));
  Page page = render_visio_page(parsed, number, attributes.name, attributes.id);
  if (attributes.name.empty()) {
    add_warning(page, "VDX page " + std::to_string(number) + " has no name; a generic title is used");
  }
  if (page.nodes.empty()) add_warning(page, std::string(kNoShapesWarning));
  merge_visio_warnings(scan.warnings, page.warnings);
  return scan.sink.emit_page(std::move(page));
}

// Works on the opening tag, so a drawing with too many pages fails before the next one is
// captured. Background pages count here too; they are captured like the others and dropped only in
// render_vdx_page.
Status count_page(VdxScan& scan, const xml::XmlTag& tag, VdxPageAttributes& attributes) {
  if (scan.pages_met >= kMaxPageEntries) {
    return ConvertError::limit("VDX document exceeds " + std::to_string(kMaxPageEntries) + " pages");
  }
  scan.pages_met += 1;
  attributes = read_vdx_page_attributes(tag);
  if (attributes.is_background || attributes.has_back_page) scan.background = true;
  return ok_status();
}

Status on_start(VdxScan& scan, const xml::XmlEvent& event) {
  const std::string_view name = event.tag.local_name();
  if (!scan.root_seen) {
    if (name != "VisioDocument") {
      return ConvertError::invalid("VDX root is <" + std::string(name) + ">; expected <VisioDocument>");
    }
    scan.namespace_attributes = collect_namespace_attributes(event.tag);
  }
  scan.root_seen = true;
  if (++scan.depth > kMaxVdxDepth) {
    return ConvertError::limit("VDX document exceeds XML nesting limit " + std::to_string(kMaxVdxDepth));
  }
  // An open page claims each start tag, even a nested one called Page, so this test must stay
  // ahead of the name test below.
  if (scan.page) {
    scan.page->document.append(event.raw);
    scan.page->depth += 1;
    return check_size(*scan.page);
  }
  if (name != "Page") return ok_status();
  CapturedPage page;
  LQ_TRY(count_page(scan, event.tag, page.attributes));
  page.document = start_vdx_page_document(scan.namespace_attributes);
  page.document.append(event.raw);
  page.depth = 1;
  scan.page = std::move(page);
  return check_size(*scan.page);
}

// An empty tag has no end event, so neither depth counter moves here. An empty Page never becomes
// scan.page: its document is built and rendered at once.
Status on_empty(VdxScan& scan, const xml::XmlEvent& event) {
  const std::string_view name = event.tag.local_name();
  if (!scan.root_seen) {
    if (name == "VisioDocument") {
      scan.root_seen = true;
      scan.namespace_attributes = collect_namespace_attributes(event.tag);
    }
    return ok_status();
  }
  if (scan.page) {
    scan.page->document.append(event.raw);
    return check_size(*scan.page);
  }
  if (name != "Page") return ok_status();
  VdxPageAttributes attributes;
  LQ_TRY(count_page(scan, event.tag, attributes));
  std::string document = start_vdx_page_document(scan.namespace_attributes);
  document.append(event.raw);
  return render_vdx_page(scan, finish_vdx_page_document(std::move(document)), attributes);
}

Status on_end(VdxScan& scan, const xml::XmlEvent& event) {
  if (scan.depth > 0) scan.depth -= 1;
  if (!scan.page) return ok_status();
  // Decided before the depth goes down. For a Page holding one Shapes element the depth runs 1, 2,
  // 1, and the end tag met at 1 closes the capture.
  const bool own_end = event.tag.local_name() == "Page" && scan.page->depth == 1;
  scan.page->document.append(event.raw);
  LQ_TRY(check_size(*scan.page));
  if (scan.page->depth > 0) scan.page->depth -= 1;
  if (!own_end) return ok_status();
  // Moved out and reset first, so the scan already stands outside a page when rendering starts.
  CapturedPage page = std::move(*scan.page);
  scan.page.reset();
  return render_vdx_page(scan, finish_vdx_page_document(std::move(page.document)), page.attributes);
}

}  // namespace

Result<Warnings> convert_vdx_bytes(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  VdxScan scan{options, sink, {}, false, 0, 0, std::nullopt, false, 0, {}};
  xml::XmlReader reader(text);
  for (std::uint64_t n = 1;; ++n) {
    // The Eof event uses up budget as well: with a maximum of 5, four events and the end fit,
    // while a fifth event makes the sixth turn fail.
    if (n > options.max_xml_events) {
      return ConvertError::limit("VDX document exceeds " + std::to_string(options.max_xml_events) + " XML events");
    }
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Eof:
        if (!scan.root_seen) return ConvertError::invalid("VDX document is empty");
        if (scan.page) return ConvertError::invalid("VDX document ended inside a Page entry");
        // A drawing with background pages only ends here, since they never raise emitted.
        if (scan.emitted == 0) return ConvertError::invalid("VDX document contains no foreground drawing pages");
        if (scan.background) add_warning_to_list(scan.warnings, kBackgroundWarning);
        return std::move(scan.warnings);
      case xml::XmlEventKind::DocType: return ConvertError::invalid("VDX document type declarations are not supported");
      case xml::XmlEventKind::Start: LQ_TRY(on_start(scan, event)); break;
      case xml::XmlEventKind::Empty: LQ_TRY(on_empty(scan, event)); break;
      case xml::XmlEventKind::End: LQ_TRY(on_end(scan, event)); break;
      default:
        if (scan.page) {
          scan.page->document.append(event.raw);
          LQ_TRY(check_size(*scan.page));
        }
        break;
    }
  }
}

}  // namespace visio

ConvertResult convert_visio(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, visio::kMaxVdxInputBytes);
  auto bytes = read_input_bounded(input_path, cap, "VDX input");
  if (!bytes.ok()) {
    // Only the limit error is reworded, to name the cap in force; other read errors pass through
    // unchanged.
    if (bytes.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("VDX input exceeds maximum limit of " + std::to_string(cap) + " bytes");
    }
    return std::move(bytes).error();
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return visio::convert_vdx_bytes(text, options, sink);
}

}  // namespace lq
