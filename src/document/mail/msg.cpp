// The "msg" format: its content sniffer and its converter entry.
#include "document/mail/mail.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compound_file.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"

namespace lq {

// A compound file of 512 bytes to 64 MiB with the property stream of an Outlook item at its
// root. The signature is checked on the head first and the container is then read on
// demand, so a large file that is no compound file costs one head read.
bool sniff_msg(const DetectInput& input) {
  constexpr std::uint64_t kMaxMsgBytes = 67108864;
  const std::optional<std::uint64_t> size = input.size();
  if (!size || *size < 512 || *size > kMaxMsgBytes) return false;
  const Result<std::vector<std::uint8_t>> head = input.head();
  if (!head.ok() || head->size() < sizeof kCompoundFileSignature) return false;
  for (std::size_t i = 0; i < sizeof kCompoundFileSignature; ++i) {
    if ((*head)[i] != kCompoundFileSignature[i]) return false;
  }
  const Result<CompoundFile> file = input.compound_file();
  return file.ok() && file->container_size() <= kMaxMsgBytes && file->exists("/__properties_version1.0");
}

ConvertResult convert_msg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMsg);
}

}  // namespace lq
