// Opens arbitrary bytes as a package and reads every entry under small caps: the
// directory reader, the entry reader, relationship parsing and target resolution must
// turn every input into a value or an error without faults or unbounded work.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip/opc_part_names.hpp"
#include "zip/opc_relationships.hpp"
#include "zip/zip_archive.hpp"

namespace {

constexpr std::uint64_t kFuzzEntryCap = 1 << 16;
constexpr std::uint64_t kFuzzEventBudget = 10000;
constexpr std::size_t kFuzzMaxEntriesRead = 256;

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  (void)lq::looks_like_zip(bytes);
  {
    auto source = lq::make_memory_zip_source(bytes);
    (void)lq::read_zip_entry_names(*source, 64);
  }
  auto package = lq::open_opc_package_bytes(std::move(bytes), kFuzzEntryCap);
  if (!package.ok()) return 0;
  const auto& archive = package->archive();
  const std::size_t n = std::min(archive.entry_count(), kFuzzMaxEntriesRead);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& name = archive.entry(i).name;
    (void)lq::package_has_entry(*package, name);
    auto entry = lq::read_package_entry(*package, name, kFuzzEntryCap / 4);
    if (!entry.ok()) continue;
    if (ends_with(name, ".rels")) {
      auto rels = lq::parse_relationships(*entry, name, kFuzzEventBudget);
      if (rels.ok()) {
        for (const auto& [id, rel] : *rels) {
          (void)lq::resolve_rel_id(*rels, id, name);
          (void)lq::external_rel_target(*rels, id);
        }
      }
    }
    (void)lq::part_rels_name(name);
    (void)lq::resolve_rel_target(name, name);
  }
  (void)lq::read_root_rels(*package, kFuzzEventBudget);
  return 0;
}
