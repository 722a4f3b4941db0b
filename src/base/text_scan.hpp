// Forward-only finders of a delimiter in one text: each remembers its last answer, so a scan
// whose start only moves forward finds each occurrence once and repeated look-aheads stay
// linear. They borrow the text, which must outlive them.
#pragma once

#include <cstddef>
#include <string_view>

namespace lq {

// The first position of a byte at or after `from`, remembered so that a scan whose start
// only moves forward finds each occurrence once: repeated look-aheads stay linear.
class NextByte {
 public:
  NextByte(std::string_view text, char byte) : text_(text), byte_(byte) {}
  std::size_t find(std::size_t from) {
    if (!known_ || from < asked_ || (found_ != std::string_view::npos && from > found_)) {
      found_ = text_.find(byte_, from);
      asked_ = from;
      known_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  char byte_;
  std::size_t asked_ = 0;
  std::size_t found_ = 0;
  bool known_ = false;
};

// The same for a two-byte sequence.
class NextPair {
 public:
  NextPair(std::string_view text, std::string_view pair) : text_(text), pair_(pair) {}
  std::size_t find(std::size_t from) {
    if (!known_ || from < asked_ || (found_ != std::string_view::npos && from > found_)) {
      found_ = text_.find(pair_, from);
      asked_ = from;
      known_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view pair_;
  std::size_t asked_ = 0;
  std::size_t found_ = 0;
  bool known_ = false;
};

}  // namespace lq
