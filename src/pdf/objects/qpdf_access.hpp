// Private to the object layer (pdf_object.cpp, pdf_document.cpp, pdf_decode.cpp): the
// library handle inside a PdfObject, and the library settings of this thread.
#pragma once

// JSON first: some compilers need it complete before the object headers use it.
#include <qpdf/JSON.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <stdexcept>

#include "pdf/objects/pdf_object.hpp"

namespace lq::pdf {

struct PdfObjectAccess {
  static QPDFObjectHandle& handle(PdfObject& object);
  static const QPDFObjectHandle& handle(const PdfObject& object);
  static PdfObject wrap(QPDFObjectHandle handle);
  // A new library object for a value held here (the shared handle for a library value).
  static QPDFObjectHandle fresh_handle(const PdfObject& object);
  static bool is_owned_stream(const PdfObject& object) { return object.owned_ != nullptr; }
};

// Installs the capped decoders for the general-purpose filters into the library, once per
// process, before any document is loaded. Thread-safe.
void install_capped_filters();
// The limit the library's own decoding (object and cross-reference streams) observes on
// this thread: set when a document is loaded.
void set_library_stream_limit(std::uint64_t limit);
// Indirect objects wrapped on this thread so far (PdfObjectAccess::wrap).
std::uint64_t indirect_objects_wrapped();

// What our capped decoders throw through the library when a filter fails; its text is ours.
struct CappedDecodeFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A library failure in our words: the kind of damage and the object or byte offset where it
// was found, never the library's own text (pdf_document.cpp).
ConvertError library_error(const std::exception& e);

}  // namespace lq::pdf
