// ZIP and OPC packages: the one way into ZIP-based inputs. A package is opened from a path
// or from an owned buffer, refuses legacy compound files (by path) and archives of more
// than kMaxPackageEntries entries, and reads entries under the smaller of the caller's cap
// and the package's own. Entry names are looked up byte for byte, case-sensitive, in the
// directory read at opening; nothing here touches the file system after the open.
//
// A package is used by one thread at a time. Copies share the source and the directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "zip/zip_archive.hpp"

namespace lq {

// "ZIP package contains {n} entries; maximum is {max}"
inline constexpr std::uint64_t kMaxPackageEntries = 100000;

// The eight leading bytes of an OLE compound file, the container of legacy and encrypted
// Office documents.
inline constexpr std::uint8_t kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr std::string_view kCompoundFileMessage =
    "encrypted or legacy binary Office documents are unsupported; access controls are not bypassed";

class OpcPackage {
 public:
  OpcPackage(ZipArchive archive, std::uint64_t max_entry_bytes)
      : archive_(std::move(archive)), max_entry_bytes_(max_entry_bytes) {}

  const ZipArchive& archive() const { return archive_; }
  std::uint64_t max_entry_bytes() const { return max_entry_bytes_; }

 private:
  ZipArchive archive_;
  std::uint64_t max_entry_bytes_;
};

// Opens the file read-only (keeping it open for the package's life). Io for a NUL in the
// path or an open failure; Unsupported kCompoundFileMessage for a compound file; Zip for an
// unreadable archive; LimitExceeded for too many entries.
Result<OpcPackage> open_opc_package(const Path& path, std::uint64_t max_entry_bytes);
// The same over an owned buffer, without the compound-file test.
Result<OpcPackage> open_opc_package_bytes(std::vector<std::uint8_t> bytes, std::uint64_t max_entry_bytes);

// The entry's bytes under min(cap, package cap). A missing or unopenable entry is Zip; the
// size limits and read failures are as ZipArchive::read_entry describes.
Result<std::vector<std::uint8_t>> read_package_entry(const OpcPackage& package, std::string_view name,
                                                     std::uint64_t cap);
// As read_package_entry, but nothing for a missing entry, and no advance reservation.
Result<std::optional<std::vector<std::uint8_t>>> read_package_entry_opt(const OpcPackage& package,
                                                                        std::string_view name, std::uint64_t cap);
// Whether the entry exists and opens. Never fails.
bool package_has_entry(const OpcPackage& package, std::string_view name);
// Whether the entry exists: false when it is not in the archive, true when it opens, and the
// Zip error naming the entry and the reason (encrypted, its compression method, a broken local
// header) when it is there but cannot be read, so that a main part that does not open is
// never taken for one that is missing.
Result<bool> package_entry_present(const OpcPackage& package, std::string_view name);

// The Zip error for a name that is not in the archive.
ConvertError zip_entry_not_found(std::string_view name);

}  // namespace lq
