/*
 * Supplies the steps that mesh converters share around their own parsing. A converter first gets
 * its bytes under a limit, then has them checked as UTF-8 before cutting lines; later it can join
 * the warnings of two stages and draw highlighted edges over the page. The functions keep no state
 * between calls, and faults travel back as error values.
 */
#include "simulation/mesh_frame.hpp"

#include <algorithm>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"

namespace lq {

Result<std::vector<std::uint8_t>> read_mesh_input(InputFile& input, std::uint64_t limit,
                                                  const std::string& limit_message) {
  Result<std::vector<std::uint8_t>> content = read_fd_bounded(input.fd(), limit, limit_message);
  // Replaced before the result is examined, so the file is given up on failure as well as on
  // success.
  input = InputFile();
  if (!content) {
    // The bounded reader words its own limit message; the entry's message is the one shown.
    if (content.error().kind == ErrorKind::LimitExceeded) return ConvertError::limit(limit_message);
    return std::move(content).error();
  }
  if (content->size() > limit) return ConvertError::limit(limit_message);
  return content;
}

Status check_mesh_text(std::span<const std::uint8_t> bytes, std::string_view prefix, bool unsupported) {
  std::optional<std::string> fault = utf8_error_text(mesh_text(bytes));
  if (!fault) return {};
  // The prefix is joined without a separator, so it must bring its own colon or space.
  std::string message = std::string(prefix) + *fault;
  return unsupported ? ConvertError::unsupported(std::move(message)) : ConvertError::invalid(std::move(message));
}

// Order of first appearance is kept, and repeats inside `first` collapse too: {a, b, a} with {b,
// c} gives {a, b, c}.
std::vector<std::string> merge_mesh_warnings(std::vector<std::string> first, const std::vector<std::string>& second) {
  std::vector<std::string> out;
  out.reserve(first.size() + second.size());
  auto add = [&out](std::string text) {
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
  };
  for (std::string& text : first) add(std::move(text));
  for (const std::string& text : second) add(text);
  return out;
}

PathNode boundary_overlay_node(std::string id, std::string d, std::string kind, std::string role,
                               std::string alt_text) {
  PathNode path;
  path.id = std::move(id);
  path.d = std::move(d);
  // Without a fill, only the edges cover the mesh beneath.
  path.fill = PaintNone{};
  path.stroke.paint = solid_paint("#f97316", 1);
  path.stroke.width = 2;
  path.stroke.line_cap = LineCap::Round;
  path.stroke.line_join = LineJoin::Round;
  // Round joins never reach the miter limit; 4 is the smallest common value SVG allows.
  path.stroke.miter_limit = 4;
  path.meta.kind = std::move(kind);
  path.meta.semantic_role = std::move(role);
  path.meta.alt_text = std::move(alt_text);
  return path;
}

}  // namespace lq
