// Shared pieces of the Gmsh readers: the element-type table, the token stream of text
// sections and its readers, the view naming of the data sections, and the MSH 4 text
// readers.
//
// The element-type table: for each supported element type the node tags a record
// carries, its cell shape as a VTK cell type number and how many leading nodes are corners.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/number_list_pieces.hpp"
#include "base/text_numbers.hpp"
#include "core/error.hpp"
#include "simulation/sim_readers.hpp"

namespace lq {

using GmshPointMap = MeshPointTable;

struct GmshElementShape {
  std::uint64_t node_count = 0;
  std::uint8_t shape = 0;
  std::uint64_t corner_count = 0;
};

std::optional<GmshElementShape> gmsh_element_shape(std::uint64_t type);

// The tokens of a run of lines (each trimmed), one after another; blank lines give none.
// Tokens are found in place, one at a time, so that long sections cost no allocation.
class GmshTokenStream {
 public:
  explicit GmshTokenStream(std::span<const std::string_view> lines) : lines_(lines) {}
  std::optional<std::string_view> next() {
    while (line_ < lines_.size()) {
      const std::string_view token = next_number_list_piece(lines_[line_], at_);
      if (!token.empty()) return token;
      ++line_;
      at_ = 0;
    }
    return std::nullopt;
  }
  // The next token when it is a plain run of ASCII digits that fits in 64 bits and ends at
  // ASCII white space or at the end of its line: its value, with the token taken. Any other
  // token is left for next(), so the general readers give their own messages.
  std::optional<std::uint64_t> next_plain_count() {
    if (!skip_ascii_blanks()) return std::nullopt;
    const std::string_view line = lines_[line_];
    std::size_t i = at_;
    std::uint64_t value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      const auto digit = static_cast<std::uint64_t>(line[i] - '0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++i;
    }
    if (i == at_ || (i < line.size() && !ascii_blank(line[i]))) return std::nullopt;
    at_ = i;
    return value;
  }
  // The next token when it starts with a digit, or a minus and a digit or point, and reads
  // whole as a finite or infinite real that ends at ASCII white space or at the end of its
  // line: its value, with the token taken. Any other token is left for next().
  std::optional<double> next_plain_real() {
    if (!skip_ascii_blanks()) return std::nullopt;
    const std::string_view line = lines_[line_];
    const char* first = line.data() + at_;
    const char* last = line.data() + line.size();
    const char* digits = *first == '-' ? first + 1 : first;
    if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first || (end != last && !ascii_blank(*end))) return std::nullopt;
    at_ = static_cast<std::size_t>(end - line.data());
    return value;
  }

 private:
  static bool ascii_blank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
  // Steps over ASCII white space and over lines used up; false at the end of the lines or
  // at a byte that is not ASCII.
  bool skip_ascii_blanks() {
    while (line_ < lines_.size()) {
      const std::string_view line = lines_[line_];
      while (at_ < line.size() && ascii_blank(line[at_])) ++at_;
      if (at_ < line.size()) return static_cast<unsigned char>(line[at_]) < 0x80;
      ++line_;
      at_ = 0;
    }
    return false;
  }

  std::span<const std::string_view> lines_;
  std::size_t line_ = 0;
  std::size_t at_ = 0;
};

// The element tags met so far, to refuse a repeated one. Writers nearly always number in
// increasing order, so while each tag is above the one before only a list is kept; the first
// tag out of order builds the hash set from that list.
class GmshTagSet {
 public:
  void reserve(std::size_t count) { ordered_.reserve(count); }
  // False when the tag was met before.
  bool insert(std::uint64_t tag) {
    if (!hashed_) {
      if (ordered_.empty() || tag > ordered_.back()) {
        ordered_.push_back(tag);
        return true;
      }
      hashed_ = true;
      set_.reserve(ordered_.capacity());
      set_.insert(ordered_.begin(), ordered_.end());
      ordered_ = {};
    }
    return set_.insert(tag).second;
  }
  std::size_t size() const { return hashed_ ? set_.size() : ordered_.size(); }

 private:
  bool hashed_ = false;
  std::vector<std::uint64_t> ordered_;
  std::unordered_set<std::uint64_t> set_;
};

// The next token as an unsigned decimal count or as a real; messages carry the label.
Result<std::uint64_t> next_gmsh_count(GmshTokenStream& tokens, std::string_view label);
Result<double> next_gmsh_real(GmshTokenStream& tokens, std::string_view label);
// The lines strictly between "$name" and the first "$Endname" after it.
Result<std::span<const std::string_view>> find_gmsh_section(std::span<const std::string_view> lines,
                                                            std::string_view name);

// Drawn cells kept while reading one Gmsh mesh: past them the cell table keeps an even
// sample, of which the renderer draws at most two million.
inline constexpr std::size_t kGmshMaxCells = 5000000;
// Elements read from one $Elements section of any version (the reading stays linear in the
// file; what they draw is sampled within kGmshMaxCells).
inline constexpr std::uint64_t kGmshMaxElements = 4000000;

// A signed decimal integer: an optional sign, then digits; overflow is no number.
std::optional<std::int64_t> parse_gmsh_i64(std::string_view token);
// A view's name from its first string tag: trimmed, then stripped of its double quotes.
std::string gmsh_view_name(std::string_view tag);
// Adds a taken view's name to the collector ("T / p" for two views).
void add_gmsh_view_name(GmshScalarViews& views, const std::optional<std::string>& name);
// The scalar of one data record: one component keeps its sign, several give their
// Euclidean magnitude.
double gmsh_record_scalar(double so_far, double value, std::uint64_t components, bool first);

// Text MSH 4.0 and 4.1: the $Nodes and $Elements sections of the trimmed lines, as cells,
// points and the reader's name.
Result<Mesh> read_gmsh_msh40_text_mesh(std::span<const std::string_view> lines,
                                       const std::unordered_map<std::uint64_t, double>& element_scalars);
Result<Mesh> read_gmsh_msh41_text_mesh(std::span<const std::string_view> lines,
                                       const std::unordered_map<std::uint64_t, double>& element_scalars);

}  // namespace lq
