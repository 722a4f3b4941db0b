// The "msg" format: its content sniffer and its converter entry.
#include "document/mail/mail.hpp"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compound_file.hpp"
#include "core/temp_file.hpp"
#include "read_input.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"

namespace lq {

// A compound file of 512 bytes to 64 MiB with the property stream of an Outlook item at its
// root. The signature is checked on the head first and the container is then read on
// demand, so a large file that is no compound file costs one head read.
bool sniff_msg(const Path& input_path) {
  constexpr std::uint64_t kMaxMsgBytes = 67108864;
  const Result<CPath> c_path = CPath::make(input_path);
  if (!c_path.ok()) return false;
  struct stat st {};
  if (::stat(c_path->c_str(), &st) != 0 || st.st_size < 512 || static_cast<std::uint64_t>(st.st_size) > kMaxMsgBytes) {
    return false;
  }
  const Result<std::vector<std::uint8_t>> head = read_head(input_path);
  if (!head.ok() || head->size() < sizeof kCompoundFileSignature) return false;
  for (std::size_t i = 0; i < sizeof kCompoundFileSignature; ++i) {
    if ((*head)[i] != kCompoundFileSignature[i]) return false;
  }
  const Result<CompoundFile> file = CompoundFile::open_path(input_path);
  return file.ok() && file->container_size() <= kMaxMsgBytes && file->exists("/__properties_version1.0");
}

ConvertResult convert_msg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("msg"); }

}  // namespace lq
