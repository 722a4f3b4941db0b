// DICOM Encapsulated PDF Storage: the carried document is checked (MIME type, presence,
// declared length with its pad byte, PDF signature) and handed to the PDF renderer; every page
// is stamped as coming from a DICOM object. No patient or study attribute is added.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/text_utf8.hpp"
#include "imaging/dicom_convert.hpp"
#include "pdf/pdf_entries.hpp"

namespace lq {

namespace {

// Turns the PDF held in a DICOM object into pages by running a series of checks and then
// delegating to the PDF renderer. The MIME type is tested first, then the document's presence and
// length, and last its signature, so nothing is rendered until all of them pass. Pages travel from
// the renderer through a wrapping sink, which relabels each one before the caller's sink receives
// it. The limit here is 64 MiB (64 * 1024 * 1024), and both limit messages spell the number out,
// so they must change with it.
constexpr std::uint64_t kMaxEncapsulatedPdf = 67108864;

class EncapsulatedPdfNotice final : public PageSink {
 public:
  explicit EncapsulatedPdfNotice(PageSink& inner) : inner_(inner) {}
  // The title is prefixed rather than replaced, so the PDF's own page title stays readable after
  // the dash. The inner sink's status is returned unchanged, which lets its failures reach the
  // renderer.
  Status emit_page(Page page) override {
    page.source_format = "dicom";
    page.title = "DICOM Encapsulated PDF \u2014 " + page.title;
    add_warning_str(page,
                    "DICOM patient/study attributes are not added to the SVG; identifying content already present "
                    "inside the embedded PDF is preserved, so this preview is not de-identification");
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
};

// Folds only A-Z, so the result doesn't depend on the locale; bytes outside ASCII must match
// exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Finds the marker at any offset in the span, not just at the start; the caller bounds how far to
// look. An empty span gives false.
bool contains_pdf_signature(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kSignature = "%PDF-";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(kSignature) != std::string_view::npos;
}

ConvertError encapsulated_length_error(std::string_view reason) {
  return ConvertError::invalid("DICOM Encapsulated Document Length is invalid: " + std::string(reason));
}

ConvertResult render_dicom_encapsulated_pdf(const DicomObject& ds, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::string mime,
                      required_text_attribute(ds, 0x0042, 0x0012, "MIME Type of Encapsulated Document"));
  if (!equals_ignoring_ascii_case(mime, "application/pdf"))
    return ConvertError::unsupported("DICOM Encapsulated PDF Storage declares unsupported MIME type '" + mime + "'");
  if (!ds.has(0x0042, 0x0011))
    return ConvertError::invalid("DICOM Encapsulated Document (0042,0011) is missing: " +
                                 dicom_missing_element_text(0x0042, 0x0011));
  Result<std::span<const std::uint8_t>> value = ds.bytes(0x0042, 0x0011);
  if (!value.ok()) return ConvertError::invalid("DICOM Encapsulated Document is invalid: " + value.error().message);
  std::span<const std::uint8_t> document = *value;
  const std::uint64_t length = document.size();
  if (ds.has(0x0042, 0x0015)) {
    Result<std::uint64_t> declared = ds.unsigned_value(0x0042, 0x0015, 0xFFFFFFFF);
    if (!declared.ok()) return encapsulated_length_error(declared.error().message);
    const std::uint64_t d = *declared;
    // Tested before the comparison below, so an oversized declaration reports the limit even when
    // the value itself is short.
    if (d > kMaxEncapsulatedPdf) return ConvertError::limit("DICOM Encapsulated PDF exceeds 67108864 bytes");
    if (length == d) {
    } else if (length == d + 1 && d % 2 == 1 && document.back() == 0) {
      document = document.first(static_cast<std::size_t>(d));
    } else {
      return ConvertError::invalid(
          "DICOM Encapsulated Document Length does not match its value, allowing only the required zero pad byte");
    }
  } else if (length > kMaxEncapsulatedPdf) {
    return ConvertError::limit("DICOM Encapsulated PDF exceeds 67108864 bytes");
  }
  // The min keeps first() within a document shorter than 1024 bytes.
  if (!contains_pdf_signature(document.first(std::min<std::size_t>(document.size(), 1024))))
    return ConvertError::invalid("DICOM Encapsulated Document is not a PDF stream");
  EncapsulatedPdfNotice notice(sink);
  LQ_ASSIGN_OR_RETURN(
      Warnings warnings,
      render_pdf_document(std::vector<std::uint8_t>(document.begin(), document.end()), options, notice));
  // Repeats the notice at document level, alongside the one on each page.
  warnings.emplace_back(
      "DICOM patient/study attributes are not added to SVG; identifying content already inside the embedded PDF is "
      "preserved, so this preview is not de-identification");
  return warnings;
}

}  // namespace lq
