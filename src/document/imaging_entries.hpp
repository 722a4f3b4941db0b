// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// Its definition in imaging_entries.cpp leaves the path, the options and the sink unread, so a
// missing or malformed file gets the same answer as a good one.
ConvertResult convert_qr(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_raster(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jpeg2000(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_emf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_pdb(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_nifti(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fits(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mrc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The caller supplies the id that the answer names, so one entry can serve several format ids: a
// format_id of "x" ends in no_converter("x"). The definition ignores kind_label and notice,
// whatever they hold.
ConvertResult convert_netcdf(const Path& input_path, const ConvertOptions& options, PageSink& sink, std::string_view format_id, std::string_view kind_label, std::optional<std::string_view> notice);
ConvertResult convert_cif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_tiff(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The one entry here whose answer depends on the path: it has no fixed id and hands input_path to
// no_converter_for_path.
ConvertResult convert_dicom(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dicomdir(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// As with convert_netcdf, format_id alone decides the answer; kind_label and both notices are
// accepted but not read.
ConvertResult convert_hdf5(const Path& input_path, const ConvertOptions& options, PageSink& sink, std::string_view format_id, std::string_view kind_label, std::string_view notice_a, std::string_view notice_b);

}  // namespace lq
