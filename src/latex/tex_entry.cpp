// The "tex" format: one input kind that holds either a bare TeX formula, drawn on a math page
// of its own size, or a whole LaTeX document, converted into A4 pages. No TeX engine runs:
// nothing is executed, and nothing but the input and its local PNG or JPEG images is read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "latex/latex.hpp"
#include "math/tex_math.hpp"
#include "science/science.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMaxLatexSourceBytes = 67108864;
constexpr std::uint64_t kMaxLatexLines = 1000000;
constexpr std::size_t kMaxLatexLineBytes = 1048576;
constexpr std::size_t kMaxLatexImageRefs = 10000;
constexpr std::string_view kIncludeGraphicsNotice =
    "LaTeX includegraphics images are rendered as centered flow blocks; figure floats, exact sizing, rotation, and "
    "wrapping are approximated";

// The formula of a math file without its usual delimiters.
std::string_view unwrap_formula(std::string_view text) {
  // The result is a view into the caller's text, which must outlive it. The marks are peeled in a
  // fixed order, dollars before brackets, and repeated ones go one at a time: $$x^2$$ leaves x^2.
  text = trim_unicode_white_space(text);
  while (text.starts_with('$')) text.remove_prefix(1);
  while (text.ends_with('$')) text.remove_suffix(1);
  while (text.starts_with("\\[")) text.remove_prefix(2);
  while (text.ends_with("\\]")) text.remove_suffix(2);
  // Removing the marks can bare inner spaces, and the tests below need \begin at the very start
  // and \end at the very end.
  text = trim_unicode_white_space(text);
  constexpr std::string_view kOpen = "\\begin{equation}", kClose = "\\end{equation}";
  constexpr std::string_view kOpenStar = "\\begin{equation*}", kCloseStar = "\\end{equation*}";
  // The opening takes 16 bytes and the closing 14, so at least 30 must be present; this keeps the
  // unsigned length below from wrapping. For \begin{equation}x\end{equation}, 31 bytes long,
  // substr(16, 1) leaves x.
  if (text.size() >= 16 && text.starts_with(kOpen) && text.ends_with(kClose) &&
      text.size() >= kOpen.size() + kClose.size()) {
    return trim_unicode_white_space(text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size()));
  }
  // The starred form needs its own test because the plain opening has a brace where this one has
  // the star. Its marks take 17 and 15 bytes.
  if (text.size() > 16 && text.starts_with(kOpenStar) && text.ends_with(kCloseStar) &&
      text.size() >= kOpenStar.size() + kCloseStar.size()) {
    return trim_unicode_white_space(text.substr(kOpenStar.size(), text.size() - kOpenStar.size() - kCloseStar.size()));
  }
  return text;
}

// Runs on the document path only; a bare formula does not pass through it. The byte test comes
// first and so bounds the line scan.
Status check_latex_limits(std::string_view text) {
  if (text.size() > kMaxLatexSourceBytes) {
    return ConvertError::limit("LaTeX source exceeds " + std::to_string(kMaxLatexSourceBytes) + " bytes");
  }
  std::uint64_t count = 0;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    // The line is counted before the test, so exactly 1000000 lines pass and the next one fails.
    if (++count > kMaxLatexLines) {
      return ConvertError::limit("LaTeX source exceeds " + std::to_string(kMaxLatexLines) + " lines");
    }
    if (line->size() > kMaxLatexLineBytes) {
      return ConvertError::limit("LaTeX line exceeds " + std::to_string(kMaxLatexLineBytes) + " bytes");
    }
  }
  return {};
}

struct LatexImageRefs {
  std::vector<std::string> refs;
  // Set once a reference is found beyond the kMaxLatexImageRefs that are kept.
  bool overflow = false;
};

// Takes at most one reference from a line, in source order and with repeats kept.
LatexImageRefs collect_latex_image_refs(std::string_view text, const std::vector<std::string>& dirs) {
  LatexImageRefs out;
  std::optional<std::string> skipped;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    const std::string cut = strip_latex_comment(*line);
    const std::string_view c = trim_unicode_white_space(cut);
    // Inside a verbatim environment an includegraphics is sample text, not an image. With skipped
    // holding "verbatim", lines are dropped up to and including the first that contains
    // \end{verbatim}.
    if (skipped) {
      if (contains(c, "\\end{" + *skipped + "}")) skipped.reset();
      continue;
    }
    if (const auto name = latex_environment_name(c, "\\begin{"); name && is_verbatim_environment(*name)) {
      // An owned copy is kept because cut, the string this line was trimmed from, is gone at the
      // next iteration.
      skipped = std::string(*name);
      continue;
    }
    if (const std::optional<IncludeGraphics> g = parse_includegraphics(c)) {
      if (out.refs.size() < kMaxLatexImageRefs) {
        out.refs.push_back(apply_graphics_path(dirs, g->target));
      } else {
        // Reference 10001 is not stored but does not stop the scan; the flag travels to
        // embed_local_image with the kept ones.
        out.overflow = true;
      }
    }
  }
  return out;
}

}  // namespace

ConvertResult convert_tex(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "LaTeX math input"));
  const LatexSourceText source = decode_latex_source(bytes);
  if (source.error) return ConvertError::invalid(*source.error);
  const std::string_view text = source.text;
  if (!classify_latex_source(text).document) {
    // A comment is never part of the formula.
    const std::string uncommented = strip_latex_comment_lines(text);
    // The formula views uncommented, so that string has to stay alive until the page is built.
    const std::string_view formula = unwrap_formula(uncommented);
    LQ_ASSIGN_OR_RETURN(const MathNode tree, parse_tex_math(formula, 0));
    LQ_TRY(sink.emit_page(build_math_page(tree, formula)));
    Warnings warnings;
    if (source.warning) warnings.push_back(*source.warning);
    return warnings;
  }
  // The limits are checked before the scans for directories, images and blocks, so those run on
  // bounded text only.
  LQ_TRY(check_latex_limits(text));
  LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
  const std::vector<std::string> dirs = latex_graphics_dirs(text);
  const LatexImageRefs refs = collect_latex_image_refs(text, dirs);
  LQ_ASSIGN_OR_RETURN(LocalImages images, embed_local_image(base_dir, refs.refs, refs.overflow));
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks converted, convert_latex_document(text, images.images, dirs));
  // Only the warnings are moved out; images.images is still needed for the notice test below.
  // Image warnings therefore come first in the list, then the decoding warning, then those of the
  // converter.
  Warnings warnings = std::move(images.warnings);
  if (source.warning) add_warning_to_list(warnings, *source.warning);
  for (const std::string& w : converted.warnings) add_warning_to_list(warnings, w);
  if (!images.images.empty()) add_warning_to_list(warnings, kIncludeGraphicsNotice);
  // This test stands before any page is rendered, so a refused document sends nothing to the sink.
  if (converted.blocks.empty()) {
    // A wrapper shows nothing of its own: the refusal names the file that holds the text.
    if (const std::optional<std::string> input = first_input_file(text)) {
      return ConvertError::invalid("LaTeX document contains no renderable content; its text is in " + *input +
                                   ", which is not read");
    }
    return ConvertError::invalid("LaTeX document contains no renderable content");
  }
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(converted.blocks), notice, options));
  return warnings;
}

}  // namespace lq
