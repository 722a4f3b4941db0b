// SVGZ: gzip-compressed SVG, decoded under a byte bound so that a small compressed file
// cannot expand without limit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

// Whether the data begins with the gzip magic bytes 1F 8B.
bool is_gzip_data(std::span<const std::uint8_t> data);

// The decompressed bytes of the first gzip member. Never produces more than
// max_bytes + 1 bytes: more than max_bytes fails with LimitExceeded "decompressed SVGZ input
// exceeds maximum bytes ({max_bytes})". A bad header, corrupt data, a bad checksum or a
// stream cut short is an Io error with the codec's description.
Result<std::vector<std::uint8_t>> inflate_svgz(std::span<const std::uint8_t> data, std::uint64_t max_bytes);

// The same for any gzip-compressed input: "decompressed {label} exceeds maximum bytes
// ({max_bytes})" past the bound.
Result<std::vector<std::uint8_t>> inflate_gzip_input(std::span<const std::uint8_t> data, std::uint64_t max_bytes,
                                                     std::string_view label);

// The bytes of a file read whole, as they are or, when they are gzip data, decompressed as
// inflate_gzip_input decompresses them ("SVGZ input" for an SVG).
Result<std::vector<std::uint8_t>> gunzip_if_compressed(std::vector<std::uint8_t> data, std::uint64_t max_bytes,
                                                       std::string_view label);

}  // namespace lq
