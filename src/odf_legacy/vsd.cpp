// The "vsd" format: its content sniffer (the converter lives in legacy_office/).
#include "odf_legacy/odf_legacy.hpp"

#include <optional>
#include <string_view>

#include "base/compound_file.hpp"
#include "odf_legacy/internal.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using odf_legacy::kMinCompoundBytes;

constexpr std::uint64_t kMaxVisioBytes = 268435456;

bool is_visio_document_name(std::string_view name) {
  return name.size() == 13 && starts_with_ascii_ci(name, "VisioDocument");
}

}  // namespace

// A compound file of 512 bytes to 256 MiB holding, at any depth, a stream named
// VisioDocument in any ASCII letter case.
bool sniff_vsd(const DetectInput& input) {
  const std::optional<std::uint64_t> size = input.size();
  if (!size || *size < kMinCompoundBytes || *size > kMaxVisioBytes) return false;
  const Result<CompoundFile> file = input.compound_file();
  if (!file.ok()) return false;
  Result<CompoundWalk> walk = file->walk("/");
  if (!walk.ok()) return false;
  while (true) {
    Result<std::optional<CompoundEntry>> entry = walk->next();
    if (!entry.ok() || !entry->has_value()) return false;
    if ((*entry)->kind == CompoundEntryKind::Stream && is_visio_document_name((*entry)->name)) return true;
  }
}

}  // namespace lq
