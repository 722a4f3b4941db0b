/*
 * Answers each question about an input's content from one of two places, chosen by memory_: the
 * borrowed span, or the file at path_. The file branches keep no descriptor or cached data in the
 * object, so each call goes back to the path and a file that changes between calls can give
 * differing answers. Failures are reported unevenly: some methods pass an error on, others turn it
 * into an empty optional.
 */
#include "detect_input.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/input_file.hpp"
#include "core/read_input.hpp"
#include "core/temp_file.hpp"
#include "zip/zip_archive.hpp"

namespace lq {

std::optional<std::uint64_t> DetectInput::size() const {
  if (memory_) return bytes_.size();
  const Result<CPath> c_path = CPath::make(path_);
  if (!c_path.ok()) return std::nullopt;
  struct stat st {};
  // The sign test must come before the cast, which would turn a negative size into a huge unsigned
  // one.
  if (::stat(c_path->c_str(), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::vector<std::uint8_t>> DetectInput::head() const { return prefix(kHeadBytes); }

Result<std::vector<std::uint8_t>> DetectInput::prefix(std::size_t max_bytes) const {
  if (!memory_) return read_prefix(path_, max_bytes);
  // Clamping is required because first() is undefined for a count beyond the span: 10 bytes with
  // max_bytes 4096 yields 10.
  const std::span<const std::uint8_t> prefix = bytes_.first(std::min(bytes_.size(), max_bytes));
  return std::vector<std::uint8_t>(prefix.begin(), prefix.end());
}

Result<std::optional<std::shared_ptr<const ZipSource>>> DetectInput::zip_source() const {
  using Found = std::optional<std::shared_ptr<const ZipSource>>;
  if (memory_) return Found(make_memory_zip_source(std::vector<std::uint8_t>(bytes_.begin(), bytes_.end())));
  LQ_ASSIGN_OR_RETURN(const int fd, open_zip_input_fd(path_));
  Result<std::shared_ptr<const ZipSource>> source = make_file_zip_source(fd);
  if (!source.ok()) return Found();
  return Found(std::move(source).value());
}

Result<OpcPackage> DetectInput::opc_package(std::uint64_t max_entry_bytes) const {
  if (!memory_) return open_opc_package(path_, max_entry_bytes);
  // The file form refuses compound files before it looks for a ZIP directory.
  if (bytes_.size() >= sizeof kCompoundFileSignature &&
      std::memcmp(bytes_.data(), kCompoundFileSignature, sizeof kCompoundFileSignature) == 0) {
    // The length test runs first, so memcmp never reads past the end of a shorter input.
    return ConvertError::unsupported(std::string(kCompoundFileMessage));
  }
  return open_opc_package_bytes(std::vector<std::uint8_t>(bytes_.begin(), bytes_.end()), max_entry_bytes);
}

Result<CompoundFile> DetectInput::compound_file() const {
  if (memory_) return CompoundFile::open_bytes(bytes_);
  return CompoundFile::open_path(path_);
}

std::optional<std::string> DetectInput::gzip_head(std::size_t wanted, GzipMembers members) const {
  if (memory_) return read_gzip_head(bytes_, wanted, members);
  return read_gzip_head(path_, wanted, members);
}

Result<std::optional<Hdf5Superblock>> DetectInput::hdf5_superblock(std::uint64_t min_bytes,
                                                                   std::uint64_t max_bytes) const {
  using Found = std::optional<Hdf5Superblock>;
  if (memory_) {
    // Both limits are inclusive: with 100 and 200, sizes 100 and 200 are searched, 99 and 201 are
    // not.
    if (bytes_.size() < min_bytes || bytes_.size() > max_bytes) return Found();
    return find_hdf5_superblock(bytes_);
  }
  Result<InputFile> file = InputFile::open(path_);
  // A failed open means no superblock, while an error from the search itself still reaches the
  // caller.
  if (!file.ok()) return Found();
  struct stat st {};
  if (::fstat(file->fd(), &st) != 0 || st.st_size < 0) return Found();
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < min_bytes || size > max_bytes) return Found();
  return find_hdf5_superblock(*file, size);
}

}  // namespace lq
