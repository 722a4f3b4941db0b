// The "epub" format: the package document found through META-INF/container.xml, its
// manifest and spine, and every spine document in reading order through the HTML reader,
// with the PNG and JPEG images each chapter names embedded from the package under
// book-wide budgets. Nothing outside the package is opened or fetched.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "core/writer/svg_escape.hpp"
#include "mail/internal.hpp"
#include "mail/mail.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

// The style sheets of one book read for the drawings they hide, together.
constexpr std::uint64_t kMaxEpubStyleSheetBytes = 8388608;
constexpr std::uint64_t kMaxContainerBytes = 8388608;
constexpr std::uint64_t kMaxPackageDocBytes = 33554432;
constexpr std::size_t kMaxEpubItems = 100000;
constexpr std::uint64_t kMaxEpubHtml = 536870912;
constexpr std::uint64_t kMaxEpubImageRefs = 10000;
constexpr std::uint64_t kMaxEpubImageEntry = 8388608;
constexpr std::uint64_t kMaxEpubImagePixels = 40000000;
constexpr std::uint64_t kMaxEpubImageBytes = 33554432;
constexpr std::uint64_t kMaxEpubPixels = 100000000;
constexpr std::uint64_t kMaxEpubDataUri = 50331648;

struct EpubImageBudget {
  std::uint64_t image_references = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t data_uri_bytes = 0;
  std::uint64_t decoded_pixels = 0;
};

std::uint64_t epub_sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<std::string> normalize_epub_path(std::string_view path) {
  std::vector<std::string_view> kept;
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::string_view view = slashed;
  std::size_t at = 0;
  while (at <= view.size()) {
    const std::size_t slash = std::min(view.find('/', at), view.size());
    const std::string_view seg = view.substr(at, slash - at);
    at = slash + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (kept.empty()) return ConvertError::invalid("EPUB resource path escapes the package root");
      kept.pop_back();
    } else if (seg.find(':') != std::string_view::npos) {
      return ConvertError::invalid("EPUB resource path must be package-relative");
    } else {
      kept.push_back(seg);
    }
  }
  if (kept.empty()) return ConvertError::invalid("EPUB resource path is empty");
  std::string out;
  for (const std::string_view seg : kept) {
    if (!out.empty()) out.push_back('/');
    out += seg;
  }
  return out;
}

// A package path, or the failure text.
std::variant<std::string, std::string> resolve_epub_href(std::string_view base, std::string_view href) {
  if ((href.size() >= 2 && href.starts_with("//")) || href.find("://") != std::string_view::npos) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, "remote resources are not fetched");
  }
  href = href.substr(0, href.find_first_of("?#"));
  if (href.empty()) return std::variant<std::string, std::string>(std::in_place_index<1>, "resource path is empty");
  std::string joined;
  if (!base.empty() && !href.starts_with('/')) {
    joined = std::string(base) + "/" + std::string(href);
  } else {
    while (href.starts_with('/')) href.remove_prefix(1);
    joined = std::string(href);
  }
  Result<std::string> normalized = normalize_epub_path(joined);
  if (!normalized.ok()) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, convert_error_message(normalized.error()));
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(*normalized));
}

std::string_view epub_dir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool charge_epub_image_totals(std::uint32_t width, std::uint32_t height, std::uint64_t length, EpubImageBudget& budget,
                              std::vector<std::string>& warnings) {
  const std::uint64_t pixels = epub_sat_add(budget.decoded_pixels, std::uint64_t{width} * height);
  if (pixels > kMaxEpubPixels) {
    add_warning_to_list(warnings, "EPUB images exceeding the total decoded pixel limit were omitted");
    return false;
  }
  const std::uint64_t uri = epub_sat_add(budget.data_uri_bytes, length);
  if (uri > kMaxEpubDataUri) {
    add_warning_to_list(warnings, "EPUB images exceeding the total data URI byte limit were omitted");
    return false;
  }
  budget.decoded_pixels = pixels;
  budget.data_uri_bytes = uri;
  return true;
}

// The chapter's images are found as the HTML reader will read the chapter, tag soup
// included, its copies bounded by `max_bytes`. `source_paths`, when given, receives the
// package path of each embedded source; `style_sheets` the hrefs of the style sheets the
// chapter links to.
Result<std::unordered_map<std::string, EmbeddedImage>> embed_epub_chapter_images(
    const OpcPackage& package, std::string_view chapter, std::string_view text, EpubImageBudget& budget,
    std::vector<std::string>& warnings, std::uint64_t max_events, std::uint64_t max_bytes,
    std::unordered_map<std::string, std::string>* source_paths = nullptr,
    std::vector<std::string>* style_sheets = nullptr) {
  std::unordered_map<std::string, EmbeddedImage> map;
  const std::uint64_t room =
      budget.image_references <= kMaxEpubImageRefs ? kMaxEpubImageRefs - budget.image_references : 0;
  auto scan = find_html_image_sources(text, max_events, max_bytes, room);
  ImageSourceScan sources;
  if (!scan.ok()) {
    if (scan.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("EPUB spine resource '" + std::string(chapter) + "': " + scan.error().message);
    }
    warnings.push_back("EPUB spine resource '" + std::string(chapter) +
                       "' image references could not be scanned: " + convert_error_message(scan.error()));
  } else {
    sources = std::move(*scan);
  }
  budget.image_references = epub_sat_add(budget.image_references, sources.sources.size());
  if (style_sheets != nullptr) *style_sheets = std::move(sources.style_sheets);
  const std::string_view dir = epub_dir(chapter);
  std::unordered_set<std::string> seen;
  for (const std::string& source : sources.sources) {
    if (!seen.insert(source).second) {
      if (const auto it = map.find(source); it != map.end()) {
        (void)charge_epub_image_totals(it->second.width, it->second.height, it->second.data_uri.size(), budget,
                                       warnings);
      }
      continue;
    }
    auto resolved = resolve_epub_href(dir, source);
    if (resolved.index() == 1) {
      add_warning_to_list(warnings,
                          std::get<1>(resolved).find("remote resources") != std::string::npos
                              ? "remote EPUB image resources are not fetched"
                              : "EPUB image paths escaping the package or using unsupported URI schemes were omitted");
      continue;
    }
    auto entry = read_package_entry_opt(package, std::get<0>(resolved), kMaxEpubImageEntry);
    if (!entry.ok()) {
      add_warning_to_list(warnings,
                          entry.error().kind == ErrorKind::LimitExceeded
                              ? "EPUB image parts exceeding the per-image byte limit were omitted"
                              : "EPUB image parts could not be read: " + convert_error_message(entry.error()));
      continue;
    }
    if (!*entry) {
      add_warning_to_list(warnings, "missing EPUB image parts were omitted");
      continue;
    }
    std::vector<std::uint8_t>& bytes = **entry;
    const std::optional<std::string_view> mime = sniff_image_mime(bytes);
    if (!mime || (*mime != "image/png" && *mime != "image/jpeg")) {
      add_warning_to_list(warnings, "unsupported EPUB image types were omitted; only PNG and JPEG are embedded");
      continue;
    }
    auto dims = probe_image_dimensions(as_text(bytes), *mime);
    if (!dims) {
      add_warning_to_list(warnings, "invalid EPUB PNG/JPEG images were omitted");
      continue;
    }
    if (dims->first == 0 || dims->second == 0 || std::uint64_t{dims->first} * dims->second > kMaxEpubImagePixels) {
      add_warning_to_list(warnings, "EPUB images exceeding the per-image pixel limit were omitted");
      continue;
    }
    const std::uint64_t new_bytes = epub_sat_add(budget.image_bytes, bytes.size());
    if (new_bytes > kMaxEpubImageBytes) {
      add_warning_to_list(warnings, "EPUB images exceeding the total image byte limit were omitted");
      continue;
    }
    // A JPEG is carried as the shared JPEG path keeps it: without its metadata when it
    // decodes in full, what decoded encoded again otherwise; its orientation turns it.
    std::uint16_t orientation = 1;
    if (*mime == "image/jpeg") {
      Result<jpeg::PageJpeg> kept =
          jpeg::jpeg_for_page(bytes, "EPUB image " + std::get<0>(resolved), kMaxEpubImagePixels);
      if (!kept.ok()) {
        add_warning_to_list(warnings, "invalid EPUB PNG/JPEG images were omitted");
        continue;
      }
      if (kept->notice) add_warning_to_list(warnings, *kept->notice);
      bytes = std::move(kept->bytes);
      dims = std::pair(jpeg::shown_width(*kept), jpeg::shown_height(*kept));
      orientation = kept->orientation;
    }
    std::string uri = "data:" + std::string(*mime) + ";base64,";
    const std::uint64_t length = uri.size() + 4 * ((bytes.size() + 2) / 3);
    if (!charge_epub_image_totals(dims->first, dims->second, length, budget, warnings)) continue;
    budget.image_bytes = new_bytes;
    uri.reserve(length);
    png::append_picture_base64(uri, bytes);
    map.emplace(source, EmbeddedImage{std::move(uri), dims->first, dims->second, orientation});
    if (source_paths != nullptr) source_paths->emplace(source, std::get<0>(resolved));
  }
  if (sources.truncated) {
    add_warning_to_list(warnings, "EPUB image references exceeded the supported limit; remaining images were omitted");
    budget.image_references = kMaxEpubImageRefs;
  }
  return map;
}

// Pulls the tags of a small XML part under the event budget.
template <class OnTag>
Status walk_epub_xml(std::string_view text, std::uint64_t max_events, std::string_view label, OnTag on_tag) {
  xml::XmlReader reader(text);
  for (std::uint64_t n = 1;; ++n) {
    if (n > max_events) {
      return ConvertError::limit(std::string(label) + " exceeds " + std::to_string(max_events) + " parser events");
    }
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok()) return std::move(event).error();
    if (event->kind == xml::XmlEventKind::Eof) return ok_status();
    if (event->is_tag()) {
      LQ_ASSIGN_OR_RETURN(const bool stop, on_tag(*event));
      if (stop) return ok_status();
    }
  }
}

Result<std::string> read_epub_part(const OpcPackage& package, std::string_view name, std::uint64_t cap,
                                   std::string missing_message, std::string_view utf8_label) {
  LQ_ASSIGN_OR_RETURN(std::optional<std::vector<std::uint8_t>> bytes, read_package_entry_opt(package, name, cap));
  if (!bytes) return ConvertError::invalid(std::move(missing_message));
  const std::string_view text = as_text(*bytes);
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid(std::string(utf8_label) + " is not UTF-8: " + *fault);
  }
  return std::string(text);
}

// A declared cover no longer than this on its longer side (in pixels) gets no page.
constexpr std::uint32_t kMaxStandInCoverSide = 4;

// What a spine item's media type makes of it: a document the HTML reader reads (XHTML, HTML,
// an SVG document, the older OEB and DTBook types, or no type given), a picture page (PNG or
// JPEG), or another type, which its fallback stands in for.
enum class SpineKind : std::uint8_t { Document, Picture, Other };
// Fallbacks followed from one spine item at most.
constexpr std::size_t kMaxSpineFallbacks = 8;

SpineKind spine_kind(std::string_view media_type) {
  static constexpr std::string_view kDocuments[] = {
      "", "application/xhtml+xml", "text/html", "image/svg+xml", "text/x-oeb1-document", "application/x-dtbook+xml"};
  const std::string_view type = trim_unicode_white_space(media_type.substr(0, media_type.find(';')));
  if (std::find(std::begin(kDocuments), std::end(kDocuments), type) != std::end(kDocuments)) {
    return SpineKind::Document;
  }
  if (type == "image/png" || type == "image/jpeg" || type == "image/jpg") return SpineKind::Picture;
  return SpineKind::Other;
}

// A picture page: the image drawn through the chapter image step and its budgets, as a
// chapter holding only that image would draw it. Nothing when it cannot be drawn (the image
// step's notices say why); a cover of a few pixels is a stand-in, not a picture.
Result<std::vector<DocumentBlock>> epub_picture_blocks(const OpcPackage& package, const std::string& package_path,
                                                       const std::string& href, EpubImageBudget& budget,
                                                       std::vector<std::string>& warnings,
                                                       const ConvertOptions& options, std::string_view alt) {
  const std::string html = "<html><body><img src=\"" + escape_xml_text(href, true) + "\" alt=\"" +
                           escape_xml_text(alt, true) + "\"/></body></html>";
  LQ_ASSIGN_OR_RETURN(const auto images, embed_epub_chapter_images(package, package_path, html, budget, warnings,
                                                                   options.max_xml_events, kMaxEpubHtml));
  if (images.empty()) return std::vector<DocumentBlock>();
  // A cover of a few pixels is a stand-in, not a picture: it would leave the first page blank.
  const EmbeddedImage& cover = images.begin()->second;
  if (alt == "Cover" && std::max(cover.width, cover.height) <= kMaxStandInCoverSide) {
    warnings.push_back("EPUB cover image is only " + std::to_string(cover.width) + "x" + std::to_string(cover.height) +
                       " pixels; it was left out and the book starts with its first spine document");
    return std::vector<DocumentBlock>();
  }
  LQ_ASSIGN_OR_RETURN(HtmlBlocks converted,
                      html_to_blocks(html, options.max_xml_events, kMaxEpubHtml, images, false, std::nullopt));
  return std::move(converted.blocks);
}

// The package document's path: the full-path of the first rootfile that container.xml
// declares.
Result<std::string> find_epub_package_path(const OpcPackage& package, const ConvertOptions& options) {
  LQ_ASSIGN_OR_RETURN(const std::string container,
                      read_epub_part(package, "META-INF/container.xml", kMaxContainerBytes,
                                     "missing META-INF/container.xml in EPUB", "EPUB container.xml"));
  std::optional<std::string> package_path;
  LQ_TRY(walk_epub_xml(container, options.max_xml_events, "EPUB container.xml",
                       [&](const xml::XmlEvent& e) -> Result<bool> {
                         if (xml::local_name(e.tag.name) != "rootfile") return false;
                         const std::optional<std::string> full = attr_local(e, "full-path");
                         if (!full) return false;
                         LQ_ASSIGN_OR_RETURN(package_path, normalize_epub_path(*full));
                         return true;
                       }));
  if (!package_path) return ConvertError::invalid("no rootfile declaration in EPUB container.xml");
  return std::move(*package_path);
}

// A manifest item: its href, its media type and the id of its fallback (empty: none given).
struct EpubManifestItem {
  std::string href;
  std::string media_type;
  std::string fallback;
};

// What the package document declares: the manifest's items by id, the spine's idrefs in
// reading order, and the cover as an EPUB 3 item property or an EPUB 2 meta names it.
struct EpubPackageDocument {
  std::unordered_map<std::string, EpubManifestItem> manifest;
  std::vector<std::string> spine;
  std::optional<std::string> cover_href;
  std::optional<std::string> cover_id;
};

Result<EpubPackageDocument> read_epub_package_document(const OpcPackage& package, const std::string& package_path,
                                                       const ConvertOptions& options) {
  LQ_ASSIGN_OR_RETURN(const std::string opf, read_epub_part(package, package_path, kMaxPackageDocBytes,
                                                            "EPUB package document '" + package_path + "' is missing",
                                                            "EPUB package document"));
  EpubPackageDocument doc;
  LQ_TRY(
      walk_epub_xml(opf, options.max_xml_events, "EPUB package document", [&](const xml::XmlEvent& e) -> Result<bool> {
        const std::string_view name = xml::local_name(e.tag.name);
        if (name == "itemref") {
          if (std::optional<std::string> idref = attr_local(e, "idref")) {
            if (doc.spine.size() >= kMaxEpubItems) return ConvertError::limit("EPUB spine exceeds 100000 items");
            doc.spine.push_back(std::move(*idref));
          }
        } else if (name == "item") {
          std::optional<std::string> id = attr_local(e, "id");
          std::optional<std::string> href = attr_local(e, "href");
          if (id && href) {
            if (doc.manifest.size() >= kMaxEpubItems) {
              return ConvertError::limit("EPUB manifest exceeds 100000 items");
            }
            // EPUB 3 declares the cover as the item with the "cover-image" property.
            if (const std::optional<std::string> properties = attr_local(e, "properties");
                properties && !doc.cover_href &&
                std::ranges::any_of(split_unicode_words(*properties),
                                    [](std::string_view p) { return p == "cover-image"; })) {
              doc.cover_href = *href;
            }
            doc.manifest[std::move(*id)] =
                EpubManifestItem{std::move(*href), ascii_lower(attr_local(e, "media-type").value_or("")),
                                 attr_local(e, "fallback").value_or("")};
          }
        } else if (name == "meta") {
          // EPUB 2 names the cover item by its id.
          const std::optional<std::string> meta_name = attr_local(e, "name");
          if (meta_name && *meta_name == "cover" && !doc.cover_id) doc.cover_id = attr_local(e, "content");
        }
        return false;
      }));
  return doc;
}

// The book as its spine is read: the blocks of the chapters so far, the notices, the bytes
// read against the total limit, the book-wide image budgets, the files already converted and
// the package paths of the images the chapters draw.
struct EpubBook {
  const OpcPackage& package;
  const ConvertOptions& options;
  const std::string& package_path;
  std::string_view package_dir;
  std::uint64_t total_limit;
  std::uint64_t html_limit;
  std::uint64_t read_so_far = 0;
  Warnings warnings{};
  EpubImageBudget budget{};
  std::vector<DocumentBlock> blocks{};
  std::unordered_set<std::string> converted_paths{};
  std::unordered_set<std::string> drawn_images{};
  // The style sheets the chapters link to, by package path, each read once (nothing: not
  // read), and the bytes read of them.
  std::unordered_map<std::string, std::optional<SharedText>> style_sheets{};
  std::uint64_t style_sheet_bytes = 0;
  // The first chapter that is there but cannot be read (an unsupported compression method, a
  // damaged entry): a book with nothing else to show is refused with it.
  std::optional<ConvertError> unreadable{};

  // One spine item: its file found through the manifest and read under the total limit; an
  // item that cannot be found or read is passed over with a notice.
  Status add_spine_item(const EpubPackageDocument& doc, const std::string& idref) {
    const auto found = doc.manifest.find(idref);
    if (found == doc.manifest.end()) {
      warnings.push_back("EPUB spine item '" + idref + "' has no manifest entry and was skipped");
      return ok_status();
    }
    const EpubManifestItem* item = shown_spine_item(doc, found->second);
    if (item == nullptr) return ok_status();
    auto resolved = resolve_epub_href(package_dir, item->href);
    if (resolved.index() == 1) {
      warnings.push_back("EPUB spine resource '" + item->href + "' was skipped: " + std::get<1>(resolved));
      return ok_status();
    }
    const std::string& path = std::get<0>(resolved);
    // A file is converted once, at its first place in the spine: items that point at
    // sections of it ("a.xhtml#s2") or list it again add nothing.
    if (!converted_paths.insert(path).second) return ok_status();
    if (spine_kind(item->media_type) == SpineKind::Picture) return add_picture_page(path, item->href);
    auto entry = read_package_entry_opt(package, path, options.max_zip_entry_bytes);
    if (!entry.ok()) {
      if (entry.error().kind == ErrorKind::LimitExceeded) return std::move(entry).error();
      warnings.push_back("EPUB spine resource '" + path +
                         "' could not be read: " + convert_error_message(entry.error()));
      if (!unreadable) unreadable = std::move(entry).error();
      return ok_status();
    }
    if (!*entry) {
      warnings.push_back("EPUB spine resource '" + path + "' is missing from the package");
      return ok_status();
    }
    if ((*entry)->size() > UINT64_MAX - read_so_far) return ConvertError::limit("EPUB chapter byte count overflowed");
    read_so_far += (*entry)->size();
    if (read_so_far > total_limit) {
      return ConvertError::limit("EPUB spine content exceeds the " + std::to_string(total_limit) +
                                 "-byte total read limit");
    }
    return add_chapter(path, item->href, **entry);
  }

  // The item a spine entry shows: a document or picture as it stands, another type through
  // its chain of fallbacks (a few long, never round); nothing, with a notice, when no item of
  // the chain is one the book shows.
  const EpubManifestItem* shown_spine_item(const EpubPackageDocument& doc, const EpubManifestItem& first) {
    const EpubManifestItem* item = &first;
    for (std::size_t hop = 0; hop <= kMaxSpineFallbacks; ++hop) {
      if (spine_kind(item->media_type) != SpineKind::Other) return item;
      const auto next = item->fallback.empty() ? doc.manifest.end() : doc.manifest.find(item->fallback);
      if (next == doc.manifest.end()) break;
      item = &next->second;
    }
    warnings.push_back("EPUB spine resource '" + first.href + "' of type '" + first.media_type +
                       "' has no document or picture fallback and was skipped");
    return nullptr;
  }

  // A picture of the spine (a PNG or JPEG page of a comic or a scanned book) as a page of its
  // own, through the chapter image step and its budgets.
  Status add_picture_page(const std::string& path, const std::string& href) {
    LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> picture,
                        epub_picture_blocks(package, package_path, href, budget, warnings, options, "Page"));
    if (picture.empty()) return ok_status();
    drawn_images.insert(path);
    if (!blocks.empty()) blocks.push_back(DocumentBlock{DocumentBlock::PageBreak{}});
    for (DocumentBlock& b : picture) blocks.push_back(std::move(b));
    return ok_status();
  }

  // The style sheets a chapter links to that the package holds, keyed by the href as the
  // chapter writes it; a sheet past the per-sheet limit or the book's total is passed over.
  LinkedStyleSheets chapter_style_sheets(std::string_view chapter, const std::vector<std::string>& links) {
    LinkedStyleSheets out;
    for (const std::string& href : links) {
      auto resolved = resolve_epub_href(epub_dir(chapter), href);
      if (resolved.index() == 1) continue;
      auto [it, fresh] = style_sheets.try_emplace(std::get<0>(resolved));
      if (fresh) it->second = read_style_sheet(it->first);
      if (it->second) out.emplace(href, *it->second);
    }
    return out;
  }

  std::optional<SharedText> read_style_sheet(const std::string& path) {
    auto entry = read_package_entry_opt(package, path, kMaxLinkedStyleSheetBytes);
    if (!entry.ok() || !*entry) {
      if (!entry.ok() && entry.error().kind == ErrorKind::LimitExceeded) {
        add_warning_to_list(warnings,
                            "EPUB style sheets over 1048576 bytes were not read; the drawings they hide are drawn");
      }
      return std::nullopt;
    }
    const std::vector<std::uint8_t>& bytes = **entry;
    if (bytes.size() > kMaxEpubStyleSheetBytes - std::min(style_sheet_bytes, kMaxEpubStyleSheetBytes)) {
      return std::nullopt;
    }
    std::string text(bytes.begin(), bytes.end());
    if (!is_valid_utf8(text)) return std::nullopt;
    style_sheet_bytes += bytes.size();
    return SharedText(std::move(text));
  }

  // A chapter's bytes (released once decoded) drawn through the HTML reader with its images,
  // its blocks appended after a page break; bytes that are a PNG or JPEG file, whatever the
  // manifest says, are a picture page instead, never text.
  Status add_chapter(const std::string& path, const std::string& href, std::vector<std::uint8_t>& bytes) {
    if (const std::optional<std::string_view> mime = sniff_image_mime(bytes); mime) {
      bytes.clear();
      bytes.shrink_to_fit();
      if (*mime == "image/png" || *mime == "image/jpeg") {
        return add_picture_page(path, href);
      }
      warnings.push_back("EPUB spine resource '" + path + "' is a " + std::string(*mime) +
                         " picture, which is not shown, and was skipped");
      return ok_status();
    }
    // A chapter is decoded as a browser decodes XHTML: its byte-order mark, XML declaration
    // or <meta charset>, else UTF-8 with a Windows-1252 fallback, told by a notice.
    html::DecodedHtml decoded = html::decode_html_bytes(as_text(bytes), true);
    bytes.clear();
    bytes.shrink_to_fit();
    if (decoded.notice) {
      std::string_view reason = *decoded.notice;
      if (reason.starts_with("HTML file ")) reason.remove_prefix(10);
      warnings.push_back("EPUB spine resource '" + path + "' " + std::string(reason));
    }
    const std::string_view text = decoded.text;
    std::unordered_map<std::string, std::string> source_paths;
    std::vector<std::string> links;
    LQ_ASSIGN_OR_RETURN(const auto images,
                        embed_epub_chapter_images(package, path, text, budget, warnings, options.max_xml_events,
                                                  html_limit, &source_paths, &links));
    const LinkedStyleSheets sheets = chapter_style_sheets(path, links);
    auto converted = html_to_blocks(text, options.max_xml_events, html_limit, images, false, std::nullopt, sheets);
    if (!converted.ok()) {
      if (converted.error().kind == ErrorKind::LimitExceeded) {
        return ConvertError::limit("EPUB spine resource '" + path + "': " + converted.error().message);
      }
      warnings.push_back("EPUB spine resource '" + path +
                         "' could not be parsed: " + convert_error_message(converted.error()));
      return ok_status();
    }
    for (const std::string& w : converted->warnings) add_warning_to_list(warnings, w);
    for (const std::string& key : converted->used_image_keys) {
      if (const auto it = source_paths.find(key); it != source_paths.end()) drawn_images.insert(it->second);
    }
    if (converted->blocks.empty()) return ok_status();
    if (!blocks.empty()) blocks.push_back(DocumentBlock{DocumentBlock::PageBreak{}});
    for (DocumentBlock& b : converted->blocks) blocks.push_back(std::move(b));
    return ok_status();
  }

  // The declared cover as the book's first page, unless a chapter already shows it.
  Status put_cover_first(const EpubPackageDocument& doc, const std::string& package_path) {
    const std::string* cover_href = doc.cover_href ? &*doc.cover_href : nullptr;
    if (cover_href == nullptr && doc.cover_id) {
      if (const auto it = doc.manifest.find(*doc.cover_id); it != doc.manifest.end()) cover_href = &it->second.href;
    }
    if (cover_href == nullptr) return ok_status();
    auto resolved = resolve_epub_href(package_dir, *cover_href);
    if (resolved.index() != 0 || drawn_images.contains(std::get<0>(resolved))) return ok_status();
    LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> cover,
                        epub_picture_blocks(package, package_path, *cover_href, budget, warnings, options, "Cover"));
    if (cover.empty()) return ok_status();
    if (!blocks.empty()) cover.push_back(DocumentBlock{DocumentBlock::PageBreak{}});
    for (DocumentBlock& b : blocks) cover.push_back(std::move(b));
    blocks = std::move(cover);
    return ok_status();
  }
};

}  // namespace

ConvertResult convert_epub(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  auto opened = open_opc_package(input_path, options.max_zip_entry_bytes);
  if (!opened.ok()) return in_context("failed to open EPUB archive", opened.error());
  return mail::convert_epub_package(*opened, options, sink);
}

ConvertResult mail::convert_epub_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string package_path, find_epub_package_path(package, options));
  LQ_ASSIGN_OR_RETURN(const EpubPackageDocument doc, read_epub_package_document(package, package_path, options));
  const std::uint64_t total_limit = std::min(options.max_input_bytes, options.max_zip_entry_bytes);
  EpubBook book{.package = package,
                .options = options,
                .package_path = package_path,
                .package_dir = epub_dir(package_path),
                .total_limit = total_limit,
                .html_limit = std::min(total_limit, kMaxEpubHtml)};
  for (const std::string& idref : doc.spine) LQ_TRY(book.add_spine_item(doc, idref));
  LQ_TRY(book.put_cover_first(doc, package_path));
  if (book.blocks.empty() && book.unreadable) return std::move(*book.unreadable);
  if (book.blocks.empty()) return ConvertError::invalid("no chapter text found in EPUB spine");
  LQ_TRY(render_document_blocks(std::move(book.blocks), sink, options));
  return std::move(book.warnings);
}

}  // namespace lq
