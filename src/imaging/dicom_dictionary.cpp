// The data dictionary lookup of the DICOM token reader, part of the toolkit library.
#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmTag.h>
#include <gdcmVR.h>

#include "imaging/dicom_toolkit.hpp"

namespace lq {

bool dicom_dictionary_sequence(std::uint16_t group, std::uint16_t element) {
  if (group % 2 == 1) return false;
  try {
    const gdcm::Dicts& dicts = gdcm::Global::GetInstance().GetDicts();
    return dicts.GetDictEntry(gdcm::Tag(group, element)).GetVR() == gdcm::VR::SQ;
  } catch (...) {
    return false;
  }
}

}  // namespace lq
