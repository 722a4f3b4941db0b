// The "hdf5" and "cgns" formats: their content sniffer and their converter entry. The file is
// never read whole: the superblock search reads at most 64 probes of 8 bytes and one run of
// up to 64 bytes, and the summary is built from those fields alone.
#include "imaging/hdf5.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/fd_read.hpp"
#include "core/read_input.hpp"
#include "imaging/imaging.hpp"

namespace lq {

namespace {

// An upper bound of 2 GiB that holds whatever the caller allows: convert_hdf5 applies the smaller
// of this and the option's own limit.
constexpr std::uint64_t kHdf5InputCap = 2147483648;

// Stamps every page with the format id, the kind label as title where the page has none,
// the notice as description and the converter's warnings.
class Hdf5Notice final : public PageSink {
 public:
  Hdf5Notice(PageSink& inner, const Hdf5Labels& labels, const Warnings& warnings)
      : inner_(inner), labels_(labels), warnings_(warnings) {}
  // The format id and description replace what the page carried, while a title already set is
  // kept. The warnings are read through the reference when a page is emitted, so one added after
  // rendering would be missing from the pages.
  Status emit_page(Page page) override {
    page.source_format = std::string(labels_.format_id);
    if (page.title.empty()) page.title = std::string(labels_.kind_label);
    page.description = std::string(labels_.notice);
    for (const std::string& warning : warnings_) add_warning_str(page, warning);
    return inner_.emit_page(std::move(page));
  }

 private:
  // All three are references, so the sink, the labels and the warnings must outlive this object.
  PageSink& inner_;
  const Hdf5Labels& labels_;
  const Warnings& warnings_;
};

// Pads to eight lowercase digits, so 1 becomes 0x00000001. The buffer has room for those digits
// and the closing NUL.
std::string hex8(std::uint32_t value) {
  std::array<char, 16> buf{};
  std::snprintf(buf.data(), buf.size(), "%08x", static_cast<unsigned>(value));
  return std::string("0x") + buf.data();
}

}  // namespace

// A failed search is returned as an error and not as false, so the caller can tell it from a file
// that has no signature.
Result<bool> sniff_hdf5(InputFile& file, std::uint64_t size) {
  Result<std::optional<Hdf5Superblock>> found = find_hdf5_superblock(file, size);
  if (!found.ok()) return std::move(found).error();
  return found->has_value();
}

ConvertResult render_hdf5_summary(const Hdf5Superblock& superblock, std::uint64_t file_length, const Hdf5Labels& labels,
                                  const ConvertOptions& options, PageSink& sink, const Hdf5ReadAt& read) {
  Table table;
  table.header = {"Metric", "Value"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  table.rows = {
      {"Container bytes", std::to_string(file_length)},
      {"Signature offset", std::to_string(superblock.signature_offset)},
      {"Superblock version", std::to_string(superblock.version)},
      {"Offset width", std::to_string(superblock.offset_width) + " bytes"},
      {"Length width", std::to_string(superblock.length_width) + " bytes"},
  };
  if (superblock.supported) table.rows.push_back({"File consistency flags", hex8(superblock.consistency_flags)});

  Warnings warnings{std::string(labels.boundary_warning)};
  if (superblock.version > 3) {
    warnings.push_back("HDF5 superblock version " + std::to_string(superblock.version) +
                       " is newer than the documented 0\u20133 range");
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::string(labels.kind_label), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(labels.notice)}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  // The tree needs a reader, a supported superblock and a format that asks for it. An empty object
  // list adds no heading or table, but its warnings are still taken over below, which is how an
  // unreadable root group gets reported.
  if (labels.read_tree && read && superblock.supported) {
    Hdf5Tree tree = read_hdf5_tree(read, file_length, superblock);
    if (!tree.objects.empty()) {
      Table objects;
      objects.header = {"Path", "Kind", "Shape", "Type", "Attributes"};
      objects.alignments = {ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left,
                            ColumnAlignment::Left};
      for (Hdf5Object& o : tree.objects)
        objects.rows.push_back(
            {std::move(o.path), std::move(o.kind), std::move(o.shape), std::move(o.type), std::move(o.attributes)});
      blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Objects", 2}});
      blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(objects)}});
    }
    for (std::string& w : tree.warnings) warnings.push_back(std::move(w));
  }
  Hdf5Notice stamp(sink, labels, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), stamp, options));
  // Sorting waits until rendering is over because the stamp refers to this same vector. The stamp
  // hands over the warnings in the order they were added, while the returned list is sorted with
  // equal texts dropped; unique removes only neighbours, so the sort must come first.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

ConvertResult convert_hdf5(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                           std::string_view format_id, std::string_view kind_label, std::string_view notice_a,
                           std::string_view notice_b) {
  // System calls end a path at its first NUL, so a name with one inside could open a different,
  // shorter path.
  if (input_path.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  // The length is taken from the open descriptor, so that it is the length of the file read.
  LQ_ASSIGN_OR_RETURN(int fd, open_input_fd(input_path));
  InputFile file(fd, input_path);
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return ConvertError::from_errno(errno);
  // A negative size becomes 0 here, since the cast would otherwise turn it into an enormous
  // length.
  const std::uint64_t length = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  const std::uint64_t cap = std::min(options.max_input_bytes, kHdf5InputCap);
  if (length > cap) {
    return ConvertError::limit(std::string(format_id) + " input exceeds maximum bytes (" + std::to_string(cap) + ")");
  }
  LQ_ASSIGN_OR_RETURN(std::optional<Hdf5Superblock> found, find_hdf5_superblock(file, length));
  if (!found) {
    return ConvertError::invalid(std::string(format_id) +
                                 " input does not contain an HDF5 signature at a permitted offset");
  }
  // Only the exact id "hdf5" turns the object tree on. The labels are views of the arguments, and
  // notice_b becomes the boundary warning.
  const Hdf5Labels labels{format_id, kind_label, notice_a, notice_b, format_id == "hdf5"};
  // A short read counts as a failure: with 16 bytes wanted and 10 delivered the result is false,
  // so a partly filled buffer is never parsed. The lambda refers to the local file and must not
  // outlive this call.
  const Hdf5ReadAt read = [&file](std::uint64_t offset, std::span<std::uint8_t> out) {
    const Result<std::size_t> got = pread_full(file.fd(), offset, out);
    return got.ok() && *got == out.size();
  };
  return render_hdf5_summary(*found, length, labels, options, sink, read);
}

}  // namespace lq
