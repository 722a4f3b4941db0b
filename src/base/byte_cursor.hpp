// The one bounded byte reader of the code base. Every binary reader walks its input with a
// ByteCursor over a span and computes sizes and offsets taken from the input with the
// checked helpers below, so that no read leaves the span and no size wraps around.
//
// A cursor never reads outside its span. A read that does not fit returns zero (or an empty
// span), leaves the position where it was and turns the cursor's ok() false for good, so a
// reader may take several fields and test ok() once afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace lq {

// a + b, or nothing when the sum does not fit in 64 bits.
[[nodiscard]] inline std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// a * b, or nothing when the product does not fit in 64 bits.
[[nodiscard]] inline std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// a + b and a * b, or the largest 64-bit value when the exact result does not fit: for
// running totals and bounds that are only ever compared against a cap.
[[nodiscard]] inline std::uint64_t saturated_add(std::uint64_t a, std::uint64_t b) {
  return checked_add(a, b).value_or(std::numeric_limits<std::uint64_t>::max());
}
[[nodiscard]] inline std::uint64_t saturated_mul(std::uint64_t a, std::uint64_t b) {
  return checked_mul(a, b).value_or(std::numeric_limits<std::uint64_t>::max());
}

// a + b, a - b and a * b as an integer of type R, for operands of any integer types (signed
// or not): nothing when the exact result does not fit R.
template <typename R, typename A, typename B>
[[nodiscard]] constexpr std::optional<R> checked_add(A a, B b) {
  static_assert(std::is_integral_v<R> && std::is_integral_v<A> && std::is_integral_v<B>);
  R r{};
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}
template <typename R, typename A, typename B>
[[nodiscard]] constexpr std::optional<R> checked_sub(A a, B b) {
  static_assert(std::is_integral_v<R> && std::is_integral_v<A> && std::is_integral_v<B>);
  R r{};
  if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
  return r;
}
template <typename R, typename A, typename B>
[[nodiscard]] constexpr std::optional<R> checked_mul(A a, B b) {
  static_assert(std::is_integral_v<R> && std::is_integral_v<A> && std::is_integral_v<B>);
  R r{};
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// v as an integer of type To, or nothing when To cannot hold it.
template <typename To, typename From>
[[nodiscard]] constexpr std::optional<To> checked_narrow(From v) {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  if (!std::in_range<To>(v)) return std::nullopt;
  return static_cast<To>(v);
}

// The n bytes of `data` at `offset`, or nothing when they do not all lie inside it.
[[nodiscard]] inline std::optional<std::span<const std::uint8_t>> bytes_at(std::span<const std::uint8_t> data,
                                                                           std::uint64_t offset, std::uint64_t n) {
  if (offset > data.size() || n > data.size() - offset) return std::nullopt;
  return data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
}

namespace byte_order_detail {

template <typename T, bool kLittle>
constexpr T load(std::span<const std::uint8_t> data, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const std::size_t shift = kLittle ? 8 * i : 8 * (sizeof(T) - 1 - i);
    v |= static_cast<std::uint64_t>(data[at + i]) << shift;
  }
  return static_cast<T>(v);
}

template <typename T, bool kLittle>
constexpr T load_checked(std::span<const std::uint8_t> data, std::uint64_t at) {
  if (at > data.size() || data.size() - at < sizeof(T)) return 0;
  return load<T, kLittle>(data, static_cast<std::size_t>(at));
}

}  // namespace byte_order_detail

// Fixed-width fields at an offset. Each is total: a field that does not lie wholly inside
// the span reads as 0, so a caller that has checked the length gets the value and one that
// has not gets no read past the end.
constexpr std::uint16_t load_u16le(std::span<const std::uint8_t> d, std::uint64_t at) {
  return byte_order_detail::load_checked<std::uint16_t, true>(d, at);
}
constexpr std::uint32_t load_u32le(std::span<const std::uint8_t> d, std::uint64_t at) {
  return byte_order_detail::load_checked<std::uint32_t, true>(d, at);
}
constexpr std::uint64_t load_u64le(std::span<const std::uint8_t> d, std::uint64_t at) {
  return byte_order_detail::load_checked<std::uint64_t, true>(d, at);
}
constexpr std::uint16_t load_u16be(std::span<const std::uint8_t> d, std::uint64_t at) {
  return byte_order_detail::load_checked<std::uint16_t, false>(d, at);
}
constexpr std::uint32_t load_u32be(std::span<const std::uint8_t> d, std::uint64_t at) {
  return byte_order_detail::load_checked<std::uint32_t, false>(d, at);
}
constexpr std::uint64_t load_u64be(std::span<const std::uint8_t> d, std::uint64_t at) {
  return byte_order_detail::load_checked<std::uint64_t, false>(d, at);
}

// Byte order of a cursor's multi-byte reads.
enum class Endian { Little, Big };

class ByteCursor {
 public:
  explicit constexpr ByteCursor(std::span<const std::uint8_t> data, Endian order = Endian::Little)
      : data_(data), order_(order) {}

  constexpr std::size_t size() const { return data_.size(); }
  constexpr std::size_t position() const { return pos_; }
  constexpr std::size_t remaining() const { return data_.size() - pos_; }
  constexpr bool ok() const { return ok_; }
  constexpr bool at_end() const { return pos_ == data_.size(); }
  constexpr Endian order() const { return order_; }
  constexpr void set_order(Endian order) { order_ = order; }

  // Reads in the cursor's byte order.
  constexpr std::uint8_t u8() { return take<std::uint8_t, true>(); }
  constexpr std::uint16_t u16() { return order_ == Endian::Little ? u16le() : u16be(); }
  constexpr std::uint32_t u32() { return order_ == Endian::Little ? u32le() : u32be(); }
  constexpr std::uint64_t u64() { return order_ == Endian::Little ? u64le() : u64be(); }

  // Reads in a fixed byte order, whatever the cursor's.
  constexpr std::uint16_t u16le() { return take<std::uint16_t, true>(); }
  constexpr std::uint32_t u32le() { return take<std::uint32_t, true>(); }
  constexpr std::uint64_t u64le() { return take<std::uint64_t, true>(); }
  constexpr std::uint16_t u16be() { return take<std::uint16_t, false>(); }
  constexpr std::uint32_t u32be() { return take<std::uint32_t, false>(); }
  constexpr std::uint64_t u64be() { return take<std::uint64_t, false>(); }

  // Moves forward n bytes; false (and ok() false) when fewer remain.
  constexpr bool skip(std::uint64_t n) {
    if (!ok_ || n > remaining()) return fail();
    pos_ += static_cast<std::size_t>(n);
    return true;
  }

  // Moves to an absolute offset inside the span (its end included).
  constexpr bool seek(std::uint64_t offset) {
    if (!ok_ || offset > data_.size()) return fail();
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }

  // The next n bytes, or an empty span (and ok() false) when fewer remain.
  constexpr std::span<const std::uint8_t> bytes(std::uint64_t n) {
    if (!ok_ || n > remaining()) {
      fail();
      return {};
    }
    auto out = data_.subspan(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return out;
  }

  // The next n bytes as text (bytes kept as they are).
  std::string_view chars(std::uint64_t n) {
    const auto b = bytes(n);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }

  // What is left, without moving.
  constexpr std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }

 private:
  constexpr bool fail() {
    ok_ = false;
    return false;
  }

  template <typename T, bool kLittle>
  constexpr T take() {
    if (!ok_ || remaining() < sizeof(T)) {
      fail();
      return 0;
    }
    const T v = byte_order_detail::load<T, kLittle>(data_, pos_);
    pos_ += sizeof(T);
    return v;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  Endian order_;
  bool ok_ = true;
};

}  // namespace lq
