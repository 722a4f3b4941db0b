// Opens arbitrary bytes as an OLE compound file and reads all of it under small caps: the
// header and allocation tables, a walk over the whole directory, every stream (from the
// mini stream and from ordinary sectors) and the lookups by path. Besides faults, it checks
// the reader's promises: a walk visits each entry at most once and yields paths of the
// documented form, and a stream read returns no more than was asked.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>

#include "fuzz_support.hpp"
#include "input/compound_file.hpp"

namespace {

using lq::fuzz::check;

constexpr std::uint64_t kStreamCap = 1 << 16;
constexpr std::size_t kMaxEntries = 4096;
constexpr std::size_t kMaxLookups = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = lq::CompoundFile::open_bytes(std::span<const std::uint8_t>(data, size));
  if (!file.ok()) return 0;
  check(file->container_size() == size);

  for (const char* path :
       {"/", "WordDocument", "/Current User", "PowerPoint Document", "/__properties_version1.0", "/a/b/c", "", "//"}) {
    (void)file->find(path);
    (void)file->is_stream(path);
    (void)file->exists(path);
  }

  auto walk = file->walk("/");
  if (!walk.ok()) return 0;
  std::unordered_set<std::uint32_t> seen;
  std::size_t lookups = 0;
  for (std::size_t n = 0; n < kMaxEntries; ++n) {
    auto entry = walk->next();
    if (!entry.ok() || !entry->has_value()) break;
    const lq::CompoundEntry& e = **entry;
    check(seen.insert(e.id).second);
    check(!e.path.empty() && e.path[0] == '/');
    if (e.kind == lq::CompoundEntryKind::Stream) {
      const std::uint64_t cap = e.length % 3 == 0 ? kStreamCap : e.length % 97;
      auto bytes = file->read_stream(e, cap);
      if (bytes.ok()) check(bytes->size() <= cap && bytes->size() <= e.length);
    }
    if (e.kind != lq::CompoundEntryKind::Root && lookups++ < kMaxLookups) {
      // Paths join names that may themselves hold '/', so a lookup need not find the entry.
      (void)file->find(e.path);
      (void)file->walk(e.path);
    }
  }
  return 0;
}
