// Runs the DICOMDIR record offset scanner and the DICOMDIR converter over arbitrary bytes.
// Referenced files are resolved inside an empty folder made for the run, so nothing outside
// it is read. Besides faults, it checks the scanner's promise: every offset points at an Item
// tag of the file.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_support.hpp"
#include "imaging/dicom_file_meta.hpp"
#include "imaging/dicomdir_offsets.hpp"
#include "imaging/imaging.hpp"

namespace {

int empty_folder() {
  static const int fd = [] {
    char name[] = "/tmp/lq-dicomdir-fuzz-XXXXXX";
    const char* made = ::mkdtemp(name);
    lq::fuzz::check(made != nullptr);
    const int folder = ::open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    lq::fuzz::check(folder >= 0);
    ::rmdir(made);  // stays usable through the descriptor, and nothing is left behind
    return folder;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (size >= 132 && std::memcmp(data + 128, "DICM", 4) == 0) {
    auto meta = lq::read_dicom_file_meta(bytes);
    if (meta.ok()) {
      const auto data_set = bytes.subspan(static_cast<std::size_t>(meta->data_set_offset));
      auto offsets = lq::scan_directory_record_offsets(data_set, meta->data_set_offset, meta->transfer_syntax_uid);
      if (offsets.ok()) {
        for (std::uint32_t at : *offsets) {
          lq::fuzz::check(at + 4 <= size);
          lq::fuzz::check(data[at] == 0xFE && data[at + 1] == 0xFF && data[at + 2] == 0x00 && data[at + 3] == 0xE0);
        }
      }
    }
  }
  lq::fuzz::WritingSink sink;
  lq::ConvertOptions options;
  options.max_pages = 8;
  (void)lq::convert_dicomdir_bytes(bytes, empty_folder(), options, sink);
  return 0;
}
