// The helpers of internal.hpp that several formats of this folder share.
#include "document/odf_legacy/internal.hpp"

#include <sys/stat.h>

#include <optional>

#include "core/temp_file.hpp"

namespace lq::odf_legacy {

std::optional<std::uint64_t> file_size(const Path& path) {
  const Result<CPath> c_path = CPath::make(path);
  if (!c_path.ok()) return std::nullopt;
  struct stat st {};
  if (::stat(c_path->c_str(), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace lq::odf_legacy
