/*
 * Opens ZIP input from a path, a descriptor or a buffer, wraps it in a source and reads the
 * central directory from it. The directory is read before the ZipArchive is built, so an archive
 * object exists only when its directory parsed completely. list_zip_entry_names stops earlier: it
 * reads names straight from the source and builds no archive.
 */
#include "zip/zip_archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/temp_file.hpp"

namespace lq {

Result<int> open_zip_input_fd(const Path& path) {
  LQ_ASSIGN_OR_RETURN(const CPath cpath, CPath::make(path));
  // O_NOCTTY keeps a terminal device given as the path from becoming the process's controlling
  // terminal.
  const int fd = ::open(cpath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return ConvertError::from_errno(errno);
  return fd;
}

Result<ZipArchive> open_zip_archive_fd(int fd, std::uint64_t max_entries) {
  auto source = make_file_zip_source(fd);
  // Only the message is kept, so a source failure is reported as a Zip error.
  if (!source.ok()) return ConvertError::zip(std::move(source).error().message);
  LQ_ASSIGN_OR_RETURN(auto directory, read_zip_directory(**source, max_entries));
  return ZipArchive(std::move(source).value(), std::move(directory));
}

Result<ZipArchive> open_zip_archive_file(const Path& path, std::uint64_t max_entries) {
  LQ_ASSIGN_OR_RETURN(const int fd, open_zip_input_fd(path));
  return open_zip_archive_fd(fd, max_entries);
}

Result<ZipArchive> open_zip_archive_bytes(std::vector<std::uint8_t> bytes, std::uint64_t max_entries) {
  auto source = make_memory_zip_source(std::move(bytes));
  LQ_ASSIGN_OR_RETURN(auto directory, read_zip_directory(*source, max_entries));
  return ZipArchive(std::move(source), std::move(directory));
}

Result<ZipNameList> list_zip_entry_names(const Path& path, std::uint64_t max_names) {
  LQ_ASSIGN_OR_RETURN(const int fd, open_zip_input_fd(path));
  auto source = make_file_zip_source(fd);
  if (!source.ok()) return ConvertError::zip(std::move(source).error().message);
  return read_zip_entry_names(**source, max_names);
}

}  // namespace lq
