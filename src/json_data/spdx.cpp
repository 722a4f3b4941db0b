// The "spdx" format: SPDX 2.x bills of materials in JSON and in tag-value form, summarised as
// a table of package and file identities with the document's counts. Licences, checksums and
// relationships are never evaluated or resolved.
#include "json_data/json_data.hpp"

#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::has_any;
using json_data::kEmDash;

constexpr std::size_t kSpdxMaxRows = 200000;
constexpr std::size_t kSpdxTextCut = 524288;
// This and the line length below bound the tag-value reader; the JSON reader is held by
// kSpdxLimits instead.
constexpr std::size_t kSpdxMaxLines = 500000;
constexpr std::size_t kSpdxMaxLineBytes = 1048576;

// The string limit equals kSpdxTextCut, and the numbers are repeated in the messages, so they need
// changing together.
const JsonWalkLimits kSpdxLimits{"SPDX JSON nesting exceeds 100 levels", "SPDX JSON contains more than 300000 values",
                                 "SPDX JSON string exceeds 524288 bytes", 300000, 524288};

constexpr std::string_view kSpdxOmittedNotice =
    "SPDX checksums, license expressions/text, suppliers, PURLs, download locations, annotations, external "
    "document references, comments and package/file properties are omitted; no registry, URL or code operation "
    "is performed";
constexpr json_data::PageStamp kSpdxStamp{
    "spdx", "SPDX document",
    "SPDX package and file identities are rendered as inert metadata; checksums, licenses and external references "
    "are omitted"};

using Row = std::vector<std::string>;

// Shortens a long text where the line and row limits raise an error.
std::string spdx_cut(std::string_view text) { return truncate_text_bytes(text, kSpdxTextCut); }

// Tests before adding, so row 200000 is accepted and the next one fails.
Status push_spdx_row(std::vector<Row>& rows, Row row) {
  if (rows.size() >= kSpdxMaxRows) return ConvertError::limit("SPDX package/file elements exceed 200000");
  rows.push_back(std::move(row));
  return ok_status();
}

// What both readers produce, so rendering does not depend on the input's form.
struct SpdxSummary {
  std::vector<std::string> lines;
  std::vector<Row> rows;
  Warnings notices;
};

// Called for packages and then for files with the same `rows`, so the limit covers both together:
// 150000 packages and 50001 files fail at the last file. A missing or non-array list just adds no
// rows.
Status spdx_json_entries(const JsonValue& root, std::string_view member, std::string_view kind,
                         std::vector<Row>& rows) {
  const JsonValue* list = root.member(member);
  if (list == nullptr || !list->is_array()) return ok_status();
  const bool file = kind == "file";
  for (const JsonValue& entry : list->elements) {
    // Stands before the object test, so once the table is full a further entry of whatever type is
    // an error.
    if (rows.size() >= kSpdxMaxRows) return ConvertError::limit("SPDX package/file elements exceed 200000");
    if (!entry.is_object()) continue;
    // Files take their name from "fileName" and packages from "name", each with its own
    // placeholder.
    rows.push_back({std::string(kind), spdx_cut(json_data::string_or(entry, "SPDXID", "(unassigned)")),
                    spdx_cut(file ? json_data::string_or(entry, "fileName", "(unnamed file)")
                                  : json_data::string_or(entry, "name", "(unnamed package)")),
                    spdx_cut(json_data::string_or(entry, "versionInfo", kEmDash))});
  }
  return ok_status();
}

Result<SpdxSummary> read_spdx_json(std::string_view text) {
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("SPDX JSON must be UTF-8: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::parse_vocabulary_json(text, kSpdxLimits, "invalid SPDX JSON: "));
  if (!root.is_object()) return ConvertError::invalid("SPDX root must be an object");
  const JsonValue* version = root.member("spdxVersion");
  if (version == nullptr || !version->is_string()) return ConvertError::invalid("SPDX requires spdxVersion");
  if (!version->string.starts_with("SPDX-2.")) {
    return ConvertError::unsupported("SPDX version " + version->string + " is unsupported; SPDX-2.x JSON is required");
  }
  SpdxSummary out;
  LQ_TRY(spdx_json_entries(root, "packages", "package", out.rows));
  LQ_TRY(spdx_json_entries(root, "files", "file", out.rows));
  if (out.rows.empty())
    out.rows.push_back(
        {"(no package/file elements)", std::string(kEmDash), std::string(kEmDash), std::string(kEmDash)});
  // Counts come from the arrays themselves, not from the rows, so the placeholder row does not
  // disturb them and entries skipped as non-objects are still included.
  auto count = [&](std::string_view name) { return std::to_string(json_data::array_length(root, name)); };
  out.lines = {"Name: " + spdx_cut(json_data::string_or(root, "name", kEmDash)),
               "SPDX version: " + version->string,
               "Packages: " + count("packages"),
               "Files: " + count("files"),
               "Relationships: " + count("relationships"),
               "Annotations: " + count("annotations"),
               "Snippets: " + count("snippets"),
               "External documents: " + count("externalDocumentRefs")};
  out.notices = {std::string(kSpdxOmittedNotice),
                 "SPDX package/file identities are displayed without resolving relationship targets or evaluating "
                 "license and compliance semantics"};
  return out;
}

// One package or file element of a tag-value document, open until the next name or the end.
struct SpdxElement {
  // In the three fields below, an empty string means the tag was not seen or had no value; the
  // placeholder is put in when the element is closed.
  std::string kind;
  std::string id;
  std::string name;
  std::string version;
};

Result<SpdxSummary> read_spdx_tagvalue(std::string_view text) {
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("SPDX tag:value must be UTF-8: " + *fault);
  }
  // Optional, so that a missing version line can be told from an empty value. If the tag is
  // repeated, the last one counts.
  std::optional<std::string> version;
  std::string document_name;
  // Holds an id read while no element is open. The next element starts with it, and an id given
  // after the name replaces it.
  std::string pending_id;
  std::optional<SpdxElement> open;
  std::uint64_t relationships = 0, annotations = 0, snippets = 0, external = 0;
  std::vector<Row> rows;
  // Turns the open element into a row. It does nothing when none is open, so it can be called
  // before the first name and again at the end.
  auto close = [&]() -> Status {
    if (!open) return ok_status();
    SpdxElement e = std::move(*open);
    open.reset();
    return push_spdx_row(rows, {e.kind, e.id.empty() ? "(unassigned)" : e.id, e.name.empty() ? "(unnamed)" : e.name,
                                e.version.empty() ? std::string(kEmDash) : e.version});
  };
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find('\n', at);
    const std::size_t end = next == std::string_view::npos ? text.size() : next;
    std::string_view line = text.substr(at, end - at);
    // A last line without a newline moves `at` to the end of the text, which stops the loop.
    at = next == std::string_view::npos ? text.size() : next + 1;
    // Drops the carriage return of a CRLF ending before the length is measured, so it does not
    // count towards the line limit.
    if (next != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_number;
    // Blank lines and comments count too, because this comes before they are skipped.
    if (line_number > kSpdxMaxLines) return ConvertError::limit("SPDX tag:value exceeds 500000 lines");
    if (line.size() > kSpdxMaxLineBytes) {
      return ConvertError::limit("SPDX tag:value line " + std::to_string(line_number) + " exceeds 1048576 bytes");
    }
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '#') continue;
    // Splits at the first colon, so later ones stay in the value: "PackageName: a:b" gives the
    // name "a:b".
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view tag = trim_unicode_white_space(t.substr(0, colon));
    const std::string_view value = trim_unicode_white_space(t.substr(colon + 1));
    if (tag == "SPDXVersion") {
      version = std::string(value);
    } else if (tag == "DocumentName") {
      document_name = spdx_cut(value);
    } else if (tag == "SPDXID") {
      (open ? open->id : pending_id) = spdx_cut(value);
    } else if (tag == "PackageName" || tag == "FileName") {
      // The previous element has to be closed before `open` is assigned, or its row would be lost.
      LQ_TRY(close());
      open = SpdxElement{tag == "PackageName" ? "package" : "file", std::move(pending_id), spdx_cut(value), {}};
      // A moved-from string has an unspecified value; clearing it keeps this id from reaching a
      // later element.
      pending_id.clear();
    } else if (tag == "PackageVersion") {
      // Ignored while a file or nothing is open, so a file row keeps the dash as its version.
      if (open && open->kind == "package") open->version = spdx_cut(value);
    } else if (tag == "Relationship") {
      json_data::bump(relationships);
    } else if (tag == "Annotator" || tag == "Annotation") {
      json_data::bump(annotations);
    } else if (tag == "SnippetSPDXID") {
      json_data::bump(snippets);
    } else if (tag == "ExternalRef" || tag == "ExternalDocumentRef") {
      json_data::bump(external);
    }
  }
  // The last element has no following name to close it, so without this call its row would be
  // missing.
  LQ_TRY(close());
  // Checked after the scan because the version line may stand anywhere. A breach of the line or
  // row limits is therefore reported first.
  if (!version) return ConvertError::invalid("SPDX tag:value requires SPDXVersion");
  if (!version->starts_with("SPDX-2.")) {
    return ConvertError::unsupported("SPDX version " + *version + " is unsupported; SPDX-2.x tag:value is required");
  }
  SpdxSummary out;
  // Taken before the rows are moved and the placeholder is added, so a document without elements
  // reports 0.
  const std::size_t elements = rows.size();
  out.rows = std::move(rows);
  if (out.rows.empty())
    out.rows.push_back(
        {"(no package/file elements)", std::string(kEmDash), std::string(kEmDash), std::string(kEmDash)});
  out.lines = {"Name: " + (document_name.empty() ? std::string(kEmDash) : document_name),
               "SPDX version: " + *version,
               "Packages/files: " + std::to_string(elements),
               "Relationships: " + std::to_string(relationships),
               "Annotations: " + std::to_string(annotations),
               "Snippets: " + std::to_string(snippets),
               "External documents: " + std::to_string(external)};
  out.notices = {std::string(kSpdxOmittedNotice),
                 "SPDX tag:value package/file identities are displayed without resolving relationship targets or "
                 "evaluating license and compliance semantics"};
  return out;
}

}  // namespace

bool sniff_spdx(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"spdxVersion\"") && h.has("\"SPDXID\"") &&
         has_any(h, {"\"packages\"", "\"files\"", "\"relationships\""});
}

bool sniff_spdx_tagvalue(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  const std::string_view rest = h.rest();
  // Accepts the tag only at the start of the text or right after a newline, so a mention in the
  // middle of a line does not count.
  const bool version_line = rest.starts_with("SPDXVersion:") || contains(rest, "\nSPDXVersion:");
  return version_line && h.has("SPDX-2.") && (h.has("PackageName:") || h.has("FileName:"));
}

ConvertResult convert_spdx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, json_data::kJsonVocabularyMaxInput),
                         "SPDX input"));
  // The view borrows from `bytes`, which stays alive until this call has returned.
  return convert_spdx_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, sink);
}

ConvertResult convert_spdx_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // The trimmed view only serves to choose the reader. The reader gets the full text, so line
  // numbers in its errors match the input.
  const std::string_view first =
      trim_start_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; });
  Result<SpdxSummary> summary = first.starts_with('{') ? read_spdx_json(text) : read_spdx_tagvalue(text);
  if (!summary.ok()) return std::move(summary).error();
  // Refers into `summary`; rows and notices are moved out of it below, so it must not be read
  // again afterwards.
  SpdxSummary& s = summary.value();
  std::vector<DocumentBlock> blocks =
      summary_kit::summary_blocks("SPDX document", s.lines, {"Kind", "SPDX ID", "Name", "Version"}, std::move(s.rows));
  return json_data::render_stamped(std::move(blocks), kSpdxStamp, std::move(s.notices), sink, options);
}

}  // namespace lq
