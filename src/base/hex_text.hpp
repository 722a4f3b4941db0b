// Hexadecimal texts of binary fields, as messages quote them.
#pragma once

#include <cstddef>
#include <string>

namespace lq {

// The low `digits` hexadecimal digits of a value, upper case, zero-padded ("00C1" for 0xC1
// and 4 digits).
std::string upper_hex_digits(unsigned long long value, std::size_t digits);

}  // namespace lq
