// The last step of every DOCX text line: highlight markers in the run text become boxes
// drawn behind the text, and the markers leave the text.

#include "char_advance.hpp"
#include "ooxml/docx/internal.hpp"
#include "text_utf8.hpp"

namespace lq::docx {

namespace {

struct HighlightColor {
  std::string_view name;
  std::string_view color;
};

constexpr HighlightColor kHighlightColors[] = {
    {"black", "#000000"},    {"blue", "#0000FF"},       {"cyan", "#00FFFF"},        {"green", "#00FF00"},
    {"magenta", "#FF00FF"},  {"red", "#FF0000"},        {"yellow", "#FFFF00"},      {"white", "#FFFFFF"},
    {"darkBlue", "#000080"}, {"darkCyan", "#008080"},   {"darkGreen", "#008000"},   {"darkMagenta", "#800080"},
    {"darkRed", "#800000"},  {"darkYellow", "#808000"}, {"darkGray", "#808080"},    {"lightGray", "#C0C0C0"}};

constexpr char32_t kOpen = 0xE002;
constexpr char32_t kClose = 0xE003;
constexpr char32_t kColorBase = 0xE040;

struct Span {
  double from = 0;
  double to = 0;
  double size = 0;
  std::size_t color = 0;
};

}  // namespace

std::optional<std::size_t> highlight_color_index(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kHighlightColors); ++i) {
    if (kHighlightColors[i].name == name) return i;
  }
  return std::nullopt;
}

void wrap_highlight(std::string& text, std::size_t color) {
  if (text.empty()) return;
  std::string out;
  append_utf8(out, kOpen);
  append_utf8(out, kColorBase + static_cast<char32_t>(color));
  out += text;
  append_utf8(out, kClose);
  text = std::move(out);
}

bool is_docx_layout_marker(char32_t c) { return c == kOpen || c == kClose || (c >= kColorBase && c < kColorBase + 16); }

void push_docx_text(std::vector<Node>& nodes, TextNode node) {
  bool marked = false;
  for (const TextRun& run : node.runs) {
    if (run.text.find("\xEE\x80\x82") != std::string::npos || run.text.find("\xEE\x80\x83") != std::string::npos) {
      marked = true;
      break;
    }
  }
  if (!marked) {
    nodes.emplace_back(std::move(node));
    return;
  }
  std::vector<Span> spans;
  std::optional<std::size_t> color;
  bool expect_color = false;
  double x = 0;
  std::vector<TextRun> kept;
  for (TextRun& run : node.runs) {
    std::string text;
    std::size_t i = 0;
    while (i < run.text.size()) {
      const Utf8Step step = decode_utf8_at(run.text, i);
      const char32_t c = step.valid ? step.scalar : U'\uFFFD';
      const std::string_view bytes = std::string_view(run.text).substr(i, step.length);
      i += step.length;
      if (expect_color) {
        expect_color = false;
        if (c >= kColorBase && c < kColorBase + 16) {
          color = static_cast<std::size_t>(c - kColorBase);
          spans.push_back({x, x, run.font_size, *color});
          continue;
        }
      }
      if (c == kOpen) {
        expect_color = true;
        continue;
      }
      if (c == kClose) {
        color.reset();
        continue;
      }
      if (c >= kColorBase && c < kColorBase + 16) continue;
      x += estimate_char_advance(c) * run.font_size;
      if (color && !spans.empty()) {
        spans.back().to = x;
        spans.back().size = std::max(spans.back().size, run.font_size);
      }
      text += bytes;
    }
    if (text.empty()) continue;
    run.text = std::move(text);
    kept.push_back(std::move(run));
  }
  node.runs = std::move(kept);
  const double start = node.anchor == TextAnchor::Middle ? node.x - x / 2 : node.anchor == TextAnchor::End ? node.x - x : node.x;
  std::size_t k = 0;
  for (const Span& span : spans) {
    if (!(span.to > span.from)) continue;
    PathNode box;
    box.id = node.id + "-highlight-" + std::to_string(++k);
    box.d = docx_rect_path(start + span.from, node.y - 0.8 * span.size, start + span.to, node.y + 0.25 * span.size);
    box.fill = solid_paint(std::string(kHighlightColors[span.color].color), 1);
    box.stroke = no_stroke();
    box.meta.kind = "highlight";
    nodes.emplace_back(std::move(box));
  }
  if (!node.runs.empty()) nodes.emplace_back(std::move(node));
}

}  // namespace lq::docx
