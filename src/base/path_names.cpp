/*
 * Finds names and extensions by scanning the path text, each step feeding the next: last
 * component, its extension, then the lower-cased copy. The views returned point into the caller's
 * path, which must outlive them.
 */
#include "path_names.hpp"

#include "ascii.hpp"
#include "text_utf8.hpp"

namespace lq {

std::optional<std::string_view> last_path_component(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t start = 0;
  // A trailing slash leaves start equal to the size, and that pass finds an empty component, which
  // is skipped.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view component = path.substr(start, slash - start);
    if (!component.empty() && component != ".") last = component;
    start = slash + 1;
  }
  // Only the final component counts: a/../b gives b, a/b/.. gives nothing.
  if (!last || *last == "..") return std::nullopt;
  return last;
}

std::optional<std::string_view> file_name_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const std::optional<std::string_view> name = last_path_component(path);
  if (!name) return std::nullopt;
  return file_name_extension(*name);
}

std::string lower_path_extension(std::string_view path) {
  const std::optional<std::string_view> extension = path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return {};
  return ascii_lower(*extension);
}

}  // namespace lq
