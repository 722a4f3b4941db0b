// The iWork package summary: a Pages, Numbers or Keynote package is confirmed by its
// well-known marker entries and summarised from its directory alone; no entry is read.
#include <algorithm>

#include "base/path_names.hpp"
#include "base/text_utf8.hpp"
#include "summaries/internal.hpp"
#include "summaries/summaries.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

// Upper bound for the package file itself (512 MiB); max_input_bytes can only lower it.
constexpr std::uint64_t kMaxIworkBytes = 536870912;

// The extension is compared in lowercase and without its dot. The application name fills the first
// table row, and the label serves as both heading and notice title.
struct Kind {
  std::string_view extension, application, label;
};
constexpr Kind kKinds[] = {{"pages", "Pages", "Apple Pages package"},
                           {"numbers", "Numbers", "Apple Numbers package"},
                           {"key", "Keynote", "Apple Keynote package"}};

// Each pair holds the entry name to look up and the text shown when it exists. Rows come out in
// this order, not in the order of the ZIP directory.
constexpr std::pair<std::string_view, std::string_view> kMarkers[] = {
    {"Index/Document.iwa", "document payload"},     {"Index/Presentation.iwa", "presentation payload"},
    {"Index/Sheet.iwa", "spreadsheet payload"},     {"Metadata/Properties.plist", "metadata plist"},
    {"QuickLook/Preview.pdf", "QuickLook preview"}, {"QuickLook/Thumbnail.png", "QuickLook thumbnail"}};

}  // namespace

// The extension alone selects the application name; the markers are the same for all three kinds
// and only confirm that the ZIP looks like an iWork package. Cheap checks come first: extension,
// then file size, then the directory.
ConvertResult convert_iwork(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::string extension = lower_path_extension(input_path);
  const auto kind =
      std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return k.extension == extension; });
  // An unknown extension is refused before the file is touched.
  if (kind == std::end(kKinds)) {
    return ConvertError::invalid("iWork package extension must be .pages, .numbers, or .key");
  }
  // The size is checked before the package is opened, and the same number is shown in the "Package
  // bytes" row.
  LQ_ASSIGN_OR_RETURN(
      const std::uint64_t size,
      summaries::checked_file_size(input_path, std::min(options.max_input_bytes, kMaxIworkBytes), "iWork"));
  LQ_ASSIGN_OR_RETURN(OpcPackage package, open_opc_package(input_path, options.max_zip_entry_bytes));
  std::vector<std::vector<std::string>> rows = {{"Application", std::string(kind->application)},
                                                {"Package bytes", std::to_string(size)},
                                                {"ZIP entries", std::to_string(package.archive().entry_count())}};
  std::size_t markers = 0;
  for (const auto& [entry, description] : kMarkers) {
    // A missing marker leaves no row, so the table lists only what was found.
    if (!package_has_entry(package, entry)) continue;
    rows.push_back({std::string(description), "present"});
    ++markers;
  }
  // One marker is enough. A well-formed ZIP without any is refused here instead of giving an empty
  // summary.
  if (markers == 0) {
    return ConvertError::invalid("iWork ZIP package does not contain a recognized Index/Metadata/QuickLook marker");
  }
  // With a document payload and a preview present, this row shows 2 and the table has six rows:
  // three fixed, two markers and this one.
  rows.push_back({"Known markers", std::to_string(markers)});
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::string(kind->label), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "The ZIP-backed iWork package is valid. Opaque IWA records are summarized by bounded marker metadata without "
      "decoding document content or opening linked resources."}});
  blocks.push_back(summaries::metric_table(std::move(rows)));
  const std::vector<std::string> warnings = {
      "IWA protobuf records, document text, formulas, slide geometry, styles, previews, and embedded media are not "
      "decoded",
      "External links, package file references, scripts, macros, and application operations remain inert and are "
      "never opened"};
  FormatNotice notice(sink, std::string("iwork"), std::string(kind->label), LabelRule::WhenTitleEmpty,
                      std::string("Apple iWork package structure is rendered as bounded inert metadata; IWA protobuf "
                                  "payloads and embedded resources are not decoded"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
