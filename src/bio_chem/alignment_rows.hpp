// The named rows of one multiple alignment (CLUSTAL blocks, a Stockholm alignment): each
// name's segments joined in first-occurrence order, found through a map so that interleaved
// blocks stay linear in the input. Private to the folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lq::bio_chem {

struct AlignmentRow {
  std::string name;
  std::string sequence;
};

class AlignmentRows {
 public:
  // The row of `name`, opened at the end when the name is new; nothing when it is new and
  // `max_rows` rows exist already.
  AlignmentRow* find_or_open(std::string_view name, std::size_t max_rows) {
    const auto found = index_.find(std::string(name));
    if (found != index_.end()) return &rows_[found->second];
    if (rows_.size() >= max_rows) return nullptr;
    index_.emplace(std::string(name), rows_.size());
    rows_.push_back(AlignmentRow{std::string(name), {}});
    return &rows_.back();
  }
  const std::vector<AlignmentRow>& rows() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  void clear() {
    rows_.clear();
    index_.clear();
  }

 private:
  std::vector<AlignmentRow> rows_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Whether every byte of an aligned segment is printable ASCII other than '#'.
inline bool is_alignment_segment(std::string_view segment) {
  for (const char c : segment) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || c == '#') return false;
  }
  return true;
}

}  // namespace lq::bio_chem
