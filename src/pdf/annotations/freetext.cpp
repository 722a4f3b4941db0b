// FreeText annotations and the annotation text-box layout shared with form fields: a small
// subset of the default-appearance string (colour, font, size), a font stack per font
// name, and wrapping by character count inside the annotation rectangle, one text node
// per line. The layout is approximate and says so in a page warning.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Turns an annotation's text and default-appearance string into one text node per line. The
// FreeText entry point checks the rectangle and the sizes of the strings, decodes the text and
// passes it to the shared text-box routine. That routine takes colour, font and size from the
// appearance string, derives from the size how many characters and lines fit, breaks the text in
// one pass and places the lines from the top edge down. Each line draws on the node budget in
// ctx.content_node_count, so the room left there can shorten the text as well as the rectangle
// can.
constexpr std::size_t kMaxContentsBytes = 2097152;
constexpr std::size_t kMaxDaBytes = 65536;
constexpr std::size_t kMaxTextChars = 100000;
constexpr double kMaxCharsPerLine = 512;
constexpr double kMaxLines = 2048;
constexpr double kPadX = 4;
constexpr double kPadTop = 2;
constexpr double kPadY = 4;
constexpr double kCharWidth = 0.55;
constexpr double kLineHeight = 1.2;

constexpr const char* kSansStack = "Arial, 'Hiragino Sans', Helvetica, sans-serif";
constexpr const char* kSerifStack = "'Times New Roman', Times, serif";
constexpr const char* kMonoStack = "'Courier New', Courier, monospace";

// A whole DA token as a number (an optional sign, digits, point, exponent); none when any
// byte is left over.
std::optional<double> parse_da_number(std::string_view token) {
  // std::from_chars does not accept a leading plus, so one is removed first. "+.5" gives 0.5,
  // while "++5" and "12pt" give none.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty() || token.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// The `count` tokens before `at`, each a finite number.
bool parse_da_numbers(const std::vector<std::string_view>& tokens, std::size_t at, std::size_t count, double* out) {
  // The caller must make sure that at >= count, or the unsigned index wraps. On failure out may be
  // partly written, so it is to be used only after a true result.
  for (std::size_t k = 0; k < count; ++k) {
    auto v = parse_da_number(tokens[at - count + k]);
    // std::from_chars also reads "inf" and "nan", which are no use as colour components.
    if (!v || !std::isfinite(*v)) return false;
    out[k] = *v;
  }
  return true;
}

// The tokens are views into text, which must outlive them. A byte that is not valid UTF-8 counts
// as part of a token, not as a separator.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = std::string_view::npos;
  std::size_t at = 0;
  while (at < text.size()) {
    Utf8Step step = decode_utf8_at(text, at);
    bool space = step.valid && is_unicode_white_space(step.scalar);
    if (space) {
      if (start != std::string_view::npos) tokens.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += step.length;
  }
  if (start != std::string_view::npos) tokens.push_back(text.substr(start));
  return tokens;
}

// Newline and tab match too, so the layout loop has to handle them before it asks this.
bool is_dropped_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Q of an annotation, read without following a reference.
std::int64_t direct_quadding(const PdfObject& annotation) {
  PdfObject q = annotation.get("Q");
  if (q.is_indirect()) return 0;
  if (q.is_int()) return *q.as_int();
  if (q.is_real()) return round_to_i64(*q.as_real());
  return 0;
}

}  // namespace

// The corners are returned as written, in no particular order; the text-box routine sorts them.
std::optional<std::array<double, 4>> read_annotation_rect(const PdfObject& annotation) {
  PdfObject rect = annotation.get("Rect");
  if (!rect.is_array()) return std::nullopt;
  std::vector<double> v = pdf_number_array(rect, 4);
  if (v.size() != 4) return std::nullopt;
  for (double n : v) {
    if (!std::isfinite(n)) return std::nullopt;
  }
  return std::array<double, 4>{v[0], v[1], v[2], v[3]};
}

// Reads the operators in sequence with their operands just before them, so a later valid one
// overrides an earlier one. "/Helv 12 Tf 0 g" gives the sans stack at size 12 in black. An
// operator with too few or unreadable operands leaves the earlier value, and an empty string gives
// black Helvetica at an automatic size.
TextBoxStyle read_text_box_style(std::string_view da, double box_height) {
  std::string text = utf8_lossy(da);
  std::vector<std::string_view> tokens = split_white_space(text);
  std::uint8_t rgb[3] = {0, 0, 0};
  double size = 0;
  bool automatic_size = true;
  std::string font_name = "Helvetica";
  double n[4];
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::string_view op = tokens[i];
    if (op == "g" && i >= 1) {
      if (auto v = parse_da_number(tokens[i - 1])) rgb[0] = rgb[1] = rgb[2] = color_channel(*v);
    } else if (op == "rg" && i >= 3) {
      if (parse_da_numbers(tokens, i, 3, n)) {
        for (int k = 0; k < 3; ++k) rgb[k] = color_channel(n[k]);
      }
    } else if (op == "k" && i >= 4) {
      if (parse_da_numbers(tokens, i, 4, n)) {
        // The fourth component is added to each of the others and the sum is held to 0..1 before
        // it is inverted: "0 0.5 1 0.2 k" gives 0.8, 0.3 and 0.
        for (int k = 0; k < 3; ++k) rgb[k] = color_channel(1 - std::min(1.0, std::max(0.0, n[k] + n[3])));
      }
    } else if (op == "Tf" && i >= 2) {
      std::string_view name = tokens[i - 2];
      while (!name.empty() && name.front() == '/') name.remove_prefix(1);
      font_name = std::string(name);
      if (auto v = parse_da_number(tokens[i - 1])) {
        // Size 0 asks for an automatic size. A negative or infinite size is ignored, and the size
        // found so far stands, though the font name has already been taken.
        if (*v == 0) {
          automatic_size = true;
        } else if (*v > 0 && std::isfinite(*v)) {
          automatic_size = false;
          size = *v;
        }
      }
    }
  }
  TextBoxStyle style;
  style.fill = rgb_hex(rgb[0], rgb[1], rgb[2]);
  style.font_name = font_name;
  // The automatic size is 0.6 of the box height, held to 6..18: a height of 20 gives 12 and one of
  // 50 gives 18. The outer clamp then matters for explicit sizes, such as 100, which becomes 72.
  double chosen = automatic_size ? std::clamp(0.6 * box_height, 6.0, 18.0) : size;
  style.font_size = std::clamp(chosen, 4.0, 72.0);
  // Only the start of the name is compared, case included, so "TiRo" gets the serif stack. Any
  // name that matches neither prefix is drawn in sans.
  if (font_name.starts_with("Ti")) {
    style.font_family = kSerifStack;
  } else if (font_name.starts_with("Cour")) {
    style.font_family = kMonoStack;
  } else {
    style.font_family = kSansStack;
  }
  return style;
}

void render_annotation_text_box(PdfRenderContext& ctx, const std::array<double, 4>& rect, const std::string& text,
                                std::string_view da, std::int64_t quadding, std::string_view prefix,
                                std::string_view completion_warning) {
  const double x0 = std::min(rect[0], rect[2]), x1 = std::max(rect[0], rect[2]);
  const double y0 = std::min(rect[1], rect[3]), y1 = std::max(rect[1], rect[3]);
  const double w = x1 - x0, h = y1 - y0;
  // Also true for a NaN extent, which would otherwise spoil the divisions below.
  if (!(w > 0) || !(h > 0)) return;

  const TextBoxStyle style = read_text_box_style(da, h);
  const double size = style.font_size;
  // A box 200 wide at size 12 leaves 192 inside the padding, and 192 / 6.6 gives 29 characters.
  // The outer max keeps one character per line in the narrowest box, so wrapping always advances.
  const auto per_line = static_cast<std::size_t>(std::max(
      1.0, std::min(kMaxCharsPerLine, std::floor(std::max(w - 2 * kPadX, 1.0) / std::max(kCharWidth * size, 1.0)))));
  // A box 40 high at size 12 gives 36 / 14.4, so 2 lines. A box too low for one line still gets
  // one.
  auto line_limit = static_cast<std::uint64_t>(
      std::max(1.0, std::min(kMaxLines, std::floor(std::max(size, h - kPadY) / std::max(kLineHeight * size, 1.0)))));
  // The comparison comes first because the subtraction is unsigned and would wrap once the count
  // had passed the budget.
  const std::uint64_t room =
      ctx.content_node_count >= kAnnotationNodeBudget ? 0 : kAnnotationNodeBudget - ctx.content_node_count;
  line_limit = std::min(line_limit, room);
  if (line_limit == 0) {
    add_warning_str(*ctx.page, "PDF page output reached the " + std::to_string(kAnnotationNodeBudget) +
                                   "-node annotation limit; annotation text was omitted");
    return;
  }

  // One pass over the text: at most 100000 scalars are laid out.
  std::vector<std::string> lines;
  std::string current;
  std::size_t current_chars = 0;
  std::size_t scalars = 0;
  bool truncated = false;
  bool stopped = false;
  for (std::size_t at = 0; at < text.size() && !stopped;) {
    Utf8Step step = decode_utf8_at(text, at);
    std::string_view piece(text.data() + at, step.length);
    char32_t c = step.valid ? step.scalar : 0xFFFD;
    at += step.length;
    // Newlines and dropped controls count here too, so the limit bounds the work done and not just
    // the text shown. stopped stays false, so the line begun so far is still kept if there is
    // room.
    if (++scalars > kMaxTextChars) {
      truncated = true;
      break;
    }
    if (c == '\n') {
      // With a limit of 2, "a\nb\n" fits, but one more newline finds both lines taken and ends the
      // pass.
      if (lines.size() >= line_limit) {
        truncated = stopped = true;
        break;
      }
      lines.push_back(std::move(current));
      current.clear();
      current_chars = 0;
      continue;
    }
    if (c == '\t') {
      piece = " ";
    } else if (is_dropped_control(c)) {
      continue;
    }
    // Wrapping waits for the next character, so a newline right after a full line adds no empty
    // one: at 3 characters per line, "abc\nd" gives "abc" and "d".
    if (current_chars == per_line) {
      if (lines.size() >= line_limit) {
        truncated = stopped = true;
        break;
      }
      lines.push_back(std::move(current));
      current.clear();
      current_chars = 0;
    }
    if (step.valid) {
      current += piece;
    } else {
      current += "\xEF\xBF\xBD";
    }
    ++current_chars;
  }
  // The last line has no newline to close it. After a stop the rest is left out, and truncated is
  // already set.
  if (!stopped && !current.empty()) {
    if (lines.size() < line_limit) {
      lines.push_back(std::move(current));
    } else {
      truncated = true;
    }
  }
  // Empty text still yields one node with an empty run, and so the completion warning as well.
  if (lines.empty()) lines.emplace_back();

  TextAnchor anchor = TextAnchor::Start;
  double x = x0 + kPadX;
  // Values other than 1 and 2 keep the left alignment set above.
  if (quadding == 1) {
    anchor = TextAnchor::Middle;
    x = (x0 + x1) / 2;
  } else if (quadding == 2) {
    anchor = TextAnchor::End;
    x = x1 - kPadX;
  }
  // Text nodes are placed in a space whose y axis runs down (as the page's does), so that
  // glyphs stand upright: the flip is applied before the page matrix and the baseline's
  // user-space y is written negated.
  const Matrix transform = concat_matrix(ctx.page_matrix, Matrix{1, 0, 0, -1, 0, 0});
  const std::string page_number = std::to_string(ctx.page->number);
  const std::string kind = "annotation-" + std::string(prefix);
  const std::string source_id = "page:" + page_number + ":annotation:" + std::string(prefix);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ++ctx.content_node_count;
    TextNode node;
    node.id = "pdf-freetext-" + page_number + "-" + std::to_string(ctx.content_node_count);
    node.x = x;
    // The first baseline lies one font size below the padded top, and each later one 1.2 sizes
    // lower: with y1 = 700 and size 12 they are 686 and 671.6, stored as -686 and -671.6.
    const double baseline = y1 - kPadTop - size - kLineHeight * size * static_cast<double>(i);
    node.y = -baseline;
    TextRun run;
    run.text = std::move(lines[i]);
    run.font_family = style.font_family;
    run.font_size = size;
    run.fill = PaintSolid{style.fill, 1};
    node.runs.push_back(std::move(run));
    node.anchor = anchor;
    node.transform = transform;
    node.opacity = 1;
    node.meta.kind = kind;
    node.meta.source_id = source_id;
    ctx.page->nodes.push_back(Node(std::move(node)));
  }
  add_warning_str(*ctx.page, completion_warning);
  if (truncated) add_warning_str(*ctx.page, "PDF annotation text was truncated to fit safety limits or its rectangle");
}

// Bad input costs at most this annotation: without a finite Rect or a string Contents it is passed
// over, and the status returned is ok on every path.
Status render_freetext_annotation(PdfRenderContext& ctx, const PdfObject& annotation) {
  auto rect = read_annotation_rect(annotation);
  if (!rect) return ok_status();
  PdfObject contents_object = annotation.get("Contents");
  if (!contents_object.is_string()) return ok_status();
  std::string contents = *contents_object.as_string();
  // The limit applies to the raw bytes, before decoding, and omits the whole annotation. An
  // oversized DA costs only the styling, since da then stays empty.
  if (contents.size() > kMaxContentsBytes) {
    add_warning_str(*ctx.page, "PDF FreeText annotation contents exceed " + std::to_string(kMaxContentsBytes) +
                                   " bytes and were omitted");
    return ok_status();
  }
  std::string da;
  PdfObject da_object = annotation.get("DA");
  if (da_object.is_string()) {
    std::string value = *da_object.as_string();
    if (value.size() > kMaxDaBytes) {
      add_warning_str(*ctx.page, "PDF FreeText DA exceeds " + std::to_string(kMaxDaBytes) +
                                     " bytes; default text styling was used");
    } else {
      da = std::move(value);
    }
  }
  const std::int64_t quadding = direct_quadding(annotation);
  const std::string text = decode_pdf_text_string(contents);
  render_annotation_text_box(
      ctx, *rect, text, da, quadding, "freetext",
      "PDF FreeText annotation without a normal appearance was rendered from Contents/DA with approximate layout");
  if (annotation.has_key("RC")) add_warning_str(*ctx.page, "PDF FreeText rich-text RC styling was not applied");
  return ok_status();
}

}  // namespace lq::pdf
