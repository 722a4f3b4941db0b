// The "hdf5" and "cgns" formats: their content sniffer and their converter entry.
#include "document/imaging/imaging.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/page_sink.hpp"
#include "document/html/document_blocks.hpp"
#include "hdf5_superblock.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "table/table.hpp"

namespace lq {

// Recognises an HDF5 container by its superblock and renders a short summary of it. The sniffer
// and the converter share find_hdf5_superblock, so both accept a file by the same search. The
// converter uses only the superblock fields and the file length, builds a heading, a paragraph and
// a table from them, and sends these through a FormatNotice wrapped around the sink.
Result<bool> sniff_hdf5(InputFile& file, std::uint64_t size) {
  Result<std::optional<Hdf5Superblock>> found = find_hdf5_superblock(file, size);
  if (!found.ok()) return std::move(found).error();
  return found->has_value();
}

namespace {

constexpr std::uint64_t kHdf5MaxInput = 2147483648;

// Pads to eight digits, so 5 becomes "0x00000005"; the ten characters and the NUL fit the buffer.
std::string hex8(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace

// Serves more than one format: format_id goes into the error messages, kind_label becomes the
// heading, notice_a the paragraph, and notice_b a returned warning.
ConvertResult convert_hdf5(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                           std::string_view format_id, std::string_view kind_label, std::string_view notice_a,
                           std::string_view notice_b) {
  // c_str() would end at an embedded NUL, and stat would then examine a different, shorter path.
  if (input_path.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  struct stat st {};
  if (::stat(input_path.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  const auto length = static_cast<std::uint64_t>(st.st_size);
  // The caller's limit can lower the cap but not raise it above 2147483648 bytes.
  const std::uint64_t cap = std::min(options.max_input_bytes, kHdf5MaxInput);
  if (length > cap) {
    return ConvertError::limit(std::string(format_id) + " input exceeds maximum bytes (" + std::to_string(cap) + ")");
  }
  LQ_ASSIGN_OR_RETURN(InputFile file, InputFile::open(input_path));
  LQ_ASSIGN_OR_RETURN(const std::optional<Hdf5Superblock> found, find_hdf5_superblock(file, length));
  if (!found) {
    return ConvertError::invalid(std::string(format_id) +
                                 " input does not contain an HDF5 signature at a permitted offset");
  }
  const Hdf5Superblock& sb = *found;
  Table table;
  table.header = {"Metric", "Value"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  table.rows = {
      {"Container bytes", std::to_string(length)},
      {"Signature offset", std::to_string(sb.signature_offset)},
      {"Superblock version", std::to_string(sb.version)},
      {"Offset width", std::to_string(sb.offset_width) + " bytes"},
      {"Length width", std::to_string(sb.length_width) + " bytes"},
  };
  // The flags row appears only for a superblock marked as supported; the other rows are always
  // present.
  if (sb.supported) table.rows.push_back({"File consistency flags", hex8(sb.consistency_flags)});
  Warnings warnings = {std::string(notice_b)};
  // A newer version is reported as a warning, and the summary is still rendered.
  if (sb.version > 3) {
    warnings.push_back("HDF5 superblock version " + std::to_string(sb.version) +
                       " is newer than the documented 0\u2013"
                       "3 range");
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{std::string(kind_label), 1}});
  blocks.push_back({DocumentBlock::Paragraph{std::string(notice_a)}});
  blocks.push_back({DocumentBlock::Table{std::move(table)}});
  FormatNotice wrapper(sink, std::string(format_id), std::string(kind_label), LabelRule::WhenTitleEmpty,
                       std::string(notice_a), warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), wrapper, options));
  // std::unique removes only adjacent duplicates, so the sort has to come first.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace lq
