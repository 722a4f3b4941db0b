// lanternquill._catalog: what this build knows of formats, for the package's detect() and
// formats(). It is a second module of the library that holds lanternquill._native (its own
// initialisation function, which the package loads from the library's path), so that it
// answers with the very detection and dispatch table the convert call uses, while _native
// keeps its four functions and nothing else.
//
//   formats_json()                   every format tag as JSON text, in tag order
//   detect_format(input_path)        the format id detection gives the file
//   detect_format_bytes(name, data)  the same for the bytes of a file of that name
//
// All three only read: formats_json's probe of the converter entries works on empty files
// in a private temporary directory that it removes again.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "base/json_writer.hpp"
#include "boundary.hpp"
#include "core/temp_file.hpp"
#include "detect/detect.hpp"
#include "detect/name_tables.hpp"
#include "driver/convert_driver.hpp"
#include "driver/dispatch_table.hpp"
#include "driver/format_names.hpp"
#include "functions.hpp"
#include "python.hpp"

namespace lq::py {

namespace {

struct CatalogRow {
  std::vector<std::string_view> extensions;  // without the leading dot: "pdf", "nii.gz"
  std::vector<std::string_view> file_names;  // exact names: "docker-compose.yml"
  bool converts = true;
};

void add_once(std::vector<std::string_view>& list, std::string_view text) {
  for (std::string_view seen : list) {
    if (seen == text) return;
  }
  list.push_back(text);
}

// The names that decide a tag without reading the file: the plain extensions first, then
// the suffixes of the name tables.
void collect_names(std::vector<CatalogRow>& rows) {
  for (const detect::NameRule& rule : detect::plain_extension_rules()) add_once(rows[rule.tag].extensions, rule.text);
  for (auto table : {detect::name_suffixes_before_junit(), detect::name_suffixes_after_junit()}) {
    for (const detect::NameRule& rule : table) {
      std::string_view suffix = rule.text;
      if (suffix.starts_with('.')) suffix.remove_prefix(1);
      add_once(rows[rule.tag].extensions, suffix);
    }
  }
  for (const detect::NameRule& rule : detect::exact_names()) add_once(rows[rule.tag].file_names, rule.text);
}

// The answer of an entry that is not part of this build (core/converter.cpp).
bool is_no_converter(const ConvertError& error) {
  return error.kind == ErrorKind::Unsupported && error.message.starts_with("no converter for format '") &&
         error.message.ends_with("' in this build");
}

// Whether the build converts each tag, asked of the converter entries themselves: each is
// handed an empty file named with the tag's first extension, in a directory of its own. An
// entry that is not in this build answers any input with no_converter's message; every
// other answer (a refusal of the empty input, or a page) means the entry is there.
Status probe_converters(std::vector<CatalogRow>& rows) {
  LQ_ASSIGN_OR_RETURN(Path root, create_temp_dir(system_temp_dir()));
  Status status = ok_status();
  const ConvertOptions options;
  for (FormatTag tag = 0; tag < kFormatTagCount && status.ok(); ++tag) {
    auto dir = create_temp_dir(root);
    if (!dir.ok()) {
      status = std::move(dir).error();
      break;
    }
    std::string name = "probe";
    if (!rows[tag].extensions.empty()) {
      name += '.';
      name += rows[tag].extensions.front();
    }
    const Path input = join_path(dir.value(), name);
    const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      status = ConvertError::io("cannot create the probe file", errno);
      break;
    }
    ::close(fd);
    DirectoryPageSink sink(dir.value(), options);
    const ConvertResult result = dispatch_converter(tag, input, options, sink);
    rows[tag].converts = result.ok() || !is_no_converter(result.error());
    remove_tree(dir.value());
  }
  remove_tree(root);
  return status;
}

void append_list(std::string& out, const std::vector<std::string_view>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, list[i]);
  }
  out += ']';
}

Result<std::string> build_formats_json() {
  std::vector<CatalogRow> rows(kFormatTagCount);
  collect_names(rows);
  LQ_TRY(probe_converters(rows));
  std::string out = "[";
  for (FormatTag tag = 0; tag < kFormatTagCount; ++tag) {
    if (tag > 0) out += ',';
    out += "{\"tag\":";
    append_json_u64(out, tag);
    out += ",\"id\":";
    append_json_string(out, kFormatIds[tag]);
    out += ",\"name\":";
    append_json_string(out, format_display_name(tag));
    out += ",\"extensions\":";
    append_list(out, rows[tag].extensions);
    out += ",\"file_names\":";
    append_list(out, rows[tag].file_names);
    out += ",\"converts\":";
    out += rows[tag].converts ? "true" : "false";
    out += '}';
  }
  out += ']';
  return out;
}

PyObject* id_str(const std::string& id) {
  return PyUnicode_FromStringAndSize(id.data(), static_cast<Py_ssize_t>(id.size()));
}

PyObject* formats_json_entry(PyObject* /*module*/, PyObject* /*unused*/) noexcept {
  return guard_entry([&]() -> PyObject* {
    auto outcome = run_released<std::string>([&] { return build_formats_json(); });
    return finish(std::move(outcome), [](std::string json) { return json_str(json, TextFailure::Report); });
  });
}

PyObject* detect_format_entry(PyObject* /*module*/, PyObject* input) noexcept {
  return guard_entry([&]() -> PyObject* {
    Path input_path;
    if (!convert_path(input, "input_path", input_path)) return nullptr;
    auto outcome = run_released<std::string>([&]() -> Result<std::string> {
      LQ_ASSIGN_OR_RETURN(FormatTag tag, detect_conversion_format(input_path, ConvertOptions{}));
      return std::string(format_id(tag));
    });
    return finish(std::move(outcome), id_str);
  });
}

PyObject* detect_format_bytes_entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs) noexcept {
  return guard_entry([&]() -> PyObject* {
    if (nargs != 2) {
      PyErr_SetString(PyExc_TypeError, "detect_format_bytes() takes exactly 2 arguments (name, data)");
      return nullptr;
    }
    Path name;
    std::vector<std::uint8_t> data;
    if (!convert_path(args[0], "name", name) || !convert_svg_bytes(args[1], "data", data)) return nullptr;
    auto outcome = run_released<std::string>([&]() -> Result<std::string> {
      LQ_ASSIGN_OR_RETURN(FormatTag tag, detect_format_bytes(name, data));
      return std::string(format_id(tag));
    });
    return finish(std::move(outcome), id_str);
  });
}

template <class Fn>
PyCFunction as_function(Fn* fn) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

PyMethodDef kCatalogMethods[] = {
    {"formats_json", as_function(&formats_json_entry), METH_NOARGS, "formats_json()\n--\n\n"},
    {"detect_format", as_function(&detect_format_entry), METH_O, "detect_format(input_path, /)\n--\n\n"},
    {"detect_format_bytes", as_function(&detect_format_bytes_entry), METH_FASTCALL,
     "detect_format_bytes(name, data, /)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef_Slot kCatalogSlots[] = {
    {0, nullptr},
};

PyModuleDef kCatalogModule = {
    PyModuleDef_HEAD_INIT, "_catalog", "", 0, kCatalogMethods, kCatalogSlots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace lq::py

PyMODINIT_FUNC PyInit__catalog() { return PyModuleDef_Init(&lq::py::kCatalogModule); }
