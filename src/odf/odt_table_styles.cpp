// The table styles of a text document: each table cell style's borders (fo:border and its
// four sides), padding and background colour, and each table column style's width. Read in
// a scan of their own over a style text that parse_odt_styles has already read whole.
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "odf/internal.hpp"
#include "odf/odt_internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::odf {
namespace {

constexpr std::size_t kMaxTableStyleEntries = 100000;
// Borders and padding beyond these are not what a cell is drawn with.
constexpr double kMaxBorderWidth = 72;
constexpr double kMaxCellPadding = 720;
constexpr double kMaxColumnWidth = 14400;

bool is_hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1)) {
    if (ascii_hex_value(c) < 0) return false;
  }
  return true;
}

// A border value: a width, a line style and a colour in any order ("0.5pt solid #000000");
// "none" and "hidden" draw no line, nor does a value without a width.
CellBorder read_border(std::string_view value) {
  CellBorder border;
  bool drawn = true;
  std::size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && value[at] == ' ') ++at;
    const std::size_t begin = at;
    while (at < value.size() && value[at] != ' ') ++at;
    const std::string_view token = value.substr(begin, at - begin);
    if (token.empty()) continue;
    if (token == "none" || token == "hidden") {
      drawn = false;
    } else if (is_hex_colour(token)) {
      border.color = ascii_lower(token);
    } else if (const std::optional<double> width = parse_odf_length(token)) {
      if (*width > 0 && *width <= kMaxBorderWidth) border.width = *width;
    }
  }
  if (!drawn) border.width = 0;
  return border;
}

void read_cell_properties(const xml::XmlTag& tag, CellLook& look) {
  if (const auto all = xml::attr_local(tag, "border")) look.borders.fill(read_border(*all));
  static constexpr std::string_view kSides[] = {"border-top", "border-right", "border-bottom", "border-left"};
  static constexpr std::string_view kPadding[] = {"padding-top", "padding-right", "padding-bottom", "padding-left"};
  for (std::size_t side = 0; side < 4; ++side) {
    if (const auto value = xml::attr_local(tag, kSides[side])) look.borders[side] = read_border(*value);
  }
  const auto padding = [](const std::optional<std::string>& text, double& target) {
    if (!text) return;
    const std::optional<double> value = parse_odf_length(*text);
    if (value && *value >= 0 && *value <= kMaxCellPadding) target = *value;
  };
  for (double& side : look.padding) padding(xml::attr_local(tag, "padding"), side);
  for (std::size_t side = 0; side < 4; ++side) padding(xml::attr_local(tag, kPadding[side]), look.padding[side]);
  if (const auto background = xml::attr_local(tag, "background-color")) {
    if (is_hex_colour(*background)) {
      look.background = ascii_lower(*background);
    } else if (*background == "transparent") {
      look.background.reset();
    }
  }
}

struct TableStyleScan {
  OdtStyleSheet& sheet;
  std::optional<std::string> cell_style;    // the open table cell style
  std::optional<std::string> column_style;  // the open table column style

  void start(const xml::XmlTag& tag) {
    const std::string_view local = tag.local_name();
    if (local == "style") {
      cell_style.reset();
      column_style.reset();
      const std::optional<std::string> family = xml::attr_local(tag, "family");
      std::optional<std::string> name = xml::attr_local(tag, "name");
      if (!family || !name || name->size() > kMaxOdtIdentifierBytes) return;
      if (sheet.cell_styles.size() + sheet.column_widths.size() >= kMaxTableStyleEntries) return;
      if (*family == "table-cell") {
        sheet.cell_styles.try_emplace(*name);
        cell_style = std::move(name);
      } else if (*family == "table-column") {
        column_style = std::move(name);
      }
    } else if (local == "table-cell-properties" && cell_style) {
      read_cell_properties(tag, sheet.cell_styles[*cell_style]);
    } else if (local == "table-column-properties" && column_style) {
      const std::optional<std::string> width = xml::attr_local(tag, "column-width");
      const std::optional<double> points = width ? parse_odf_length(*width) : std::nullopt;
      if (points && *points > 0 && *points <= kMaxColumnWidth) sheet.column_widths[*column_style] = *points;
    }
  }
};

}  // namespace

Status parse_odt_table_styles(OdtStyleSheet& sheet, std::string_view text, std::uint64_t max_events) {
  xml::XmlReader reader(text);
  TableStyleScan scan{sheet, std::nullopt, std::nullopt};
  for (std::uint64_t events = 0; events < max_events; ++events) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: scan.start(event.tag); break;
      case xml::XmlEventKind::End:
        if (event.tag.local_name() == "style") {
          scan.cell_style.reset();
          scan.column_style.reset();
        }
        break;
      case xml::XmlEventKind::Eof: return ok_status();
      default: break;
    }
  }
  return ok_status();
}

}  // namespace lq::odf
