// Output budgets. What a conversion writes is bounded per page and in all, whatever the input
// makes of itself (a stencil drawn a thousand times, a fan-out of a hundred thousand edges),
// and checked as the bytes are written: past the budget the write fails with a limit error,
// and the caller removes what was written.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "core/out_buffer.hpp"

namespace lq {

struct OutputBudget {
  std::uint64_t max_page_bytes = std::uint64_t{256} << 20;  // 256 MiB of SVG a page
  std::uint64_t max_total_bytes = std::uint64_t{4} << 30;   // 4 GiB in all
};

// Passes bytes on while they fit in `limit`; a write that would pass it writes nothing and
// fails with LimitExceeded and `message`.
class LimitedTarget final : public ByteTarget {
 public:
  LimitedTarget(ByteTarget& inner, std::uint64_t limit, std::string message)
      : inner_(inner), limit_(limit), message_(std::move(message)) {}

  Status write_all(const char* data, std::size_t size) override {
    if (size > limit_ - written_) return ConvertError::limit(message_);
    written_ += size;
    return inner_.write_all(data, size);
  }

  std::uint64_t written() const { return written_; }

 private:
  ByteTarget& inner_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  std::string message_;
};

}  // namespace lq
