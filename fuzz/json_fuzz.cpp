// Feeds arbitrary bytes to the JSON reader. Besides faults, it checks the reader's
// promises: a value comes back exactly when no error does, an error names its position
// (" at line L column C"), object members are unique and in ascending byte order of their
// names, no more than 128 arrays and objects nest, and numbers are held in the form their
// kind names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "json_reader.hpp"

namespace {

using lq::JsonValue;
using lq::fuzz::check;

constexpr std::size_t kMaxDepth = 128;

bool ends_with_position(const std::string& error) {
  const std::size_t at = error.rfind(" at line ");
  if (at == std::string::npos) return false;
  const std::string_view rest = std::string_view(error).substr(at + 9);
  const std::size_t column = rest.find(" column ");
  if (column == std::string_view::npos || column == 0) return false;
  auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(rest.substr(0, column)) && digits(rest.substr(column + 8));
}

// Walks the tree with an explicit stack of (value, depth of containers around it).
void check_tree(const JsonValue& root) {
  std::vector<std::pair<const JsonValue*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    const auto [value, depth] = stack.back();
    stack.pop_back();
    switch (value->kind) {
      case JsonValue::Kind::Array:
        check(depth < kMaxDepth && value->members.empty());
        for (const JsonValue& e : value->elements) stack.emplace_back(&e, depth + 1);
        break;
      case JsonValue::Kind::Object:
        check(depth < kMaxDepth && value->elements.empty());
        for (std::size_t i = 0; i < value->members.size(); ++i) {
          const lq::JsonMember& m = value->members[i];
          if (i > 0) check(value->members[i - 1].name < m.name);
          check(value->member(m.name) == &m.value);
          stack.emplace_back(&m.value, depth + 1);
        }
        break;
      case JsonValue::Kind::Number:
        if (value->number_kind == JsonValue::NumberKind::Signed)
          check(value->signed_number <= 0);  // "-0" is a signed zero
        break;
      default: check(value->elements.empty() && value->members.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lq::JsonParseResult result = lq::parse_json(text);
  if (result.value) {
    check(result.error.empty());
    check_tree(*result.value);
  } else {
    check(ends_with_position(result.error));
  }
  return 0;
}
