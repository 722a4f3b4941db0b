// Content sniffers of image and scientific imaging formats, asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"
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
// Whether the file at the path is one half of an Analyze 7.5 or NIfTI-1 pair: a .hdr whose
// first word is the header size 348 (in either byte order), or a .img beside such a .hdr,
// with its partner lying beside it under the same stem.
bool sniff_analyze_pair(const Path& path);
bool sniff_pdb(std::span<const std::uint8_t> head);
bool sniff_raster(std::span<const std::uint8_t> head);

ConvertResult convert_qr(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_raster(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jpeg2000(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The JPEG 2000 converter over bytes already read under its cap (the fuzz target's entry).
ConvertResult convert_jpeg2000_bytes(std::span<const std::uint8_t> bytes, PageSink& sink);
ConvertResult convert_emf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_pdb(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// A .nii or .nii.gz file, or either half of a .hdr/.img pair (NIfTI-1 "ni1" or Analyze 7.5).
ConvertResult convert_nifti(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fits(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mrc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_netcdf(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                             std::string_view format_id, std::string_view kind_label,
                             std::optional<std::string_view> notice);
ConvertResult convert_cif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The CIF and PDB converters over bytes already read under their caps (the fuzz targets'
// entries).
ConvertResult convert_cif_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_pdb_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_tiff(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The TIFF converter over bytes in memory (the fuzz target's entry).
ConvertResult convert_tiff_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dicom(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dicomdir(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The DICOMDIR converter over bytes already read, its referenced files opened below the open
// folder `folder` (the fuzz target's entry).
ConvertResult convert_dicomdir_bytes(std::span<const std::uint8_t> bytes, int folder, const ConvertOptions& options,
                                     PageSink& sink);
ConvertResult convert_hdf5(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                           std::string_view format_id, std::string_view kind_label, std::string_view notice_a,
                           std::string_view notice_b);

}  // namespace lq
