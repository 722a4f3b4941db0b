// The KMZ package reader: the package is read under fixed caps, every entry's name and
// declared size is checked before any entry data is read, and exactly one KML document
// (a doc.kml at the package root, else the first .kml entry) is decompressed and drawn by
// the KML reader. Images, models, overlays and further documents are never read, and
// nothing they refer to is fetched.
#include <string>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "core/read_input.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/map_xml.hpp"
#include "zip/zip_archive.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kMaxKmzInputBytes = 67108864;
constexpr std::uint64_t kMaxKmzEntries = 10000;
constexpr std::size_t kMaxKmzNameBytes = 4096;
constexpr std::uint64_t kMaxKmzEntryBytes = 33554432;
constexpr std::uint64_t kMaxKmzTotalBytes = 134217728;

// A name that could leave the package's folder or is not a plain relative path.
bool is_unsafe_kmz_name(std::string_view name) {
  if (name.size() > kMaxKmzNameBytes || name.starts_with('/') || name.find('\\') != std::string_view::npos) {
    return true;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view piece = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (piece == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

ConvertError invalid_size_error() { return ConvertError::invalid("KMZ KML entry has an invalid expanded size"); }

}  // namespace

ConvertResult convert_kmz_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::shared_ptr<const ZipSource> source = make_memory_zip_source(std::move(bytes));
  Result<ZipEndRecord> end = read_zip_end_record(*source);
  if (!end.ok()) return ConvertError::invalid("invalid KMZ archive: " + end.error().message);
  if (end->entry_count > kMaxKmzEntries) {
    return ConvertError::limit("KMZ archive contains " + std::to_string(end->entry_count) + " entries; maximum is " +
                               std::to_string(kMaxKmzEntries));
  }
  Result<std::shared_ptr<const ZipDirectory>> directory = read_zip_directory(*source, kMaxKmzEntries);
  if (!directory.ok()) return ConvertError::invalid("invalid KMZ archive: " + directory.error().message);
  const ZipArchive archive(source, std::move(directory).value());
  if (archive.entry_count() == 0) return ConvertError::invalid("KMZ archive contains no KML document");

  std::optional<std::size_t> root_document;
  std::optional<std::size_t> first_kml;
  std::unordered_set<std::string_view> seen;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    LQ_TRY(archive.open_entry(i));
    const ZipEntry& entry = archive.entry(i);
    const std::string_view name = entry.name;
    if (is_unsafe_kmz_name(name)) return ConvertError::invalid("KMZ archive contains an unsafe part name");
    if (!seen.insert(name).second) return ConvertError::invalid("KMZ archive repeats entry '" + entry.name + "'");
    if (entry.uncompressed_size > kMaxKmzEntryBytes) {
      return ConvertError::limit("KMZ entry '" + entry.name + "' is " + std::to_string(entry.uncompressed_size) +
                                 " bytes; maximum is " + std::to_string(kMaxKmzEntryBytes));
    }
    geo::saturating_add(total, entry.uncompressed_size);
    if (total > kMaxKmzTotalBytes) {
      return ConvertError::limit("KMZ expands beyond " + std::to_string(kMaxKmzTotalBytes) + " bytes");
    }
    if (name.ends_with('/')) continue;
    if (equals_ascii_ci(name, "doc.kml")) root_document = i;
    if (!first_kml && name.size() >= 4 && equals_ascii_ci(name.substr(name.size() - 4), ".kml")) first_kml = i;
  }
  const std::optional<std::size_t> selected = root_document ? root_document : first_kml;
  if (!selected) return ConvertError::invalid("KMZ archive contains no KML document");

  // The entry reader stops at the declared size and checks the size and checksum at the
  // end; data longer or shorter than declared is a package whose KML cannot be trusted.
  Result<std::vector<std::uint8_t>> data = archive.read_entry(*selected, kMaxKmzEntryBytes + 1);
  if (!data.ok()) {
    const ConvertError& error = data.error();
    if (error.kind == ErrorKind::LimitExceeded ||
        (error.kind == ErrorKind::Io && error.message.ends_with("size does not match the size in its header"))) {
      return invalid_size_error();
    }
    return std::move(data).error();
  }
  if (data->size() != archive.entry(*selected).uncompressed_size) return invalid_size_error();

  // Built with its first notice: g++ 12 warns (a false -Warray-bounds) on an emplace into the
  // empty list here once inlined beside the map renderer.
  Warnings notices{
      "KMZ reads only the selected KML document; embedded images/models and other archive resources are omitted"};
  if (!root_document) notices.emplace_back("KMZ has no root doc.kml; the first KML entry was selected");
  return convert_kml_document(geo::bytes_view(*data), "kmz", "KMZ Map Preview", std::move(notices),
                              geo::map_xml_event_limit(options), sink);
}

ConvertResult convert_kmz(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min<std::uint64_t>(options.max_input_bytes, kMaxKmzInputBytes), "KMZ input"));
  return convert_kmz_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
