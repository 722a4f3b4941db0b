#include "document/odf_legacy_sniff.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/temp_file.hpp"
#include "compound_file.hpp"
#include "read_input.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMinCompoundBytes = 512;
constexpr std::uint64_t kMaxWordBytes = 67108864;
constexpr std::uint64_t kMaxPowerPointBytes = 67108864;
constexpr std::uint64_t kMaxVisioBytes = 268435456;

// The size of the file the path names (links followed); nothing when it cannot be examined.
std::optional<std::uint64_t> file_size(const Path& path) {
  const Result<CPath> c_path = CPath::make(path);
  if (!c_path.ok()) return std::nullopt;
  struct stat st {};
  if (::stat(c_path->c_str(), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// The text after the last '.' of the last path component; a component that is ".." or whose
// only '.' is its first character has none.
std::optional<std::string_view> path_extension(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool begins_with_compound_signature(const Path& path) {
  const Result<std::vector<std::uint8_t>> head = read_head(path);
  if (!head.ok() || head->size() < sizeof kCompoundFileSignature) return false;
  for (std::size_t i = 0; i < sizeof kCompoundFileSignature; ++i) {
    if ((*head)[i] != kCompoundFileSignature[i]) return false;
  }
  return true;
}

bool is_visio_document_name(std::string_view name) {
  return name.size() == 13 && starts_with_ascii_ci(name, "VisioDocument");
}

}  // namespace

// A Word binary document: a compound file whose WordDocument stream begins with the FIB
// identifier EC A5. A file too large to open is taken by its .dot name and signature alone.
bool sniff_doc(const Path& input_path) {
  const std::optional<std::uint64_t> size = file_size(input_path);
  if (!size || *size < kMinCompoundBytes) return false;
  if (*size > kMaxWordBytes) {
    const std::optional<std::string_view> extension = path_extension(input_path);
    return extension && extension->size() == 3 && starts_with_ascii_ci(*extension, "dot") &&
           begins_with_compound_signature(input_path);
  }
  const Result<CompoundFile> file = CompoundFile::open_path(input_path);
  if (!file.ok()) return false;
  const Result<std::optional<CompoundEntry>> stream = file->find("WordDocument");
  if (!stream.ok() || !stream->has_value() || (*stream)->kind != CompoundEntryKind::Stream) return false;
  const Result<std::vector<std::uint8_t>> bytes = file->read_stream(**stream, 2);
  return bytes.ok() && bytes->size() == 2 && (*bytes)[0] == 0xEC && (*bytes)[1] == 0xA5;
}

// A package whose mimetype entry, read under a 256-byte cap, names the legacy StarOffice
// spreadsheet or its template.
bool sniff_ods(const Path& input_path) {
  constexpr std::uint64_t kCap = 256;
  const Result<OpcPackage> package = open_opc_package(input_path, kCap);
  if (!package.ok()) return false;
  const Result<std::vector<std::uint8_t>> bytes = read_package_entry(*package, "mimetype", kCap);
  if (!bytes.ok()) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!is_valid_utf8(text)) return false;
  const std::string_view mimetype = trim_unicode_white_space(text);
  return mimetype == "application/vnd.sun.xml.calc.template" || mimetype == "application/vnd.sun.xml.calc";
}

// A compound file of 512 bytes to 64 MiB holding both streams of a PowerPoint binary file.
bool sniff_ppt(const Path& input_path) {
  const std::optional<std::uint64_t> size = file_size(input_path);
  if (!size || *size < kMinCompoundBytes || *size > kMaxPowerPointBytes) return false;
  const Result<CompoundFile> file = CompoundFile::open_path(input_path);
  if (!file.ok()) return false;
  return file->is_stream("Current User") && file->is_stream("PowerPoint Document");
}

// A compound file of 512 bytes to 256 MiB holding, at any depth, a stream named
// VisioDocument in any ASCII letter case.
bool sniff_vsd(const Path& input_path) {
  const std::optional<std::uint64_t> size = file_size(input_path);
  if (!size || *size < kMinCompoundBytes || *size > kMaxVisioBytes) return false;
  const Result<CompoundFile> file = CompoundFile::open_path(input_path);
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
