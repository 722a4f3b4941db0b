// The workbook part: the sheets list, the date system, print areas, print titles and the
// defined names that point at one cell. Four pull passes over the same bytes, each under
// its own event budget.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// Pieces of a list separated by commas outside single-quoted parts.
std::vector<std::string_view> split_outside_quotes(std::string_view text) {
  // A doubled quote inside a quoted name flips the flag twice and changes nothing. For
  // 'A,B'!$A$1,C!$B$2 the first comma is skipped and two pieces result. The last piece is pushed
  // unconditionally, so empty text gives one empty piece. The pieces are views into text.
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') quoted = !quoted;
    if (text[i] == ',' && !quoted) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The last bang is the one that counts, because a quoted sheet name may contain one itself.
// Without a bang the whole piece is returned.
std::string_view after_last_bang(std::string_view piece) {
  const std::size_t bang = piece.rfind('!');
  return bang == std::string_view::npos ? piece : piece.substr(bang + 1);
}

// A definedName's text collected under a label, kept with its sheet index.
struct NamedText {
  // Zero-based position in the workbook's sheets, taken from the file unchecked. The apply
  // functions compare it with the real count.
  std::uint64_t sheet_index = 0;
  std::string text;
};

// Collects the text of every definedName named `wanted` that has a valid localSheetId.
Result<std::vector<NamedText>> collect_named_texts(std::string_view bytes, std::uint64_t budget,
                                                   const std::string& limit_message, std::string_view wanted,
                                                   std::string_view label, XlsxWorkbook* workbook) {
  std::vector<NamedText> out;
  // Set from the start of a matching definedName to its end. Text that arrives while it is empty
  // belongs to something else and is ignored.
  std::optional<NamedText> open;
  auto status = run_xml_pass(bytes, budget, limit_message, [&](const XmlEvent& ev) -> Status {
    if (ev.is_tag()) {
      const std::string_view local = ev.tag.local_name();
      // Sheets and the date system are gathered only when a workbook is passed. A second pass with
      // one would append every sheet again.
      if (workbook != nullptr && local == "sheet") {
        // Counts the sheets kept so far, so with two in the list a nameless third one is called
        // "Sheet3".
        const std::string number = std::to_string(workbook->sheets.size() + 1);
        auto name = xml::attr_local(ev, "name");
        auto rel = xml::attr_local(ev, "id");
        // Without a relationship id there is no way to find the sheet's part, so the entry is left
        // out.
        if (rel && !rel->empty()) {
          const std::string state = xml::attr_local(ev, "state").value_or("visible");
          workbook->sheets.push_back(
              {name ? *name : "Sheet" + number, *rel, state == "hidden" || state == "veryHidden"});
        }
      } else if (workbook != nullptr && local == "workbookPr") {
        auto value = xml::attr_local(ev, "date1904");
        workbook->date1904 = value && parse_bool_text(*value);
      } else if (local == "definedName") {
        auto name = xml::attr_local(ev, "name");
        if (name && *name == wanted) {
          auto id = xml::attr_local(ev, "localSheetId");
          // A name without a numeric localSheetId belongs to no particular sheet and is skipped.
          auto index = id ? parse_u64_text(*id) : std::nullopt;
          // Only a Start tag has text to wait for. A self-closed name gets no End event, so it is
          // recorded at once with empty text.
          if (index && ev.kind == XmlEventKind::Start) open = NamedText{*index, {}};
          if (index && ev.kind == XmlEventKind::Empty) out.push_back({*index, {}});
        }
      }
    } else if (open && ev.kind == XmlEventKind::Text) {
      // Text and references come as separate events, so a sheet name with an escaped ampersand
      // arrives in several parts that are joined in order.
      return append_xml_text(ev.content, label, open->text);
    } else if (open && ev.kind == XmlEventKind::Reference) {
      return append_xml_reference(ev.content, label, open->text);
    } else if (ev.kind == XmlEventKind::End && ev.tag.local_name() == "definedName" && open) {
      out.push_back(std::move(*open));
      // Moving the value out leaves the optional engaged, so it has to be cleared by hand or later
      // text would still be collected.
      open.reset();
    }
    return ok_status();
  });
  if (!status.ok()) return std::move(status).error();
  return out;
}

// The empty check matters because all_of is true for no characters, and a piece such as ":5" would
// then pass as a row range.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_letters(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_letter(c); });
}

// Reads column letters as a number in base 26 with digits 1 to 26: "AB" is 1 * 26 + 2 = 28.
// Callers must check for letters first, since other characters give meaningless digits. A value
// too large for 64 bits gives nothing.
std::optional<std::uint64_t> letters_value(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t letter = static_cast<std::uint64_t>(ascii_upper(c) - 'A' + 1);
    const auto shifted = checked_mul(value, 26);
    const auto next = shifted ? checked_add(*shifted, letter) : std::nullopt;
    if (!next) return std::nullopt;
    value = *next;
  }
  return value;
}

// Needs the sheets to be read already. Sheet1!$A:$B,Sheet1!$1:$2 gives columns 1 to 2 and rows 1
// to 2. If a kind occurs twice in one entry, the later piece wins.
void apply_print_titles(XlsxWorkbook& workbook, const std::vector<NamedText>& entries) {
  for (const NamedText& entry : entries) {
    if (entry.sheet_index >= workbook.sheets.size()) continue;
    PrintTitles titles;
    for (std::string_view piece : split_outside_quotes(entry.text)) {
      std::string cleaned;
      // Dropping the dollar signs lets "$1:$2" pass the digit test as "1:2".
      for (char c : after_last_bang(piece)) {
        if (c != '$') cleaned.push_back(c);
      }
      const std::size_t colon = cleaned.find(':');
      if (colon == std::string::npos) continue;
      const std::string_view a = std::string_view(cleaned).substr(0, colon);
      const std::string_view b = std::string_view(cleaned).substr(colon + 1);
      // Both ends must be of the same kind. A cell range such as A1:B2 fits neither branch and is
      // ignored.
      if (all_digits(a) && all_digits(b)) {
        auto x = parse_u64_text(std::string(a));
        auto y = parse_u64_text(std::string(b));
        if (!x || !y) continue;
        // The ends may come in either order, and rows count from 1, so 0 is raised: "5:0" becomes
        // 1 to 5. Columns need no such step, as one letter or more is worth at least 1.
        const std::uint64_t lo = std::max<std::uint64_t>(std::min(*x, *y), 1);
        const std::uint64_t hi = std::max<std::uint64_t>(std::max(*x, *y), 1);
        titles.rows = std::make_pair(lo, hi);
      } else if (all_letters(a) && all_letters(b)) {
        auto x = letters_value(a);
        auto y = letters_value(b);
        if (!x || !y) continue;
        titles.cols = std::make_pair(std::min(*x, *y), std::max(*x, *y));
      }
    }
    if (titles.rows || titles.cols) workbook.print_titles[workbook.sheets[entry.sheet_index].name] = titles;
  }
}

// A piece that does not parse is dropped while the others are kept. The result is stored under the
// sheet's name, so a later entry for the same sheet replaces the earlier one.
void apply_print_areas(XlsxWorkbook& workbook, const std::vector<NamedText>& entries) {
  for (const NamedText& entry : entries) {
    if (entry.sheet_index >= workbook.sheets.size()) continue;
    std::vector<CellRange> ranges;
    for (std::string_view piece : split_outside_quotes(entry.text)) {
      auto range = parse_cell_range(trim_unicode_white_space(after_last_bang(piece)));
      if (range) ranges.push_back(*range);
    }
    // A sheet with no usable range gets no entry at all, rather than an empty list.
    if (!ranges.empty()) workbook.print_areas[workbook.sheets[entry.sheet_index].name] = std::move(ranges);
  }
}

Status read_defined_names(std::string_view bytes, std::uint64_t budget, XlsxWorkbook& workbook) {
  std::optional<std::pair<std::string, std::string>> open;  // name, text
  // Turns a finished name into a cell, or drops it. For 'It''s'!$B$3 the last bang splits off
  // $B$3, the outer quotes go, and the doubled quote becomes a single one, giving the sheet It's.
  auto finish = [&workbook](const std::string& name, std::string_view text) {
    const std::size_t bang = text.rfind('!');
    // Without a sheet part, as with a constant, there is no cell to point at.
    if (bang == std::string_view::npos) return;
    const std::string_view cell_part = text.substr(bang + 1);
    if (cell_part.find(':') != std::string_view::npos || cell_part.find("#REF!") != std::string_view::npos) return;
    auto pos = parse_cell_reference(cell_part);
    if (!pos) return;
    std::string_view sheet_part = text.substr(0, bang);
    while (!sheet_part.empty() && sheet_part.front() == '\'') sheet_part.remove_prefix(1);
    while (!sheet_part.empty() && sheet_part.back() == '\'') sheet_part.remove_suffix(1);
    std::string sheet;
    for (std::size_t i = 0; i < sheet_part.size(); ++i) {
      sheet.push_back(sheet_part[i]);
      // Skips the second quote of a pair, since the first has just been copied.
      if (sheet_part[i] == '\'' && i + 1 < sheet_part.size() && sheet_part[i + 1] == '\'') ++i;
    }
    if (sheet.empty()) return;
    // A repeated name overwrites the cell stored before it.
    workbook.defined_names[name] = DefinedCell{std::move(sheet), pos->row, pos->col};
  };
  return run_xml_pass(bytes, budget, "XLSX defined-name event limit exceeded", [&](const XmlEvent& ev) -> Status {
    if (ev.is_tag() && ev.tag.local_name() == "definedName") {
      auto name = xml::attr_local(ev, "name").value_or("");
      // Built-in names are left out here. Returning before open is set also keeps their text from
      // being collected.
      if (name.compare(0, 6, "_xlnm.") == 0) return ok_status();
      if (ev.kind == XmlEventKind::Start) open.emplace(std::move(name), std::string());
    } else if (open && ev.kind == XmlEventKind::Text) {
      return append_xml_text(ev.content, "defined name", open->second);
    } else if (open && ev.kind == XmlEventKind::Reference) {
      return append_xml_reference(ev.content, "defined name", open->second);
    } else if (open && ev.kind == XmlEventKind::End && ev.tag.local_name() == "definedName") {
      finish(open->first, open->second);
      open.reset();
    }
    return ok_status();
  });
}

}  // namespace

Result<XlsxWorkbook> read_workbook_xml(std::string_view bytes, std::uint64_t max_events) {
  XlsxWorkbook workbook;
  // This pass has to come first: it fills the sheets list that both apply functions check indexes
  // against and take names from.
  LQ_ASSIGN_OR_RETURN(auto areas, collect_named_texts(bytes, max_events, "workbook.xml event limit exceeded",
                                                      "_xlnm.Print_Area", "print area", &workbook));
  apply_print_areas(workbook, areas);
  LQ_ASSIGN_OR_RETURN(auto titles, collect_named_texts(bytes, max_events, "XLSX print-title event limit exceeded",
                                                       "_xlnm.Print_Titles", "print titles", nullptr));
  apply_print_titles(workbook, titles);
  LQ_TRY(read_defined_names(bytes, max_events, workbook));
  return workbook;
}

// Cells refer to shared strings by position, so each si yields one entry, even an empty one. Text
// from several t elements is joined: runs "ab" and "cd" in one si give "abcd".
Result<std::vector<std::string>> read_shared_strings(std::string_view bytes, std::uint64_t max_events,
                                                     bool* cut_short) {
  std::vector<std::string> strings;
  std::optional<std::string> current;
  // Number of open t elements. Text counts only while it is above 0, which leaves out the white
  // space between runs.
  int in_t = 0;
  auto status = run_xml_pass(
      bytes, max_events, "sharedStrings.xml event limit exceeded",
      [&](const xml::XmlEvent& ev) -> Status {
        switch (ev.kind) {
          case XmlEventKind::Start: {
            const std::string_view local = ev.tag.local_name();
            if (local == "si") {
              current.emplace();
              in_t = 0;
            } else if (local == "t" && current) {
              ++in_t;
            }
            break;
          }
          case XmlEventKind::Empty:
            // A self-closed si has no End event, and leaving it out would shift every later index
            // by one.
            if (ev.tag.local_name() == "si") strings.emplace_back();
            break;
          case XmlEventKind::End: {
            const std::string_view local = ev.tag.local_name();
            if (local == "si" && current) {
              strings.push_back(std::move(*current));
              // Without this the moved-from string would still count as open, and the check after
              // the pass would append it a second time.
              current.reset();
            } else if (local == "t" && in_t > 0) {
              --in_t;
            }
            break;
          }
          case XmlEventKind::Text:
            if (current && in_t > 0) return append_xml_text(ev.content, "shared string", *current);
            break;
          case XmlEventKind::Reference:
            if (current && in_t > 0) {
              return append_xml_reference(ev.content, "shared string", *current);
            }
            break;
          default: break;
        }
        return ok_status();
      },
      false, cut_short);
  if (!status.ok()) return std::move(status).error();
  // A part cut inside a string keeps what the string had so far.
  if (current) strings.push_back(std::move(*current));
  return strings;
}

}  // namespace lq::xlsx
