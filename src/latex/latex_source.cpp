// What a .tex file holds, before either road reads it: its text in the encoding it declares
// (inputenc's latin1, latin9, cp1252 or utf8; undeclared bytes that are not UTF-8 read as
// Latin-1), and whether it is a document (a preamble, sectioning, text environments or
// paragraphs of words) or a lone formula. Comments and verbatim text count for neither.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "latex/latex.hpp"

namespace lq {
namespace {

constexpr std::string_view kLatin1Notice =
    "LaTeX input is not UTF-8 and declares no input encoding; it was read as Latin-1";

// The environments whose body is not LaTeX text.
constexpr std::array<std::string_view, 5> kVerbatimEnvironments = {"verbatim", "verbatim*", "lstlisting", "minted",
                                                                   "comment"};
// The environments a formula file may hold.
constexpr std::array<std::string_view, 24> kMathEnvironments = {
    "equation",  "equation*", "align",    "align*",    "aligned", "gather",   "gather*",  "multline",
    "multline*", "split",     "array",    "matrix",    "pmatrix", "bmatrix",  "Bmatrix",  "vmatrix",
    "Vmatrix",   "cases",     "eqnarray", "eqnarray*", "alignat", "alignat*", "gathered", "smallmatrix"};

// The commands that read other files or set up macros and packages: a file of nothing else
// (a wrapper that inputs the real source, a macro file) is a document, never a formula.
constexpr std::string_view kSetupCommands =
    " input include InputIfFileExists DocInput usepackage RequirePackage newcommand renewcommand providecommand"
    " documentclass def gdef edef let makeatletter makeatother ProvidesFile ProvidesPackage NeedsTeXFormat"
    " documentstyle endinput relax newif setlength newenvironment renewenvironment DeclareOption ProcessOptions"
    " AtBeginDocument typeout listfiles ";

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  for (const std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// A line with four or more words of letters at brace depth 0 outside "$" math.
bool has_words(std::string_view line) {
  // State kept along the line: the brace depth, whether a "$" is open, and the words in a row so
  // far. None of it carries over to the next line, so a sentence broken into short lines is judged
  // line by line.
  int depth = 0;
  bool math = false;
  int words = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {  // a command name is no word
      const std::size_t start = ++i;
      while (i < line.size() && is_ascii_letter(line[i])) ++i;
      // Steps over the character of a control symbol, so "\$" does not switch math on and "\{"
      // does not raise the depth.
      if (i == start) ++i;  // a control symbol
      words = 0;
      continue;
    }
    if (c == '{') ++depth;
    // An unmatched "}" leaves the depth at 0; the formula may be split over lines, and its closing
    // braces can come alone.
    if (c == '}' && depth > 0) --depth;
    if (c == '$') math = !math;
    if (depth == 0 && !math && is_ascii_letter(c)) {
      std::size_t end = i;
      while (end < line.size() && is_ascii_letter(line[end])) ++end;
      const bool ends_word =
          end == line.size() || std::string_view(" ,.;:!?").find(line[end]) != std::string_view::npos;
      // A run counts only with two or more letters and a space, punctuation or the line's end
      // after it; anything else starts the count again. "Let us see that" reaches 4 and is text,
      // while "for all real x" reaches 3 and falls back to 0 at the single letter, and "max("
      // gives 0.
      words = end - i >= 2 && ends_word ? words + 1 : 0;
      if (words >= 4) return true;
      i = end;
      continue;
    }
    // Only spaces and light punctuation may stand between counted words. Digits, operators, braces
    // and letters inside braces or math break the row.
    if (c != ' ' && c != ',' && c != '.' && c != ';' && c != ':') words = 0;
    ++i;
  }
  return false;
}

}  // namespace

// Reads the \begin and \end commands of one line from left to right and carries the number of open
// environments in `depth` from line to line, so the caller must pass the same variable for the
// lines in order. "\begin{quote}\begin{document}" raises the depth to 1 first and so returns
// false; the same \begin{document} at depth 0 returns true.
bool opens_document_outside_environments(std::string_view line, std::size_t& depth) {
  bool opens = false;
  for (std::size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 1)) {
    const std::string_view rest = line.substr(at);
    const bool begin = rest.starts_with("\\begin{");
    if (!begin && !rest.starts_with("\\end{")) continue;
    const std::optional<std::string_view> name = latex_environment_name(rest, begin ? "\\begin{" : "\\end{");
    // The document environment and the verbatim ones leave the depth alone: text inside the
    // document still stands at depth 0, and the classifier skips verbatim bodies together with
    // their closing lines, so a count raised here would not come down again.
    if (!name || *name == "document" || one_of(*name, kVerbatimEnvironments) || is_verbatim_environment(*name)) {
      if (name && *name == "document" && begin && depth == 0) opens = true;
      continue;
    }
    if (begin) {
      ++depth;
    } else if (depth > 0) {
      // A stray \end at depth 0 is ignored, since the unsigned count would wrap round.
      --depth;
    }
  }
  return opens;
}

// Exact, case-sensitive names. This list and kVerbatimEnvironments overlap but differ ("comment"
// is only there, "Verbatim" and "ditaa" only here), which is why the callers in this file test
// both.
bool is_verbatim_environment(std::string_view name) {
  static constexpr std::string_view kNames[] = {"verbatim",  "verbatim*",  "Verbatim", "Verbatim*", "BVerbatim",
                                                "LVerbatim", "lstlisting", "minted",   "ditaa"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool starts_with_setup_command(std::string_view line) {
  if (!line.starts_with('\\')) return false;
  std::size_t end = 1;
  while (end < line.size() && is_ascii_letter(line[end])) ++end;
  if (end == 1) return false;
  // The name is looked up with a space on each side, as the list is written, so only whole names
  // match: "\in" becomes " in " and is not taken for the start of "input".
  std::string word = " ";
  word.append(line.substr(1, end - 1)).push_back(' ');
  return kSetupCommands.find(word) != std::string_view::npos;
}

// Goes through the lines once and collects signs of a document; a sign once found is not taken
// back, and text that shows none stays a lone formula.
LatexSourceKind classify_latex_source(std::string_view text) {
  LatexSourceKind kind;
  bool setup_seen = false, other_seen = false;
  std::optional<std::string> verbatim;
  bool text_seen = false, blank_after_text = false;
  std::size_t depth = 0;  // environments open, the document's own aside
  TextLines lines(text);
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string cut = strip_latex_comment(*raw);
    // Inside verbatim the uncut line is used, because "%" is an ordinary character there and
    // cutting at it could hide the closing \end.
    const std::string_view line = trim_unicode_white_space(verbatim ? std::string_view(*raw) : std::string_view(cut));
    if (verbatim) {
      if (contains(line, "\\end{" + *verbatim + "}")) verbatim.reset();
      continue;
    }
    if (line.empty()) {
      // A comment line is no paragraph break.
      if (trim_unicode_white_space(*raw).empty() && text_seen) blank_after_text = true;
      continue;
    }
    // The flag is acted on only when more text follows, so blank lines before or after a formula
    // do not make it a document.
    if (blank_after_text) kind.document = true;  // a second paragraph
    text_seen = true;
    if (starts_with_setup_command(line)) {
      setup_seen = true;
    } else {
      other_seen = true;
    }
    // Only a document environment outside every other environment is the document's own:
    // an example environment may hold a whole example document.
    if (opens_document_outside_environments(line, depth)) kind.document = kind.has_document_environment = true;
    if (contains(line, "\\documentclass") || contains(line, "\\end{document}")) kind.document = true;
    for (const std::string_view command :
         {"\\part", "\\chapter", "\\section", "\\subsection", "\\subsubsection", "\\paragraph"}) {
      const std::size_t at = line.find(command);
      if (at == std::string_view::npos) continue;
      const std::size_t after = at + command.size();
      // The character after the name tells the command from a longer one: "\partial" contains
      // "\part" but goes on with "i", so it is no sectioning.
      if (after < line.size() && (line[after] == '{' || line[after] == '*' || line[after] == '[')) kind.document = true;
    }
    if (const std::optional<std::string_view> name = latex_environment_name(line, "\\begin{")) {
      if (one_of(*name, kVerbatimEnvironments) || is_verbatim_environment(*name)) {
        verbatim = std::string(*name);
        kind.document = true;
        continue;
      }
      // An environment in neither the verbatim nor the math lists is taken for one of text.
      if (!one_of(*name, kMathEnvironments)) kind.document = true;
    }
    if (has_words(line)) kind.document = true;
  }
  // Decided after the last line, since one line of another kind is enough to undo it: \newcommand
  // lines followed by a formula remain a formula.
  if (setup_seen && !other_seen) kind.document = true;
  return kind;
}

// Joins the stripped lines with "\n". The separator is added only once there is output, so leading
// lines that strip to nothing vanish, and positions in the result are not positions in `text`.
std::string strip_latex_comment_lines(std::string_view text) {
  std::string out;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    if (!out.empty()) out.push_back('\n');
    out += strip_latex_comment(*line);
  }
  return out;
}

// Returns the first non-empty name, line by line; within a line the commands are tried in the
// order of the list, not by their place. An empty name or an unclosed brace moves the search on.
std::optional<std::string> first_input_file(std::string_view text) {
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    const std::string cut = strip_latex_comment(*line);
    for (const std::string_view command : {"\\input", "\\include", "\\InputIfFileExists", "\\DocInput"}) {
      std::size_t at = cut.find(command);
      if (at == std::string::npos) continue;
      at += command.size();
      // A letter here means a longer command, as in "\includegraphics", where "\include" is
      // followed by "g".
      if (at < cut.size() && is_ascii_letter(cut[at])) continue;
      while (at < cut.size() && (cut[at] == ' ' || cut[at] == '\t')) ++at;
      std::string name;
      if (at < cut.size() && cut[at] == '{') {
        const std::size_t close = cut.find('}', at);
        if (close == std::string::npos) continue;
        name = cut.substr(at + 1, close - at - 1);
      } else {
        while (at < cut.size() && cut[at] != ' ' && cut[at] != '\t' && cut[at] != '\\') name.push_back(cut[at++]);
      }
      const std::string_view trimmed = trim_unicode_white_space(name);
      if (!trimmed.empty()) return std::string(trimmed.substr(0, 256));
    }
  }
  return std::nullopt;
}

// Valid UTF-8 without a declared encoding, and anything declared as UTF-8, is copied unchanged;
// other input is converted byte by byte. A declared single-byte encoding wins even when the bytes
// would also pass as UTF-8.
LatexSourceText decode_latex_source(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  LatexSourceText out;
  // The declared encoding: the options of the first \usepackage[...]{inputenc} outside comments.
  std::string_view declared;
  TextLines lines(raw);
  while (const std::optional<std::string_view> line = lines.next()) {
    const std::string cut = strip_latex_comment(*line);
    const std::size_t at = cut.find("{inputenc}");
    if (at == std::string::npos) continue;
    const std::size_t open = cut.rfind('[', at), close = cut.rfind(']', at);
    // Loading inputenc without options declares nothing, and the search stops there: the first
    // line that names the package decides.
    if (open == std::string::npos || close == std::string::npos || close < open) break;
    const std::string options = ascii_lower(cut.substr(open + 1, close - open - 1));
    for (const std::string_view name : {"utf8x", "utf8", "latin1", "latin9", "cp1252", "ansinew"}) {
      if (options.find(name) != std::string::npos) {
        // The view refers to a string literal from the list, not to `options`, so it stays valid
        // after the loop.
        declared = name;
        break;
      }
    }
    break;
  }
  const bool utf8 = is_valid_utf8(raw);
  if (declared == "utf8" || declared == "utf8x" || (declared.empty() && utf8)) {
    // The text is still returned beside the error, with its invalid bytes in it, so a caller has
    // to look at `error` first.
    if (!utf8) out.error = "LaTeX file is not valid UTF-8: " + utf8_error_text(raw).value_or("");
    out.text = std::string(raw);
    return out;
  }
  if (declared.empty()) out.warning = std::string(kLatin1Notice);
  static constexpr char32_t kLatin9[8][2] = {{0xA4, 0x20AC}, {0xA6, 0x160}, {0xA8, 0x161}, {0xB4, 0x17D},
                                             {0xB8, 0x17E},  {0xBC, 0x152}, {0xBD, 0x153}, {0xBE, 0x178}};
  static constexpr char32_t kCp1252[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                           0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  out.text.reserve(bytes.size() + bytes.size() / 8);
  for (const std::uint8_t b : bytes) {
    // A Latin-1 byte has the value of its code point (0xE9 is U+00E9), so the tables below hold
    // only what differs from that.
    char32_t c = b;
    if (declared == "latin9") {
      for (const auto& pair : kLatin9) {
        if (pair[0] == b) c = pair[1];
      }
    } else if ((declared == "cp1252" || declared == "ansinew") && b >= 0x80 && b <= 0x9F) {
      // The range test keeps the index within the 32 entries: 0x80 gives 0 and 0x9F gives 31.
      c = kCp1252[b - 0x80];
    }
    append_utf8(out.text, c);
  }
  return out;
}

}  // namespace lq
