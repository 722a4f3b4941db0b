// Line-at-a-time reading of the line-oriented fabrication programs (G-code, Excellon):
// the open file is read through one 8192-byte buffer, each line handed over with its line
// feed, and the bytes read are counted against a cap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/input_file.hpp"

namespace lq {

class CadLineReader {
 public:
  // `limit_message` is the message of the LimitExceeded error once more than `max_bytes`
  // bytes were read; the cap is written after it.
  CadLineReader(InputFile& file, std::uint64_t max_bytes, std::string_view limit_message)
      : file_(file), max_bytes_(max_bytes), limit_message_(limit_message) {}

  // The next line, its line feed included (the last line may lack one); false at the end.
  Result<bool> next(std::string& line);

 private:
  InputFile& file_;
  std::uint64_t max_bytes_;
  std::string_view limit_message_;
  std::uint64_t bytes_read_ = 0;
  char buffer_[8192];
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
};

// The line as text: unchanged when it is UTF-8, else each byte as the ISO 8859-1 character
// of the same code.
std::string utf8_or_latin1(std::string_view bytes);

}  // namespace lq
