// The HWPX converter entry: the package and its entry names (every one checked), the
// sections in their numeric order, the BinData pictures, and the blocks of all sections laid
// out by the block renderer.
#include <algorithm>

#include "base/ascii.hpp"
#include "core/read_input.hpp"
#include "diagram/graph_exchange/graph_exchange.hpp"
#include "hwpx/hwpx.hpp"
#include "hwpx/internal.hpp"

namespace lq {
namespace hwpx {
namespace {

// Turns one package, held whole in memory, into a single list of blocks that is rendered in one
// call. convert_hwpx bounds and reads the input; convert_hwpx_bytes then vets the entry names,
// orders the parts, collects the pictures and walks the sections. The pictures come first because
// the section walker looks them up in the finished table. Warnings of both stages gather in one
// list, which goes to the notice before rendering and back to the caller at the end.
constexpr std::uint64_t kMaxInputBytes = 134217728;
constexpr std::uint64_t kMaxEntries = 100000;
constexpr std::uint64_t kMaxSections = 10000;
constexpr std::uint64_t kMaxSectionTotal = 268435456;

// Compares each component between slashes with "..", so "a/../b" is refused while "a..b/c" passes.
// Backslashes are refused outright because the split knows '/' alone.
bool unsafe_name(std::string_view name) {
  if (name.starts_with('/') || name.find('\\') != std::string_view::npos) return true;
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    if (name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
      return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// The prefix must match in case, the extension need not. "Contents/section.xml" passes as well;
// having no number, it sorts behind the numbered sections.
bool is_section(std::string_view name) {
  return name.size() >= 16 && name.starts_with("Contents/section") &&
         equals_ascii_ci(name.substr(name.size() - 4), ".xml");
}

// The test on the last character leaves out directory entries.
bool is_picture(std::string_view name) {
  return starts_with_ascii_ci(name, "bindata/") && !name.ends_with('/') && !name.ends_with('\\');
}

}  // namespace

std::pair<std::uint64_t, std::string> hwpx_section_key(std::string_view name) {
  std::string lower = ascii_lower(name);
  std::uint64_t index = UINT64_MAX;
  // 16 is the length of the prefix and 20 adds that of ".xml", so the subtraction below cannot
  // wrap. "Contents/section10.xml" has 22 characters, leaves the two digits "10" and so sorts
  // after section 2.
  if (lower.starts_with("contents/section") && lower.ends_with(".xml") && lower.size() >= 20) {
    std::string_view digits = std::string_view(lower).substr(16, lower.size() - 20);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::uint64_t value = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      // The bound is tested before multiplying, so value * 10 plus the digit still fits 64 bits. A
      // number too large, or any other character, leaves the key at UINT64_MAX.
      if (!is_ascii_digit(c) || value > (UINT64_MAX - unsigned(c - '0')) / 10) {
        ok = false;
        break;
      }
      value = value * 10 + unsigned(c - '0');
    }
    if (ok) index = value;
  }
  return {index, std::move(lower)};
}

Result<Warnings> convert_hwpx_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  auto opened = open_opc_package_bytes(std::move(bytes), kMaxPartBytes);
  if (!opened.ok()) {
    if (opened.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("HWPX package contains more than " + std::to_string(kMaxEntries) + " entries");
    }
    return in_context("invalid HWPX ZIP package", opened.error());
  }
  const OpcPackage& package = *opened;
  const ZipArchive& archive = package.archive();
  if (archive.entry_count() > kMaxEntries) {
    return ConvertError::limit("HWPX package contains more than " + std::to_string(kMaxEntries) + " entries");
  }
  std::vector<std::string> sections, pictures;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.entry(i).name;
    if (unsafe_name(name)) return ConvertError::invalid("HWPX package contains an unsafe entry name: " + name);
    if (is_section(name)) sections.push_back(name);
    if (is_picture(name)) pictures.push_back(name);
  }
  if (sections.empty()) return ConvertError::invalid("HWPX package contains no Contents/section*.xml parts");
  if (sections.size() > kMaxSections) {
    return ConvertError::limit("HWPX package contains more than " + std::to_string(kMaxSections) + " sections");
  }
  // Equal numbers fall back to the lower-case name: "section01.xml" comes before "section1.xml".
  std::stable_sort(sections.begin(), sections.end(), [](const std::string& a, const std::string& b) {
    return hwpx_section_key(a) < hwpx_section_key(b);
  });
  // This order decides which pictures are kept once the image budget runs out, and which one wins
  // when two share a table key.
  std::stable_sort(pictures.begin(), pictures.end(),
                   [](const std::string& a, const std::string& b) { return ascii_lower(a) < ascii_lower(b); });
  LQ_ASSIGN_OR_RETURN(CollectedImages images, collect_hwpx_images(package, pictures));
  std::vector<std::string> warnings = std::move(images.warnings);
  std::vector<DocumentBlock> blocks;
  std::uint64_t total = 0;
  // The event budget starts afresh for each section; the byte total is what spans them all.
  const std::uint64_t budget = std::min<std::uint64_t>(options.max_xml_events, 1000000);
  for (const std::string& section : sections) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> part, read_hwpx_part(package, section));
    // Each part is already capped at kMaxPartBytes, so the sum passes the limit by at most one
    // part before it is refused.
    total += part.size();
    if (total > kMaxSectionTotal) {
      return ConvertError::limit("HWPX expanded parts exceed " + std::to_string(kMaxSectionTotal) + " bytes");
    }
    // A view into part, which has to stay alive until the section has been read.
    const std::string_view text(reinterpret_cast<const char*>(part.data()), part.size());
    LQ_ASSIGN_OR_RETURN(SectionResult result, read_hwpx_section(text, budget, images.table));
    std::move(result.blocks.begin(), result.blocks.end(), std::back_inserter(blocks));
    warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
  }
  if (blocks.empty()) {
    return ConvertError::invalid("HWPX sections contain no renderable text, table, or image content");
  }
  // The notice is built from the warnings, so they are moved out only after rendering has
  // finished.
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return sort_dedup_strings(std::move(warnings));
}

}  // namespace hwpx

ConvertResult convert_hwpx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller can lower the input limit but not raise it above kMaxInputBytes.
  const std::uint64_t cap = std::min(options.max_input_bytes, hwpx::kMaxInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "HWPX input"));
  return hwpx::convert_hwpx_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
