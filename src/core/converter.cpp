#include "core/converter.hpp"

#include "detect/detect.hpp"

namespace lq {

ConvertError no_converter(std::string_view id) {
  std::string msg = "no converter for format '";
  msg += id;
  msg += "' in this build";
  return ConvertError::unsupported(std::move(msg));
}

ConvertError no_converter(FormatTag tag) { return no_converter(format_id(tag)); }

ConvertError no_converter_for_path(const Path& input_path) {
  auto tag = detect_format(input_path);
  if (!tag.ok()) return std::move(tag).error();
  return no_converter(tag.value());
}

}  // namespace lq
