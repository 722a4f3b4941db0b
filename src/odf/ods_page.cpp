// The page a spreadsheet prints on: the page layout of the master page its first sheet's
// table style names, as the office suite prints the sheet. The page is a courtesy to the
// layout, so a style text that does not read leaves the default page rather than failing.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text_utf8.hpp"
#include "odf/internal.hpp"
#include "odf/ods_internal.hpp"
#include "odf/odt_internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::odf {
namespace {

// Table styles read before the first sheet; more are not looked at.
constexpr std::size_t kMaxTableStyles = 10000;

// The master page the first sheet's table style names, read from the content's automatic
// styles (which come before the body) and the first table's style name; none when the
// first table names no style with one, or the text does not read within its events.
std::optional<std::string> first_sheet_master(std::string_view content, std::uint64_t max_events) {
  xml::XmlReader reader(content);
  std::unordered_map<std::string, std::string> masters;  // table style -> master page
  for (std::uint64_t events = 0; events < max_events; ++events) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return std::nullopt;
    if (event->kind != xml::XmlEventKind::Start && event->kind != xml::XmlEventKind::Empty) continue;
    const std::string_view local = event->tag.local_name();
    if (local == "style" && xml::attr_local(event->tag, "family") == "table" && masters.size() < kMaxTableStyles) {
      std::optional<std::string> name = xml::attr_local(event->tag, "name");
      std::optional<std::string> master = xml::attr_local(event->tag, "master-page-name");
      if (name && master) masters[std::move(*name)] = std::move(*master);
    } else if (local == "table") {
      const std::optional<std::string> style = xml::attr_local(event->tag, "style-name");
      if (!style) return std::nullopt;
      const auto found = masters.find(*style);
      if (found == masters.end()) return std::nullopt;
      return found->second;
    }
  }
  return std::nullopt;
}

std::optional<PageGeometry> master_layout(const OdtStyleSheet& sheet, const std::string& master) {
  const auto layout = sheet.master_layouts.find(master);
  if (layout == sheet.master_layouts.end()) return std::nullopt;
  const auto found = sheet.page_layouts.find(layout->second);
  if (found == sheet.page_layouts.end()) return std::nullopt;
  return found->second;
}

}  // namespace

PageGeometry ods_page_geometry(std::string_view content, const OpcPackage* package, std::uint64_t max_events) {
  OdtStyleSheet sheet;
  std::optional<std::string> styles;
  if (package) {
    Result<std::optional<std::vector<std::uint8_t>>> bytes =
        read_package_entry_opt(*package, "styles.xml", package->max_entry_bytes());
    if (!bytes.ok() || !*bytes) return PageGeometry{};
    styles.emplace(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
    if (!is_valid_utf8(*styles)) return PageGeometry{};
  }
  // A package keeps its page layouts and master pages in styles.xml, a flat file in its one
  // document.
  const std::string_view masters_text = styles ? std::string_view(*styles) : content;
  if (!parse_odt_styles(sheet, masters_text, max_events, "").ok()) return PageGeometry{};
  if (const std::optional<std::string> master = first_sheet_master(content, max_events)) {
    if (const auto geometry = master_layout(sheet, *master)) return checked_page_geometry(*geometry);
  }
  // A sheet without a master page of its own prints on the default one.
  if (const auto geometry = master_layout(sheet, "Default")) return checked_page_geometry(*geometry);
  if (sheet.first_master) {
    if (const auto geometry = master_layout(sheet, *sheet.first_master)) return checked_page_geometry(*geometry);
  }
  return PageGeometry{};
}

}  // namespace lq::odf
