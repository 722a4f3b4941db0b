// Runs the Flat OPC reader over arbitrary bytes: every part it accepts has a safe name, and
// the rebuilt package is a ZIP archive of exactly those parts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "markup/flat_opc.hpp"
#include "zip/zip_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parts = lq::read_flat_opc_parts(input);
  if (!parts.ok()) return 0;
  for (const lq::FlatOpcPart& part : *parts) {
    lq::fuzz::check(!part.name.empty() && !part.name.starts_with('/'));
    lq::fuzz::check(part.name.find('\\') == std::string_view::npos);
    for (std::size_t start = 0; start <= part.name.size();) {
      std::size_t slash = part.name.find('/', start);
      if (slash == std::string_view::npos) slash = part.name.size();
      const std::string_view segment = std::string_view(part.name).substr(start, slash - start);
      lq::fuzz::check(!segment.empty() && segment != "." && segment != "..");
      start = slash + 1;
    }
  }
  (void)lq::flat_opc_main_kind(*parts);
  auto package = lq::build_flat_opc_package(*parts);
  if (!package.ok()) return 0;
  auto archive = lq::open_zip_archive_bytes(std::move(*package), 200000);
  lq::fuzz::check(archive.ok() && archive->entry_count() == parts->size());
  return 0;
}
