// Content sniffers of image and scientific imaging formats, asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/input_file.hpp"

namespace lq {

bool sniff_cif(std::span<const std::uint8_t> head);
bool sniff_dicom_sr(std::span<const std::uint8_t> head);
bool sniff_dicomdir(std::span<const std::uint8_t> head);
// Reads the open file, whose size is given; answers whether it is an HDF5 file, or fails
// with an I/O or truncation error, which content sniffing counts as no.
Result<bool> sniff_hdf5(InputFile& file, std::uint64_t size);
bool sniff_jpeg2000(std::span<const std::uint8_t> head);
bool sniff_mrc(std::span<const std::uint8_t> head);
bool sniff_nifti(std::span<const std::uint8_t> head);
bool sniff_pdb(std::span<const std::uint8_t> head);
bool sniff_raster(std::span<const std::uint8_t> head);

}  // namespace lq
