// EnSight case files: the geometry model entry of the GEOMETRY section, resolved inside the
// case file's directory and opened there without following links, then drawn through the
// geometry reader. Variable files, time sets and the other sections are not read, except
// the first file index of a changing geometry's time set.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "input/local_ref.hpp"
#include "simulation/ensight_geometry.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

constexpr std::size_t kEnsightCaseMaxLineBytes = 1048576;

// A geometry model entry: its file name, and the time set it names, when it does.
struct EnsightModel {
  std::string path;
  std::optional<std::uint64_t> time_set;
};

// The option words a model entry may carry after its file name.
bool is_ensight_option_word(std::string_view token) {
  return equals_ascii_ci(token, "change_coords_only") || equals_ascii_ci(token, "cstep");
}

// The value of a model entry is "[time set] [file set] file [options]": the numeric fields
// before the file name are skipped (a lone number is the name itself) and option words
// after it are not part of it.
std::optional<EnsightModel> ensight_model_value(std::string_view value) {
  const std::vector<std::string_view> tokens = split_unicode_words(value);
  if (tokens.empty()) return std::nullopt;
  std::size_t at = 0;
  std::optional<std::uint64_t> time_set;
  while (at < 2 && at + 1 < tokens.size() && parse_count_token(tokens[at]) && !is_ensight_option_word(tokens[at + 1])) {
    if (at == 0) time_set = parse_count_token(tokens[at]);
    ++at;
  }
  return EnsightModel{std::string(tokens[at]), time_set};
}

std::vector<std::string_view> ensight_case_lines(std::string_view text) {
  std::vector<std::string_view> out;
  MeshLines cut(text);
  std::string_view line;
  while (cut.next(line)) {
    const std::string_view content = trim_unicode_white_space(line.substr(0, line.find('#')));
    if (!content.empty()) out.push_back(content);
  }
  return out;
}

Result<EnsightModel> find_ensight_geometry_model(std::span<const std::string_view> lines) {
  bool in_geometry = false;
  std::optional<EnsightModel> model;
  for (const std::string_view line : lines) {
    const std::string upper = ascii_upper(line);
    if (upper == "GEOMETRY") {
      in_geometry = true;
      continue;
    }
    if (!in_geometry) continue;
    if (upper == "TIME" || upper == "FILE" || upper == "FORMAT" || upper == "VARIABLE" || upper == "VARIABLES") break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim_unicode_white_space(line.substr(0, colon));
    if (!equals_ascii_ci(key, "model") && !equals_ascii_ci(key, "measured")) continue;
    std::optional<EnsightModel> found = ensight_model_value(line.substr(colon + 1));
    if (!found) return ConvertError::invalid("EnSight GEOMETRY model path is empty");
    if (model) return ConvertError::unsupported("multiple EnSight geometry models are unsupported");
    model = std::move(found);
  }
  if (!model) return ConvertError::invalid("EnSight case has no GEOMETRY model entry");
  return std::move(*model);
}

// The first file index of a time set of the TIME section: "filename start number" or the
// first of "filename numbers". The set named by the model entry, else the first set.
std::uint64_t ensight_first_file_index(std::span<const std::string_view> lines, std::optional<std::uint64_t> wanted) {
  bool in_time = false;
  std::optional<std::uint64_t> current_set;
  std::optional<std::uint64_t> first_found;
  for (const std::string_view line : lines) {
    const std::string upper = ascii_upper(line);
    if (upper == "TIME") {
      in_time = true;
      continue;
    }
    if (upper == "GEOMETRY" || upper == "VARIABLE" || upper == "VARIABLES" || upper == "FILE" || upper == "FORMAT") {
      in_time = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (!in_time || colon == std::string_view::npos) continue;
    const std::string key = ascii_lower(collapse_whitespace(line.substr(0, colon)));
    const std::vector<std::string_view> values = split_unicode_words(line.substr(colon + 1));
    if (values.empty()) continue;
    if (key == "time set") {
      current_set = parse_count_token(values.front());
      continue;
    }
    if (key != "filename start number" && key != "filename numbers") continue;
    const std::optional<std::uint64_t> index = parse_count_token(values.front());
    if (!index) continue;
    if (wanted && current_set == wanted) return *index;
    if (!first_found) first_found = index;
  }
  return first_found.value_or(0);
}

// The model path with its one run of '*' replaced by the index, zero-padded to the run.
std::string fill_ensight_wildcards(std::string_view path, std::uint64_t index) {
  const std::size_t first = path.find('*');
  std::size_t end = first;
  while (end < path.size() && path[end] == '*') ++end;
  std::string digits = std::to_string(index);
  if (digits.size() < end - first) digits.insert(0, end - first - digits.size(), '0');
  std::string out(path.substr(0, first));
  out += digits;
  out += path.substr(end);
  return out;
}

Result<Path> canonical(const Path& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return ConvertError::from_errno(errno);
  return Path(buffer);
}

bool inside_directory(const Path& directory, const Path& path) {
  if (directory == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > directory.size() + 1 && path.starts_with(directory) && path[directory.size()] == '/';
}

struct EnsightGeometryFile {
  InputFile file;
  Path resolved;
};

Result<EnsightGeometryFile> open_ensight_geometry(const Path& case_path, std::string_view model_path) {
  const std::size_t slash = case_path.rfind('/');
  const Path raw_directory = slash == Path::npos ? Path(".") : slash == 0 ? Path("/") : case_path.substr(0, slash);
  LQ_ASSIGN_OR_RETURN(const Path directory, canonical(raw_directory));
  bool refused = model_path.starts_with('/') || model_path.find('\0') != std::string_view::npos;
  for (std::size_t start = 0; !refused;) {
    const std::size_t end = model_path.find('/', start);
    refused = model_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (refused) return ConvertError::invalid("EnSight geometry path must stay inside the case directory");
  const Path joined = directory + (directory == "/" ? "" : "/") + std::string(model_path);
  char buffer[PATH_MAX];
  if (::realpath(joined.c_str(), buffer) == nullptr) {
    return ConvertError::invalid("EnSight geometry sidecar cannot be resolved: " + std::string(std::strerror(errno)));
  }
  const Path resolved(buffer);
  if (!inside_directory(directory, resolved)) {
    return ConvertError::invalid("EnSight geometry path escapes the case directory");
  }
  // Opened from the directory one component at a time without following links: a link
  // swapped in after the check above is refused, never followed out of the directory.
  struct stat st {};
  if (::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return ConvertError::invalid("EnSight geometry sidecar cannot be resolved: not a regular file");
  }
  std::optional<InputFile> file = open_resolved_local_file(directory, resolved);
  if (!file) return ConvertError::invalid("EnSight geometry path escapes the case directory");
  return EnsightGeometryFile{std::move(*file), resolved};
}

}  // namespace

ConvertResult convert_ensight(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> case_bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "EnSight case file"));
  LQ_TRY(check_mesh_text(case_bytes, "EnSight case file is not UTF-8: ", false));
  const std::string_view case_text = mesh_text(case_bytes);
  {
    MeshLines cut(case_text);
    std::string_view line;
    while (cut.next(line)) {
      if (line.size() > kEnsightCaseMaxLineBytes) {
        return ConvertError::limit("EnSight case line exceeds " + std::to_string(kEnsightCaseMaxLineBytes) + " bytes");
      }
    }
  }
  const std::string lowered = ascii_lower(case_text);
  if (lowered.find("type: ensight gold binary") != std::string::npos ||
      lowered.find("type: ensight6 binary") != std::string::npos) {
    return ConvertError::unsupported("binary EnSight case files are unsupported; use an ASCII Gold geometry");
  }
  const std::vector<std::string_view> lines = ensight_case_lines(case_text);
  LQ_ASSIGN_OR_RETURN(const EnsightModel model, find_ensight_geometry_model(lines));
  // A changing geometry names one file per step through a run of '*': the first step's
  // file is drawn.
  const bool changing = model.path.find('*') != std::string::npos;
  const std::string model_path =
      changing ? fill_ensight_wildcards(model.path, ensight_first_file_index(lines, model.time_set)) : model.path;
  LQ_ASSIGN_OR_RETURN(EnsightGeometryFile geometry, open_ensight_geometry(input_path, model_path));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_fd_bounded(geometry.file.fd(), options.max_input_bytes, "EnSight geometry file"));
  geometry.file = InputFile();
  LQ_TRY(check_mesh_text(bytes, "EnSight ASCII geometry is not UTF-8: ", false));
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_ensight_geometry(mesh_text(bytes)));
  mesh.name = "EnSight: " + std::string(trim_unicode_white_space(mesh.name));
  const std::size_t last_slash = geometry.resolved.rfind('/');
  std::string name = geometry.resolved.substr(last_slash == Path::npos ? 0 : last_slash + 1);
  if (name.empty() || !is_valid_utf8(name)) name = "geometry";
  if (changing) {
    mesh.warnings.push_back("EnSight geometry changes over time; only the first time step is drawn (geometry: " + name +
                            ")");
  }
  mesh.warnings.push_back("EnSight case variable files and solver metadata were not rendered (geometry: " + name + ")");
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
