// Tables of the text body: rows and cells with their repeat counts expanded into copies,
// bounded before anything is copied; covered cells stay as empty cells.
#include <memory>
#include <string>
#include <utility>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "odf/odt_walk.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

constexpr std::string_view kMergedCellsNotice = "ODT merged table cells are not expanded in the preview";

// a * b added to `total`; false on overflow (total unchanged).
bool add_product(std::uint64_t& total, std::uint64_t a, std::uint64_t b) {
  const std::optional<std::uint64_t> product = checked_mul(a, b);
  const std::optional<std::uint64_t> sum = product ? checked_add(total, *product) : std::nullopt;
  if (!sum) return false;
  total = *sum;
  return true;
}

std::optional<std::uint64_t> read_span(const xml::XmlTag& tag, std::string_view local) {
  const std::optional<std::string> text = xml::attr_local(tag, local);
  return text ? parse_odf_u64(*text) : std::nullopt;
}

}  // namespace

Result<std::uint64_t> read_repeat_count(const xml::XmlTag& tag, std::string_view local) {
  const std::optional<std::string> text = xml::attr_local(tag, local);
  if (!text) return std::uint64_t{1};
  const std::optional<std::uint64_t> value = parse_odf_u64(*text);
  if (!value) return ConvertError::invalid("invalid OpenDocument repeat count for '" + std::string(local) + "'");
  if (*value < 1 || *value > kMaxOdtRepeat) {
    return ConvertError::limit(odf_limit_text("OpenDocument repeat count must be between 1 and ", kMaxOdtRepeat, ""));
  }
  return *value;
}

Status OdtBodyWalker::table_start(const xml::XmlTag& tag, std::string_view local, bool empty) {
  if (local == "table") {
    if (empty) return ok_status();
    if (table_) return open_inner_table();
    flush_paragraph();
    table_.emplace();
  } else if (local == "table-column") {
    if (table_) table_column(tag);
  } else if (local == "table-header-rows") {
    if (!empty && header_depth_ < UINT64_MAX) ++header_depth_;
  } else if (local == "table-row") {
    if (empty) return ok_status();
    if (row_) return ConvertError::invalid("nested OpenDocument table rows are invalid");
    row_.emplace();
    row_in_header_ = header_depth_ > 0;
    LQ_ASSIGN_OR_RETURN(row_repeat_, read_repeat_count(tag, "number-rows-repeated"));
  } else if (local == "table-cell") {
    cell_style_ = xml::attr_local(tag, "style-name");
    cell_type_.reset();
    const std::optional<std::uint64_t> columns = read_span(tag, "number-columns-spanned");
    cell_span_ = columns && *columns > 1 ? std::min<std::uint64_t>(*columns, kMaxOdtTableCells) : 1;
    if (empty) {
      LQ_ASSIGN_OR_RETURN(const std::uint64_t repeat, read_repeat_count(tag, "number-columns-repeated"));
      return finish_cell(std::string(), repeat);
    }
    if (cell_) return ConvertError::invalid("nested OpenDocument table cells are invalid");
    const std::optional<std::uint64_t> rows = read_span(tag, "number-rows-spanned");
    // Cells spanning rows are not merged; cells spanning columns are where the styled table
    // draws the table (see the table's end).
    if (rows && *rows > 1) record_once(merged_warned_, kMergedCellsNotice);
    if (cell_span_ > 1 && table_) table_->column_spans = true;
    cell_.emplace();
    LQ_ASSIGN_OR_RETURN(column_repeat_, read_repeat_count(tag, "number-columns-repeated"));
  } else if (local == "covered-table-cell") {
    cell_span_ = 1;
    cell_style_ = xml::attr_local(tag, "style-name");
    cell_type_.reset();
    if (empty) return finish_cell(std::string(), 1);
    cell_.emplace();
    column_repeat_ = 1;
  }
  return ok_status();
}

Status OdtBodyWalker::table_end(std::string_view local) {
  if (local == "table-header-rows") {
    if (header_depth_ > 0) --header_depth_;
  } else if (local == "table-cell" || local == "covered-table-cell") {
    if (!cell_) {
      return ConvertError::invalid(local == "table-cell" ? "ODT table cell ended without opening"
                                                         : "ODT covered cell ended without opening");
    }
    std::string text = std::move(*cell_);
    cell_.reset();
    const std::uint64_t repeat = column_repeat_;
    column_repeat_ = 1;
    return finish_cell(std::move(text), repeat);
  } else if (local == "table-row") {
    if (!row_) return ConvertError::invalid("ODT table row ended without opening");
    Status status = finish_row();
    row_.reset();
    row_repeat_ = 1;
    row_in_header_ = false;
    return status;
  } else if (local == "table") {
    if (!table_) return ConvertError::invalid("ODT table ended without opening");
    OdtTableBuilder built = std::move(*table_);
    table_.reset();
    if (!outer_tables_.empty()) {
      return close_inner_table(std::move(built));
    }
    if (built.header.empty() && built.rows.empty()) return ok_status();
    // Cells wrap, as an office suite shows them, rather than losing their text to "…". A
    // table whose cells or columns the document styles is drawn in those styles.
    // Pictures and tables in cells are drawn only by the styled table, so a table holding
    // one is drawn so.
    const bool styled = built.styled || !built.look.pictures.empty() || !built.look.tables.empty();
    if (built.column_spans && !styled) record_once(merged_warned_, kMergedCellsNotice);
    auto [table, look] = finished_table(std::move(built));
    emit_block(DocumentBlock{DocumentBlock::Table{std::move(table), true, styled ? std::move(look) : nullptr}});
  }
  return ok_status();
}

// A table as built, its header taken from its first row when it has no header rows, and
// its look with it.
std::pair<Table, std::shared_ptr<const TableLook>> OdtBodyWalker::finished_table(OdtTableBuilder built) {
  Table table;
  const bool header_from_rows = built.header.empty() && !built.rows.empty();
  if (header_from_rows) {
    table.header = std::move(built.rows.front());
    built.rows.erase(built.rows.begin());
  } else {
    table.header = std::move(built.header);
  }
  table.rows = std::move(built.rows);
  std::size_t columns = table.header.size();
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  table.alignments.assign(columns, ColumnAlignment::Left);
  if (header_from_rows) {
    if (!built.look.rows.empty()) {
      built.look.header = std::move(built.look.rows.front());
      built.look.rows.erase(built.look.rows.begin());
    }
    for (CellPicture& picture : built.look.pictures) picture.row = picture.row > 0 ? picture.row - 1 : 0;
    for (CellTable& inner : built.look.tables) inner.row = inner.row > 0 ? inner.row - 1 : 0;
    for (CellSpan& span : built.look.spans) span.row = span.row > 0 ? span.row - 1 : 0;
  }
  return {std::move(table), std::make_shared<const TableLook>(std::move(built.look))};
}

// A table in a cell of the open one: the outer table's state set aside until it ends.
Status OdtBodyWalker::open_inner_table() {
  if (!cell_) return ConvertError::invalid("ODT table inside a table must stand in a cell");
  if (outer_tables_.size() >= kMaxOdtTableNesting) {
    return ConvertError::limit(odf_limit_text("ODT tables nest deeper than ", kMaxOdtTableNesting, " levels"));
  }
  flush_paragraph();
  outer_tables_.push_back(OdtOuterTable{std::move(*table_), std::move(row_), row_repeat_, row_in_header_,
                                        std::move(cell_), std::move(cell_style_), std::move(cell_type_), column_repeat_,
                                        header_depth_, cell_span_});
  table_.emplace();
  row_.reset();
  row_repeat_ = 1;
  row_in_header_ = false;
  cell_.reset();
  cell_style_.reset();
  cell_type_.reset();
  column_repeat_ = 1;
  header_depth_ = 0;
  cell_span_ = 1;
  return ok_status();
}

// The inner table kept for the outer cell it stands in, drawn there as a table of its own,
// and the outer table's state back.
Status OdtBodyWalker::close_inner_table(OdtTableBuilder inner) {
  OdtOuterTable outer = std::move(outer_tables_.back());
  outer_tables_.pop_back();
  table_ = std::move(outer.table);
  row_ = std::move(outer.row);
  row_repeat_ = outer.row_repeat;
  row_in_header_ = outer.row_in_header;
  cell_ = std::move(outer.cell);
  cell_style_ = std::move(outer.cell_style);
  cell_type_ = std::move(outer.cell_type);
  column_repeat_ = outer.column_repeat;
  header_depth_ = outer.header_depth;
  cell_span_ = outer.cell_span;
  // The cells and text of the tables in a table count towards its own limits.
  if (!add_product(table_->cell_total, inner.cell_total, 1) || table_->cell_total > kMaxOdtTableCells) {
    return ConvertError::limit(odf_limit_text("ODT table exceeds ", kMaxOdtTableCells, " cells"));
  }
  if (!add_product(table_->text_total, inner.text_total, 1) || table_->text_total > kMaxOdtTableText) {
    return ConvertError::limit(odf_limit_text("ODT expanded table text exceeds ", kMaxOdtTableText, " bytes"));
  }
  if (!cell_ || !row_ || (inner.header.empty() && inner.rows.empty())) return ok_status();
  if (table_->cell_table_count >= kMaxOdtCellPictures) {
    record_once(cell_tables_warned_, "ODT tables in table cells past the limit were omitted");
    return ok_status();
  }
  ++table_->cell_table_count;
  auto [table, look] = finished_table(std::move(inner));
  row_->tables.push_back(CellTable{0, row_->cells.size(), cell_->size(), std::move(table), std::move(look)});
  return ok_status();
}

Status OdtBodyWalker::finish_cell(std::string text, std::uint64_t repeat) {
  if (!row_) return ConvertError::invalid("ODT table cell appears outside a table row");
  if (row_->cells.size() + repeat > kMaxOdtTableCells) {
    return ConvertError::limit(odf_limit_text("ODT table row exceeds ", kMaxOdtTableCells, " cells"));
  }
  if (!add_product(row_->text_bytes, repeat, text.size())) {
    return ConvertError::limit("ODT table text size overflowed");
  }
  if (row_->text_bytes > kMaxOdtTableText) {
    return ConvertError::limit(odf_limit_text("ODT expanded table text exceeds ", kMaxOdtTableText, " bytes"));
  }
  const std::uint32_t look = cell_look_index();
  // A cell spanning columns, once: repeated copies of it span nothing.
  if (cell_span_ > 1 && repeat == 1) row_->spans.push_back(CellSpan{0, row_->cells.size(), cell_span_});
  cell_span_ = 1;
  row_->looks.insert(row_->looks.end(), repeat, look);
  for (std::uint64_t i = 1; i < repeat; ++i) row_->cells.push_back(text);
  row_->cells.push_back(std::move(text));
  return ok_status();
}

// The widths of the columns a table-column element stands for, in order.
void OdtBodyWalker::table_column(const xml::XmlTag& tag) {
  std::vector<double>& widths = table_->look.column_widths;
  const std::optional<std::string> style = xml::attr_local(tag, "style-name");
  const auto found = style ? sheet_.column_widths.find(*style) : sheet_.column_widths.end();
  const double width = found != sheet_.column_widths.end() ? found->second : 0;
  if (width > 0) table_->styled = true;
  const Result<std::uint64_t> repeat = read_repeat_count(tag, "number-columns-repeated");
  const std::uint64_t count = repeat.ok() ? *repeat : 1;
  for (std::uint64_t i = 0; i < count && widths.size() < kMaxOdtColumnWidths; ++i) widths.push_back(width);
}

std::uint32_t OdtBodyWalker::cell_look_index() {
  if (!table_) return 0;
  CellLook look;
  const auto style = cell_style_ ? sheet_.cell_styles.find(*cell_style_) : sheet_.cell_styles.end();
  const bool plain = style == sheet_.cell_styles.end() && !cell_type_;
  if (style != sheet_.cell_styles.end()) {
    look = style->second;
    table_->styled = true;
  }
  if (cell_type_) look.type = *cell_type_;
  // One look a cell style and text type: the key is the style's name and the type's fields.
  std::string key = cell_style_.value_or(std::string());
  const auto field = [&key](const std::optional<std::string>& text) {
    key += '\x1f';
    key += text.value_or(std::string());
  };
  field(look.type.font_family);
  field(look.type.fill);
  field(look.type.font_size ? std::optional<std::string>(std::to_string(*look.type.font_size)) : std::nullopt);
  key += look.type.bold.value_or(false) ? 'b' : '-';
  key += look.type.italic.value_or(false) ? 'i' : '-';
  cell_style_.reset();
  cell_type_.reset();
  TableLook& looks = table_->look;
  if (looks.looks.empty()) looks.looks.emplace_back();  // index 0: a cell without a style
  if (plain) return 0;
  const auto known = table_->look_ids.find(key);
  if (known != table_->look_ids.end()) return known->second;
  if (looks.looks.size() >= kMaxOdtCellLooks) return 0;
  const auto index = static_cast<std::uint32_t>(looks.looks.size());
  looks.looks.push_back(std::move(look));
  table_->look_ids.emplace(std::move(key), index);
  return index;
}

Status OdtBodyWalker::finish_row() {
  if (!table_) return ConvertError::invalid("ODT table row appears outside a table");
  const std::uint64_t repeat = row_repeat_;
  const std::uint64_t existing = table_->rows.size() + (table_->header.empty() ? 0 : 1);
  if (existing + repeat > kMaxOdtTableRows) {
    return ConvertError::limit(odf_limit_text("ODT table exceeds ", kMaxOdtTableRows, " rows"));
  }
  if (!add_product(table_->cell_total, row_->cells.size(), repeat)) {
    return ConvertError::limit("ODT table cell count overflowed");
  }
  if (table_->cell_total > kMaxOdtTableCells) {
    return ConvertError::limit(odf_limit_text("ODT table exceeds ", kMaxOdtTableCells, " cells"));
  }
  if (!add_product(table_->text_total, row_->text_bytes, repeat)) {
    return ConvertError::limit("ODT expanded table text size overflowed");
  }
  if (table_->text_total > kMaxOdtTableText) {
    return ConvertError::limit(odf_limit_text("ODT expanded table text exceeds ", kMaxOdtTableText, " bytes"));
  }
  // A row's pictures stand in its first copy: the row as built is numbered from 1 after the
  // header, 0 for the header itself.
  const std::size_t first_row = row_in_header_ && table_->header.empty() ? 0 : table_->rows.size() + 1;
  for (CellPicture& picture : row_->pictures) {
    picture.row = first_row;
    table_->look.pictures.push_back(std::move(picture));
  }
  row_->pictures.clear();
  for (CellTable& inner : row_->tables) {
    inner.row = first_row;
    table_->look.tables.push_back(std::move(inner));
  }
  row_->tables.clear();
  for (std::uint64_t i = 0; i < repeat; ++i) {
    std::vector<std::string> copy = i + 1 == repeat ? std::move(row_->cells) : row_->cells;
    std::vector<std::uint32_t> looks = i + 1 == repeat ? std::move(row_->looks) : row_->looks;
    // Every copy of a row spans as the row does.
    const std::size_t index = row_in_header_ && table_->header.empty() ? 0 : table_->rows.size() + 1;
    for (const CellSpan& span : row_->spans) table_->look.spans.push_back(CellSpan{index, span.column, span.columns});
    if (row_in_header_ && table_->header.empty()) {
      table_->header = std::move(copy);
      table_->look.header = std::move(looks);
    } else {
      table_->rows.push_back(std::move(copy));
      table_->look.rows.push_back(std::move(looks));
    }
  }
  return ok_status();
}

}  // namespace lq::odf
