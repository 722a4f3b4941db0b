/*
 * Opens a ZIP package from a path or an owned buffer and reads its entries by name. Both openers
 * pass their input to the ZipArchive layer with the shared entry limit and keep the caller's byte
 * limit in the returned OpcPackage. The readers and the presence tests take the same path: find
 * turns a name into a directory index, then read_entry or open_entry works on that index. They
 * differ in how they report a missing name: as an error, an empty optional or false.
 */
#include "zip/opc_package.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/fd_read.hpp"
#include "zip/internal.hpp"

namespace lq {

namespace {

// Reads up to 8 bytes from the start; the signature test is skipped (false) when fewer
// than 8 could be read or the read failed.
bool starts_with_compound_signature(int fd) {
  std::uint8_t head[sizeof kCompoundFileSignature];
  const Result<std::size_t> got = pread_full(fd, 0, head);
  if (!got.ok() || *got < sizeof head) return false;
  return std::memcmp(head, kCompoundFileSignature, sizeof head) == 0;
}

}  // namespace

ConvertError zip_entry_not_found(std::string_view name) {
  return ConvertError::zip("entry not found: " + zip_internal::name_for_message(name));
}

Result<OpcPackage> open_opc_package(const Path& path, std::uint64_t max_entry_bytes) {
  LQ_ASSIGN_OR_RETURN(const int fd, open_zip_input_fd(path));
  // The descriptor still belongs to this function here, so the refusal closes it by hand; after
  // this branch open_zip_archive_fd takes it over.
  if (starts_with_compound_signature(fd)) {
    ::close(fd);
    return ConvertError::unsupported(std::string(kCompoundFileMessage));
  }
  // Reads are positional, so there is no file offset to seek back.
  LQ_ASSIGN_OR_RETURN(auto archive, open_zip_archive_fd(fd, kMaxPackageEntries));
  return OpcPackage(std::move(archive), max_entry_bytes);
}

Result<OpcPackage> open_opc_package_bytes(std::vector<std::uint8_t> bytes, std::uint64_t max_entry_bytes) {
  LQ_ASSIGN_OR_RETURN(auto archive, open_zip_archive_bytes(std::move(bytes), kMaxPackageEntries));
  return OpcPackage(std::move(archive), max_entry_bytes);
}

Result<std::vector<std::uint8_t>> read_package_entry(const OpcPackage& package, std::string_view name,
                                                     std::uint64_t cap) {
  const auto index = package.archive().find(name);
  if (!index) return zip_entry_not_found(name);
  // With a cap of 10 MiB and a package limit of 4 MiB, 4 MiB applies.
  return package.archive().read_entry(*index, std::min(cap, package.max_entry_bytes()), true);
}

Result<std::optional<std::vector<std::uint8_t>>> read_package_entry_opt(const OpcPackage& package,
                                                                        std::string_view name, std::uint64_t cap) {
  const auto index = package.archive().find(name);
  if (!index) return std::optional<std::vector<std::uint8_t>>();
  LQ_ASSIGN_OR_RETURN(auto bytes, package.archive().read_entry(*index, std::min(cap, package.max_entry_bytes()), false));
  return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

bool package_has_entry(const OpcPackage& package, std::string_view name) {
  const auto index = package.archive().find(name);
  // The index is tested first because an empty optional must not be dereferenced; the reason why
  // an entry does not open is dropped here.
  return index && package.archive().open_entry(*index).ok();
}

Result<bool> package_entry_present(const OpcPackage& package, std::string_view name) {
  const auto index = package.archive().find(name);
  if (!index) return false;
  LQ_TRY(package.archive().open_entry(*index));
  return true;
}

}  // namespace lq
