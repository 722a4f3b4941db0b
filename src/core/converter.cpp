/*
 * Builds the unsupported-format error from an id; the tag overload gets its id from format_id
 * first.
 */
#include "core/converter.hpp"

namespace lq {

ConvertError no_converter(std::string_view id) {
  std::string msg = "no converter for format '";
  msg += id;
  msg += "' in this build";
  return ConvertError::unsupported(std::move(msg));
}

ConvertError no_converter(FormatTag tag) { return no_converter(format_id(tag)); }

}  // namespace lq
