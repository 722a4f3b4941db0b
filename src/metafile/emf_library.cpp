// The EMF/EMF+ converter library behind our record walker. The library is not known to be
// safe to run from several threads at once, so calls are serialised.
#include <emf2svg.h>

#include <cstdlib>
#include <mutex>

#include "metafile/metafile_internal.hpp"

namespace lq::metafile {

namespace {

constexpr std::size_t kSlackBytes = 65536;

std::mutex& library_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<std::string> emf_library_svg(std::span<const std::uint8_t> emf) {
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
    status = emf2svg(contents.data(), emf.size(), &out, &out_length, &options);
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
