// The spreadsheet content walk: sheets, rows and cells with their repeat counts, displayed
// or typed cell texts, and the sheets' pictures, into heading, table and image blocks.
//
// Spreadsheet programs write the unused rest of a sheet as empty rows and cells repeated
// up to the sheet's full size (a million rows, sixteen thousand columns, or the thousand
// columns of a styled row). Empty cells and rows are therefore held as a count, whatever
// their repeat: they become cells or rows only when content follows them, under the cell and
// row bounds, and the ones at the end of a row or a sheet are dropped, so the table ends
// where the sheet's content ends. A repeat past the limit is refused only for content.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_utf8.hpp"
#include "odf/internal.hpp"
#include "odf/ods_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// A repeat is held to its limit where the repeated cell or row has text. The cell limit is applied
// twice, to a single row in push_ods_cell and to the sheet's running total in store_rows, and the
// row limit to the sheet's total. A row of 3 cells repeated 10000 times passes the repeat check
// and adds 30000 cells and 10000 rows to those totals.
constexpr std::uint64_t kMaxOdsRepeat = 10000;
constexpr std::uint64_t kMaxOdsCells = 200000;
constexpr std::uint64_t kMaxOdsRows = 100000;
// The text the cells of the document may show in all, each copy of a repeated cell or row
// counted: the budget of the other workbook readers.
constexpr std::uint64_t kMaxOdsTextBytes = 134217728;

// The entries fill the fields of OdfImageTexts by position, so one added, removed or moved here
// shifts the texts after it to other failures.
constexpr OdfImageTexts kOdsInlineTexts{
    "malformed ODS inline office:binary-data image was omitted",
    "ODS inline image exceeded the per-image byte limit",
    "",
    "",
    "unsupported ODS inline image type was omitted; only PNG and JPEG are embedded",
    "invalid ODS inline PNG/JPEG image was omitted",
    "ODS inline images exceeded the pixel limit",
    "ODS inline images exceeded the total byte limit",
    "ODS inline images exceeded the total data URI limit",
};

// These go with embed_package_image, for pictures named by a path in the package; kOdsInlineTexts
// goes with base64 data held in the document itself. The order follows the struct's fields here
// too.
constexpr OdfImageTexts kOdsPackageTexts{
    "",
    "ODS image parts exceeding the per-image byte limit were omitted",
    "missing ODS image parts were omitted",
    "ODS image path escaped the package or was invalid and was omitted",
    "unsupported ODS image types were omitted; only PNG and JPEG are embedded",
    "invalid ODS PNG/JPEG images were omitted",
    "ODS images exceeding the per-image or total pixel limit were omitted",
    "ODS images exceeding the total image byte limit were omitted",
    "ODS images exceeding the total data URI byte limit were omitted",
};

// Compared with local names, so the namespace prefix plays no part. on_start reaches this list
// after its own branches, which is why "frame" and "image" are not in it: a frame may hold a
// supported picture.
constexpr std::string_view kDrawingElements[] = {
    "g",        "rect",     "line",      "path",         "chart",          "object",         "circle",
    "plugin",   "applet",   "ellipse",   "measure",      "polygon",        "caption",        "control",
    "text-box", "polyline", "connector", "custom-shape", "page-thumbnail", "floating-frame", "regular-polygon"};

// Serves both ends of the range: a written zero in parse_ods_repeat, and a count above the limit
// in push_ods_cell and push_ods_row once the repeated cell or row is known to have text.
ConvertError repeat_range_error() {
  return ConvertError::limit(odf_limit_text("ODS repeat count must be between 1 and ", kMaxOdsRepeat));
}

// The repeat count as written (absent: 1). Counts above the limit are returned for the
// caller to clip when the repeated cells or rows are empty.
Result<std::uint64_t> parse_ods_repeat(const xml::XmlTag& tag, std::string_view local) {
  const std::optional<std::string> text = xml::attr_local(tag, local);
  if (!text) return std::uint64_t{1};
  const std::optional<std::uint64_t> value = parse_odf_u64(*text);
  if (!value) return ConvertError::invalid("invalid ODS repeat count for '" + std::string(local) + "'");
  // With zero refused here, the callers can divide by the count in their overflow tests
  // (UINT64_MAX / repeat) without a test of their own.
  if (*value == 0) return repeat_range_error();
  return *value;
}

// The text a cell falls back on when it has no displayed text. A cell of type "date" gives its
// date-value; a type not listed, or no type, gives "value", so type "float" with value "12.5"
// gives "12.5". A missing attribute gives an empty text, which push_ods_cell then counts as an
// empty cell.
std::string ods_cell_value_text(const xml::XmlTag& tag) {
  const std::optional<std::string> type = xml::attr_local(tag, "value-type");
  std::string_view attribute = "value";
  if (type) {
    if (*type == "string")
      attribute = "string-value";
    else if (*type == "date")
      attribute = "date-value";
    else if (*type == "time")
      attribute = "time-value";
    else if (*type == "boolean")
      attribute = "boolean-value";
  }
  return xml::attr_local(tag, attribute).value_or(std::string());
}

// The sheet being read, from its table start to close_sheet. Its pictures are gathered apart from
// the rows because they are put out after the table, wherever in the sheet they stood.
struct OdsSheet {
  std::string name;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<DocumentBlock> images;
  std::uint64_t cell_total = 0;
  std::uint64_t row_total = 0;
  // Rows without text since the last stored row. A later row with text turns them into real rows
  // in push_ods_row; if none follows, close_sheet drops them with the sheet.
  std::uint64_t pending_empty_rows = 0;
  bool had_cells = false;  // cells were written, even if only empty ones that were dropped
};

// A row is filled here between its start and end tags and stored once, at the end, since its
// repeat count applies to the finished list of cells.
struct OdsRow {
  std::vector<std::string> cells;
  std::uint64_t repeat = 1;
  bool is_header = false;
  // Empty cells since the last cell with text. They become real cells when text follows in the
  // same row and are lost with the row otherwise, so a row's last stored cell has text.
  std::uint64_t pending_empty_cells = 0;
  bool has_content = false;
  std::uint64_t text_bytes = 0;  // the texts of its cells, each repeated cell counted
  std::uint64_t text_chars = 0;  // their characters alike
};

// An open cell. The typed value and the repeat count stand on the start tag, while the displayed
// text arrives later in paragraphs, so all three are kept until the end tag decides which text is
// shown.
struct OdsCell {
  std::string text;
  std::string value_text;
  std::uint64_t repeat = 1;
};

struct OdsPendingImage {
  std::string alt;
  std::optional<std::string> href;
  bool inline_data = false;
  std::optional<std::string> base64;
  bool skip = false;
  // The number of open elements while the image itself is open. on_start runs before the element
  // is pushed, so with 6 elements open the depth is 7; on_end runs before the pop and must find 7
  // again.
  std::size_t depth = 0;
};

// Walks the content with one optional for each thing that can be open: sheet, row, cell, paragraph
// and image. A start tag fills it, and the end tag moves it out and hands it to the level above:
// paragraph to cell, cell to row, row to sheet, sheet to blocks. A handler that finds its optional
// already set, or missing where it is needed, mostly reports a malformed document.
class OdsWalker {
 public:
  OdsWalker(std::string_view content, std::uint64_t max_events, const OpcPackage* package, bool legacy_body,
            const std::optional<OdsPageBudget>& budget)
      : content_(content), max_events_(max_events), package_(package), legacy_body_(legacy_body) {
    if (budget) {
      bounds_ = wrapped_table_row_bounds(budget->page);
      // The height the allowed pages hold together: a page whose content is 700 high gives 2100
      // for 3 pages. The floor of 1 keeps the height positive for a page whose margins leave
      // nothing between them.
      room_ = std::max(budget->page.content_bottom() - budget->page.top, 1.0) * static_cast<double>(budget->max_pages);
    }
  }

  Result<OdsContent> run();

 private:
  Status on_start(const xml::XmlTag& tag, bool empty);
  Status on_end(std::string_view local);
  void append_cell_text(std::string_view text);
  Status start_cell(const xml::XmlTag& tag);
  Status push_ods_cell(std::string text, std::uint64_t repeat);
  Status push_ods_row(OdsRow row);
  Status store_rows(std::vector<std::string> cells, std::uint64_t repeat, bool is_header, std::uint64_t text_bytes = 0,
                    std::uint64_t text_chars = 0);
  Status rows_fit(std::uint64_t repeat, bool is_header, std::uint64_t text_chars);
  Status text_fits(std::uint64_t more) const;
  void close_sheet();
  Status image_start(const xml::XmlTag& tag, bool empty);
  Status image_end();
  Status embed_ods_image(const std::optional<std::string>& href, const std::optional<std::string>& base64,
                         const std::string& alt);
  void warn(std::string_view text) { push_unique_warning(out_.warnings, text); }

  std::string_view content_;
  std::uint64_t max_events_;
  const OpcPackage* package_;
  bool legacy_body_;

  // Local names of the open elements, innermost last. They are views, so the text they point into
  // has to outlive the walk.
  std::vector<std::string_view> stack_;
  std::size_t binary_data_open_ = 0;
  bool in_spreadsheet_ = false;
  // A count rather than a flag, so that leaving an inner header group does not end an outer one.
  std::uint64_t header_depth_ = 0;
  std::optional<OdsSheet> sheet_;
  std::optional<OdsRow> row_;
  std::optional<OdsCell> cell_;
  std::optional<std::string> paragraph_;
  std::vector<std::string> frame_names_;
  std::optional<OdsPendingImage> image_;
  bool first_image_seen_ = false;
  OdfImageTotals image_totals_;
  OdsContent out_;
  std::uint64_t text_bytes_ = 0;  // the texts of the rows stored so far, each copy counted
  // The least height the rows stored so far take when laid out, and the height the pages
  // allowed hold (none: no budget).
  std::optional<WrappedRowBounds> bounds_;
  double room_ = 0;
  double least_height_ = 0;
};

// Drives the walk. Start tags go to on_start before they are pushed and end tags to on_end before
// they are popped, so a starting element sees its parent on top of the stack and an ending one
// sees itself. The depth tests of the images rely on this order.
Result<OdsContent> OdsWalker::run() {
  xml::XmlReader reader(content_);
  std::uint64_t events = 0;
  while (true) {
    // Tested before the next read, and the end of the text is an event too: with a limit of 5, a
    // document whose end would be the sixth event is refused.
    if (events >= max_events_)
      return ConvertError::limit(odf_limit_text("ODS content.xml exceeds ", max_events_, " parser events"));
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        const std::string_view local = event.tag.local_name();
        // The top of the stack is the parent here, so an element named "spreadsheet" elsewhere
        // than directly in the body does not start the walk.
        if ((local == "spreadsheet" && !stack_.empty() && stack_.back() == "body") ||
            (legacy_body_ && local == "body")) {
          in_spreadsheet_ = true;
        }
        if (in_spreadsheet_) LQ_TRY(on_start(event.tag, false));
        if (stack_.size() >= kMaxOdfDepth) {
          return ConvertError::limit(odf_limit_text("ODS XML nesting exceeds ", kMaxOdfDepth, " elements"));
        }
        stack_.push_back(local);
        if (local == "binary-data") ++binary_data_open_;
        break;
      }
      case xml::XmlEventKind::Empty:
        // An empty element is not pushed, as no end tag will come to pop it. Its handler has to
        // finish the work at once, which is what the second argument tells it.
        if (in_spreadsheet_) LQ_TRY(on_start(event.tag, true));
        break;
      case xml::XmlEventKind::End: {
        const std::string_view local = event.tag.local_name();
        LQ_TRY(on_end(local));
        if (stack_.empty() || stack_.back() != local) {
          return ConvertError::invalid("mismatched ODS XML end tag '" + utf8_lossy(local) + "'");
        }
        if (local == "binary-data" && binary_data_open_ > 0) --binary_data_open_;
        stack_.pop_back();
        break;
      }
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData:
        if (!in_spreadsheet_) break;
        if (binary_data_open_ > 0) {
          if (image_ && image_->base64) {
            // The size is tested before the piece is added, so the buffer stays within the limit
            // however many text events the data is split into.
            if (image_->base64->size() + event.content.size() > kMaxInlineBase64Bytes) {
              return ConvertError::limit("ODS inline image base64 exceeds the per-image limit");
            }
            *image_->base64 += event_text(event);
          }
        } else if (cell_) {
          append_cell_text(event_text(event));
        }
        break;
      case xml::XmlEventKind::Reference:
        // A reference is an event of its own, so "A&amp;B" reaches the cell as three pieces: "A",
        // "&" and "B".
        if (in_spreadsheet_ && cell_ && binary_data_open_ == 0) {
          LQ_ASSIGN_OR_RETURN(const std::string text, xml::resolve_entity_ref(event.content, "ODS cell text"));
          append_cell_text(text);
        }
        break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("OpenDocument spreadsheet must not contain a document type declaration");
      case xml::XmlEventKind::Eof:
        if (sheet_ || row_ || cell_ || paragraph_)
          return ConvertError::invalid("incomplete ODS spreadsheet XML structure");
        // The blocks and warnings are moved out of the walker, which makes a walker good for one
        // run.
        return std::move(out_);
      default: break;
    }
  }
}

// Needs an open cell, which run tests before calling. Text outside a paragraph goes straight to
// the cell; the white space at the ends of the cell's text is trimmed when the cell ends.
void OdsWalker::append_cell_text(std::string_view text) {
  if (paragraph_) {
    *paragraph_ += text;
  } else {
    cell_->text += text;
  }
}

Status OdsWalker::on_start(const xml::XmlTag& tag, bool empty) {
  const std::string_view local = tag.local_name();
  if (local == "table") {
    // An empty table has no rows and gets no end tag. Opening a sheet for it would leave that
    // sheet open and make the next table look nested.
    if (empty) return ok_status();
    if (sheet_) return ConvertError::unsupported("nested OpenDocument spreadsheet tables are unsupported");
    sheet_.emplace();
    const std::optional<std::string> name = xml::attr_local(tag, "name");
    sheet_->name = name ? *name : "Sheet " + std::to_string(out_.blocks.size() + 1);
  } else if (local == "table-header-rows") {
    if (!empty && header_depth_ < UINT64_MAX) ++header_depth_;
  } else if (local == "table-row") {
    if (empty) return ok_status();
    if (row_) return ConvertError::invalid("nested ODS table rows are invalid");
    OdsRow row;
    row.is_header = header_depth_ > 0;
    LQ_ASSIGN_OR_RETURN(row.repeat, parse_ods_repeat(tag, "number-rows-repeated"));
    row_ = std::move(row);
  } else if (local == "table-cell") {
    // A cell with content waits for its end tag. An empty one has nothing but its attributes, so
    // it is pushed at once: value "3" repeated 2 times gives two cells "3".
    if (!empty) return start_cell(tag);
    if (xml::attr_local(tag, "formula")) warn("ODS formulas are not recalculated; cached cell values are shown");
    std::string value = ods_cell_value_text(tag);
    LQ_ASSIGN_OR_RETURN(const std::uint64_t repeat, parse_ods_repeat(tag, "number-columns-repeated"));
    return push_ods_cell(std::move(value), repeat);
  } else if (local == "covered-table-cell") {
    if (empty) return push_ods_cell(std::string(), 1);
  } else if (local == "p") {
    // Paragraphs outside a cell are not opened, so their text is not collected.
    if (!empty && cell_) paragraph_.emplace();
  } else if (local == "frame") {
    if (!empty) frame_names_.push_back(xml::attr_local(tag, "name").value_or(std::string()));
  } else if (local == "image") {
    return image_start(tag, empty);
  } else if (local == "binary-data") {
    // Giving base64 a value is what makes run collect the text that follows; without an open image
    // the data is skipped.
    if (!empty && image_) {
      image_->inline_data = true;
      image_->base64.emplace();
    }
  } else {
    for (const std::string_view drawing : kDrawingElements) {
      if (local == drawing) {
        warn(
            "ODS embedded charts, vector drawings, text boxes, and OLE objects are omitted; package-linked PNG/JPEG "
            "images are supported");
        break;
      }
    }
  }
  return ok_status();
}

Status OdsWalker::start_cell(const xml::XmlTag& tag) {
  if (cell_) return ConvertError::invalid("nested ODS table cells are invalid");
  OdsCell cell;
  LQ_ASSIGN_OR_RETURN(cell.repeat, parse_ods_repeat(tag, "number-columns-repeated"));
  cell.value_text = ods_cell_value_text(tag);
  if (xml::attr_local(tag, "formula")) warn("ODS formulas are not recalculated; cached cell values are shown");
  cell_ = std::move(cell);
  return ok_status();
}

Status OdsWalker::on_end(std::string_view local) {
  if (local == "spreadsheet" || (legacy_body_ && local == "body")) {
    in_spreadsheet_ = false;
  } else if (local == "table") {
    if (!sheet_) return ConvertError::invalid("ODS table ended without opening");
    close_sheet();
  } else if (local == "table-header-rows") {
    if (header_depth_ > 0) --header_depth_;
  } else if (local == "table-row") {
    if (!row_) return ConvertError::invalid("ODS table row ended without opening");
    OdsRow row = std::move(*row_);
    // Moving the value out leaves the optional set, so the reset is what closes the row. Without
    // it the next row would be refused as nested.
    row_.reset();
    return push_ods_row(std::move(row));
  } else if (local == "table-cell") {
    if (!cell_) return ConvertError::invalid("ODS table cell ended without opening");
    OdsCell cell = std::move(*cell_);
    cell_.reset();
    paragraph_.reset();
    // The displayed text wins over the typed value: a cell showing "$1,234.50" with value "1234.5"
    // gives "$1,234.50". The value is used when the paragraphs hold nothing but white space.
    const std::string_view trimmed = trim_unicode_white_space(cell.text);
    std::string shown = trimmed.empty() ? std::move(cell.value_text) : std::string(trimmed);
    return push_ods_cell(std::move(shown), cell.repeat);
  } else if (local == "covered-table-cell") {
    // A cell covered by a merged neighbour keeps its column as an empty cell, so that the cells
    // after it stay in place. With "A" merged over two columns and "x" after it, the row is "A",
    // "", "x". Text inside the covered cell is not collected, since no cell was opened for it.
    return push_ods_cell(std::string(), 1);
  } else if (local == "p") {
    if (paragraph_) {
      std::string text = std::move(*paragraph_);
      paragraph_.reset();
      if (cell_) {
        // Paragraphs of one cell become lines of its text: "A" and "B" give "A\nB".
        if (!cell_->text.empty()) cell_->text += '\n';
        cell_->text += trim_unicode_white_space(text);
      }
    }
  } else if (local == "frame") {
    if (!frame_names_.empty()) frame_names_.pop_back();
  } else if (local == "image") {
    return image_end();
  }
  return ok_status();
}

// Adds a cell with its copies to the open row. An empty text is just counted; a text first turns
// the empty cells counted before it into real ones. "a", then 3 empty cells, then "b" repeated
// twice gives "a", "", "", "", "b", "b".
Status OdsWalker::push_ods_cell(std::string text, std::uint64_t repeat) {
  if (!row_) return ConvertError::invalid("ODS cell appears outside a table row");
  OdsRow& row = *row_;
  if (text.empty()) {
    row.pending_empty_cells = saturating_add_u64(row.pending_empty_cells, repeat);
    return ok_status();
  }
  // Comes after the return for empty cells, so an empty cell repeated 16000 times passes and a
  // text repeated as often is refused.
  if (repeat > kMaxOdsRepeat) return repeat_range_error();
  const std::uint64_t pending = row.pending_empty_cells;
  // The gap counts as well, since it is about to be made. The sum saturates because the pending
  // count can be close to the largest integer, where a plain sum could wrap to a small number and
  // pass.
  if (saturating_add_u64(saturating_add_u64(row.cells.size(), pending), repeat) > kMaxOdsCells) {
    return ConvertError::limit(odf_limit_text("ODS table row exceeds ", kMaxOdsCells, " cells"));
  }
  const std::uint64_t bytes = text.size() > UINT64_MAX / repeat ? UINT64_MAX : text.size() * repeat;
  row.text_bytes = saturating_add_u64(row.text_bytes, bytes);
  // Counts characters by leaving out UTF-8 continuation bytes, whose top two bits are 10. "né" is
  // 3 bytes and 2 characters. The bytes go to the text budget, the characters to the line estimate
  // in rows_fit.
  const auto chars = static_cast<std::uint64_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  row.text_chars = saturating_add_u64(row.text_chars, chars > UINT64_MAX / repeat ? UINT64_MAX : chars * repeat);
  // Tests the row so far, copies included, against what the stored rows have left, before the
  // copies below take memory.
  LQ_TRY(text_fits(row.text_bytes));
  row.cells.resize(row.cells.size() + pending);
  row.pending_empty_cells = 0;
  if (!text.empty()) row.has_content = true;
  for (std::uint64_t i = 1; i < repeat; ++i) row.cells.push_back(text);
  row.cells.push_back(std::move(text));
  return ok_status();
}

Status OdsWalker::push_ods_row(OdsRow row) {
  if (!sheet_) return ConvertError::invalid("ODS row appears outside a table");
  OdsSheet& sheet = *sheet_;
  if (!row.cells.empty() || row.pending_empty_cells > 0) sheet.had_cells = true;
  // A row without text is kept as a count, and its header mark is not kept. Its cells have already
  // been noted in had_cells, which lets a sheet of empty cells show its heading.
  if (!row.has_content) {
    sheet.pending_empty_rows = saturating_add_u64(sheet.pending_empty_rows, row.repeat);
    return ok_status();
  }
  if (row.repeat > kMaxOdsRepeat) return repeat_range_error();
  // The counted rows are stored first to keep the order. They are not held to the repeat limit but
  // to the sheet's row limit: 50000 empty rows before a row with text can pass, 200000 cannot.
  if (sheet.pending_empty_rows > 0) {
    const std::uint64_t pending = sheet.pending_empty_rows;
    sheet.pending_empty_rows = 0;
    LQ_TRY(store_rows({}, pending, false));
  }
  return store_rows(std::move(row.cells), row.repeat, row.is_header, row.text_bytes, row.text_chars);
}

// Every copy of a repeated cell or row is a text of its own in the document: the copies are
// counted before they are made.
Status OdsWalker::text_fits(std::uint64_t more) const {
  // The subtraction cannot wrap, because store_rows adds to text_bytes_ after this same test has
  // passed.
  if (more <= kMaxOdsTextBytes - text_bytes_) return ok_status();
  return ConvertError::limit(odf_limit_text("ODS spreadsheet text expands beyond ", kMaxOdsTextBytes, " bytes"));
}

// The rows' least height added to the document's: past the pages allowed they are refused
// before anything is copied or laid out. A row takes one line at least, and as many as its
// characters fill at the most a line holds (a header row, whose bold type is measured
// otherwise, one).
Status OdsWalker::rows_fit(std::uint64_t repeat, bool is_header, std::uint64_t text_chars) {
  if (!bounds_) return ok_status();
  const double lines = is_header ? 1 : std::max(1.0, std::ceil(static_cast<double>(text_chars) / bounds_->line_chars));
  // With 40 characters to a line, a row of 90 characters takes 3 lines: one row height and two
  // line steps, times the repeat count. The sum runs over the sheets of the document, as the page
  // limit does.
  least_height_ += static_cast<double>(repeat) * (bounds_->row_height + bounds_->line_step * (lines - 1));
  if (least_height_ > room_) return layout_page_limit_error();
  return ok_status();
}

// Stores a finished row with its copies. The height, text, cell and row limits are tested on the
// multiplied numbers before the loop, so a refused row is not copied even once.
Status OdsWalker::store_rows(std::vector<std::string> cells, std::uint64_t repeat, bool is_header,
                             std::uint64_t text_bytes, std::uint64_t text_chars) {
  OdsSheet& sheet = *sheet_;
  LQ_TRY(rows_fit(repeat, is_header && sheet.header.empty(), text_chars));
  const std::uint64_t copies_bytes = text_bytes > UINT64_MAX / repeat ? UINT64_MAX : text_bytes * repeat;
  LQ_TRY(text_fits(copies_bytes));
  text_bytes_ += copies_bytes;
  const std::uint64_t cells_added = cells.size() > UINT64_MAX / repeat ? UINT64_MAX : cells.size() * repeat;
  sheet.cell_total = saturating_add_u64(sheet.cell_total, cells_added);
  if (sheet.cell_total > kMaxOdsCells)
    return ConvertError::limit(odf_limit_text("ODS sheet exceeds ", kMaxOdsCells, " cells"));
  sheet.row_total = saturating_add_u64(sheet.row_total, repeat);
  if (sheet.row_total > kMaxOdsRows)
    return ConvertError::limit(odf_limit_text("ODS sheet exceeds ", kMaxOdsRows, " rows"));
  for (std::uint64_t i = 0; i < repeat; ++i) {
    std::vector<std::string> copy = i + 1 == repeat ? std::move(cells) : cells;
    // A sheet has one header. The first header row with text takes the place; its further copies
    // and later header rows go to the body in order.
    if (is_header && sheet.header.empty()) {
      sheet.header = std::move(copy);
    } else {
      sheet.rows.push_back(std::move(copy));
    }
  }
  return ok_status();
}

void OdsWalker::close_sheet() {
  OdsSheet sheet = std::move(*sheet_);
  sheet_.reset();
  // Without marked header rows the first stored row serves as the header, so a table is not left
  // headless while it has rows.
  if (sheet.header.empty() && !sheet.rows.empty()) {
    sheet.header = std::move(sheet.rows.front());
    sheet.rows.erase(sheet.rows.begin());
  }
  std::size_t columns = sheet.header.size();
  // Rows end at their last text and so differ in length. The widest one sets the number of
  // columns, and with it the number of alignments.
  for (const auto& row : sheet.rows) columns = std::max(columns, row.size());
  // A sheet of empty cells only is shown by its heading, as the sheet a reader would see;
  // a sheet without any cell gives nothing.
  if (columns == 0 && sheet.images.empty() && !sheet.had_cells) return;
  out_.blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(sheet.name), 2}});
  if (columns > 0) {
    Table table;
    table.header = std::move(sheet.header);
    table.rows = std::move(sheet.rows);
    table.alignments.assign(columns, ColumnAlignment::Left);
    // Cells wrap rather than losing their text to "…", and a sheet wider than the page goes
    // on in bands of columns, as a spreadsheet prints it (the block renderer does both).
    out_.blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  }
  for (DocumentBlock& image : sheet.images) out_.blocks.push_back(std::move(image));
}

Status OdsWalker::image_start(const xml::XmlTag& tag, bool empty) {
  if (!empty && image_) return ConvertError::invalid("nested ODS images are invalid");
  std::optional<std::string> own = xml::attr_local(tag, "name");
  if (own && trim_unicode_white_space(*own).empty()) own.reset();
  std::string alt = alt_text_or_frame_name(own, frame_names_).value_or("Embedded image");
  const bool counted = image_totals_.count < kMaxOdfImages;
  if (counted) ++image_totals_.count;
  if (!first_image_seen_) {
    first_image_seen_ = true;
    warn(
        "ODS package-linked PNG/JPEG images are rendered after the sheet table; cell anchors, frame dimensions, and "
        "z-order are approximated");
  }
  // Past the limit an image is still followed to its end tag, marked as skipped, so that its data
  // and nesting are read as usual.
  if (!counted) warn("ODS image count exceeded the supported limit; remaining images were omitted");
  const std::optional<std::string> href = xml::attr_local(tag, "href");
  // An empty element cannot hold inline data, so its picture can be embedded now. The others wait
  // for image_end, as their data may still come.
  if (empty) return counted ? embed_ods_image(href, std::nullopt, alt) : ok_status();
  OdsPendingImage image;
  image.alt = std::move(alt);
  image.href = href;
  image.skip = !counted;
  image.depth = stack_.size() + 1;
  image_ = std::move(image);
  return ok_status();
}

Status OdsWalker::image_end() {
  if (!image_) return ok_status();
  OdsPendingImage image = std::move(*image_);
  image_.reset();
  if (image.depth != stack_.size()) return ConvertError::invalid("mismatched ODS image nesting");
  if (image.skip) return ok_status();
  // Inline data, when there is some, is used and the href is then not looked at.
  return embed_ods_image(image.href, image.inline_data ? image.base64 : std::nullopt, image.alt);
}

// Tries the sources in order: inline data, which needs no package, then the package path. A
// picture that cannot be used gives a warning and the walk goes on, while an error returned by
// embed_package_image ends it.
Status OdsWalker::embed_ods_image(const std::optional<std::string>& href, const std::optional<std::string>& base64,
                                  const std::string& alt) {
  if (!sheet_) {
    warn("ODS image outside a supported sheet was omitted");
    return ok_status();
  }
  OdfImageOutcome outcome;
  if (base64) {
    outcome = embed_inline_image(*base64, kOdsInlineTexts, image_totals_);
  } else if (!package_) {
    outcome.warning =
        "flat OpenDocument images and external resources are omitted; package-linked PNG/JPEG images are supported";
  } else if (!href || trim_unicode_white_space(*href).empty()) {
    outcome.warning = "ODS image without a package href was omitted";
  } else if (is_external_reference(*href, true)) {
    outcome.warning = "external ODS image resources are not fetched";
  } else {
    LQ_ASSIGN_OR_RETURN(outcome, embed_package_image(*package_, *href, kOdsPackageTexts, image_totals_));
  }
  if (!outcome.image) {
    warn(outcome.warning);
    return ok_status();
  }
  if (outcome.notice) warn(*outcome.notice);
  sheet_->images.push_back(DocumentBlock{image_block(*outcome.image, alt)});
  return ok_status();
}

}  // namespace

Result<OdsContent> walk_ods_content(std::string_view content, std::uint64_t max_events, const OpcPackage* package,
                                    bool legacy_body, const std::optional<OdsPageBudget>& budget) {
  OdsWalker walker(content, max_events, package, legacy_body, budget);
  return walker.run();
}

}  // namespace lq::odf
