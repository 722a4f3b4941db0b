// Runs the GeoPackage converter over arbitrary bytes written to a private temporary file, so
// that SQLite, the catalogue checks, the WKB decoder and the tile decoders all see them;
// every input must end in pages or an error without faults, and nothing may be left beside
// the file (no journal, -wal or -shm).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "geospatial/geospatial_entries.hpp"

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::with_temp_file(data, size, "in.gpkg", [](const std::string& path) {
    lq::ConvertOptions options;
    lq::fuzz::WritingSink sink;
    (void)lq::convert_geopackage(path, options, sink);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) lq::fuzz::check(!exists(path + suffix));
  });
  return 0;
}
