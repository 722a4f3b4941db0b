// The "fdf" format: form data read through the PDF object layer (the same loading, repair
// of a missing cross-reference table and capped stream decoding as PDF input), its field
// tree walked with an explicit stack into one row per field: dotted name, type, a safe
// value and the depth. No action, script, submit target or attachment is followed, and
// password and URL values are not shown.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "pdf/objects/pdf_object.hpp"
#include "pdf/objects/text_string.hpp"
#include "pdf/objects/xref_rebuild.hpp"
#include "table/table.hpp"
#include "text_records/record_support.hpp"

namespace lq {
namespace {

using pdf::PdfDocument;
using pdf::PdfKind;
using pdf::PdfObject;
using pdf::PdfObjectId;

// Turns form data into a table with one row per field by passing it off as a PDF. The converter
// rewrites the header in place, loads the bytes through the PDF object layer, with a second try on
// a rebuilt cross-reference table, and follows trailer, Root, FDF and Fields, where a missing or
// wrong link is an error. The walk then fills the rows and the field counters, and a separate
// sweep over all indirect objects counts actions and embedded files. Limits are checked along the
// way, and the page is written only after all of this has succeeded.
constexpr std::uint64_t kFdfMaxInput = 67108864;
constexpr std::size_t kFdfMaxObjects = 500000;
constexpr std::uint64_t kFdfMaxFields = 100000;
constexpr std::size_t kFdfMaxDepth = 64;
constexpr std::uint64_t kFdfMaxValueBytes = 33554432;
// A value above this size is replaced by a fixed note, while one between kFdfMaxCell and this size
// is shown cut.
constexpr std::size_t kFdfMaxValue = 2097152;
constexpr std::size_t kFdfMaxCell = 512;

// The walk fills the rows and the first four counters; the last two stay zero until
// convert_fdf_bytes sweeps the object table.
struct FdfWalkStats {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t fields = 0;
  std::uint64_t password_fields = 0;
  std::uint64_t choice_options = 0;
  std::uint64_t value_bytes = 0;
  std::uint64_t action_dictionaries = 0;
  std::uint64_t embedded_files = 0;
};

// Compares against the room left before adding, so the test itself cannot overflow; a sum that
// would pass the maximum stays there.
void add_saturating(std::uint64_t& count, std::uint64_t n) { count = n > UINT64_MAX - count ? UINT64_MAX : count + n; }

std::string_view fdf_kind_name(PdfKind kind) {
  switch (kind) {
    case PdfKind::Null: return "Null";
    case PdfKind::Bool: return "Boolean";
    case PdfKind::Int: return "Integer";
    case PdfKind::Real: return "Real";
    case PdfKind::Name: return "Name";
    case PdfKind::String: return "String";
    case PdfKind::Array: return "Array";
    case PdfKind::Dict: return "Dictionary";
    case PdfKind::Stream: return "Stream";
  }
  return "Null";
}

// The limit applies to the text before the ellipsis, which adds three bytes, so a result can reach
// 515 bytes.
std::string fdf_cut(std::string text) {
  if (text.size() <= kFdfMaxCell) return text;
  return std::string(text_records::cut_at_char_boundary(text, kFdfMaxCell)) + "\u2026";
}

// A value reached through a reference that points at no object of the table, or at an
// object of another kind than `expected`: the object layer's errors.
Status check_resolved(const PdfObject& value, const PdfDocument& document, PdfKind expected) {
  const std::optional<PdfObjectId> id = value.object_id();
  const PdfKind found = value.kind();
  if (found == expected) return ok_status();
  if (id && found == PdfKind::Null) {
    const std::vector<PdfObjectId> ids = document.object_ids();
    // The binary search needs object_ids in ascending order. An object that is in the table but
    // holds null falls through to the kind mismatch below.
    if (!std::binary_search(ids.begin(), ids.end(), *id))
      return ConvertError::pdf("invalid PDF: object " + std::to_string(id->number) + " " +
                               std::to_string(id->generation) + " is missing");
  }
  return ConvertError::pdf("invalid PDF object: expected " + std::string(fdf_kind_name(expected)) + ", found " +
                           std::string(fdf_kind_name(found)));
}

// A direct value of the wrong kind gets an FDF error, a reference the object layer's error. The
// reference itself is returned, as its kind has been checked through to the object.
Result<PdfObject> fdf_dictionary(const PdfObject& value, const PdfDocument& document) {
  if (!value.is_indirect()) {
    if (value.is_dict()) return value;
    return ConvertError::invalid("FDF value is not a dictionary");
  }
  LQ_TRY(check_resolved(value, document, PdfKind::Dict));
  return value;
}

Result<std::vector<PdfObject>> fdf_array(const PdfObject& value, const PdfDocument& document) {
  if (!value.is_indirect()) {
    if (value.is_array()) return value.items();
    return ConvertError::invalid("FDF value is not an array");
  }
  LQ_TRY(check_resolved(value, document, PdfKind::Array));
  return value.items();
}

// PDF text strings that open with the UTF-16BE byte-order mark are decoded as such (form
// data writers store every non-ASCII value so); other bytes are read as UTF-8.
std::string fdf_text_bytes(const std::string& bytes) {
  // For example, the bytes FE FF 00 41 come out as "A".
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
    return pdf::decode_pdf_text_string(bytes);
  return utf8_lossy(bytes);
}

// Gives no value for null, dictionaries and streams, so each caller picks its own default: an
// empty title or type, or "-" for a value. Titles and types pass through here too and get the same
// size, URL and cut rules.
std::optional<std::string> fdf_value_text(const PdfObject& value) {
  std::string text;
  switch (value.kind()) {
    case PdfKind::Bool: text = *value.as_bool() ? "true" : "false"; break;
    case PdfKind::Int: text = std::to_string(*value.as_int()); break;
    case PdfKind::Real: {
      char buffer[64];
      // Narrowing to float before to_chars yields the shortest digits that identify the float, so
      // 0.1 prints as "0.1"; the fixed format avoids exponents.
      const auto number = static_cast<float>(*value.as_real());
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
      text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
      break;
    }
    case PdfKind::Name: text = utf8_lossy(*value.as_name()); break;
    case PdfKind::String: text = fdf_text_bytes(*value.as_string()); break;
    // An array shows only its length, such as "[3 values]", and its items are not read.
    case PdfKind::Array: text = "[" + std::to_string(value.size()) + " values]"; break;
    case PdfKind::Null:
    case PdfKind::Dict:
    case PdfKind::Stream: return std::nullopt;
  }
  if (text.size() > kFdfMaxValue) return std::string("[value omitted: exceeds FDF value limit]");
  // Searches the full text before it is cut, so a "://" beyond byte 512 still replaces the whole
  // value.
  if (text.find("://") != std::string::npos) return std::string("[URL omitted]");
  return fdf_cut(std::move(text));
}

// Tests only that a key is present. A dictionary with several of these keys still counts once at
// the callers.
bool has_action_key(const PdfObject& dict) {
  return dict.has_key("A") || dict.has_key("AA") || dict.has_key("JavaScript") || dict.has_key("JS");
}

// A field still to be visited. The parent is the full dotted name above it, uncut, and the depth
// starts at 1 for the top fields.
struct FdfPending {
  PdfObject value;
  std::string parent;
  std::size_t depth;
};

// Visits the fields in pre-order: a field, its kids in array order, then its next sibling.
Status walk_fdf_fields(const std::vector<PdfObject>& top, const PdfDocument& document, FdfWalkStats& stats) {
  std::vector<FdfPending> stack;
  // Pushed in reverse because the last one pushed is popped first: for fields A and B, A comes off
  // first and its kids then land above B.
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, std::string(), 1});
  while (!stack.empty()) {
    FdfPending next = std::move(stack.back());
    stack.pop_back();
    // No visited set is kept. A Kids reference back to an ancestor goes one level deeper on each
    // round, until this limit or the field cap ends the walk with an error.
    if (next.depth > kFdfMaxDepth) return ConvertError::limit("FDF field depth exceeds 64");
    LQ_ASSIGN_OR_RETURN(const PdfObject field, fdf_dictionary(next.value, document));
    if (stats.fields >= kFdfMaxFields) return ConvertError::limit("FDF fields exceed 100000");
    ++stats.fields;
    const std::string title = fdf_value_text(field.get("T")).value_or("");
    std::string name = next.parent;
    // Under the parent "address" the title "city" gives "address.city"; a field without a title
    // keeps its parent's name.
    if (!title.empty()) name = next.parent.empty() ? title : next.parent + "." + title;
    std::string type = fdf_value_text(field.get("FT")).value_or("");
    while (type.starts_with('/')) type.erase(0, 1);
    // Ancestors are not searched for the type, so a kid that leaves it to its parent gets this
    // label.
    if (type.empty()) type = "inherited/unknown";
    const std::optional<std::int64_t> flags = field.get("Ff").as_int();
    // The flag is one bit among others, so Ff 8194, which is 8192 + 2, also counts. On this path V
    // is not read at all.
    const bool password = (flags && (*flags & 8192) != 0) || ascii_lower(type) == "ps";
    std::string value;
    if (password) {
      value = "[password omitted]";
      add_saturating(stats.password_fields, 1);
    } else {
      value = fdf_value_text(field.get("V")).value_or("-");
    }
    // Adds the text as it will be shown, already cut or replaced, not the size of the stored
    // value.
    add_saturating(stats.value_bytes, value.size());
    if (stats.value_bytes > kFdfMaxValueBytes) return ConvertError::limit("FDF field values exceed 33554432 bytes");
    std::string detail = "depth=" + std::to_string(next.depth);
    if (field.has_key("Opt")) {
      // An Opt that is empty or no array just leaves out the option count; its error is dropped
      // and the walk goes on.
      Result<std::vector<PdfObject>> options = fdf_array(field.get("Opt"), document);
      if (options.ok() && !options->empty()) {
        add_saturating(stats.choice_options, options->size());
        detail += " options=" + std::to_string(options->size());
      }
    }
    // The name is copied rather than moved, because the kids below still need it whole as their
    // prefix.
    stats.rows.push_back({fdf_cut(name), fdf_cut(std::move(type)), fdf_cut(std::move(value)), std::move(detail)});
    if (field.has_key("Kids")) {
      // A Kids value that is no array leaves the field without children, whereas a kid that is no
      // dictionary fails the whole walk once it is popped.
      Result<std::vector<PdfObject>> kids = fdf_array(field.get("Kids"), document);
      if (kids.ok()) {
        for (auto it = kids->rbegin(); it != kids->rend(); ++it) stack.push_back({*it, name, next.depth + 1});
      }
    }
  }
  return ok_status();
}

// The Root reference of the file's last trailer ("trailer << /Root N G R >>"), read without
// the object library: form data files often have a trailer but no cross-reference table.
std::optional<PdfObjectId> fdf_trailer_root(std::string_view text) {
  const std::size_t trailer = text.rfind("trailer");
  if (trailer == std::string_view::npos) return std::nullopt;
  const std::size_t key = text.find("/Root", trailer);
  if (key == std::string_view::npos) return std::nullopt;
  std::size_t at = key + 5;
  // Skips white space and reads at most ten digits, which always fit in 64 bits. It advances the
  // shared position, so the calls below must stay in the order object, then generation: "/Root 12
  // 0 R" gives 12 and 0.
  const auto number = [&]() -> std::optional<std::uint64_t> {
    while (at < text.size() && is_ascii_white_space(text[at])) ++at;
    const std::size_t start = at;
    std::uint64_t value = 0;
    while (at < text.size() && is_ascii_digit(text[at]) && at - start < 10) value = value * 10 + (text[at++] - '0');
    if (at == start) return std::nullopt;
    return value;
  };
  const std::optional<std::uint64_t> object = number();
  const std::optional<std::uint64_t> generation = number();
  // The range checks must precede the narrowing casts, which would otherwise wrap a large number
  // to a different object.
  if (!object || !generation || *object == 0 || *object > UINT32_MAX || *generation > 65535) return std::nullopt;
  return PdfObjectId{static_cast<std::uint32_t>(*object), static_cast<std::uint16_t>(*generation)};
}

// Loads the rewritten bytes as the PDF reader does: a file whose cross-reference table
// cannot be read (form data files often have none) is loaded again with one rebuilt from
// its "N G obj" headers, rooted at the object its trailer names.
Result<std::unique_ptr<PdfDocument>> load_fdf_document(std::vector<std::uint8_t> bytes, std::uint64_t stream_limit) {
  // Shared because the same bytes serve the first load and, if that fails, the rebuild, which
  // produces a buffer of its own.
  auto shared = std::make_shared<const pdf::Bytes>(std::move(bytes));
  auto loaded = PdfDocument::load(shared, stream_limit);
  if (loaded.ok()) return std::move(*loaded);
  ConvertError first = loaded.error();
  // With an encryption entry no rebuild is tried, and the caller gets the load error as it was.
  if (pdf::contains_encrypt_name(*shared)) return first;
  const std::string_view text(reinterpret_cast<const char*>(shared->data()), shared->size());
  std::optional<pdf::Bytes> rebuilt = pdf::rebuild_xref_table(*shared, fdf_trailer_root(text));
  if (!rebuilt) return first;
  auto again = PdfDocument::load(std::make_shared<const pdf::Bytes>(std::move(*rebuilt)), stream_limit);
  // A failed second try reports the first error, which concerns the file as given and not the
  // rebuilt bytes.
  if (!again.ok()) return first;
  return std::move(*again);
}

}  // namespace

// Takes the bytes by value because the header is overwritten in place. The marker need not be at
// the start of the file.
ConvertResult convert_fdf_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t marker = view.find("%FDF-");
  if (marker == std::string_view::npos) return ConvertError::invalid("FDF header must contain %FDF-");
  // Eight bytes are the five of "%FDF-" and three of version, the furthest the two copies below
  // write.
  if (bytes.size() < 8 || bytes.size() - marker < 8) return ConvertError::invalid("FDF header is truncated");
  // The marker and its three-character version become a PDF header where the marker stands.
  std::copy_n("PDF", 3, bytes.begin() + static_cast<std::ptrdiff_t>(marker + 1));
  // Both replacements are as long as what they overwrite, so "%FDF-1.2" becomes "%PDF-1.7" and
  // byte offsets recorded in the file still hold.
  std::copy_n("1.7", 3, bytes.begin() + static_cast<std::ptrdiff_t>(marker + 5));
  LQ_ASSIGN_OR_RETURN(std::unique_ptr<PdfDocument> document,
                      load_fdf_document(std::move(bytes), options.max_zip_entry_bytes));
  const std::vector<PdfObjectId> ids = document->object_ids();
  if (ids.size() > kFdfMaxObjects) return ConvertError::limit("FDF indirect objects exceed 500000");
  const PdfObject trailer = document->trailer();
  if (!trailer.has_key("Root")) return ConvertError::invalid("FDF trailer has no Root reference");
  const PdfObject root = trailer.get("Root");
  if (!root.is_indirect()) return ConvertError::invalid("FDF trailer Root is not a reference");
  LQ_TRY(check_resolved(root, *document, PdfKind::Dict));
  if (!root.has_key("FDF")) return ConvertError::invalid("FDF catalog has no FDF dictionary");
  LQ_ASSIGN_OR_RETURN(const PdfObject fdf, fdf_dictionary(root.get("FDF"), *document));
  if (!fdf.has_key("Fields")) return ConvertError::invalid("FDF dictionary has no Fields array");
  LQ_ASSIGN_OR_RETURN(const std::vector<PdfObject> top, fdf_array(fdf.get("Fields"), *document));
  // Refuses an oversized list before it is copied to the stack; the walk checks the cap again
  // because nested kids count too.
  if (top.size() > kFdfMaxFields) return ConvertError::limit("FDF fields exceed 100000");
  FdfWalkStats stats;
  LQ_TRY(walk_fdf_fields(top, *document, stats));
  // Reached only with an empty Fields array, since an entry that is no dictionary has already
  // failed the walk.
  if (stats.fields == 0) return ConvertError::invalid("FDF Fields array contains no field dictionaries");
  // Goes through the object table rather than the field tree, so objects that no field refers to
  // are counted as well.
  for (const PdfObjectId& id : ids) {
    const PdfObject object = document->object(id);
    if (!object.has_dict()) continue;
    if (has_action_key(object)) add_saturating(stats.action_dictionaries, 1);
    if (object.get("Type").is_name("EmbeddedFile")) add_saturating(stats.embedded_files, 1);
  }
  if (has_action_key(fdf)) add_saturating(stats.action_dictionaries, 1);

  Table table;
  table.header = {"Field", "Type", "Value", "Detail"};
  // Moves out only the rows; the counters in stats are still read for the paragraph below.
  table.rows = std::move(stats.rows);
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left};
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{"FDF form data", 1}});
  blocks.push_back({DocumentBlock::Paragraph{
      "Fields: " + std::to_string(stats.fields) + "\nPassword fields: " + std::to_string(stats.password_fields) +
      "\nChoice options: " + std::to_string(stats.choice_options) + "\nAction dictionaries: " +
      std::to_string(stats.action_dictionaries) + "\nEmbedded files: " + std::to_string(stats.embedded_files)}});
  blocks.push_back({DocumentBlock::Table{std::move(table)}});
  const Warnings warnings = {
      "FDF field hierarchy, types, safe values and option counts are shown; password values, actions, submit targets, "
      "JavaScript, file specifications, embedded files and external URLs are omitted or redacted",
      "FDF parsing and rendered rows are bounded; no form submission, URI dereference, JavaScript, launch action, "
      "attachment extraction or PDF page rendering runs"};
  FormatNotice notice(sink, std::string("fdf"), std::string("FDF form data"), LabelRule::WhenTitleEmpty,
                      std::string("FDF form fields are rendered as a bounded inert summary; actions, scripts, submit "
                                  "targets and embedded files are not executed"),
                      warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

ConvertResult convert_fdf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kFdfMaxInput), "FDF input"));
  return convert_fdf_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
