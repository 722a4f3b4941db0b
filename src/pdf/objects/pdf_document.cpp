// PdfDocument over the library's document: loading from memory with the library's own
// repair off and every message discarded, the trailer, the page list, objects by id.
//
// A failure of the library is told in our words (what kind of damage, and the object or
// byte offset where it was found), never in the library's own text.
#include "pdf/objects/qpdf_access.hpp"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>

#include <charconv>
#include <unordered_set>

namespace lq::pdf {

struct PdfDocument::Impl {
  QPDF qpdf;
};

namespace {

constexpr int kMaxInheritanceLevels = 64;
// Page-tree nodes a cycle search visits before it gives up (far more than any real tree).
constexpr std::size_t kMaxPageTreeSearchNodes = 1000000;

// The page-tree node whose Kids lead back to itself or to one of its ancestors, walked
// depth first with an explicit stack from the catalog's Pages; none when the tree has no
// cycle (or is too large to search).
std::optional<std::uint32_t> page_tree_cycle(const PdfObject& root) {
  struct Visit {
    PdfObject node;
    std::uint32_t number;
    std::size_t next_kid = 0;
  };
  const auto id = root.object_id();
  if (!id || !root.is_dict()) return std::nullopt;
  std::vector<Visit> path{{root, id->number}};
  std::unordered_set<std::uint32_t> on_path{id->number};
  std::unordered_set<std::uint32_t> done;
  std::size_t visited = 1;
  while (!path.empty()) {
    Visit& top = path.back();
    PdfObject kids = top.node.get("Kids");
    if (top.next_kid >= kids.size()) {
      on_path.erase(top.number);
      done.insert(top.number);
      path.pop_back();
      continue;
    }
    PdfObject kid = kids.at(top.next_kid++);
    const auto kid_id = kid.object_id();
    if (!kid_id || !kid.is_dict()) continue;
    if (on_path.count(kid_id->number) != 0) return kid_id->number;
    if (done.count(kid_id->number) != 0) continue;
    if (++visited > kMaxPageTreeSearchNodes) return std::nullopt;
    on_path.insert(kid_id->number);
    path.push_back(Visit{kid, kid_id->number});
  }
  return std::nullopt;
}

// " (object N)" from the library's "object N G" place, " at byte N" from its offset, or
// nothing when it names neither.
std::string damage_place(const QPDFExc& e) {
  std::string_view object = e.getObject();
  if (object.starts_with("object ")) object.remove_prefix(7);
  std::uint32_t number = 0;
  auto [end, ec] = std::from_chars(object.data(), object.data() + object.size(), number);
  if (ec == std::errc() && end != object.data() && number > 0) return " (object " + std::to_string(number) + ")";
  if (e.getFilePosition() > 0) return " at byte " + std::to_string(e.getFilePosition());
  return "";
}

}  // namespace

// What the library failed on, by its kind of failure, in our words.
ConvertError library_error(const std::exception& e) {
  if (dynamic_cast<const CappedDecodeFailure*>(&e) != nullptr) return ConvertError::pdf(e.what());
  const auto* exc = dynamic_cast<const QPDFExc*>(&e);
  if (exc == nullptr) return ConvertError::pdf("invalid PDF: the document could not be read");
  const std::string place = damage_place(*exc);
  switch (exc->getErrorCode()) {
    case qpdf_e_pages: return ConvertError::pdf("invalid PDF: page tree is damaged" + place);
    case qpdf_e_password: return ConvertError::pdf("invalid PDF: the document's encryption cannot be opened");
    case qpdf_e_unsupported: return ConvertError::pdf("invalid PDF: the document uses an unsupported feature" + place);
    case qpdf_e_object: return ConvertError::pdf("invalid PDF: an object has the wrong type" + place);
    default: return ConvertError::pdf("invalid PDF: damaged file structure" + place);
  }
}

Result<std::unique_ptr<PdfDocument>> PdfDocument::load(std::shared_ptr<const Bytes> bytes, std::uint64_t stream_limit) {
  install_capped_filters();
  set_library_stream_limit(stream_limit);
  std::unique_ptr<PdfDocument> doc(new PdfDocument());
  doc->bytes_ = std::move(bytes);
  doc->stream_limit_ = stream_limit;
  try {
    doc->impl_ = std::make_unique<Impl>();
    QPDF& q = doc->impl_->qpdf;
    auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    q.setLogger(logger);
    q.setSuppressWarnings(true);
    q.setAttemptRecovery(false);
    q.processMemoryFile("document", reinterpret_cast<const char*>(doc->bytes_->data()), doc->bytes_->size());
  } catch (const std::exception& e) {
    return library_error(e);
  } catch (...) {
    return ConvertError::pdf("invalid PDF: the document could not be read");
  }
  return doc;
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::use_on_this_thread() const { set_library_stream_limit(stream_limit_); }

PdfObject PdfDocument::trailer() const {
  try {
    return PdfObjectAccess::wrap(impl_->qpdf.getTrailer());
  } catch (...) {
    return PdfObject();
  }
}

PdfObject PdfDocument::catalog() const {
  try {
    return PdfObjectAccess::wrap(impl_->qpdf.getTrailer().getKey("/Root"));
  } catch (...) {
    return PdfObject();
  }
}

bool PdfDocument::is_encrypted() const {
  try {
    return impl_->qpdf.isEncrypted();
  } catch (...) {
    return false;
  }
}

Result<std::vector<PdfPageRef>> PdfDocument::page_list() {
  try {
    const std::vector<QPDFObjectHandle>& pages = impl_->qpdf.getAllPages();
    std::vector<PdfPageRef> list;
    list.reserve(pages.size());
    std::uint32_t number = 0;
    for (const QPDFObjectHandle& page : pages) {
      QPDFObjGen og = page.getObjGen();
      int gen = og.getGen();
      list.push_back(
          PdfPageRef{++number, PdfObjectId{static_cast<std::uint32_t>(og.getObj()),
                                           static_cast<std::uint16_t>(gen < 0 ? 0 : (gen > 65535 ? 65535 : gen))}});
    }
    return list;
  } catch (const std::exception& e) {
    if (auto node = page_tree_cycle(catalog().get("Pages"))) {
      return ConvertError::pdf("invalid PDF: page tree contains a cycle (object " + std::to_string(*node) + ")");
    }
    return library_error(e);
  } catch (...) {
    return ConvertError::pdf("invalid PDF: page tree is damaged");
  }
}

PdfObject PdfDocument::object(PdfObjectId id) const {
  try {
    return PdfObjectAccess::wrap(impl_->qpdf.getObject(static_cast<int>(id.number), id.generation));
  } catch (...) {
    return PdfObject();
  }
}

Result<PdfObject> PdfDocument::fetch(PdfObjectId id) const {
  try {
    QPDFObjectHandle h = impl_->qpdf.getObject(static_cast<int>(id.number), id.generation);
    (void)h.getTypeCode();  // resolves now, so that a damaged object reports here
    return PdfObjectAccess::wrap(h);
  } catch (const std::exception& e) {
    return library_error(e);
  } catch (...) {
    return ConvertError::pdf("invalid PDF: object " + std::to_string(id.number) + " could not be read");
  }
}

std::vector<PdfObject> PdfDocument::page_contents(PdfObjectId page_id) const {
  std::vector<PdfObject> out;
  PdfObject contents = object(page_id).get("Contents");
  if (contents.is_stream()) {
    out.push_back(contents);
  } else if (contents.is_array()) {
    for (const PdfObject& item : contents.items()) {
      if (item.is_stream()) out.push_back(item);
    }
  }
  return out;
}

Result<std::vector<std::pair<std::string, PdfObject>>> PdfDocument::page_fonts(PdfObjectId page_id) const {
  std::vector<std::pair<std::string, PdfObject>> out;
  try {
    // The nearest Resources up the page tree, as the library's inherited-attribute walk.
    PdfObject node = object(page_id);
    PdfObject resources;
    for (int level = 0; level < kMaxInheritanceLevels && node.has_dict(); ++level) {
      PdfObject r = node.get("Resources");
      if (r.is_dict()) {
        resources = r;
        break;
      }
      PdfObject parent = node.get("Parent");
      if (!parent.is_indirect()) break;
      node = parent;
    }
    PdfObject fonts = resources.get("Font");
    if (!fonts.is_dict()) return out;
    for (const std::string& key : fonts.keys()) {
      PdfObject font = fonts.get(key);
      if (font.is_dict()) out.emplace_back(key, font);
    }
  } catch (const std::exception& e) {
    return library_error(e);
  }
  return out;
}

}  // namespace lq::pdf
