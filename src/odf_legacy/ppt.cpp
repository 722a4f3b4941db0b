// The "ppt" format: its content sniffer (the converter lives in legacy_office/).
#include "odf_legacy/odf_legacy.hpp"

#include <optional>

#include "base/compound_file.hpp"
#include "odf_legacy/internal.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using odf_legacy::kMinCompoundBytes;

constexpr std::uint64_t kMaxPowerPointBytes = 67108864;

}  // namespace

// A compound file of 512 bytes to 64 MiB holding both streams of a PowerPoint binary file.
bool sniff_ppt(const DetectInput& input) {
  const std::optional<std::uint64_t> size = input.size();
  if (!size || *size < kMinCompoundBytes || *size > kMaxPowerPointBytes) return false;
  const Result<CompoundFile> file = input.compound_file();
  if (!file.ok()) return false;
  return file->is_stream("Current User") && file->is_stream("PowerPoint Document");
}

}  // namespace lq
