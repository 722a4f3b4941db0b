// The shared frame of the mesh converter entries: the whole file read under the format's
// byte limit, and the text check with the format's own message and error kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "core/page.hpp"

namespace lq {

// Reads `input` to its end (at most limit + 1 bytes) and closes it; more than `limit` bytes
// give LimitExceeded with `limit_message`.
Result<std::vector<std::uint8_t>> read_mesh_input(InputFile& input, std::uint64_t limit,
                                                  const std::string& limit_message);

// Strict UTF-8 check of the whole buffer: the fault is "`prefix`{decoder's description}",
// Unsupported when `unsupported`, else InvalidInput.
Status check_mesh_text(std::span<const std::uint8_t> bytes, std::string_view prefix, bool unsupported);

// The lines of a text, as the line-oriented mesh readers cut it: at every "\n", one "\r"
// before it removed, a final "\n" starting no further line. Lines are numbered from 1.
class MeshLines {
 public:
  explicit MeshLines(std::string_view text) : rest_(text) {}
  // The next line, or false at the end of the text.
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    const std::size_t feed = rest_.find('\n');
    line = rest_.substr(0, feed);
    rest_ = feed == std::string_view::npos ? std::string_view{} : rest_.substr(feed + 1);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
  }
  std::size_t number() const { return number_; }
  // The number of lines of a text, counted without cutting it.
  static std::size_t count(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t feeds = 0;
    for (const char c : text) feeds += c == '\n';
    return feeds + (text.back() == '\n' ? 0 : 1);
  }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

inline std::string_view mesh_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The " at line N" tail of a reader's message.
inline std::string at_line(std::uint64_t line) { return " at line " + std::to_string(line); }

// The orange edge overlay a reader draws over its mesh page (boundary markers, patches).
PathNode boundary_overlay_node(std::string id, std::string d, std::string kind, std::string role, std::string alt_text);

// The texts of `first` followed by those of `second`, each text once (the first kept).
std::vector<std::string> merge_mesh_warnings(std::vector<std::string> first, const std::vector<std::string>& second);

}  // namespace lq
