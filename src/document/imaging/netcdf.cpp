// The "netcdf" and "exodus" formats: their converter entry.
#include "document/imaging/imaging.hpp"

namespace lq {

ConvertResult convert_netcdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                             std::string_view format_id, std::string_view /*kind_label*/,
                             std::optional<std::string_view> /*notice*/) {
  return no_converter(format_id);
}

}  // namespace lq
