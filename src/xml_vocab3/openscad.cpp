// The "openscad" format: its content sniffer and its converter entry, an OpenSCAD source
// scanned line by line into counts of modules, functions, primitives, transforms, booleans
// and references, with the declared names. The source is never evaluated, and the files that
// `include` and `use` name are listed by count, never read.
#include "xml_vocab3/xml_vocab3.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"
#include "xml_vocab3/text_sources.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;

// The calls and declarations that open OpenSCAD statements: primitives, transforms,
// booleans, extrusions and imports, then the declaration and library keywords.
constexpr std::string_view kStatementCalls[] = {
    "cube",           "sphere",         "cylinder", "polyhedron", "square",     "circle",     "polygon",
    "text",           "translate",      "rotate",   "scale",      "resize",     "mirror",     "multmatrix",
    "color",          "offset",         "hull",     "minkowski",  "union",      "difference", "intersection",
    "linear_extrude", "rotate_extrude", "import",   "surface",    "projection", "render",     "children",
};

// Whether a statement (a line, or a piece of one after a ';') opens like OpenSCAD: an
// optional modifier character, then a known call with its parenthesis, a module
// declaration, a library reference, a special variable, or a function declared with '='.
bool opens_statement(std::string_view s) {
  s = skip_unicode_white_space(s);
  // A modifier stands right before its statement ("#cube(1);"); with a blank after it, a
  // '#' opens a comment of a configuration file or a script.
  if (!s.empty() && (s.front() == '#' || s.front() == '%' || s.front() == '!' || s.front() == '*')) s.remove_prefix(1);
  if (s.starts_with("use <") || s.starts_with("include <")) return true;
  // A special variable set: "$fn = 64". Other variables of shells and style sheets
  // ("$fname", "$factor: 10") only begin the same way.
  if (s.starts_with("$fn") || s.starts_with("$fa") || s.starts_with("$fs")) {
    return skip_unicode_white_space(s.substr(3)).starts_with('=');
  }
  // "module name(...)": the keyword, a name and its parameter list.
  if (s.starts_with("module ")) {
    std::string_view rest = skip_unicode_white_space(s.substr(7));
    std::size_t n = 0;
    while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '_')) ++n;
    return n > 0 && skip_unicode_white_space(rest.substr(n)).starts_with('(');
  }
  // OpenSCAD functions are expressions: "function f(x) = x * 2;". A script's function has
  // a block instead.
  if (s.starts_with("function ")) return contains(s, "=") && !contains(s, "{");
  for (std::string_view call : kStatementCalls) {
    if (!s.starts_with(call)) continue;
    const std::string_view after = skip_unicode_white_space(s.substr(call.size()));
    if (after.starts_with('(')) return true;
  }
  return false;
}

// Tokens of script languages that OpenSCAD lacks: arrows and strict comparisons.
bool has_script_operator(std::string_view line) {
  return contains(line, "=>") || contains(line, "===") || contains(line, "!==");
}

}  // namespace

// OpenSCAD source: a statement of the language at the start of a line (or after a ';' on
// it), a '{' or a ';' somewhere, and none of the constructs of JavaScript, TypeScript,
// Python, C or the like, whose transform calls (translate(, rotate() and function
// declarations read the same.
bool sniff_openscad(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // OpenSCAD source never begins with '<'; markup that mentions translate( does.
  if (begins_like_markup(text)) return false;
  if (!contains_any(text, {"{", ";"})) return false;
  if (has_program_source_line(text)) return false;
  bool statement = false;
  bool script = false;
  vocab_sniff::any_line(text, 0, [&](std::string_view raw) {
    const std::string_view line = skip_unicode_white_space(raw);
    if (line.starts_with("//")) return false;
    if (has_script_operator(line)) {
      script = true;
      return true;
    }
    if (line.starts_with("/*") || (line.starts_with('*') && !opens_statement(line))) return false;
    for (std::size_t start = 0; !statement && start <= line.size();) {
      const std::size_t end = std::min(line.find(';', start), line.size());
      statement = opens_statement(line.substr(start, end - start));
      start = end + 1;
    }
    return false;
  });
  return statement && !script;
}

namespace {

constexpr std::uint64_t kInputCap = 134217728;
constexpr std::uint64_t kMaxLines = 2000000;
constexpr std::size_t kMaxLineBytes = 1048576;
constexpr std::size_t kMaxRows = 100000;
constexpr std::size_t kMaxDefinitions = 100000;

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool follows_call(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '('; }

// Occurrences of the keyword that stand as a word and are followed by white space or '(',
// searched without overlap.
std::uint64_t count_keyword_calls(std::string_view text, std::string_view keyword) {
  std::uint64_t count = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(keyword, from);
    if (at == std::string_view::npos) return count;
    const std::size_t after = at + keyword.size();
    const bool before_ok = at == 0 || !word_char(text[at - 1]);
    if (before_ok && after < text.size() && follows_call(text[after])) xml_kit::bump(count);
    from = after;
  }
}

// The line's code: comments removed (a block comment may carry over to the next line), with
// double-quoted strings (backslash escapes included) passed over whole so that a "//" or
// "/*" inside one is text, not a comment.
std::string strip_comments(std::string_view line, bool& in_block) {
  std::string code;
  code.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (in_block) {
      if (line[i] == '*' && i + 1 < line.size() && line[i + 1] == '/') {
        in_block = false;
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    const char c = line[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, line.size());
      code.append(line.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      in_block = true;
      i += 2;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      break;
    } else {
      code.push_back(c);
      ++i;
    }
  }
  return code;
}

std::optional<std::string> definition_name(std::string_view code, std::string_view keyword) {
  const std::size_t at = code.find(keyword);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = trim_start_unicode_white_space(code.substr(at + keyword.size()));
  const std::size_t stop = rest.find_first_of("({=");
  if (stop == std::string_view::npos) return std::nullopt;
  const std::string_view name = trim_unicode_white_space(rest.substr(0, stop));
  if (name.empty() || !std::all_of(name.begin(), name.end(), word_char)) return std::nullopt;
  if (name.size() > 512) return std::string(name.substr(0, 512)) + "\xE2\x80\xA6";
  return std::string(name);
}

struct Counts {
  std::uint64_t lines = 0;
  std::uint64_t assignments = 0;
  std::uint64_t modules = 0;
  std::uint64_t functions = 0;
  std::uint64_t primitives = 0;
  std::uint64_t transforms = 0;
  std::uint64_t booleans = 0;
  std::uint64_t imports = 0;
  std::uint64_t use = 0;
  std::uint64_t include = 0;
};

constexpr std::array<std::string_view, 9> kPrimitives{"cube",   "sphere", "cylinder", "polyhedron", "polygon",
                                                      "square", "circle", "text",     "surface"};
constexpr std::array<std::string_view, 8> kTransforms{"linear_extrude", "rotate_extrude", "translate",  "rotate",
                                                      "scale",          "mirror",         "multmatrix", "projection"};
constexpr std::array<std::string_view, 5> kBooleans{"union", "difference", "intersection", "hull", "minkowski"};

template <std::size_t N>
void add_all(std::uint64_t& counter, std::string_view code, const std::array<std::string_view, N>& keywords) {
  for (const std::string_view keyword : keywords) xml_kit::bump(counter, count_keyword_calls(code, keyword));
}

}  // namespace

ConvertResult convert_openscad_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kInputCap);
  if (bytes.size() > cap) {
    return ConvertError::limit("OpenSCAD input exceeds maximum bytes (" + std::to_string(cap) + ")");
  }
  if (const std::optional<std::string> fault = utf8_error_text(bytes)) {
    return ConvertError::invalid("OpenSCAD input must be UTF-8: " + *fault);
  }
  Counts counts;
  std::vector<std::string> definitions;
  bool in_block = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    at = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (counts.lines >= kMaxLines) return ConvertError::limit("OpenSCAD lines exceed 2000000");
    if (line.size() > kMaxLineBytes) return ConvertError::limit("OpenSCAD line exceeds 1048576 bytes");
    ++counts.lines;
    const std::string code = strip_comments(line, in_block);
    add_all(counts.primitives, code, kPrimitives);
    add_all(counts.transforms, code, kTransforms);
    add_all(counts.booleans, code, kBooleans);
    const std::uint64_t modules = count_keyword_calls(code, "module");
    const std::uint64_t functions = count_keyword_calls(code, "function");
    xml_kit::bump(counts.modules, modules);
    xml_kit::bump(counts.functions, functions);
    xml_kit::bump(counts.imports, count_keyword_calls(code, "import"));
    xml_kit::bump(counts.use, count_keyword_calls(code, "use"));
    xml_kit::bump(counts.include, count_keyword_calls(code, "include"));
    xml_kit::bump(counts.assignments, static_cast<std::uint64_t>(std::count(code.begin(), code.end(), '=')));
    for (const auto& [keyword, found] : {std::pair<std::string_view, std::uint64_t>{"module", modules},
                                         std::pair<std::string_view, std::uint64_t>{"function", functions}}) {
      if (found == 0) continue;
      if (std::optional<std::string> name = definition_name(code, keyword)) {
        if (definitions.size() < kMaxDefinitions) definitions.push_back(std::move(*name));
      }
    }
  }
  if (in_block) return ConvertError::invalid("OpenSCAD source has an unterminated block comment");
  if (counts.modules == 0 && counts.functions == 0 && counts.primitives == 0 && counts.transforms == 0 &&
      counts.imports == 0 && counts.use == 0 && counts.include == 0) {
    return ConvertError::invalid("OpenSCAD source contains no recognized language constructs");
  }
  const auto t = [](std::uint64_t v) { return std::to_string(v); };
  xml_kit::SummaryRows rows("OpenSCAD", kMaxRows);
  LQ_TRY(rows.push("Source", "OpenSCAD", "lines=" + t(counts.lines) + " assignments=" + t(counts.assignments)));
  LQ_TRY(rows.push("Declarations", t(counts.modules),
                   "functions=" + t(counts.functions) + " definitions=" + t(definitions.size())));
  LQ_TRY(rows.push("Geometry", t(counts.primitives),
                   "transforms=" + t(counts.transforms) + " booleans=" + t(counts.booleans)));
  LQ_TRY(rows.push("References", t(counts.imports), "use=" + t(counts.use) + " include=" + t(counts.include)));
  for (const std::string& name : definitions) {
    if (rows.size() >= kMaxRows) break;
    LQ_TRY(rows.push("Definition", name, "name only; body not executed"));
  }
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document(
      "OpenSCAD source",
      "OpenSCAD is a programmable CAD language. This preview reports inert source structure and never evaluates it.",
      std::move(rows));
  pages.notices = {
      "OpenSCAD modules, functions, expressions, loops and geometry were not executed; the preview is not a rendered "
      "solid model",
      "import(), use(), include(), surface() and file-like references were counted only; no referenced file, URL or "
      "library was opened"};
  static constexpr xml_kit::XmlSummaryReader kStamp{
      .format_id = "openscad",
      .kind_label = "OpenSCAD source",
      .description =
          "OpenSCAD source was scanned as inert CAD code; geometry, expressions, imports and external "
          "files were not executed",
      .input_label = "OpenSCAD input",
      .xml_label = "OpenSCAD",
      .input_cap = kInputCap,
      .limits = {},
  };
  return xml_kit::render_summary(kStamp, std::move(pages), options, sink);
}

ConvertResult convert_openscad(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kInputCap), "OpenSCAD input"));
  return convert_openscad_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options,
                                sink);
}

}  // namespace lq
