#include "document/imaging_entries.hpp"

namespace lq {

ConvertResult convert_qr(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("qr"); }

ConvertResult convert_raster(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("raster"); }

ConvertResult convert_jpeg2000(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("jpeg2000"); }

ConvertResult convert_emf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("emf"); }

ConvertResult convert_pdb(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("pdb"); }

ConvertResult convert_nifti(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("nifti"); }

ConvertResult convert_fits(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("fits"); }

ConvertResult convert_mrc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mrc"); }

ConvertResult convert_netcdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, std::string_view format_id, std::string_view /*kind_label*/, std::optional<std::string_view> /*notice*/) { return no_converter(format_id); }

ConvertResult convert_cif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cif"); }

ConvertResult convert_tiff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("tiff"); }

ConvertResult convert_dicom(const Path& input_path, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter_for_path(input_path); }

ConvertResult convert_dicomdir(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("dicomdir"); }

ConvertResult convert_hdf5(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, std::string_view format_id, std::string_view /*kind_label*/, std::string_view /*notice_a*/, std::string_view /*notice_b*/) { return no_converter(format_id); }

}  // namespace lq
