// The data URI and path data writers: no markup is rewritten.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "code/component_code.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

std::string svg_to_data_uri(std::string_view svg) { return "data:image/svg+xml;base64," + base64_encode_text(svg); }

namespace {

// Elements whose content is a resource drawn only where something refers to it.
bool is_definition(std::string_view name) {
  return name == "defs" || name == "mask" || name == "clipPath" || name == "pattern" || name == "marker" ||
         name == "symbol";
}

// What one `use` may bring back, and all of them together: a crafted page with many uses of
// one large symbol would otherwise make an output many times the input's size.
constexpr std::size_t kMaxUsedPathBytes = std::size_t{64} << 20;

// The non-blank `d` of a path tag, or nothing.
std::optional<std::string> path_data_of(const xml::XmlTag& tag) {
  xml::XmlAttrIter it = tag.attrs(false);
  std::optional<std::string> found;
  while (auto item = it.next()) {
    if (!item->ok() || item->attr.key != "d") continue;
    std::string value = utf8_lossy(item->attr.raw_value);
    if (!trim_unicode_white_space(value).empty()) found = std::move(value);
  }
  return found;
}

// The "#id" a use tag refers to (href or xlink:href), without the "#".
std::optional<std::string> use_target(const xml::XmlTag& tag) {
  xml::XmlAttrIter it = tag.attrs(false);
  std::optional<std::string> found;
  while (auto item = it.next()) {
    if (!item->ok() || (item->attr.key != "href" && item->attr.key != "xlink:href")) continue;
    const std::string_view value = item->attr.raw_value;
    if (value.size() > 1 && value[0] == '#') found = std::string(value.substr(1));
  }
  return found;
}

std::optional<std::string> id_of(const xml::XmlTag& tag) {
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (item->ok() && item->attr.key == "id") return std::string(item->attr.raw_value);
  }
  return std::nullopt;
}

// The paths inside definitions, in document order, and for each element with an id there
// the range of them its content holds (a subtree's paths follow each other).
struct Definitions {
  std::vector<std::string> paths;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> ranges;
};

Definitions read_definitions(std::string_view svg) {
  Definitions defs;
  xml::XmlReader reader(svg);
  std::size_t depth = 0;                                                 // open definition elements
  std::vector<std::pair<std::optional<std::string>, std::size_t>> open;  // inside definitions: id, first path
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) break;
    if (event->is_tag()) {
      const bool definition = is_definition(event->tag.name);
      if (depth == 0 && !definition) continue;
      std::optional<std::string> id = id_of(event->tag);
      const std::size_t before = defs.paths.size();
      if (event->tag.name == "path") {
        if (auto d = path_data_of(event->tag)) defs.paths.push_back(std::move(*d));
      }
      if (event->kind == xml::XmlEventKind::Empty) {
        if (id) defs.ranges[*id] = {before, defs.paths.size()};
        continue;
      }
      if (definition) ++depth;
      open.emplace_back(std::move(id), before);
    } else if (event->kind == xml::XmlEventKind::End && !open.empty()) {
      auto [id, first] = std::move(open.back());
      open.pop_back();
      if (id) defs.ranges[*id] = {first, defs.paths.size()};
      if (is_definition(event->tag.name) && depth > 0) --depth;
    }
  }
  return defs;
}

}  // namespace

std::string svg_to_path_data(std::string_view svg) {
  // Only what draws on the page: paths outside definitions, and the paths a `use` outside
  // them draws from a definition (one level: uses inside definitions are not followed).
  const Definitions defs = read_definitions(svg);
  std::string out;
  std::size_t used_bytes = 0;
  bool first = true;
  const auto put = [&](std::string_view d) {
    if (!first) out += '\n';
    out += d;
    first = false;
  };
  xml::XmlReader reader(svg);
  std::size_t depth = 0;
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) break;
    if (event->kind == xml::XmlEventKind::End) {
      if (depth > 0 && is_definition(event->tag.name)) --depth;
      continue;
    }
    if (!event->is_tag()) continue;
    const std::string_view name = event->tag.name;
    if (is_definition(name)) {
      if (event->kind == xml::XmlEventKind::Start) ++depth;
      continue;
    }
    if (depth > 0) continue;
    if (name == "path") {
      if (auto d = path_data_of(event->tag)) put(*d);
    } else if (name == "use") {
      const std::optional<std::string> target = use_target(event->tag);
      const auto it = target ? defs.ranges.find(*target) : defs.ranges.end();
      if (it == defs.ranges.end()) continue;
      for (std::size_t i = it->second.first; i < it->second.second; ++i) {
        used_bytes += defs.paths[i].size();
        if (used_bytes > kMaxUsedPathBytes) break;
        put(defs.paths[i]);
      }
    }
  }
  return out;
}

}  // namespace lq
