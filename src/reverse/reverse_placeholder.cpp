// Until the reverse writers exist, every reverse conversion is refused with a message that
// names the requested output type.
#include <string>

#include "reverse/reverse.hpp"

namespace lq {

namespace {

// The extension of the output path's last component, ASCII-lower-cased; empty when the
// name has none (a leading dot alone does not start an extension).
std::string output_extension(const Path& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == Path::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == Path::npos || dot <= start) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

Result<ReverseReport> reverse_svg(const Path& /*input_path*/, const Path& output_path,
                                  const ReverseOptions& /*options*/) {
  const std::string ext = output_extension(output_path);
  if (ext.empty()) return ConvertError::unsupported("reverse conversion is not available in this build");
  return ConvertError::unsupported("reverse conversion to '" + ext + "' is not available in this build");
}

}  // namespace lq
