// Content sniffing: the six stages in their fixed order, the HDF5 probe and the final
// error. The first stage that answers ends the work.
#include "detect_content.hpp"

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "detect_internal.hpp"
#include "detect_tags.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

namespace detect {

bool probe_hdf5(const DetectInput& input) {
  // HDF5 files of 8 bytes to 2 GiB; the size comes from the descriptor that is then read,
  // so the check and the read concern the same file. A damaged superblock counts as no.
  static constexpr std::uint64_t kMinBytes = 8;
  static constexpr std::uint64_t kMaxBytes = 2147483648;
  const Result<std::optional<Hdf5Superblock>> found = input.hdf5_superblock(kMinBytes, kMaxBytes);
  return found.ok() && found->has_value();
}

namespace {

// The input as messages name it: its file name, without the caller's folders.
std::string shown_name(const Path& path) {
  return utf8_lossy(path_tail(path).file_name.value_or(std::string_view(path)));
}

// Whether the file is named as a document type definition or one of its modules.
bool named_as_dtd(const Path& path) {
  const PathTail tail = path_tail(path);
  const std::optional<std::string_view> ext = tail.file_name ? file_name_extension(*tail.file_name) : std::nullopt;
  return ext && (equals_ascii_ci(*ext, "dtd") || equals_ascii_ci(*ext, "mod"));
}

// Whether the head is that of a document type definition (a .dtd or .mod file): after the
// text declaration, comments and processing instructions, its first markup is a markup
// declaration or a conditional section, which no XML document begins with. A head of
// nothing but comments (ended or not) or one that begins with a parameter entity
// reference counts when the file is named as a DTD.
bool is_dtd_head(Bytes head, const Path& path) {
  const std::string decoded = head_text(head);
  std::string_view rest = skip_bom_and_white_space(decoded);
  for (;;) {
    const bool pi = rest.starts_with("<?");
    if (!pi && !rest.starts_with("<!--")) break;
    const std::size_t end = rest.find(pi ? "?>" : "-->", pi ? 2 : 4);
    if (end == std::string_view::npos) return named_as_dtd(path);
    rest = skip_bom_and_white_space(rest.substr(end + (pi ? 2 : 3)));
  }
  for (std::string_view start : {"<!ELEMENT", "<!ATTLIST", "<!ENTITY", "<!NOTATION"}) {
    if (rest.starts_with(start) && rest.size() > start.size() && is_ascii_white_space(rest[start.size()])) return true;
  }
  if (rest.starts_with("<![")) return !rest.starts_with("<![CDATA[");
  return (rest.empty() || rest.starts_with('%')) && named_as_dtd(path);
}

}  // namespace

ConvertError undetermined_format(const Path& path) {
  std::optional<std::string_view> extension;
  const PathTail tail = path_tail(path);
  if (tail.file_name) {
    const std::optional<std::string_view> raw = file_name_extension(*tail.file_name);
    if (raw && is_valid_utf8(*raw)) extension = raw;
  }
  // The input by its file name only: the caller's folders are no part of the message.
  std::string message = "cannot determine format for ";
  message += utf8_lossy(tail.file_name.value_or(std::string_view(path)));
  if (extension) {
    message += " (.";
    message += *extension;
    message += ")";
  } else {
    message += " (no extension)";
  }
  message += "; specify a recognized file extension or document header";
  return ConvertError::unsupported(std::move(message));
}

}  // namespace detect

ConvertError undetermined_format_error(const Path& input_path) { return detect::undetermined_format(input_path); }

Result<FormatTag> sniff_format(const DetectInput& input) {
  // 1. ZIP containers by their entry names.
  if (auto tag = detect::probe_containers(input)) return *tag;
  // 2. The head, read once and shared by every later stage.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> head, input.head());
  const bool empty = head.empty();
  // Markup saved as UTF-16 is tested in UTF-8, like every other text.
  if (auto utf8 = detect::utf16_markup_as_utf8(head)) head = std::move(*utf8);
  // Decoded once here for every sniffer of the later stages.
  const ScopedHeadTexts head_texts(head);
  // 3. HDF5 (and CGNS, which is stored as HDF5).
  if (detect::probe_hdf5(input)) return detect_tags::kTagHdf5;
  // A document type definition is refused here, before its declarations are taken for XML
  // or its element names for HTML.
  if (detect::is_dtd_head(head, input.path())) {
    return ConvertError::unsupported("DTD files are not a supported format: " + detect::shown_name(input.path()) +
                                     " is a document type definition, not a document");
  }
  // 4. The ordered head tests, with the late ZIP pass among them.
  LQ_ASSIGN_OR_RETURN(const std::optional<FormatTag> by_head, detect::run_head_tests(input, head));
  if (by_head) return *by_head;
  // 5. The text tail.
  if (auto by_text = detect::run_text_tail(input, head)) return *by_text;
  // 6. Nothing matched. Compressed data that no format claims is named as such, rather
  // than as a format that cannot be determined.
  if (head.size() >= 2 && head[0] == 0x1F && head[1] == 0x8B) {
    const std::optional<std::string_view> name = detect::path_tail(input.path()).file_name;
    return ConvertError::unsupported(
        "compressed input is not supported: " + utf8_lossy(name.value_or(std::string_view(input.path()))) +
        " is gzip data of no recognized format; decompress it first");
  }
  // An empty file shows no format at all; it is named as empty rather than as undetermined.
  if (empty) return ConvertError::invalid("input file " + detect::shown_name(input.path()) + " is empty (0 bytes)");
  return detect::undetermined_format(input.path());
}

Result<FormatTag> sniff_format(const Path& input_path) { return sniff_format(DetectInput(input_path)); }

Result<FormatTag> sniff_format_bytes(const Path& name, std::span<const std::uint8_t> bytes) {
  return sniff_format(DetectInput::memory(name, bytes));
}

}  // namespace lq
