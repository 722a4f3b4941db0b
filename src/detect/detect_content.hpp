// Content sniffing: the format of an input from its content alone, for inputs whose name
// decided nothing. It examines the file from scratch (container probes, the first 4096
// bytes, the HDF5 probe, ordered head tests and a text tail); the only use it makes of the
// path's name is the extension quoted in its final error.
#pragma once

#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/format_tag.hpp"
#include "core/options.hpp"

namespace lq {

// The format tag, or one of four errors: the Io error of a head that cannot be read or of a
// late ZIP pass that cannot open the file, LimitExceeded "ZIP package contains {n} entries;
// maximum is 100000", or Unsupported "cannot determine format for {path} ({ext}); specify a
// recognized file extension or document header".
Result<FormatTag> sniff_format(const Path& input_path);
// The same over the bytes of a file of that name held in memory: nothing is read from the
// file system, and the answer is the one sniff_format gives for such a file.
Result<FormatTag> sniff_format_bytes(const Path& name, std::span<const std::uint8_t> bytes);

class DetectInput;
// Content sniffing of either form.
Result<FormatTag> sniff_format(const DetectInput& input);

}  // namespace lq
