// The input pages of a reverse call: one SVG file, or the SVG files of a directory.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "base/text_utf8.hpp"
#include "core/format_tag.hpp"
#include "core/temp_file.hpp"
#include "reverse/drawio_writer.hpp"
#include "reverse/reverse.hpp"
#include "svg/svg_metadata.hpp"

namespace lq {

namespace {

// An SVG page, plain or gzip-compressed (.svgz), as the forward direction reads both.
bool has_svg_extension(std::string_view name) {
  const std::optional<std::string_view> extension = file_name_extension(name);
  return extension && is_valid_utf8(*extension) &&
         (equals_ascii_ci(*extension, "svg") || equals_ascii_ci(*extension, "svgz"));
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

Result<struct stat> stat_path(const Path& path) {
  LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(path));
  struct stat st {};
  if (::stat(c.c_str(), &st) != 0) {
    // An input that cannot be found is named, with the system's reason, as the forward
    // direction names it.
    const int err = errno;
    return ConvertError::io(os_error_description(err) + ": " + utf8_lossy(path), err);
  }
  return st;
}

}  // namespace

Result<std::vector<Path>> collect_svg_inputs(const Path& input_path, std::uint64_t max_pages) {
  LQ_ASSIGN_OR_RETURN(const struct stat st, stat_path(input_path));
  const std::string shown = utf8_lossy(input_path);
  if (S_ISREG(st.st_mode)) {
    const std::optional<std::string_view> name = last_path_component(input_path);
    if (!name || !has_svg_extension(*name)) {
      return ConvertError::unsupported("input " + shown + "; expected an SVG file or directory");
    }
    return std::vector<Path>{input_path};
  }
  if (!S_ISDIR(st.st_mode)) return ConvertError::invalid(shown + " is not a regular file or directory");

  LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(input_path));
  std::unique_ptr<DIR, DirCloser> dir(::opendir(c.c_str()));
  if (!dir) return ConvertError::from_errno(errno);
  std::vector<Path> pages;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return ConvertError::from_errno(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !has_svg_extension(name)) continue;
    Path joined = join_path(input_path, name);
    auto entry_stat = stat_path(joined);
    if (!entry_stat.ok() || !S_ISREG(entry_stat->st_mode)) continue;
    pages.push_back(std::move(joined));
  }
  if (pages.empty()) return ConvertError::invalid(shown + " contains no SVG files");
  if (pages.size() > max_pages) {
    return ConvertError::limit("SVG input has " + std::to_string(pages.size()) + " pages; maximum is " +
                               std::to_string(max_pages));
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::optional<std::string> find_embedded_source(const ReversePage& page, std::initializer_list<FormatTag> kinds,
                                                SourceDetector detect_source) {
  const std::optional<std::string> format = read_svg_source_format(page.svg);
  if (!format) return std::nullopt;
  std::optional<std::string> content = read_svg_embedded_content(page.svg);
  if (!content) return std::nullopt;
  std::optional<FormatTag> tag = format_tag_from_id(*format);
  if (!tag && detect_source != nullptr) {
    // A family name rather than a format id (the text diagrams write "diagram"): the
    // source's own content tells its language.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content->data());
    auto detected = detect_source("embedded-source", std::span<const std::uint8_t>(bytes, content->size()));
    if (detected.ok()) tag = *detected;
  }
  if (!tag || std::find(kinds.begin(), kinds.end(), *tag) == kinds.end()) return std::nullopt;
  return content;
}

std::optional<std::string> find_embedded_csv_source(const std::vector<ReversePage>& pages,
                                                    SourceDetector detect_source) {
  for (const ReversePage& page : pages) {
    if (auto content = find_embedded_source(page, {kTagCsv}, detect_source)) return content;
  }
  return std::nullopt;
}

Result<std::vector<std::string>> read_page_diagrams(std::string_view svg) {
  const std::optional<std::string> format = read_svg_source_format(svg);
  if (!format) {
    // Not one of our pages: a draw.io export keeps its model here; anything else there
    // is not a diagram, and the page is drawn as a picture.
    auto diagrams = read_embedded_diagram_source(svg);
    if (diagrams.ok()) return diagrams;
    return std::vector<std::string>{};
  }
  if (format_tag_from_id(*format) != kTagDrawio) return std::vector<std::string>{};
  return read_embedded_diagram_source(svg);
}

}  // namespace lq
