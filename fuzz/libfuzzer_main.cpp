// The one libFuzzer program of a fuzz build: every target is linked in (each target's
// LLVMFuzzerTestOneInput renamed to lq_fuzz_entry_NAME and listed in the generated table, as
// for the replay runner), and LQ_FUZZ_TARGET names the one a run drives. One program instead
// of one per target keeps a fuzz tree at one link and one binary of the library's size, so a
// campaign over every target fits on an ordinary disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_registry.hpp"

namespace {

int (*g_entry)(const std::uint8_t*, std::size_t) = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* wanted = std::getenv("LQ_FUZZ_TARGET");
  for (std::size_t i = 0; wanted != nullptr && i < lq_fuzz_target_count; ++i) {
    if (lq_fuzz_targets[i].name == std::string_view(wanted)) g_entry = lq_fuzz_targets[i].entry;
  }
  if (g_entry == nullptr) {
    std::fprintf(stderr, "lq_fuzz: set LQ_FUZZ_TARGET to one of:\n");
    for (std::size_t i = 0; i < lq_fuzz_target_count; ++i)
      std::fprintf(stderr, "  %.*s\n", static_cast<int>(lq_fuzz_targets[i].name.size()),
                   lq_fuzz_targets[i].name.data());
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return g_entry(data, size); }
