// PdfDocument over the library's document: loading from memory with the library's own
// repair off and every message discarded, the trailer, the page list, objects by id.
//
// A failure of the library is told in our words (what kind of damage, and the object or
// byte offset where it was found), never in the library's own text.
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_set>

#include "pdf/objects/page_tree.hpp"
#include "pdf/objects/qpdf_access.hpp"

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

ConvertError encrypted_pdf_refusal(bool needs_password) {
  return ConvertError::unsupported(needs_password ? "encrypted PDFs are rejected; access controls are not bypassed "
                                                    "(the document needs a password to be opened)"
                                                  : "encrypted PDFs are rejected; access controls are not bypassed "
                                                    "(the document is protected by a password)");
}

// What the library failed on, by its kind of failure, in our words.
ConvertError library_error(const std::exception& e) {
  if (dynamic_cast<const CappedDecodeFailure*>(&e) != nullptr) return ConvertError::pdf(e.what());
  const auto* exc = dynamic_cast<const QPDFExc*>(&e);
  if (exc == nullptr) return ConvertError::pdf("invalid PDF: the document could not be read");
  const std::string place = damage_place(*exc);
  switch (exc->getErrorCode()) {
    case qpdf_e_pages: return ConvertError::pdf("invalid PDF: page tree is damaged" + place);
    // A document locked with a user password is not damaged: like any encrypted document it
    // is refused, and the message says that opening it takes a password.
    case qpdf_e_password: return encrypted_pdf_refusal(true);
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
    doc->objects_reached_base_ = indirect_objects_wrapped();
  } catch (const std::exception& e) {
    return library_error(e);
  } catch (...) {
    return ConvertError::pdf("invalid PDF: the document could not be read");
  }
  return doc;
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::use_on_this_thread() const {
  set_library_stream_limit(stream_limit_);
  objects_reached_base_ = indirect_objects_wrapped();
}

std::uint64_t PdfDocument::objects_reached() const { return indirect_objects_wrapped() - objects_reached_base_; }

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

namespace {

// Where the file's header starts: the library reads the table's offsets from there.
std::size_t header_offset(std::span<const std::uint8_t> file) {
  const std::size_t window = std::min<std::size_t>(file.size(), 1024);
  static constexpr char kHeader[] = "%PDF-";
  for (std::size_t i = 0; i + 5 <= window; ++i) {
    if (std::memcmp(file.data() + i, kHeader, 5) == 0) return i;
  }
  return 0;
}

}  // namespace

Result<std::optional<std::vector<PdfPageRef>>> PdfDocument::own_page_list(std::optional<std::size_t> stop_after) {
  using Answer = std::optional<std::vector<PdfPageRef>>;
  PageTreeSource source;
  // The library's table (a copy is what it gives) is the walk's index as it stands: a
  // table of our own beside it would add to the peak of a long document's listing.
  std::map<QPDFObjGen, QPDFXRefEntry> xref;
  const std::uint64_t base = header_offset(*bytes_);
  auto place_of = [base](const QPDFXRefEntry& entry) -> std::optional<XrefPlace> {
    XrefPlace place;
    if (entry.getType() == 1) {
      if (entry.getOffset() < 0) return std::nullopt;
      place.offset = base + static_cast<std::uint64_t>(entry.getOffset());
    } else if (entry.getType() == 2) {
      if (entry.getObjStreamNumber() <= 0) return std::nullopt;
      place.kind = XrefPlace::Kind::InStream;
      place.stream_number = static_cast<std::uint32_t>(entry.getObjStreamNumber());
    } else {
      return std::nullopt;
    }
    return place;
  };
  try {
    QPDFObjectHandle root = impl_->qpdf.getTrailer().getKey("/Root");
    if (!root.isIndirect()) return Answer{};
    QPDFObjGen og = root.getObjGen();
    if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 65535) return Answer{};
    source.root = PdfObjectId{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())};
    xref = impl_->qpdf.getXRefTable();
  } catch (...) {
    return Answer{};
  }
  std::size_t entries = 0;
  for (const auto& [id, entry] : xref) {
    if (id.getObj() > 0 && id.getGen() >= 0 && id.getGen() <= 65535 && place_of(entry)) ++entries;
  }
  xref_entries_ = entries;
  source.file = *bytes_;
  source.locate = [&xref, &place_of](PdfObjectId id) -> std::optional<XrefPlace> {
    if (id.number == 0 || id.number > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
      return std::nullopt;
    }
    auto it = xref.find(QPDFObjGen(static_cast<int>(id.number), static_cast<int>(id.generation)));
    if (it == xref.end()) return std::nullopt;
    return place_of(it->second);
  };
  source.object_stream = [this](std::uint32_t number) -> std::optional<ObjectStreamData> {
    PdfObject stream = object(PdfObjectId{number, 0});
    if (!stream.is_stream()) return std::nullopt;
    auto count = stream.get("N").as_int();
    auto first = stream.get("First").as_int();
    if (!count || !first || *count < 0 || *first < 0) return std::nullopt;
    DecodeResult decoded = decode_stream(stream, stream_limit_);
    if (!decoded.ok()) return std::nullopt;
    return ObjectStreamData{std::move(decoded.bytes()), static_cast<std::uint64_t>(*count),
                            static_cast<std::uint64_t>(*first)};
  };
  return walk_page_tree(source, stop_after);
}

Result<std::vector<PdfPageRef>> PdfDocument::page_list(std::optional<std::size_t> stop_after) {
  LQ_ASSIGN_OR_RETURN(std::optional<std::vector<PdfPageRef>> own, own_page_list(stop_after));
  if (own) {
    own_page_list_ = true;
    return std::move(*own);
  }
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

std::vector<PdfObjectId> PdfDocument::object_ids() const {
  std::vector<PdfObjectId> ids;
  try {
    const std::map<QPDFObjGen, QPDFXRefEntry> xref = impl_->qpdf.getXRefTable();
    ids.reserve(xref.size());
    for (const auto& [id, entry] : xref) {
      if (id.getObj() <= 0 || id.getGen() < 0 || id.getGen() > 65535) continue;
      ids.push_back(PdfObjectId{static_cast<std::uint32_t>(id.getObj()), static_cast<std::uint16_t>(id.getGen())});
    }
  } catch (...) {
    return {};
  }
  return ids;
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
