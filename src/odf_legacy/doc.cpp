// The "doc" format: its content sniffer (the converter lives in legacy_office/).
#include "odf_legacy/odf_legacy.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "base/compound_file.hpp"
#include "base/path_names.hpp"
#include "odf_legacy/internal.hpp"
#include "sniff/sniff_text.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

using odf_legacy::kMinCompoundBytes;

constexpr std::uint64_t kMaxWordBytes = 67108864;

bool begins_with_compound_signature(const DetectInput& input) {
  const Result<std::vector<std::uint8_t>> head = input.head();
  if (!head.ok() || head->size() < sizeof kCompoundFileSignature) return false;
  for (std::size_t i = 0; i < sizeof kCompoundFileSignature; ++i) {
    if ((*head)[i] != kCompoundFileSignature[i]) return false;
  }
  return true;
}

}  // namespace

// A Word binary document: a compound file whose WordDocument stream begins with the FIB
// identifier EC A5. A file too large to open is taken by its .dot name and signature alone.
bool sniff_doc(const DetectInput& input) {
  const std::optional<std::uint64_t> size = input.size();
  if (!size || *size < kMinCompoundBytes) return false;
  if (*size > kMaxWordBytes) {
    const std::optional<std::string_view> extension = path_extension(input.path());
    return extension && extension->size() == 3 && starts_with_ascii_ci(*extension, "dot") &&
           begins_with_compound_signature(input);
  }
  const Result<CompoundFile> file = input.compound_file();
  if (!file.ok()) return false;
  const Result<std::optional<CompoundEntry>> stream = file->find("WordDocument");
  if (!stream.ok() || !stream->has_value() || (*stream)->kind != CompoundEntryKind::Stream) return false;
  const Result<std::vector<std::uint8_t>> bytes = file->read_stream(**stream, 2);
  return bytes.ok() && bytes->size() == 2 && (*bytes)[0] == 0xEC && (*bytes)[1] == 0xA5;
}

}  // namespace lq
