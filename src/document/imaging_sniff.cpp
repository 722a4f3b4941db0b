#include "document/imaging_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_cif(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_dicom_sr(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_dicomdir(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
Result<bool> sniff_hdf5(InputFile&, std::uint64_t) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_jpeg2000(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_mrc(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_nifti(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_pdb(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_raster(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
