// Opening a 3MF package: the root relationships, the start part and the model part under
// their caps. The start part must be a part of the package: external targets, URLs, drive
// letters, queries, fragments and paths that climb out of the root are refused.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "models/threemf/threemf_reader.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"
#include "zip/zip_archive.hpp"

namespace lq {

namespace {

// Passed to both archive openers and printed in the limit message, so the number reported is the
// one enforced.
constexpr std::uint64_t kThreeMfArchiveEntries = 100000;
constexpr std::uint64_t kThreeMfRelsBytes = 4194304;
// Used when the package has no root relationships entry, or when that entry names no start part.
constexpr std::string_view kThreeMfDefaultPart = "3D/3dmodel.model";

// The whole entry under `cap`; the declared size is only a reservation hint.
Result<std::vector<std::uint8_t>> read_threemf_entry(const ZipArchive& archive, std::size_t index,
                                                     std::string_view name, std::uint64_t cap) {
  Result<std::vector<std::uint8_t>> bytes = archive.read_entry(index, cap);
  // Only the limit error is reworded, to name the entry and the cap; other read errors go back as
  // they came.
  if (!bytes && bytes.error().kind == ErrorKind::LimitExceeded) {
    return ConvertError::limit("3MF ZIP entry " + std::string(name) + " expanded beyond " + std::to_string(cap) +
                               " bytes");
  }
  return bytes;
}

// The view borrows the vector's storage, so the vector must outlive it and stay unmodified while
// the text is in use.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The start part named by the first relationship whose type ends with "/3dmodel".
Result<std::string> threemf_start_part(const ZipArchive& archive, std::uint64_t max_xml_events) {
  const std::optional<std::size_t> index = archive.find("_rels/.rels");
  if (!index) return std::string(kThreeMfDefaultPart);
  if (Result<std::uint64_t> opened = archive.open_entry(*index); !opened) {
    return ConvertError::invalid("failed to read 3MF root relationships: " + opened.error().message);
  }
  // The declared size is tested first, so an oversized entry is refused before it is expanded. The
  // read below applies the same cap to the real output, because the declared size need not match
  // it.
  if (archive.entry(*index).uncompressed_size > kThreeMfRelsBytes) {
    return ConvertError::limit("3MF root relationships exceed " + std::to_string(kThreeMfRelsBytes) + " bytes");
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_threemf_entry(archive, *index, "_rels/.rels", kThreeMfRelsBytes));
  const std::string_view text = as_text(bytes);
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("3MF root relationships are not UTF-8: " + *fault);
  }
  xml::XmlReader reader(text);
  // The budget is tested before each read and end of input counts as an event: with a limit of 10,
  // a document passes only if its end is at most the 10th event.
  for (std::uint64_t k = 1;; ++k) {
    if (k > max_xml_events) {
      return ConvertError::limit("3MF root relationships exceed " + std::to_string(max_xml_events) + " XML events");
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) return std::string(kThreeMfDefaultPart);
    // Comparing local names makes the match independent of the namespace prefix.
    if (!event.is_tag() || xml::local_name(event.tag.name) != "Relationship") continue;
    const std::optional<std::string> type = xml::attr_local(event, "Type");
    // The first matching type decides: from here on a bad mode or target fails the conversion, and
    // no later relationship is tried.
    if (!type || !type->ends_with("/3dmodel")) continue;
    const std::optional<std::string> mode = xml::attr_local(event, "TargetMode");
    if (mode && equals_ascii_ci(*mode, "external")) {
      return ConvertError::invalid("3MF start-model relationship must be package-internal");
    }
    const std::optional<std::string> target = xml::attr_local(event, "Target");
    if (!target) return ConvertError::invalid("3MF start-model relationship has no target");
    return normalize_threemf_part_path(*target);
  }
}

}  // namespace

// Splits the target at slashes and resolves dot segments on a stack: "/3D/./a/../b.model" keeps
// "3D", pushes and pops "a", and gives "3D/b.model". The result has no leading, trailing or
// doubled slash.
Result<std::string> normalize_threemf_part_path(std::string_view target) {
  if (target.find_first_of("#:?") != std::string_view::npos) {
    return ConvertError::invalid("3MF start-model target must be a package part path");
  }
  while (!target.empty() && target.front() == '/') target.remove_prefix(1);
  std::string path(target);
  // Done before splitting, so that "..\" is recognised as a climbing segment too.
  std::replace(path.begin(), path.end(), '\\', '/');
  std::vector<std::string_view> kept;
  // The kept segments are views into this string, so it must not change until they are joined.
  const std::string_view whole = path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = whole.find('/', start);
    const std::string_view segment =
        whole.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") {
      // Tested at every step, not on the final depth: "a/../../b" fails at its second "..",
      // although a name follows.
      if (kept.empty()) return ConvertError::invalid("3MF start-model target escapes the package root");
      kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    // Leaving only after the segment is handled lets the last one, which has no slash behind it,
    // count as well.
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Reached by "", "/" and "a/..", which leave no segment to name a part.
  if (kept.empty()) return ConvertError::invalid("3MF start-model target is empty");
  std::string joined;
  for (std::string_view segment : kept) {
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  return joined;
}

namespace {

// Both entry points end here, so files and in-memory bytes share the same checks and error
// wording.
ConvertResult render_threemf_archive(Result<ZipArchive> opened, const ConvertOptions& options, PageSink& sink) {
  if (!opened) {
    if (opened.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("3MF package exceeds " + std::to_string(kThreeMfArchiveEntries) + " archive entries");
    }
    // A system I/O error keeps its kind and errno; the remaining open failures are reported as an
    // invalid package.
    if (opened.error().kind == ErrorKind::Io && opened.error().os_errno != 0) return std::move(opened).error();
    return ConvertError::invalid("failed to open 3MF zip archive: " + opened.error().message);
  }
  const ZipArchive& archive = *opened;
  LQ_ASSIGN_OR_RETURN(const std::string part, threemf_start_part(archive, options.max_xml_events));
  const std::optional<std::size_t> index = archive.find(part);
  // This also catches a default start part that the archive does not contain.
  if (!index) return ConvertError::invalid("3MF model part '" + part + "' is missing: entry not found in archive");
  if (Result<std::uint64_t> ok = archive.open_entry(*index); !ok) {
    return ConvertError::invalid("3MF model part '" + part + "' is missing: " + ok.error().message);
  }
  if (archive.entry(*index).uncompressed_size > options.max_zip_entry_bytes) {
    return ConvertError::limit("3MF model exceeds maximum entry size of " +
                               std::to_string(options.max_zip_entry_bytes) + " bytes");
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_threemf_entry(archive, *index, part, options.max_zip_entry_bytes));
  const std::string_view text = as_text(bytes);
  // Checked before parsing, so the parser is only given valid UTF-8.
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("3MF model XML is not UTF-8: " + *fault);
  }
  // The model gets the full event limit again; events spent on the relationships are not deducted.
  LQ_ASSIGN_OR_RETURN(ThreeMfModel model, parse_threemf_model(text, options.max_xml_events));
  return draw_threemf_model(std::move(model), sink);
}

}  // namespace

ConvertResult render_threemf_model(const Path& path, const ConvertOptions& options, PageSink& sink) {
  Result<int> fd = open_zip_input_fd(path);
  // A failure to open the path is returned unchanged, without the archive wording added later.
  if (!fd) return std::move(fd).error();
  return render_threemf_archive(open_zip_archive_fd(*fd, kThreeMfArchiveEntries), options, sink);
}

ConvertResult render_threemf_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  return render_threemf_archive(open_zip_archive_bytes(std::move(bytes), kThreeMfArchiveEntries), options, sink);
}

}  // namespace lq
