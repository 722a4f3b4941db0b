/*
 * Splits an open file into lines through a fixed buffer that is refilled only once it is used up,
 * and turns a line's bytes into valid UTF-8 text.
 */
#include "cad/cad_lines.hpp"

#include <cstring>

#include "base/text_utf8.hpp"

namespace lq {

Result<bool> CadLineReader::next(std::string& line) {
  line.clear();
  for (;;) {
    if (begin_ < end_) {
      const char* start = buffer_ + begin_;
      const void* lf = std::memchr(start, '\n', end_ - begin_);
      const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : end_ - begin_;
      bytes_read_ += take;
      // Checked before the append, so a file without line feeds cannot grow the line past the cap.
      if (bytes_read_ > max_bytes_) {
        return ConvertError::limit(std::string(limit_message_) + std::to_string(max_bytes_));
      }
      line.append(start, take);
      begin_ += take;
      if (lf) return true;
    }
    // A last line without a line feed is still handed over; the next call gives false.
    if (eof_) return !line.empty();
    Result<std::size_t> got = file_.read_some(buffer_, sizeof buffer_);
    if (!got) return std::move(got).error();
    begin_ = 0;
    end_ = *got;
    if (*got == 0) eof_ = true;
  }
}

std::string utf8_or_latin1(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace lq
