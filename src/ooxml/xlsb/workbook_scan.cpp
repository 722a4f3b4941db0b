// The workbook part and its relationships: the sheet directory, the defined names and the
// external-sheet table, checked before any worksheet is opened.
#include <string>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "ooxml/xlsb/xlsb_records.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq::xlsb {
namespace {

// Every event short of end-of-file counts, not just relationship elements, and the test is >=, so
// 99999 events pass and the 100000th is refused.
constexpr std::uint64_t kRelationshipEventBudget = 100000;
constexpr std::uint32_t kNullCount = 0xFFFFFFFF;
constexpr std::size_t kMaxWorksheets = 1000;
constexpr std::uint64_t kMaxSheets = 1000;
constexpr std::uint64_t kMaxDefinedNames = 10000;
constexpr std::uint64_t kMaxFormulaBytes = 1048576;

// Decides where walk_names_section stops. Types that are neither listed here nor checked by that
// function are stepped over, so a type added here cuts the walk short at its first occurrence.
bool ends_names_section(std::uint16_t type) {
  switch (type) {
    case 132:
    case 154:
    case 155:
    case 157:
    case 384:
    case 397:
    case 549:
    case 553:
    case 594: return true;
    default: return false;
  }
}

// One sheet-directory entry: appends a worksheet part, or nothing for a skipped entry or a
// sheet of another kind. `accepted` counts entries that name a part.
Status read_sheet_entry(Bytes body, const RelationshipMap& relationships, WorksheetPartList& list,
                        std::uint64_t& accepted) {
  // Twelve bytes cover the state at offset 0 and the id's character count at offset 8; bytes 4 to
  // 7 are not looked at.
  if (body.size() < 12) return ConvertError::invalid("XLSB sheet-directory record is truncated");
  if (load_u32le(body, 0) > 2) return ConvertError::invalid("XLSB sheet has an invalid visibility state");
  const std::uint32_t id_chars = load_u32le(body, 8);
  // The null count has to be tested before the 2048 limit, which it would fail. Such an entry
  // leaves `accepted` unchanged, so a directory made up only of these is still refused at its end
  // record.
  if (id_chars == kNullCount) return ok_status();
  // The minimum is 8 bytes before the string, 4 for its count, 2 per character and 4 for the count
  // of the name that follows. An id of 4 characters needs 16 + 8 = 24 bytes.
  if (id_chars > 2048 || body.size() < 16 + 2 * static_cast<std::uint64_t>(id_chars)) {
    return ConvertError::invalid("XLSB sheet relationship id is malformed");
  }
  WideString id;
  if (read_wide_string(body, 8, 2048, id) != WideStringFault::None) {
    return ConvertError::invalid("XLSB sheet relationship id is not UTF-16");
  }
  const auto rel = relationships.find(id.text);
  // An empty optional marks an external target, so an unknown id and an external one are refused
  // alike, and the dereference below has a value to read.
  if (rel == relationships.end() || !rel->second) {
    return ConvertError::invalid("XLSB sheet relationship '" + id.text + "' is missing or external");
  }
  const std::string& target = *rel->second;
  if (!is_safe_part_name(target)) return ConvertError::invalid("XLSB worksheet relationship escapes the package");
  std::string part = "xl/" + target;

  const std::uint64_t name_at = id.end;
  // The offset is compared with the size before the subtraction, because the difference is
  // unsigned and would wrap to a huge number.
  if (name_at > body.size() || body.size() - name_at < 4) {
    return ConvertError::invalid("XLSB worksheet name is malformed");
  }
  const std::uint64_t name_chars = load_u32le(body, name_at);
  if (name_chars > 255 || !bytes_at(body, name_at + 4, 2 * name_chars)) {
    return ConvertError::invalid("XLSB worksheet name is malformed");
  }
  // Both prefix and suffix are matched case-sensitively. Chart and dialog sheets pass through
  // without being listed, but their names are still checked and they still count towards
  // `accepted`.
  if (part.size() > 14 && part.starts_with("xl/worksheets/") && part.ends_with(".bin")) {
    if (list.parts.size() == kMaxWorksheets) return ConvertError::limit("XLSB has more than 1000 worksheets");
    list.parts.push_back(std::move(part));
  } else if (!part.starts_with("xl/chartsheets/") && !part.starts_with("xl/dialogsheets/")) {
    return ConvertError::unsupported("unsupported XLSB sheet part '" + part + "'");
  }
  WideString name;
  // The name is decoded only to prove that it is valid UTF-16; the text is then dropped, since the
  // scan keeps part names alone.
  if (read_wide_string(body, name_at, 255, name) != WideStringFault::None) {
    return ConvertError::invalid("XLSB worksheet name is not UTF-16");
  }
  if (++accepted > kMaxSheets) return ConvertError::limit("XLSB has more than 1000 sheets");
  return ok_status();
}

// The defined-name section after the sheet directory, up to its terminating record.
Status walk_names_section(Bytes part, std::size_t& pos, std::uint64_t& records) {
  std::uint64_t names = 0;
  std::uint64_t formula_total = 0;
  for (;;) {
    // The same counter carries on from the sheet directory, so both sections draw on one record
    // budget.
    LQ_ASSIGN_OR_RETURN(const auto record, read_xlsb_record(part, pos, records));
    if (!record) return ConvertError::invalid("XLSB workbook is missing its names terminator");
    const Bytes body = record->body;
    if (ends_names_section(record->type)) return ok_status();
    if (record->type == kExternalSheets) {
      if (body.size() < 4) return ConvertError::invalid("XLSB external-sheet record is truncated");
      const std::uint64_t count = load_u32le(body, 0);
      // The count is bounded before it sizes anything. Each entry takes 12 bytes after the 4-byte
      // count, so 2 entries need 28 bytes; a longer body is accepted.
      if (count > 100000 || body.size() < 4 + 12 * count) {
        return ConvertError::invalid("XLSB external-sheet table is malformed");
      }
    } else if (record->type == kDefinedName) {
      if (++names > kMaxDefinedNames) return ConvertError::limit("XLSB contains more than 10000 defined names");
      if (body.size() < 13) return ConvertError::invalid("XLSB defined-name record is truncated");
      const std::uint64_t chars = load_u32le(body, 9);
      // The 17 is 13 bytes up to the end of the character count plus 4 for the formula length
      // behind the name. A 5-character name needs 27 bytes, with the formula length at offset 23.
      if (chars > 255 || body.size() < 17 + 2 * chars) {
        return ConvertError::invalid("XLSB defined-name string is malformed");
      }
      const std::uint64_t formula = load_u32le(body, 13 + 2 * chars);
      if (formula > kMaxFormulaBytes || body.size() < 17 + 2 * chars + formula) {
        return ConvertError::invalid("XLSB defined-name formula extends beyond its record");
      }
      // The cap holds for one formula and again for their sum. With one formula at most 1048576
      // bytes and the total checked after each addition, the sum cannot wrap.
      formula_total += formula;
      if (formula_total > kMaxFormulaBytes)
        return ConvertError::limit("XLSB defined-name formulas exceed 1048576 bytes");
    }
  }
}

}  // namespace

Result<RelationshipMap> parse_xlsb_workbook_rels(std::string_view xml_text) {
  xml::XmlReader reader(xml_text);
  RelationshipMap map;
  std::uint64_t events = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) return map;
    if (++events >= kRelationshipEventBudget) {
      return ConvertError::limit("XLSB relationship XML exceeds its event budget");
    }
    if (event.kind == xml::XmlEventKind::DocType) {
      return ConvertError::invalid("XLSB relationship XML may not declare a document type");
    }
    // Only the local name is compared, so a namespace prefix on the element makes no difference.
    if (!event.is_tag() || xml::local_name(event.tag.name) != "Relationship") continue;
    const auto id = attr_local(event, "Id");
    const auto target = attr_local(event, "Target");
    const auto mode = attr_local(event, "TargetMode");
    // Duplicates are refused explicitly because emplace would silently keep the first target for
    // an id that appears twice.
    if (!id || id->empty() || !target || target->empty() || map.contains(*id)) {
      return ConvertError::invalid("XLSB relationship entry is incomplete or duplicated");
    }
    // Only the mode "External", in any letter case, stores an empty optional; an absent mode or
    // any other value keeps the target as internal.
    if (mode && equals_ascii_ci(*mode, "External")) {
      map.emplace(*id, std::nullopt);
    } else {
      map.emplace(*id, *target);
    }
  }
}

Result<WorkbookScan> parse_xlsb_workbook(Bytes part, const RelationshipMap& relationships) {
  WorkbookScan scan;
  std::uint64_t accepted = 0;
  std::size_t pos = 0;
  for (;;) {
    // Counting into the result lets preflight continue from this total when it scans the remaining
    // parts.
    LQ_ASSIGN_OR_RETURN(const auto record, read_xlsb_record(part, pos, scan.records));
    if (!record) return ConvertError::invalid("XLSB workbook is missing its sheet-directory terminator");
    switch (record->type) {
      case kWorkbookProperties:
        if (record->body.empty()) return ConvertError::invalid("XLSB workbook properties record is empty");
        break;
      case kSheetEntry: LQ_TRY(read_sheet_entry(record->body, relationships, scan.worksheets, accepted)); break;
      case kSheetDirectoryEnd:
        if (accepted == 0) return ConvertError::invalid("XLSB workbook is missing its sheet-directory terminator");
        // At this point `pos` is just past the directory's end record, which is where the names
        // walk has to begin. Records after the names terminator are not read.
        LQ_TRY(walk_names_section(part, pos, scan.records));
        return scan;
      default: break;
    }
  }
}

}  // namespace lq::xlsb
