// The shared member reads of the XML package readers (xml_package.hpp).
#include "xml_vocab_kit/xml_package.hpp"

#include <utility>

namespace lq::xml_package {

Result<ZipArchive> open_package(std::vector<std::uint8_t> bytes, std::uint64_t max_entries,
                                std::string_view invalid_prefix, std::string_view count_message) {
  Result<ZipArchive> archive = open_zip_archive_bytes(std::move(bytes), max_entries);
  if (archive.ok()) return archive;
  const ConvertError& error = archive.error();
  if (error.kind == ErrorKind::LimitExceeded) return ConvertError::limit(std::string(count_message));
  return ConvertError::invalid(std::string(invalid_prefix) + error.message);
}

Result<std::vector<std::uint8_t>> read_member(const ZipArchive& archive, std::size_t index, std::uint64_t cap,
                                              const MemberMessages& messages) {
  const ZipEntry& entry = archive.entry(index);
  if (entry.uncompressed_size > cap) return ConvertError::limit(messages.declared);
  Result<std::vector<std::uint8_t>> bytes = archive.read_entry(index, cap);
  if (bytes.ok() || bytes.error().kind != ErrorKind::LimitExceeded) return bytes;
  // The reader stops one byte past the smaller of the cap and the declared size: at the cap
  // the member is over it; below, the data disagrees with its own header.
  if (entry.uncompressed_size == cap) return ConvertError::limit(messages.expanded);
  return ConvertError::io(bytes.error().message);
}

}  // namespace lq::xml_package
