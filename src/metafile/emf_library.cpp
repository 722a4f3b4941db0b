// The EMF/EMF+ converter library behind our record walker. The library is not known to be
// safe to run from several threads at once, so calls are serialised. It is loaded on the first
// EMF picture rather than with the module, which then starts without it.
#include <dlfcn.h>
#include <emf2svg.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "metafile/metafile_internal.hpp"

namespace lq::metafile {

namespace {

constexpr std::size_t kSlackBytes = 65536;

constexpr const char* kConverterLibrary = "libemf2svg.so.1";

std::mutex& library_lock() {
  static std::mutex lock;
  return lock;
}

struct EmfConverter {
  decltype(&emf2svg) convert = nullptr;
  std::string fault;  // why the library is unavailable
};

EmfConverter load_converter() {
  EmfConverter c;
  // Never closed: loaded once for the life of the process.
  void* library = dlopen(kConverterLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) c.convert = reinterpret_cast<decltype(&emf2svg)>(dlsym(library, "emf2svg"));
  if (c.convert == nullptr) {
    const char* why = dlerror();
    c.fault = why != nullptr ? why : std::string(kConverterLibrary) + " has no emf2svg";
  }
  return c;
}

const EmfConverter& converter() {
  static const EmfConverter loaded = load_converter();
  return loaded;
}

}  // namespace

Result<std::string> emf_library_svg(std::span<const std::uint8_t> emf) {
  const EmfConverter& library = converter();
  if (library.convert == nullptr) {
    return ConvertError::unsupported("the EMF converter is not available: " + library.fault);
  }
  // The library takes a mutable buffer; it gets a copy of its own, followed by zeros that it
  // is not told about: where one of its readers trusts a length that our walker does not
  // know to check, it reads zeros instead of memory past the buffer.
  std::string contents(reinterpret_cast<const char*>(emf.data()), emf.size());
  contents.resize(emf.size() + kSlackBytes, '\0');
  generatorOptions options{};
  char name_space[] = "";
  options.nameSpace = name_space;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  options.imgWidth = 0;
  options.imgHeight = 0;
  char* out = nullptr;
  std::size_t out_length = 0;
  int status = 0;
  {
    const std::lock_guard<std::mutex> hold(library_lock());
    status = library.convert(contents.data(), emf.size(), &out, &out_length, &options);
  }
  std::string svg;
  if (out != nullptr) {
    svg.assign(out, out_length);
    std::free(out);
  }
  if (status == 0 || svg.empty()) return ConvertError::unsupported("the EMF converter refused the data");
  return svg;
}

}  // namespace lq::metafile
