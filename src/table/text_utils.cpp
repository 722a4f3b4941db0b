// The two-decimal number text of the table family.
#include <charconv>
#include <cmath>

#include "base/text_numbers.hpp"
#include "table/internal.hpp"

namespace lq::table {

void append_fixed2(std::string& out, double value) {
  append_fixed_number(out, value, {2, false, NegativeZero::kDropExact, NonFiniteText::kZero});
}

}  // namespace lq::table
