// Reads from open descriptors, the one place that retries interrupted reads. Nothing here
// opens, closes or bounds a file: callers own the descriptor and decide how much to ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/error.hpp"

namespace lq {

// One read of at most dst.size() bytes at the descriptor's position, retried while it is
// interrupted. 0 means end of file. Io errors carry the system's error.
Result<std::size_t> read_some(int fd, std::span<std::uint8_t> dst);

// Reads at the descriptor's position until dst is full or the file ends; the count read.
Result<std::size_t> read_full(int fd, std::span<std::uint8_t> dst);

// Reads at `offset` (the descriptor's position untouched) until dst is full or the file
// ends; the count read. An offset past what off_t holds is an Io error (EINVAL).
Result<std::size_t> pread_full(int fd, std::uint64_t offset, std::span<std::uint8_t> dst);

}  // namespace lq
