// The table of the DICOM toolkit library (see dicom_toolkit.hpp): its one exported name.
#include "imaging/dicom_toolkit.hpp"

// Default visibility keeps the symbol exported even when the library is built with hidden symbols,
// and C linkage keeps its name unmangled for the module's dlsym lookup.
extern "C" __attribute__((visibility("default"))) const lq::DicomToolkit* lq_dicom_toolkit() {
  using lq::DicomObject;
  // The initialisers are positional and must follow the member order of DicomToolkit. Swapping two
  // entries of the same signature, such as has and is_sequence, would still compile. Captureless
  // lambdas wrap the non-static members because a pointer to member does not convert to a plain
  // function pointer.
  static const lq::DicomToolkit table{
      lq::kDicomToolkitLayout,
      &DicomObject::open,
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e) { return o.has(g, e); },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e) { return o.text(g, e); },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e) { return o.text_values(g, e); },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e, std::uint64_t max) {
        return o.unsigned_value(g, e, max);
      },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e) { return o.bytes(g, e); },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e) { return o.is_sequence(g, e); },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e) { return o.item_count(g, e); },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e, std::size_t i) { return o.item(g, e, i); },
      [](DicomObject& o, std::uint16_t g, std::uint16_t e) { o.remove(g, e); },
      [](const DicomObject& o, std::uint16_t g, std::uint16_t e) { return o.element(g, e); },
      &lq::dicom_dictionary_sequence,
      &lq::check_jpeg2000_frames,
      &lq::decode_dicom_pixel_data,
      &lq::dicom_frame_image,
      &lq::encode_frame_png,
  };
  // Points to static storage, so the caller must not free it.
  return &table;
}
