// LaTeX documents: the inline-text reduction and the command readers shared by the entry's
// image pre-pass and the document converter, and the line-oriented document converter of a
// fixed subset of LaTeX. No macro is expanded, no package loaded, no file read or run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "markup/markup_text.hpp"
#include "math/tex_math.hpp"

namespace lq {

struct IncludeGraphics {
  std::string target;   // as written between the braces, 1 to 32768 bytes
  std::string options;  // as written between the square brackets
  std::string alt;      // the target's file stem with '_' and '-' as spaces
};

// How latex_inline_text gives the math of the text: in linear form, or kept as its source
// between marks (kLatexInlineMath*, kLatexDisplayMath*) for the caller to set as formulas.
enum class LatexMath { Linear, Marked };
inline constexpr char kLatexInlineMathOpen = '\x01', kLatexInlineMathClose = '\x02';
inline constexpr char kLatexDisplayMathOpen = '\x03', kLatexDisplayMathClose = '\x04';

class LatexGroupReader;

// A macro the document defines: its parameter count (0 to 9), the default of an optional
// first parameter, and its body with the holes #1 to #9.
struct LatexMacro {
  std::uint8_t params = 0;
  std::optional<std::string> default_first;
  std::string body;
};
// The document's macros and what is left of the budget for expanding them: at most 16 MiB
// of bodies and 1,000,000 expansions a document; `exhausted` once either ran out.
inline constexpr std::uint64_t kMaxLatexExpandedBytes = 16777216;
inline constexpr std::uint64_t kMaxLatexExpansions = 1000000;
struct LatexMacros {
  std::unordered_map<std::string, LatexMacro> table;
  std::uint64_t budget = kMaxLatexExpandedBytes;
  std::uint64_t expansions = 0;
  bool exhausted = false;
};
// The macros of text (latex_macros.cpp): the definitions outside comments whose bodies stand
// for text, the last of a name winning (\providecommand never replaces one). At most 10000
// macros, bodies of at most 16384 bytes; at most 64 MiB read looking for their ends.
LatexMacros collect_latex_macros(std::string_view text);
// A use of the macro whose name ends at `end`: its body with the arguments read from the
// text after it put in, and the position after the use; nothing when the arguments are not
// there or the budget ran out.
std::optional<std::pair<std::string, std::size_t>> expand_latex_macro(std::string_view text, std::size_t end,
                                                                      const LatexMacro& macro, LatexMacros& macros,
                                                                      LatexGroupReader& groups);
// A formula's source with the document's macros expanded in it, as TeX expands them in math
// (their arguments read as in text, the expansions read again at most 32 deep); everything
// else, the formula's own commands among it, left as written.
inline constexpr std::uint64_t kMaxLatexMathExpansionDepth = 32;
std::string expand_latex_math_macros(std::string_view formula, LatexMacros& macros, std::uint64_t depth = 0);

// Plain text of a piece of LaTeX, inline math in linear form (or marked), white space
// collapsed, the document's macros (when given) expanded. Marked math already in the text
// passes through unchanged.
std::string latex_inline_text(std::string_view text, std::uint64_t depth, LatexMath math = LatexMath::Linear,
                              LatexMacros* macros = nullptr);
// The linear text of a formula tree: x², aₙ (x^{k} where Unicode has no superscript or
// subscript for every character), (a)/(b), √(x), (1 2; 3 4).
std::string math_node_to_text(const MathNode& node);
// At a '{' with a matching '}': the inner text and the position after the closing brace.
std::optional<std::pair<std::string_view, std::size_t>> read_brace_group(std::string_view text, std::size_t pos);
// The brace groups of one text, read as read_brace_group reads them; in a long text a group
// that never closes is known without reading the rest of the text again, so that many of
// them cost no more than one reading.
class LatexGroupReader {
 public:
  explicit LatexGroupReader(std::string_view text);
  std::optional<std::pair<std::string_view, std::size_t>> read(std::size_t pos);

 private:
  static constexpr std::size_t kDirectBytes = 4096;  // shorter texts are read directly
  std::string_view text_;
  std::vector<std::int32_t> depth_, lowest_;
  std::vector<bool> escaped_;
};
// The line up to its first unescaped '%'.
std::string strip_latex_comment(std::string_view line);
std::optional<IncludeGraphics> parse_includegraphics(std::string_view line);
// The reference under which an image target is embedded: the first graphics directory
// joined to a relative target.
std::string apply_graphics_path(const std::vector<std::string>& dirs, std::string_view target);
// A width or height in pixels from 1 to 4096.
std::optional<std::uint32_t> parse_latex_length(std::string_view value);

// The directories of the first \graphicspath of the text.
std::vector<std::string> latex_graphics_dirs(std::string_view text);

// The name of the first "\begin{" or "\end{" (`opener`) of a line when it is 1 to 128 bytes.
std::optional<std::string_view> latex_environment_name(std::string_view line, std::string_view opener);

// What a .tex file holds (latex_source.cpp), judged outside comments and verbatim text: a
// document when it has a preamble or document environment, sectioning commands, an
// environment other than a math one, two paragraphs or a run of words; else a formula.
struct LatexSourceKind {
  bool document = false;
  bool has_document_environment = false;  // a \begin{document} outside comments and verbatim
};
LatexSourceKind classify_latex_source(std::string_view text);
// The environments whose lines are shown as written, in a code block: verbatim and its
// fancyvrb forms, listings, minted, and diagram sources kept verbatim (ditaa).
bool is_verbatim_environment(std::string_view name);
// Whether the line opens the document environment while no other environment is open; keeps
// `depth`, the count of other environments open, up to date over the line's markers (verbatim
// environments aside: their text is not read for markers).
bool opens_document_outside_environments(std::string_view line, std::size_t& depth);
// The line (trimmed, comment removed) starts with a command that reads another file or sets
// up macros and packages (\input, \usepackage, \newcommand, \def, \makeatletter, ...).
bool starts_with_setup_command(std::string_view line);
// The text with every line's comment removed (line breaks kept).
std::string strip_latex_comment_lines(std::string_view text);
// The file named by the first \input, \include, \InputIfFileExists or \DocInput outside
// comments, as written (at most 256 bytes).
std::optional<std::string> first_input_file(std::string_view text);

// The text of a .tex file's bytes in the encoding it declares with inputenc (utf8, latin1,
// latin9, cp1252); undeclared bytes that are not UTF-8 read as Latin-1 with a warning.
// `error` is set when bytes declared UTF-8 are not.
struct LatexSourceText {
  std::string text;
  std::optional<std::string> warning;
  std::optional<std::string> error;
};
LatexSourceText decode_latex_source(std::span<const std::uint8_t> bytes);

// The blocks and warnings of a document body; only the line, nesting and text limits fail.
Result<MarkdownBlocks> convert_latex_document(std::string_view text, const ImageMap& images,
                                              const std::vector<std::string>& dirs);

}  // namespace lq
