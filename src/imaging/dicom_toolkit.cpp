// The module's side of the DICOM toolkit library (see dicom_toolkit.hpp): it finds
// `lq_dicom.so` beside the module (never on the library search path), loads it once and
// forwards the data set and pixel functions to it.
#include "imaging/dicom_toolkit.hpp"

#include <dlfcn.h>

#include <string>

#include "base/process_library.hpp"

namespace lq {

namespace {

// The bare file name; load_toolkit puts the module's own directory in front of it.
constexpr const char* kToolkitFile = "lq_dicom.so";

// The outcome of the single load attempt: `table` is set only when every step succeeded, so
// callers test it for null and use `fault` only to explain a null.
struct LoadedToolkit {
  const DicomToolkit* table = nullptr;
  std::string fault;  // why the library is unavailable
};

// Works in three steps: it asks the dynamic linker which file holds this very function, opens the
// toolkit file from the same directory, and takes the table from the library's entry function.
// Each failing step returns early with `table` still null.
LoadedToolkit load_toolkit() {
  LoadedToolkit loaded;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&load_toolkit), &self) == 0 || self.dli_fname == nullptr) {
    loaded.fault = "the module's own path is unknown";
    return loaded;
  }
  std::string path = self.dli_fname;
  // Cutting just after the last slash keeps the separator: "/opt/m/mod.so" gives "/opt/m/", and
  // the library's path becomes "/opt/m/lq_dicom.so".
  const std::size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kToolkitFile;
  // Never closed: the toolkit keeps its dictionary for the life of the process.
  void* library = open_process_library(path, loaded.fault);
  if (library == nullptr) return loaded;
  // dlsym finds the plain name because the entry function is declared extern "C"; a missing symbol
  // gives null, which the next line turns into a null table.
  auto* entry = reinterpret_cast<const DicomToolkit* (*)()>(dlsym(library, "lq_dicom_toolkit"));
  const DicomToolkit* table = entry != nullptr ? entry() : nullptr;
  // The layout number is compared before any function pointer is used, since a table of another
  // layout could hold different functions at the same offsets. It is the table's first member, so
  // it can be read even when later members differ.
  if (table == nullptr || table->layout != kDicomToolkitLayout) {
    loaded.fault = path + " is not the toolkit library of this module";
    return loaded;
  }
  loaded.table = table;
  return loaded;
}

// The function-local static makes the first caller load the library while concurrent callers wait.
// A failure is kept as well: a library missing at the first call is not looked for again in this
// process.
const LoadedToolkit& loaded_toolkit() {
  static const LoadedToolkit loaded = load_toolkit();
  return loaded;
}

// Every object and pixel buffer below comes from the library, so it is loaded by then.
const DicomToolkit& toolkit() { return *loaded_toolkit().table; }

}  // namespace

bool dicom_dictionary_sequence(std::uint16_t group, std::uint16_t element) {
  const LoadedToolkit& loaded = loaded_toolkit();
  return loaded.table != nullptr && loaded.table->dictionary_sequence(group, element);
}

// Unlike the other object functions, this one can run before anything has loaded the library, so
// it checks the table itself and turns a failed load into an error that carries the reason.
Result<DicomObject> DicomObject::open(std::span<const std::uint8_t> data_set, std::string_view sop_class,
                                      std::string_view transfer_syntax, const std::string& error_prefix) {
  const LoadedToolkit& loaded = loaded_toolkit();
  if (loaded.table == nullptr)
    return ConvertError::unsupported(error_prefix + "the DICOM toolkit is not available: " + loaded.fault);
  return loaded.table->open(data_set, sop_class, transfer_syntax, error_prefix);
}

bool DicomObject::has(std::uint16_t group, std::uint16_t element) const { return toolkit().has(*this, group, element); }

Result<std::string> DicomObject::text(std::uint16_t group, std::uint16_t element) const {
  return toolkit().text(*this, group, element);
}

Result<std::vector<std::string>> DicomObject::text_values(std::uint16_t group, std::uint16_t element) const {
  return toolkit().text_values(*this, group, element);
}

Result<std::uint64_t> DicomObject::unsigned_value(std::uint16_t group, std::uint16_t element, std::uint64_t max) const {
  return toolkit().unsigned_value(*this, group, element, max);
}

Result<std::span<const std::uint8_t>> DicomObject::bytes(std::uint16_t group, std::uint16_t element) const {
  return toolkit().bytes(*this, group, element);
}

bool DicomObject::is_sequence(std::uint16_t group, std::uint16_t element) const {
  return toolkit().is_sequence(*this, group, element);
}

Result<std::size_t> DicomObject::item_count(std::uint16_t group, std::uint16_t element) const {
  return toolkit().item_count(*this, group, element);
}

Result<DicomObject> DicomObject::item(std::uint16_t group, std::uint16_t element, std::size_t index) const {
  return toolkit().item(*this, group, element, index);
}

// Takes the object as mutable, unlike the read accessors around it, so the table entry has a
// non-const reference too.
void DicomObject::remove(std::uint16_t group, std::uint16_t element) { toolkit().remove(*this, group, element); }

const gdcm::DataElement* DicomObject::element(std::uint16_t group, std::uint16_t element) const {
  return toolkit().element(*this, group, element);
}

// `attributes` and `notes` are passed by non-const reference, so the library can write into the
// module's own objects; both sides must therefore agree on these types' layout.
Status check_jpeg2000_frames(const DicomObject& ds, ImagePixelAttributes& attributes, std::vector<std::string>& notes) {
  return toolkit().check_jpeg2000_frames(ds, attributes, notes);
}

Result<DecodedPixelData> decode_dicom_pixel_data(const DicomObject& ds, const ImagePixelAttributes& attributes,
                                                 std::string_view transfer_syntax_uid) {
  return toolkit().decode_pixel_data(ds, attributes, transfer_syntax_uid);
}

Result<FrameImage> dicom_frame_image(const DecodedPixelData& decoded, std::uint32_t index) {
  return toolkit().frame_image(decoded, index);
}

Result<std::string> encode_frame_png(const FrameImage& image, std::uint32_t index) {
  return toolkit().encode_frame_png(image, index);
}

}  // namespace lq
