// The helpers the markup readers share: the base folder of local images, the control-
// character filter and the image-extension test.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/temp_file.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

namespace lq {

namespace markup {

// Each byte of text_ has its flag byte at the same index in style_, so a run is the longest
// stretch with equal flags. Bytes flagged 0, 0, kBold give two stretches, [0, 2) and [2, 3).
std::vector<StyledRun> StyledText::runs() const {
  std::vector<StyledRun> runs;
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t end = start + 1;
    while (end < text_.size() && style_[end] == style_[start]) ++end;
    const std::uint8_t f = style_[start];
    StyledRun style;
    if (f & kItalic) style.italic = true;
    if (f & kBold) style.bold = true;
    if (f & kMonospace) style.font_family = "monospace";
    if (f & kLinked) style.fill = std::string(kLinkColor);
    append_styled_text(runs, std::string_view(text_).substr(start, end - start), style);
    start = end;
  }
  return runs;
}

// One styled run is enough to keep the whole block as rich text. Otherwise the run texts are
// joined and the kind picks the plain block; a kind that is neither heading nor list item becomes
// a paragraph.
DocumentBlock styled_or_plain_block(std::vector<StyledRun> runs, RichTextKind kind) {
  const bool styled = std::any_of(runs.begin(), runs.end(), [](const StyledRun& r) {
    return r.bold || r.italic || r.font_family || r.fill || r.font_size;
  });
  if (styled) return DocumentBlock{DocumentBlock::RichText{std::move(runs), std::move(kind)}};
  std::string text;
  for (const StyledRun& run : runs) text.append(run.text);
  if (const auto* h = std::get_if<RichTextKind::Heading>(&kind.v)) {
    return DocumentBlock{DocumentBlock::Heading{std::move(text), h->level}};
  }
  if (auto* item = std::get_if<RichTextKind::ListItem>(&kind.v)) {
    return DocumentBlock{DocumentBlock::ListItem{std::move(item->marker), std::move(text)}};
  }
  return DocumentBlock{DocumentBlock::Paragraph{std::move(text)}};
}

}  // namespace markup

Result<Path> canonical_input_dir(const Path& input_path) {
  const std::size_t slash = input_path.rfind('/');
  // "a.org" gives ".", "/a.org" gives "/" and "docs/a.org" gives "docs". The root needs its own
  // case because cutting at slash 0 would leave an empty path.
  const Path parent = slash == Path::npos ? Path(".") : slash == 0 ? Path("/") : input_path.substr(0, slash);
  LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(parent));
  // With a null buffer realpath allocates the result with malloc, so it must be released with
  // free, not delete.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(c.c_str(), nullptr), &::free);
  if (!real) return ConvertError::from_errno(errno);
  return Path(real.get());
}

std::string strip_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Step step = decode_utf8_at(text, i);
    const char32_t c = step.scalar;
    // Bytes that do not decode are not counted as controls and are copied through unchanged.
    const bool control = step.valid && ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F));
    if (!control) out.append(text.substr(i, step.length));
    i += step.length;
  }
  return out;
}

// Stricter than strip_control_characters: tab, line feed and carriage return count here too, so
// stripped text can still answer true.
bool holds_control_character(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Step step = decode_utf8_at(text, i);
    if (step.valid && (step.scalar < 0x20 || (step.scalar >= 0x7F && step.scalar <= 0x9F))) return true;
    i += step.length;
  }
  return false;
}

// Only the ending is tested: "a.PNG" passes, "a.png?x" does not.
bool has_png_or_jpeg_extension(std::string_view reference) {
  const std::string lower = ascii_lower(reference);
  return lower.ends_with(".png") || lower.ends_with(".jpg") || lower.ends_with(".jpeg");
}

}  // namespace lq
