// The two-decimal number text of the table family.
#include <charconv>
#include <cmath>

#include "table/internal.hpp"
#include "text_numbers.hpp"

namespace lq::table {

void append_fixed2(std::string& out, double value) {
  append_fixed_number(out, value, {2, false, NegativeZero::kDropExact, NonFiniteText::kZero});
}

}  // namespace lq::table
