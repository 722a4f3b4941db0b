// PdfDocument over the library's document: loading from memory with the library's own
// repair off and every message discarded, the trailer, the page list, objects by id.
#include "pdf/objects/qpdf_access.hpp"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>

namespace lq::pdf {

struct PdfDocument::Impl {
  QPDF qpdf;
};

namespace {

constexpr int kMaxInheritanceLevels = 64;

ConvertError library_error(const std::exception& e) { return ConvertError::pdf(e.what()); }

}  // namespace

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
    return ConvertError::pdf("the document could not be read");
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
    return library_error(e);
  } catch (...) {
    return ConvertError::pdf("the page tree could not be read");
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
    return ConvertError::pdf("object " + std::to_string(id.number) + " could not be read");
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
