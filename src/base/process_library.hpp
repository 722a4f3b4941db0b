// Shared libraries loaded on first use and kept for the life of the process, for the readers
// whose library costs start-up time at import (the SVG renderer, the metafile players, the
// DICOM toolkit). Nothing here throws; a library or a name that is missing is a fault text.
#pragma once

#include <dlfcn.h>

#include <string>

namespace lq {

// Opens `name` (never closed); null, with `fault` set to the loader's text, when it cannot be.
inline void* open_process_library(const std::string& name, std::string& fault) {
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    fault = why != nullptr ? why : name + " cannot be loaded";
  }
  return library;
}

// Sets `function` to the symbol `name` of `library`; the first name missing is kept in `fault`.
template <typename F>
void look_up_symbol(void* library, const std::string& library_name, const char* name, F& function, std::string& fault) {
  function = reinterpret_cast<F>(dlsym(library, name));
  if (function == nullptr && fault.empty()) fault = library_name + " has no " + name;
}

}  // namespace lq
