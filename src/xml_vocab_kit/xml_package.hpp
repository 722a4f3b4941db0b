// What the package readers of the XML vocabularies (BCFZIP, AASX, OMEX) share: opening a
// package held in memory under an entry budget and reading one member whole under a fixed
// byte cap of their own, each with the reader's own messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "zip/zip_archive.hpp"

namespace lq::xml_package {

// Opens the bytes as an archive. A directory that declares more than `max_entries` entries
// fails with LimitExceeded `count_message`; any other failure with InvalidInput
// `invalid_prefix` followed by the ZIP reader's text.
Result<ZipArchive> open_package(std::vector<std::uint8_t> bytes, std::uint64_t max_entries,
                                std::string_view invalid_prefix, std::string_view count_message);

// The messages of one member read; both are LimitExceeded.
struct MemberMessages {
  std::string declared;  // the declared size is over the cap (nothing is decompressed)
  std::string expanded;  // more than the cap came out
};

// Member `index` whole, at most `cap` bytes: at most cap + 1 bytes are ever decompressed. A
// member whose data runs past a declared size below the cap, or a failed inflate or check,
// is Io; a member the reader cannot open is the reader's Zip error.
Result<std::vector<std::uint8_t>> read_member(const ZipArchive& archive, std::size_t index, std::uint64_t cap,
                                              const MemberMessages& messages);

inline std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace lq::xml_package
