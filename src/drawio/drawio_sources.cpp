// Two option-driven services of the converter: making the stencils a diagram names
// available (inline stencils in cell styles, and library files named by `stencil_paths`,
// read only while some wanted name is still missing), and the one-diagram draw.io file
// embedded in a page when `embed_drawio_source` is set.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

// The text inside "stencil(...)" or "stencil%28...%29", or nothing for an ordinary name.
std::optional<std::string_view> inline_stencil_payload(std::string_view value) {
  std::string_view rest;
  // The match is case-sensitive, and the opening and closing forms need not agree:
  // "stencil(abc%29" gives "abc" just as "stencil(abc)" does. A value without a closing bracket is
  // treated as an ordinary name.
  if (value.starts_with("stencil(")) {
    rest = value.substr(8);
  } else if (value.starts_with("stencil%28")) {
    rest = value.substr(10);
  } else {
    return std::nullopt;
  }
  if (rest.empty()) return std::nullopt;
  if (rest.ends_with("%29")) return rest.substr(0, rest.size() - 3);
  if (rest.ends_with(")")) return rest.substr(0, rest.size() - 1);
  return std::nullopt;
}

// Undoes base64 and deflate, with max_bytes as the limit handed to the inflater, and then
// percent-encoding where it is present.
Result<std::string> decode_inline_stencil(std::string_view payload, std::uint64_t max_bytes) {
  LQ_ASSIGN_OR_RETURN(std::string text, inflate_base64_deflate(payload, max_bytes, "inline drawio stencil"));
  if (auto fault = utf8_error_text(text)) return ConvertError::invalid("inline drawio stencil is not UTF-8: " + *fault);
  // Text that starts with "<" is already XML and must not be percent-decoded, which could alter a
  // "%" inside it. Anything else, such as "%3Cshape", still needs that step.
  if (!text.empty() && text.front() == '<') return text;
  return percent_decode_diagram(text);
}

Result<struct stat> stat_path(const Path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return ConvertError::from_errno(errno);
  return info;
}

// The stencil files of one entry: the file itself, or the .xml files of a directory sorted
// by path.
Result<std::vector<Path>> stencil_files(const Path& entry) {
  LQ_ASSIGN_OR_RETURN(const struct stat info, stat_path(entry));
  // A file named directly is taken whatever its extension; the .xml filter applies only to the
  // contents of a directory.
  if (S_ISREG(info.st_mode)) return std::vector<Path>{entry};
  if (!S_ISDIR(info.st_mode)) {
    return ConvertError::invalid(utf8_lossy(entry) + " is neither a stencil file nor a directory of them");
  }
  DIR* dir = ::opendir(entry.c_str());
  if (dir == nullptr) return ConvertError::from_errno(errno);
  std::vector<Path> files;
  const std::string base = entry.ends_with('/') ? entry : entry + "/";
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // therefore cleared before each call, since the loop body may set it too.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    const std::size_t dot = name.rfind('.');
    // Skips names without an extension and names whose only dot comes first, such as ".xml".
    if (dot == std::string_view::npos || dot == 0) {
      errno = 0;
      continue;
    }
    const std::string_view ext = name.substr(dot + 1);
    if (is_valid_utf8(ext) && ascii_equal_ci(ext, "xml")) files.push_back(base + std::string(name));
    errno = 0;
  }
  // Saved before closedir, which may overwrite errno. The directory is closed ahead of both the
  // error return and the normal one.
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return ConvertError::from_errno(err);
  // readdir promises no order. Sorting fixes which file wins when two of them define the same
  // stencil name.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Collects the names used by all cells, decoding inline stencils on the way, and then searches the
// library paths for what is missing. Entries already in the map are kept, never overwritten. A
// name found nowhere is not an error here, but a stencil or file that cannot be read ends the
// call.
Status prepare_stencils(const DrawioModel& model, const ConvertOptions& options, StencilMap& stencils) {
  std::unordered_set<std::string> wanted;
  for (const DrawioCell& cell : model.cells) {
    const auto shape = style_value(cell.style, "shape");
    if (!shape || shape->empty()) continue;
    if (const auto payload = inline_stencil_payload(*shape)) {
      // The key is the whole shape text in lower case, while the payload is decoded as written,
      // because base64 depends on letter case.
      std::string key = ascii_lower(*shape);
      if (stencils.count(key) != 0) continue;
      LQ_ASSIGN_OR_RETURN(const std::string text, decode_inline_stencil(*payload, options.max_zip_entry_bytes));
      LQ_ASSIGN_OR_RETURN(std::vector<StencilShape> shapes,
                          parse_stencil_library(text, {std::string()}, options.max_xml_events, true));
      // One inline stencil supplies one shape, the first; if the text holds none, no entry is
      // made.
      if (!shapes.empty()) stencils.emplace(std::move(key), std::move(shapes.front()));
    } else {
      wanted.insert(ascii_lower(*shape));
    }
  }
  for (const DrawioCell& cell : model.cells) {
    for (const char* key : {"resicon", "pricon", "gricon", "network2icon"}) {
      const auto icon = style_value(cell.style, key);
      if (icon && !icon->empty()) wanted.insert(ascii_lower(*icon));
    }
  }
  // Without wanted names or without library paths the file system is not touched.
  if (wanted.empty() || options.stencil_paths.empty()) return ok_status();
  std::unordered_set<std::string> missing;
  for (const std::string& name : wanted) {
    if (stencils.count(name) == 0) missing.insert(name);
  }
  for (const Path& entry : options.stencil_paths) {
    if (missing.empty()) break;
    // An entry that cannot be read fails the conversion step, but only if some name is still
    // missing when its turn comes.
    LQ_ASSIGN_OR_RETURN(const std::vector<Path> files, stencil_files(entry));
    for (const Path& file : files) {
      if (missing.empty()) break;
      LQ_ASSIGN_OR_RETURN(const struct stat info, stat_path(file));
      const auto size = static_cast<std::uint64_t>(info.st_size);
      // The early test can report the real size before anything is read. The read below takes the
      // same limit again, as the file may have grown in between.
      if (size > kMaxStencilFileBytes) {
        return ConvertError::limit("stencil library " + utf8_lossy(file) + " is " + std::to_string(size) +
                                   " bytes; maximum is " + std::to_string(kMaxStencilFileBytes) + " bytes");
      }
      LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                          read_input_bounded(file, kMaxStencilFileBytes, "stencil library"));
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      LQ_ASSIGN_OR_RETURN(std::vector<StencilShape> shapes,
                          parse_stencil_library(text, missing, options.max_xml_events, false));
      for (StencilShape& shape : shapes) {
        // The first definition wins, so an earlier path takes precedence over a later one, and
        // inline stencils over both.
        if (stencils.count(shape.name) == 0) {
          // The name is copied because shape, name included, is moved into the map.
          std::string key = shape.name;
          stencils.emplace(std::move(key), std::move(shape));
        }
      }
      for (auto it = missing.begin(); it != missing.end();) {
        // erase invalidates its iterator and returns the next one, so the loop must advance
        // through that result.
        it = stencils.count(*it) != 0 ? missing.erase(it) : std::next(it);
      }
    }
  }
  return ok_status();
}

// Each input character is looked at once, so the "&" of an inserted entity is not escaped again:
// "a<b" becomes "a&lt;b". Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escape_drawio_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string embedded_drawio_source(const DrawioDiagram& diagram, std::string_view model_text) {
  std::string out =
      "<mxfile host=\"lanternquill\" agent=\"lanternquill 2.0.0\" type=\"device\" pages=\"1\"><diagram id=\"";
  out += escape_drawio_attr(diagram.id);
  out += "\" name=\"";
  out += escape_drawio_attr(diagram.name);
  out += "\">";
  // Unlike id and name, the model text is inserted without escaping, so the caller must pass text
  // that can stand as element content. Invalid UTF-8 in it is replaced rather than refused.
  out += utf8_lossy(trim_ascii_white_space(model_text));
  out += "</diagram></mxfile>";
  return out;
}

}  // namespace lq::drawio
