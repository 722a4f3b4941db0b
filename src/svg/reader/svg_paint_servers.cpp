#include "svg/reader/svg_paint_servers.hpp"

#include <algorithm>
#include <cmath>

#include "svg/reader/value_text.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_utf8.hpp"

namespace lq {

namespace {

// href chains longer than this are not followed (they would be loops or drawn by nobody).
constexpr int kMaxGradientReferences = 16;

std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The stop-color and stop-opacity of one stop: attributes and `style`, in document order.
struct StopPaint {
  SvgColor color = 0;
  double opacity = 1;

  void apply(std::string_view name, std::string_view value) {
    if (name == "stop-color") {
      if (auto read = parse_svg_color(trim_unicode_white_space(value))) color = *read;
    } else if (name == "stop-opacity") {
      if (auto read = xml::parse_decimal_f64(trim_unicode_white_space(value))) {
        opacity = std::isfinite(*read) ? std::clamp(*read, 0.0, 1.0) : 1.0;
      }
    }
  }

  void apply_style(std::string_view style) {
    std::size_t pos = 0;
    while (pos <= style.size()) {
      const std::size_t semi = std::min(style.find(';', pos), style.size());
      const std::string_view decl = style.substr(pos, semi - pos);
      pos = semi + 1;
      const std::size_t colon = decl.find(':');
      if (colon == std::string_view::npos) continue;
      apply(ascii_lower(trim_unicode_white_space(decl.substr(0, colon))), decl.substr(colon + 1));
    }
  }
};

}  // namespace

void SvgPaintServers::index() {
  indexed_ = true;
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(document_, options);
  Gradient* open = nullptr;  // the gradient whose stops are being read
  std::size_t open_depth = 0;
  for (;;) {
    auto next = reader.next();
    if (!next.ok() || next->kind == xml::XmlEventKind::Eof) break;
    const xml::XmlEvent& ev = *next;
    if (ev.kind == xml::XmlEventKind::End) {
      if (open != nullptr && reader.depth() < open_depth) open = nullptr;
      continue;
    }
    if (ev.kind != xml::XmlEventKind::Start && ev.kind != xml::XmlEventKind::Empty) continue;
    const std::string element = ascii_lower(local_name(ev.tag.name));
    if (element == "lineargradient" || element == "radialgradient") {
      std::string id, href;
      xml::XmlAttrIter it = ev.tag.attrs(false);
      while (auto item = it.next()) {
        if (!item->ok()) continue;
        if (item->attr.key == "id") id = utf8_lossy(item->attr.raw_value);
        if (ascii_lower(local_name(item->attr.key)) == "href") {
          const std::string value = utf8_lossy(item->attr.raw_value);
          const std::string_view target = trim_unicode_white_space(value);
          if (target.starts_with('#')) href = std::string(target.substr(1));
        }
      }
      // The first element of an id is the one references reach.
      auto [found, added] = gradients_.try_emplace(std::move(id));
      if (added) found->second.href = std::move(href);
      open = ev.kind == xml::XmlEventKind::Start && added ? &found->second : nullptr;
      open_depth = reader.depth();
    } else if (element == "stop" && open != nullptr) {
      StopPaint stop;
      xml::XmlAttrIter it = ev.tag.attrs(false);
      while (auto item = it.next()) {
        if (!item->ok()) continue;
        const std::string key = ascii_lower(item->attr.key);
        const std::string value = utf8_lossy(item->attr.raw_value);
        if (key == "style") {
          stop.apply_style(value);
        } else {
          stop.apply(key, value);
        }
      }
      const auto over_white = [&stop](int shift) {
        return 255.0 - stop.opacity * (255.0 - static_cast<double>((stop.color >> shift) & 0xFF));
      };
      open->red += over_white(16);
      open->green += over_white(8);
      open->blue += over_white(0);
      ++open->stops;
    }
  }
}

std::optional<SvgColor> SvgPaintServers::mean_color(std::string_view id) {
  if (!indexed_) index();
  std::string key(id);
  for (int hop = 0; hop <= kMaxGradientReferences; ++hop) {
    const auto found = gradients_.find(key);
    if (found == gradients_.end() || key.empty()) return std::nullopt;
    const Gradient& g = found->second;
    if (g.stops > 0) {
      const auto channel = [&g](double sum) {
        return static_cast<SvgColor>(std::clamp(std::lround(sum / static_cast<double>(g.stops)), 0L, 255L));
      };
      return (channel(g.red) << 16) | (channel(g.green) << 8) | channel(g.blue);
    }
    key = g.href;
  }
  return std::nullopt;
}

}  // namespace lq
