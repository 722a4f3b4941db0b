// File names and extensions of '/'-separated paths, taken the way path iteration sees the
// components: empty and "." components are skipped (so trailing separators do not count),
// and a last component of ".." is not a name. Pure functions on the path text; they never
// touch the file system and never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lq {

// The last component of the path, borrowed from it; nothing when the path has no component
// (empty, "/", ".") or its last component is "..".
std::optional<std::string_view> last_path_component(std::string_view path);

// The part of a file name after its last '.', when that '.' is not its first character:
// x.tar.gz gives "gz", x. gives "", and .pdf and pdf give nothing. Not checked for UTF-8.
std::optional<std::string_view> file_name_extension(std::string_view file_name);

// The extension of the path's last component (file_name_extension); nothing when there is
// no last component.
std::optional<std::string_view> path_extension(std::string_view path);

// The path's extension with ASCII letters lower-cased; empty when there is none, when it is
// empty and when it is not valid UTF-8.
std::string lower_path_extension(std::string_view path);

}  // namespace lq
