// ZIP containers in content sniffing: the nine container probes that run before the head
// is read, and the late ZIP pass among the ordered head tests.
//
// The nine probes share one open of the file. Each of them needs the archive's central
// directory, which is found from the end record in the file's last 64 KiB; an input
// without one (every input that is no ZIP archive) is refused by all nine after reading
// only that tail. No probe reads the file whole: the archives are read in place under the
// size caps that each probe sets, taken from the same open descriptor that is then read.
#include <algorithm>
#include <string>
#include <vector>

#include "base/text_utf8.hpp"
#include "detect_family_sniffers.hpp"
#include "detect_internal.hpp"
#include "detect_tags.hpp"
#include "xml/xml_tree.hpp"
#include "zip/opc_package.hpp"
#include "zip/zip_archive.hpp"

namespace lq::detect {
namespace {

using namespace detect_tags;

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kMaxEntries = 100000;      // most probes and the late pass
constexpr std::uint64_t kLateScanEntries = 10000;  // names the late pass examines
constexpr std::uint64_t kBcfMaxBytes = 128 * kMiB;
constexpr std::uint64_t kAasxMaxBytes = 128 * kMiB;
constexpr std::uint64_t kIdmlMaxBytes = 256 * kMiB;
constexpr std::uint64_t kOmexMaxBytes = 256 * kMiB;
constexpr std::uint64_t kPackageProbeMaxBytes = 512 * kMiB;  // iWork and 3DXML
constexpr std::uint64_t kPackageEntryBytes = 32 * kMiB;
constexpr std::uint64_t kWaczEntryBytes = 8 * kMiB;
constexpr std::uint64_t kAasxRelsBytes = 16 * kMiB;
constexpr std::uint64_t kManifestBytes = 65536;
constexpr std::uint64_t kOmexManifestBytes = 4 * kMiB;
constexpr std::uint64_t kXpsRelsBytes = kMiB;
constexpr xml::XmlLimits kAasxRelsLimits{500000, 300000, 96, 25165824};

// The input opened once for the container probes: its size, the names of its first
// entries and, read when a probe first needs it, the whole directory.
class Container {
 public:
  static std::optional<Container> open(const DetectInput& input) {
    Result<std::optional<std::shared_ptr<const ZipSource>>> source = input.zip_source();
    if (!source.ok() || !source->has_value()) return std::nullopt;
    Result<ZipNameList> names = read_zip_entry_names(***source, kMaxEntries);
    if (!names.ok()) return std::nullopt;
    return Container(std::move(**source), std::move(names).value());
  }

  std::uint64_t size() const { return source_->size(); }
  const ZipNameList& names() const { return names_; }
  bool names_within_cap() const { return names_.entry_count <= kMaxEntries; }

  bool begins_with(std::span<const std::uint8_t> signature) const {
    std::vector<std::uint8_t> lead(signature.size());
    return source_->read_exact(0, lead).ok() && std::equal(lead.begin(), lead.end(), signature.begin());
  }

  // The archive with its whole directory, or nullptr when it cannot be read or holds more
  // than kMaxEntries entries.
  const ZipArchive* archive() {
    if (!archive_read_) {
      archive_read_ = true;
      Result<std::shared_ptr<const ZipDirectory>> dir = read_zip_directory(*source_, kMaxEntries);
      if (dir.ok()) archive_.emplace(source_, std::move(dir).value());
    }
    return archive_ ? &*archive_ : nullptr;
  }

  // A package as the package opener would give it: refused for compound files and for
  // archives that the directory read refuses.
  std::optional<OpcPackage> package(std::uint64_t max_entry_bytes) {
    if (begins_with(kCompoundFileSignature)) return std::nullopt;
    const ZipArchive* a = archive();
    if (!a) return std::nullopt;
    return OpcPackage(*a, max_entry_bytes);
  }

 private:
  Container(std::shared_ptr<const ZipSource> source, ZipNameList names)
      : source_(std::move(source)), names_(std::move(names)) {}

  std::shared_ptr<const ZipSource> source_;
  ZipNameList names_;
  bool archive_read_ = false;
  std::optional<ZipArchive> archive_;
};

template <class Pred>
bool any_name(const Container& c, Pred&& pred) {
  for (const std::string& name : c.names().names) {
    if (pred(name)) return true;
  }
  return false;
}

bool probe_hwpx(const Container& c) {
  return any_name(
      c, [](std::string_view n) { return n.starts_with("Contents/section") && ascii_lower(n).ends_with(".xml"); });
}

bool probe_bcf(const Container& c) {
  static constexpr std::uint8_t kLocalHeader[4] = {'P', 'K', 3, 4};
  if (c.size() > kBcfMaxBytes || !c.begins_with(kLocalHeader)) return false;
  // Every entry counts here, so a directory that cannot be read to its end is no match.
  if (!c.names_within_cap() || !c.names().complete) return false;
  bool version = false;
  bool markup = false;
  for (const std::string& name : c.names().names) {
    const std::string lower = ascii_lower(name);
    if (lower == "bcf.version") version = true;
    if (lower.ends_with("markup.bcf")) markup = true;
  }
  return version && markup;
}

bool probe_aasx(Container& c) {
  if (c.size() > kAasxMaxBytes) return false;
  const ZipArchive* archive = c.archive();
  if (!archive) return false;
  const std::optional<std::size_t> rels = archive->find("_rels/.rels");
  if (!rels) return false;
  Result<std::vector<std::uint8_t>> bytes = archive->read_entry(*rels, kAasxRelsBytes);
  if (!bytes.ok()) return false;
  Result<xml::XmlElement> root = xml::parse_xml_tree(as_chars(*bytes), kAasxRelsLimits, "AASX");
  if (!root.ok()) return false;
  for (const AasxRelationship& rel : list_aasx_relationships(*root)) {
    if (rel.type.ends_with("aasx-origin")) return true;
  }
  return false;
}

bool probe_idml(const Container& c) {
  if (c.size() > kIdmlMaxBytes || !c.names_within_cap()) return false;
  return any_name(c, [](std::string_view n) { return equals_ascii_ci(n, "designmap.xml"); });
}

bool probe_iwork(Container& c) {
  if (c.size() > kPackageProbeMaxBytes) return false;
  const std::optional<OpcPackage> package = c.package(kPackageEntryBytes);
  if (!package) return false;
  for (std::string_view entry : {"Index/Document.iwa", "Index/Presentation.iwa", "Index/Sheet.iwa",
                                 "Metadata/Properties.plist", "QuickLook/Preview.pdf"}) {
    if (package_has_entry(*package, entry)) return true;
  }
  return false;
}

bool probe_3dxml(Container& c) {
  if (c.size() > kPackageProbeMaxBytes) return false;
  const std::optional<OpcPackage> package = c.package(kPackageEntryBytes);
  if (!package) return false;
  for (std::string_view entry : {"Manifest.xml", "_3DXML/Manifest.xml", "manifest.xml"}) {
    Result<std::optional<std::vector<std::uint8_t>>> bytes = read_package_entry_opt(*package, entry, kManifestBytes);
    if (!bytes.ok() || !bytes->has_value()) continue;
    const std::string text = utf8_lossy(as_chars(**bytes));
    if (contains(text, "3DXML") && (contains(text, "<Manifest") || contains(text, ":Manifest")) &&
        (contains(text, "<Root") || contains(text, ":Root"))) {
      return true;
    }
  }
  return false;
}

bool is_manifest_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return lower == "manifest.xml" || lower == "meta-inf/manifest.xml";
}

// A manifest entry alone is no OMEX archive: OpenDocument packages, XMind workbooks and
// others keep a META-INF/manifest.xml too. The manifest's root element decides.
bool probe_omex(Container& c) {
  if (c.size() > kOmexMaxBytes || !c.names_within_cap() || !any_name(c, is_manifest_name)) return false;
  const ZipArchive* archive = c.archive();
  if (!archive) return false;
  for (std::size_t i = 0; i < archive->entry_count(); ++i) {
    if (!is_manifest_name(archive->entry(i).name)) continue;
    Result<std::vector<std::uint8_t>> bytes = archive->read_entry(i, kOmexManifestBytes, false);
    if (bytes.ok() && xml::xml_root_is(as_chars(*bytes), "omexManifest")) return true;
  }
  return false;
}

bool probe_xmind(const Container& c) {
  return any_name(c, [](std::string_view n) { return n == "content.json" || n == "content.xml"; });
}

// An OpenDocument package names its media type in its first entry, "mimetype". Its
// content.xml is no XMind map, so the XMind probe leaves such a package alone.
bool is_opendocument_package(Container& c) {
  static constexpr std::uint64_t kMimetypeBytes = 256;
  if (c.names().names.empty() || c.names().names.front() != "mimetype") return false;
  const ZipArchive* archive = c.archive();
  const std::optional<std::size_t> entry = archive ? archive->find("mimetype") : std::nullopt;
  if (!entry) return false;
  Result<std::vector<std::uint8_t>> bytes = archive->read_entry(*entry, kMimetypeBytes, false);
  if (!bytes.ok()) return false;
  const std::string_view type = as_chars(*bytes);
  return type.starts_with("application/vnd.oasis.opendocument.") || type.starts_with("application/vnd.sun.xml.");
}

bool probe_wacz(Container& c) {
  const std::optional<OpcPackage> package = c.package(kWaczEntryBytes);
  return package && package_has_entry(*package, "datapackage.json") && package_has_entry(*package, "pages/pages.jsonl");
}

// The formats that the late pass tells apart by entry names, in the priority order in
// which a set flag decides.
enum LateFlag : unsigned {
  kDocx = 1u << 0,
  kPptx = 1u << 1,
  kXlsx = 1u << 2,
  kXlsb = 1u << 3,
  kVisio = 1u << 4,
  kFb2 = 1u << 5,
  kThreeMf = 1u << 6,
  kEpub = 1u << 7,
  kKmz = 1u << 8,
  kIfcArchive = 1u << 9,
};

constexpr FormatTag kLateFlagTags[] = {kTagDocx, kTagPptx,    kTagXlsx, kTagXlsb, kTagVisio,
                                       kTagFb2,  kTagThreemf, kTagEpub, kTagKmz,  kTagIfczip};

unsigned late_flags_of(std::string_view name) {
  if (name == "xl/workbook.xml") return kXlsx;
  if (name == "xl/workbook.bin") return kXlsb;
  if (name == "word/document.xml") return kDocx;
  if (name == "visio/document.xml") return kVisio;
  if (name == "ppt/presentation.xml") return kPptx;
  const bool folder = name.ends_with('/') || name.ends_with('\\');
  const std::string lower = ascii_lower(name);
  unsigned flags = 0;
  if (!folder && lower.ends_with(".fb2")) flags |= kFb2;
  if (name.starts_with("3D/") && name.ends_with(".model")) {
    flags |= kThreeMf;
  } else if (name == "META-INF/container.xml") {
    flags |= kEpub;
  }
  if (!folder && lower.ends_with(".kml")) flags |= kKmz;
  if (name.find_first_of("/\\") == std::string_view::npos && lower.ends_with(".ifc")) flags |= kIfcArchive;
  return flags;
}

}  // namespace

std::optional<FormatTag> probe_containers(const DetectInput& input) {
  std::optional<Container> container = Container::open(input);
  if (!container) return std::nullopt;
  Container& c = *container;
  if (probe_hwpx(c)) return kTagHwpx;
  if (probe_bcf(c)) return kTagBcfzip;
  if (probe_aasx(c)) return kTagAasx;
  if (probe_idml(c)) return kTagIdml;
  if (probe_iwork(c)) return kTagIwork;
  if (probe_3dxml(c)) return kTag3dxml;
  if (probe_omex(c)) return kTagOmex;
  if (probe_xmind(c) && !is_opendocument_package(c)) return kTagXmind;
  if (probe_wacz(c)) return kTagWacz;
  return std::nullopt;
}

Result<std::optional<FormatTag>> late_zip_pass(const DetectInput& input) {
  // The head began like a ZIP archive. A file that cannot be opened again ends sniffing.
  LQ_ASSIGN_OR_RETURN(std::optional<std::shared_ptr<const ZipSource>> source, input.zip_source());
  if (!source) return std::optional<FormatTag>();
  Result<std::shared_ptr<const ZipDirectory>> dir = read_zip_directory(**source, kMaxEntries);
  if (!dir.ok()) {
    // Too many entries is an error of its own; an archive that cannot be read is no match.
    if (dir.error().kind == ErrorKind::LimitExceeded) return std::move(dir).error();
    return std::optional<FormatTag>();
  }
  const ZipArchive archive(std::move(*source), std::move(dir).value());

  // XPS: a package relationship to a fixed representation.
  if (const std::optional<std::size_t> rels = archive.find("_rels/.rels")) {
    Result<std::vector<std::uint8_t>> bytes = archive.read_entry(*rels, kXpsRelsBytes, false);
    if (bytes.ok() && contains(ascii_lower(utf8_lossy(as_chars(*bytes))), "fixedrepresentation")) {
      return std::optional<FormatTag>(kTagXps);
    }
  }

  const std::size_t scanned = std::min<std::size_t>(archive.entry_count(), kLateScanEntries);
  unsigned flags = 0;
  for (std::size_t i = 0; i < scanned; ++i) flags |= late_flags_of(archive.entry(i).name);
  for (std::size_t bit = 0; bit < std::size(kLateFlagTags); ++bit) {
    if (flags & (1u << bit)) return std::optional<FormatTag>(kLateFlagTags[bit]);
  }
  return std::optional<FormatTag>();
}

}  // namespace lq::detect
