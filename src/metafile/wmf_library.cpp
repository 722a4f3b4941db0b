// The WMF converter library behind our record walker. Its allocations go through a counting
// allocator with a ceiling, its progress callback stops a run past its record budget, its
// diagnostics are switched off, and its raster images are written inline (never to files).
// Calls are serialised: the library keeps font state that is not known to be thread-safe.
// It is loaded on the first WMF picture rather than with the module, which then starts without
// it and the X11 client libraries under it.
#include <dlfcn.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/process_library.hpp"
#include "metafile/metafile_internal.hpp"

namespace lq::metafile {

namespace {

// The most the library may hold allocated during one conversion.
constexpr std::size_t kMaxLibraryBytes = 256u << 20;

struct Allocator {
  std::size_t live = 0;
  bool refused = false;
};

constexpr std::size_t kSlackBytes = 65536;

// Each block carries its size in front, so that frees and reallocations can be counted.
constexpr std::size_t kPrefix = 16;

void* counted_malloc(void* context, std::size_t size) {
  auto* a = static_cast<Allocator*>(context);
  if (size > kMaxLibraryBytes - a->live) {
    a->refused = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kPrefix));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  a->live += size;
  return block + kPrefix;
}

void counted_free(void* context, void* memory) {
  if (memory == nullptr) return;
  auto* a = static_cast<Allocator*>(context);
  auto* block = static_cast<unsigned char*>(memory) - kPrefix;
  a->live -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

void* counted_realloc(void* context, void* memory, std::size_t size) {
  if (memory == nullptr) return counted_malloc(context, size);
  auto* a = static_cast<Allocator*>(context);
  auto* block = static_cast<unsigned char*>(memory) - kPrefix;
  const std::size_t old = *reinterpret_cast<std::size_t*>(block);
  if (size > old && size - old > kMaxLibraryBytes - a->live) {
    a->refused = true;
    return nullptr;
  }
  auto* moved = static_cast<unsigned char*>(std::realloc(block, size + kPrefix));
  if (moved == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(moved) = size;
  a->live = a->live - old + size;
  return moved + kPrefix;
}

std::mutex& library_lock() {
  static std::mutex lock;
  return lock;
}

constexpr const char* kConverterLibrary = "libwmf-0.2.so.7";

struct WmfLibrary {
  decltype(&wmf_svg_function) svg_function = nullptr;
  decltype(&wmf_api_create) api_create = nullptr;
  decltype(&wmf_api_destroy) api_destroy = nullptr;
  decltype(&wmf_mem_open) mem_open = nullptr;
  decltype(&wmf_mem_close) mem_close = nullptr;
  decltype(&wmf_scan) scan = nullptr;
  decltype(&wmf_stream_create) stream_create = nullptr;
  decltype(&wmf_stream_destroy) stream_destroy = nullptr;
  decltype(&wmf_display_size) display_size = nullptr;
  decltype(&wmf_play) play = nullptr;
  decltype(&wmf_free) free = nullptr;
  std::string fault;  // why the library is unavailable; empty when every name was found
};

WmfLibrary load_library() {
  WmfLibrary w;
  // Never closed: loaded once for the life of the process. Its own dependencies (the player
  // library) hold part of the names.
  void* library = open_process_library(kConverterLibrary, w.fault);
  if (library == nullptr) return w;
  look_up_symbol(library, kConverterLibrary, "wmf_svg_function", w.svg_function, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_api_create", w.api_create, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_api_destroy", w.api_destroy, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_mem_open", w.mem_open, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_mem_close", w.mem_close, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_scan", w.scan, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_stream_create", w.stream_create, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_stream_destroy", w.stream_destroy, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_display_size", w.display_size, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_play", w.play, w.fault);
  look_up_symbol(library, kConverterLibrary, "wmf_free", w.free, w.fault);
  return w;
}

const WmfLibrary& wmf_library() {
  static const WmfLibrary loaded = load_library();
  return loaded;
}

Result<std::string> run_library(const WmfLibrary& lib, std::vector<std::uint8_t>& wmf, Allocator& allocator) {
  wmfAPI_Options options{};
  options.context = &allocator;
  options.malloc = counted_malloc;
  options.realloc = counted_realloc;
  options.free = counted_free;
  options.function = lib.svg_function;
  const unsigned long flags =
      WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  wmfAPI* api = nullptr;
  if (lib.api_create(&api, flags, &options) != wmf_E_None) {
    if (api != nullptr) lib.api_destroy(api);
    return ConvertError::unsupported("the WMF converter could not start");
  }
  std::string svg;
  std::string failure;
  wmfD_Rect bbox{};
  // Zeros after the data that the library is not told about, as for EMF: a reader that
  // trusts a length our walker does not check reads them instead of memory past the buffer.
  const std::size_t length = wmf.size();
  wmf.resize(length + kSlackBytes, 0);
  if (lib.mem_open(api, wmf.data(), static_cast<long>(length)) != wmf_E_None) {
    failure = "the WMF converter could not read the data";
  } else if (lib.scan(api, 0, &bbox) != wmf_E_None) {
    failure = "the WMF converter could not read the records";
  } else {
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = lib.stream_create(api, nullptr);
    device->bbox = bbox;
    device->flags |= WMF_SVG_INLINE_IMAGES;
    device->Description = nullptr;
    unsigned int width = 0, height = 0;
    lib.display_size(api, &width, &height, 72, 72);
    device->width = width;
    device->height = height;
    const wmf_error_t played = lib.play(api, 0, &bbox);
    char* text = nullptr;
    unsigned long length = 0;
    if (device->out != nullptr) lib.stream_destroy(api, device->out, &text, &length);
    if (played != wmf_E_None) {
      failure = "the WMF converter stopped inside the records";
    } else if (text != nullptr) {
      svg.assign(text, length);
    }
    if (text != nullptr) lib.free(api, text);
  }
  lib.mem_close(api);
  lib.api_destroy(api);
  if (allocator.refused) return ConvertError::limit("WMF conversion exceeds its memory budget");
  if (!failure.empty()) return ConvertError::invalid(failure);
  if (svg.empty()) return ConvertError::unsupported("the WMF converter produced nothing");
  return svg;
}

}  // namespace

Result<std::string> wmf_library_svg(std::vector<std::uint8_t> wmf) {
  const WmfLibrary& lib = wmf_library();
  if (!lib.fault.empty()) return ConvertError::unsupported("the WMF converter is not available: " + lib.fault);
  Allocator allocator;
  const std::lock_guard<std::mutex> hold(library_lock());
  return run_library(lib, wmf, allocator);
}

}  // namespace lq::metafile
