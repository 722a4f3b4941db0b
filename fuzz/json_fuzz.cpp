// Feeds arbitrary bytes to the JSON reader. Besides faults, it checks the reader's
// promises: a value comes back exactly when no error does, an error names its position
// (" at line L column C"), object members are unique and in ascending byte order of their
// names, no more than 128 arrays and objects nest, and numbers are held in the form their
// kind names. The streaming walk must accept exactly the texts the tree reader accepts, with
// the same message, and announce at least the values the tree holds (of a repeated name
// the tree keeps one).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_reader.hpp"
#include "fuzz_support.hpp"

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

std::size_t tree_values(const JsonValue& root) {
  std::size_t n = 0;
  std::vector<const JsonValue*> stack{&root};
  while (!stack.empty()) {
    const JsonValue* v = stack.back();
    stack.pop_back();
    ++n;
    for (const JsonValue& e : v->elements) stack.push_back(&e);
    for (const lq::JsonMember& m : v->members) stack.push_back(&m.value);
  }
  return n;
}

// Counts the values of the walk; each element or member announced at depth d is followed by
// a value at depth d + 1.
class CountingHandler final : public lq::JsonEventHandler {
 public:
  std::size_t values = 0;
  bool value_start(int depth) override {
    check(depth >= 0 && static_cast<std::size_t>(depth) < kMaxDepth + 1);
    check(expected_ < 0 || depth == expected_);
    expected_ = -1;
    ++values;
    return true;
  }
  bool scalar(const JsonValue& value) override {
    check(value.elements.empty() && value.members.empty());
    return true;
  }
  bool string(std::string& /*text*/) override { return true; }
  bool element(int depth, std::size_t /*index*/) override {
    expected_ = depth + 1;
    return true;
  }
  bool member_name(int depth, std::string& /*name*/) override {
    expected_ = depth + 1;
    return true;
  }
  bool array_end(int /*depth*/, std::size_t /*count*/) override { return true; }
  bool object_end(int /*depth*/, std::size_t /*count*/) override { return true; }

 private:
  int expected_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lq::JsonParseResult result = lq::parse_json(text);
  CountingHandler handler;
  const lq::JsonEventResult events = lq::parse_json_events(text, handler);
  check(!events.stopped);
  if (result.value) {
    check(result.error.empty());
    check_tree(*result.value);
    check(events.ok && handler.values >= tree_values(*result.value));  // a repeated name keeps one value in the tree
  } else {
    check(ends_with_position(result.error));
    check(!events.ok && events.error == result.error);
  }
  return 0;
}
