// The stack of open element local names that the streaming DrawingML readers keep, with a
// count per name so that "is some open ancestor named X" is answered in constant time
// whatever the nesting depth (a linear scan per element would make deep input quadratic).
// Names borrow from the XML bytes being read, which outlive the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lq::dml {

class ElementStack {
 public:
  void push(std::string_view name) {
    names_.push_back(name);
    ++counts_[name];
  }
  void pop() {
    if (names_.empty()) return;
    const auto it = counts_.find(names_.back());
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
    names_.pop_back();
  }
  bool has(std::string_view name) const { return counts_.find(name) != counts_.end(); }
  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }
  std::string_view top() const { return names_.empty() ? std::string_view() : names_.back(); }
  const std::vector<std::string_view>& names() const { return names_; }

 private:
  std::vector<std::string_view> names_;
  std::unordered_map<std::string_view, std::uint32_t> counts_;
};

}  // namespace lq::dml
