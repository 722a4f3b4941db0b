// The DXF group-code pair reader: a code line, then a value line, one pair per call, over a
// file read through an 8192-byte buffer or over a text held in memory (the expansion of a
// binary DXF file). Both sources give the same pairs for the same bytes. Lines are decoded
// as UTF-8, or byte by byte as Windows-1252 when a line is not valid UTF-8, so decoding
// never fails. Every physical line counts; a code line after the 5000000th line fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad/dxf/dxf_model.hpp"
#include "core/error.hpp"
#include "core/input_file.hpp"

namespace lq {

// One line's text: the bytes when they are valid UTF-8, else each byte decoded on its own
// as Windows-1252 (the five bytes it leaves undefined keep their own code).
std::string decode_dxf_line(std::string_view bytes);

// The line source and the reader state of one DXF conversion. Borrows the file or the text.
class DxfPairReader {
 public:
  explicit DxfPairReader(InputFile& file) : file_(&file), buffer_(8192) {}
  explicit DxfPairReader(std::string_view text) : text_(text) {}

  std::uint64_t line_count() const { return lines_; }

 private:
  friend Result<std::optional<DxfGroupPair>> read_dxf_group_pair(DxfPairReader& reader);
  // Reads the next physical line (without its LF) into line_; false at the end of input.
  Result<bool> next_line();

  InputFile* file_ = nullptr;
  std::string_view text_;
  std::size_t text_at_ = 0;
  std::vector<char> buffer_;
  std::size_t buffer_at_ = 0;
  std::size_t buffer_len_ = 0;
  bool file_done_ = false;
  std::string line_;
  std::uint64_t lines_ = 0;
};

// The next pair, nothing at the end of input, or: LimitExceeded "DXF exceeds safety limit of
// 5000000 lines"; InvalidInput "DXF invalid group code '{text}' at line {n}"; the source's
// I/O error. A code line is trimmed at both ends (blank code lines are skipped); a value line
// loses its trailing CR and LF characters and its leading white space, and keeps trailing
// spaces; a value line missing at the end gives an empty value.
Result<std::optional<DxfGroupPair>> read_dxf_group_pair(DxfPairReader& reader);

// A group's integer value in the strict syntax of the drawing model: an optional '+' (and
// '-' when `is_signed`), one or more ASCII digits, nothing else, inside [min, max].
std::optional<std::int64_t> parse_dxf_integer(std::string_view text, bool is_signed, std::int64_t min,
                                              std::int64_t max);

}  // namespace lq
