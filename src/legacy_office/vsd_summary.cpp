// Legacy binary Visio drawings: the converter proves that the input is a valid compound
// file holding a VisioDocument stream and lays out an inert summary of the container (every
// storage and stream with its path and declared size, and a table of counts). No stream is
// read: macros, OLE payloads, ActiveX controls and links are never opened.
#include <algorithm>
#include <cstring>

#include "base/ascii.hpp"
#include "core/read_input.hpp"
#include "input/compound_check.hpp"
#include "input/compound_file.hpp"
#include "legacy_office/internal.hpp"
#include "legacy_office/legacy_office.hpp"
#include "sniff/sniff_text.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace legacy_office {
namespace {

// Checks a compound file for a VisioDocument stream and renders its directory as a heading, a
// paragraph and two tables. Conversion reads the file under a size cap, tests the signature, opens
// the container and walks its entries once into a ContainerSummary, which supplies the tables and
// the truncation warning. Detection does its own, shorter walk and shares only the name rule and
// the size limits. Errors stop the conversion before any block is rendered, while too many rows
// only shorten the listing.
constexpr std::uint64_t kMaxVisioInputBytes = 268435456;
constexpr std::size_t kMaxRows = 20000;
constexpr std::string_view kVisioInputLabel = "legacy Visio input";
constexpr std::string_view kVisioTitle = "Legacy Visio binary document";
constexpr std::string_view kDescription =
    "Legacy Visio CFB stream metadata is rendered as bounded inert rows; binary geometry and embedded resources are "
    "not decoded";
constexpr std::string_view kDecodeNotice =
    "Legacy Visio binary drawing streams, ShapeSheets, text, styles, page geometry, macros, and embedded objects are "
    "not decoded";
constexpr std::string_view kInertNotice =
    "External links, OLE payloads, ActiveX controls, and VBA projects remain inert and are never opened";
constexpr std::string_view kSummary =
    "The Compound File Binary container is valid and contains a VisioDocument stream. Opaque drawing payloads are "
    "summarized without execution or external resource access.";

// Filled by one walk. `rows` may stop short of the entries, in which case `truncated` is set, but
// the two counters and `visio_document` cover the whole walk.
struct ContainerSummary {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t streams = 0;
  std::uint64_t storages = 0;
  bool visio_document = false;
  bool truncated = false;
};

Result<ContainerSummary> summarize(const CompoundFile& file) {
  Result<CompoundWalk> walk = file.walk("/");
  if (!walk.ok()) return ConvertError::invalid("legacy Visio compound file is invalid: " + walk.error().message);
  ContainerSummary summary;
  std::uint64_t seen = 0;
  std::uint64_t path_bytes = 0;
  while (true) {
    Result<std::optional<CompoundEntry>> next = walk->next();
    if (!next.ok()) return ConvertError::invalid("legacy Visio compound file is invalid: " + next.error().message);
    if (!next->has_value()) return summary;
    const CompoundEntry& entry = **next;
    // Tested before counting, so exactly kMaxCompoundEntries entries pass and one more fails the
    // conversion.
    if (seen == kMaxCompoundEntries) {
      return ConvertError::limit("legacy Visio compound entries exceed " + std::to_string(kMaxCompoundEntries));
    }
    ++seen;
    // The total takes in the paths of entries that get no row, so the budget holds even after the
    // row cap is reached.
    path_bytes += entry.path.size();
    if (entry.path.size() > kMaxCompoundPathBytes || path_bytes > kMaxCompoundPathTotal) {
      return ConvertError::limit("legacy Visio compound paths exceed the bounded metadata budget");
    }
    const bool stream = entry.kind == CompoundEntryKind::Stream;
    if (stream) {
      summary.streams += 1;
      if (entry.name.size() == 13 && equals_ascii_ci(entry.name, "VisioDocument")) summary.visio_document = true;
    } else {
      summary.storages += 1;
    }
    // The root has already been counted as a storage but gets no row, so the Storages figure can
    // be one higher than the storage rows listed.
    if (entry.kind == CompoundEntryKind::Root) continue;
    // Going on instead of returning keeps the counts complete and still finds a VisioDocument
    // stream that comes after row 20000.
    if (summary.rows.size() >= kMaxRows) {
      summary.truncated = true;
      continue;
    }
    summary.rows.push_back({stream ? "stream" : "storage", entry.path,
                            stream ? std::to_string(entry.length) + " bytes" : std::string("container")});
  }
}

// Detection's upper size, equal to the converter's kMaxVisioInputBytes. Change both together, or
// detection and conversion will disagree on which sizes they take.
constexpr std::uint64_t kMaxVisioBytes = 268435456;

// "VisioDocument" has 13 characters, so with the length fixed the prefix test compares the whole
// name; "VisioDocument2" fails on length.
bool is_visio_document_name(std::string_view name) {
  return name.size() == 13 && starts_with_ascii_ci(name, "VisioDocument");
}

}  // namespace

ConvertResult convert_vsd_bytes(Bytes input, const ConvertOptions& options, PageSink& sink) {
  if (!is_compound_input(input)) {
    return ConvertError::invalid("legacy Visio input is not a Compound File Binary document");
  }
  Result<CompoundFile> file = CompoundFile::open_bytes(input);
  if (!file.ok()) return ConvertError::invalid("legacy Visio compound file is invalid: " + file.error().message);
  LQ_ASSIGN_OR_RETURN(ContainerSummary summary, summarize(*file));
  // The flag is final only once the walk has ended, so a damaged directory or an exceeded limit is
  // reported ahead of a missing stream.
  if (!summary.visio_document) {
    return ConvertError::invalid("legacy Visio CFB document does not contain a VisioDocument stream");
  }
  std::vector<std::string> warnings{std::string(kDecodeNotice), std::string(kInertNotice)};
  if (summary.truncated) {
    warnings.push_back("Legacy Visio stream metadata was truncated at " + std::to_string(kMaxRows) + " rows");
  }

  Table entries;
  entries.header = {"Kind", "Path", "Detail"};
  // Only the rows are moved out; the counters in `summary` are still read for the second table
  // below.
  entries.rows = std::move(summary.rows);
  entries.alignments = {ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Right};
  Table counts;
  counts.header = {"Metric", "Value"};
  counts.rows = {{"VisioDocument stream", "present"},
                 {"Streams", std::to_string(summary.streams)},
                 {"Storages", std::to_string(summary.storages)},
                 {"Container bytes", std::to_string(input.size())}};
  counts.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::string(kVisioTitle), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(kSummary)}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(entries)}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(counts)}});

  FormatNotice notice(sink, std::string("vsd"), std::string(kVisioTitle), LabelRule::WhenTitleEmpty,
                      std::string(kDescription), warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  // std::unique drops only neighbouring duplicates, so the list is sorted first. The caller
  // therefore gets the warnings in byte order: "External links..." comes before "Legacy Visio
  // binary...", although it was added second.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace legacy_office

// A compound file of 512 bytes to 256 MiB holding, at any depth, a stream named
// VisioDocument in any ASCII letter case.
bool sniff_vsd(const DetectInput& input) {
  const std::optional<std::uint64_t> size = input.size();
  // An unknown size counts as no match, and the size is tested before the container is opened.
  if (!size || *size < legacy_office::kMinCompoundBytes || *size > legacy_office::kMaxVisioBytes) return false;
  const Result<CompoundFile> file = input.compound_file();
  if (!file.ok()) return false;
  Result<CompoundWalk> walk = file->walk("/");
  if (!walk.ok()) return false;
  while (true) {
    Result<std::optional<CompoundEntry>> entry = walk->next();
    // A failed step and the end of the walk both mean no match, so detection never reports an
    // error.
    if (!entry.ok() || !entry->has_value()) return false;
    // Returns at the first match without looking at later entries. The converter walks them all,
    // so it can still reject a file that was detected here.
    if ((*entry)->kind == CompoundEntryKind::Stream && legacy_office::is_visio_document_name((*entry)->name))
      return true;
  }
}

ConvertResult convert_vsd(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller's limit can lower the 256 MiB cap but not raise it: 10 MiB gives 10 MiB, 1 GiB
  // gives 256 MiB.
  const std::uint64_t cap = std::min(options.max_input_bytes, legacy_office::kMaxVisioInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> input,
                      read_input_bounded(input_path, cap, legacy_office::kVisioInputLabel));
  return legacy_office::convert_vsd_bytes(input, options, sink);
}

}  // namespace lq
