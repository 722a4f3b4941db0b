/*
 * Builds and resolves part names purely as text, by splitting at '/' and joining the kept
 * components again. part_rels_name derives the name of a relationship part and cleans it with
 * normalize_part_name, which discards ".." components. resolve_rel_target instead applies ".."
 * against a stack of components, so the two treat the same text differently and are not
 * interchangeable.
 */
#include "zip/opc_part_names.hpp"

#include <vector>

#include "base/text_utf8.hpp"

namespace lq {

namespace {

bool is_normal_component(std::string_view c) { return !c.empty() && c != "." && c != ".."; }

// Calls f for each '/'-separated component, empty ones included.
template <class F>
void for_each_component(std::string_view path, F&& f) {
  // "a//b/" yields "a", "", "b" and "", and an empty path yields one empty component, so each
  // callback has to filter for itself.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      f(path.substr(start));
      return;
    }
    f(path.substr(start, slash - start));
    start = slash + 1;
  }
}

std::string join_components(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

// The directory of a part: everything before its last '/', empty at the root.
std::string_view part_directory(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

}  // namespace

std::string normalize_part_name(std::string_view path) {
  std::vector<std::string_view> kept;
  for_each_component(path, [&](std::string_view c) {
    if (is_normal_component(c)) kept.push_back(c);
  });
  return join_components(kept);
}

Result<std::string> part_rels_name(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? part : part.substr(slash + 1);
  if (!is_normal_component(last) || !is_valid_utf8(last)) {
    return ConvertError::invalid("invalid OOXML part name " + utf8_lossy(part));
  }
  // For a part at the root the directory is empty and this text starts with '/', as in
  // "/_rels/a.xml.rels"; the normalization at the end removes that slash.
  std::string joined(part_directory(part));
  joined += "/_rels/";
  joined += last;
  joined += ".rels";
  return normalize_part_name(joined);
}

Result<std::string> resolve_rel_target(std::string_view source_part, std::string_view target) {
  if (!target.empty() && target.front() == '/') {
    // A target made of slashes alone gives an empty name, not an error. Dots stay in place here:
    // "/word/../a.xml" becomes "word/../a.xml".
    const std::size_t first = target.find_first_not_of('/');
    return std::string(first == std::string_view::npos ? std::string_view() : target.substr(first));
  }
  std::string relative(target);
  for (char& ch : relative) {
    if (ch == '\\') ch = '/';
  }
  // Joining onto a directory keeps it unless the target itself is rooted (a leading '\'),
  // which replaces it; either way a leading '/' is a root component below.
  const std::string_view dir = part_directory(source_part);
  std::string joined;
  if (dir.empty() || (!relative.empty() && relative.front() == '/')) {
    joined = relative;
  } else {
    joined.reserve(dir.size() + 1 + relative.size());
    joined.append(dir).push_back('/');
    joined += relative;
  }
  if (!joined.empty() && joined.front() == '/') {
    return ConvertError::invalid("invalid OOXML relationship target: " + utf8_lossy(target));
  }

  // The stack holds the path so far. From "word/document.xml", the target "../media/a.png" pushes
  // "word", pops it, then pushes "media" and "a.png", giving "media/a.png". One more leading ".."
  // would find the stack empty and set escapes, after which the remaining components are ignored.
  std::vector<std::string_view> parts;
  bool escapes = false;
  for_each_component(joined, [&](std::string_view c) {
    if (escapes || c.empty() || c == ".") return;
    if (c == "..") {
      if (parts.empty()) {
        escapes = true;
        return;
      }
      parts.pop_back();
      return;
    }
    parts.push_back(c);
  });
  if (escapes) return ConvertError::invalid("OOXML relationship escapes package root: " + utf8_lossy(target));
  return join_components(parts);
}

}  // namespace lq
