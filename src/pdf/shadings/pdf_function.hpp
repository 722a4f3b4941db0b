// PDF functions: sampled (type 0), exponential (type 2), stitching (type 3) and PostScript
// calculator (type 4) functions, and arrays of functions that give one output each.
//
// A function object is read once into a parsed record (`PdfFunction`): the keys, the decoded
// sample data, the tokenized calculator program. Records are kept per page in the document's
// function cache (keyed by the object's id), so a Separation image or a shading that samples
// its function thousands of times reads and decodes the function once. Evaluating a record
// gives exactly what reading the object again at every call would give.
//
// Nothing here fails loudly: a malformed function is a record whose evaluation gives none,
// and callers word that in their own messages ("uses an unsupported function"). Every
// evaluation runs under the budgets below; records are immutable once built and may be
// shared by every caller on the document's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/objects/pdf_object.hpp"

namespace lq::pdf {

// Functions nested deeper than this (array elements and stitching sub-functions count one
// level each; the outside call is depth 0) give none.
inline constexpr int kMaxFunctionDepth = 16;
// Decoded bytes of one sampled function's stream and of one calculator program.
inline constexpr std::uint64_t kMaxSampledFunctionBytes = 64u << 20;
inline constexpr std::uint64_t kMaxCalculatorProgramBytes = 1u << 20;
// A function array longer than this gives none: no colour space or shading needs more
// than a few dozen outputs, and each element costs an evaluation.
inline constexpr std::size_t kMaxFunctionArrayLength = 256;
// Parsed records one outside function may consist of (a shared sub-function counts once
// per nesting depth it is reached at); past it the function gives none.
inline constexpr std::size_t kMaxFunctionNodes = 4096;
// Records evaluated in one outside evaluation. The depth limit bounds nesting but not
// breadth: arrays of arrays multiply the work at each level. Past it, none.
inline constexpr std::uint64_t kMaxFunctionVisits = 4096;
// Decoded sample data the function cache of one page keeps; sampled functions beyond it
// decode their stream at each evaluation instead.
inline constexpr std::uint64_t kMaxCachedFunctionBytes = 256u << 20;

struct PdfFunction;
using PdfFunctionPtr = std::shared_ptr<const PdfFunction>;

// The parsed record of a function object (a dictionary, a stream, an array or a reference
// to one of these), read through the document's function cache. Never null: a malformed
// object gives a record that evaluates to none.
PdfFunctionPtr load_pdf_function(PdfDocument& document, const PdfObject& function);

// Outputs of a record at the given inputs; none when the function cannot be evaluated
// there (a malformed entry, a missing sub-function, a budget spent).
std::optional<std::vector<double>> evaluate_pdf_function(const PdfFunction& function, std::span<const double> inputs);

// The function object evaluated at the inputs, starting at nesting `depth` (0 for every
// outside call): load_pdf_function, then evaluate_pdf_function.
std::optional<std::vector<double>> parse_pdf_function(PdfDocument& document, const PdfObject& function,
                                                      std::span<const double> inputs, int depth);

// Drops the parsed records the document keeps (the page renderer calls it per page).
void clear_pdf_function_cache(PdfDocument& document);

// ---------------------------------------------------------------------------------------
// Pieces of the evaluator, for the tests and the shading code.

// The bits from index x bits for `bits` bits (1 to 32), most significant first; none when
// the position overflows or the bits run past the end of the data.
std::optional<std::uint32_t> read_sample_bits(std::span<const std::uint8_t> data, std::uint64_t index,
                                              std::uint32_t bits);
// Output j = c0 + f (c1 - c0) for j < max(len C0, len C1): c0 = C0[j] (0 past its end),
// c1 = C1[j] (c0 past its end).
std::vector<double> interpolate_exponential_outputs(std::span<const double> c0, std::span<const double> c1, double f);
// The Encode a sampled function has without one: 0 and Size - 1 per input (0 and 0 for a
// Size of 0).
std::vector<double> default_sample_encode(std::span<const std::uint64_t> sizes);
// The Encode of a stitching function without one: [0 1].
std::vector<double> default_stitching_encode();
// The Domain of axial and radial shadings without one: [0 1].
std::vector<double> default_unit_domain();

// ---------------------------------------------------------------------------------------
// The PostScript calculator (ps_calculator.cpp).

// Limits of one evaluation: executed tokens (numbers, bools and procedure literals count as
// well as operators), values on the stack before each token, and procedures run by if and
// ifelse nested inside the program. Braces nested deeper than kMaxPostScriptBraceDepth are
// a tokenizing failure (such procedures could never run anyway).
inline constexpr std::uint64_t kMaxPostScriptSteps = 100000;
inline constexpr std::size_t kMaxPostScriptStack = 4096;
inline constexpr int kMaxPostScriptLevel = 64;
inline constexpr int kMaxPostScriptBraceDepth = 256;

struct PsToken;
using PsProcedure = std::shared_ptr<const std::vector<PsToken>>;

// One parsed element of a program. Operators keep the name as written and its table entry
// (kUnknownOperator for a name outside the table, which fails when executed).
struct PsToken {
  enum class Kind : std::uint8_t { Number, Bool, Procedure, Operator };
  Kind kind = Kind::Number;
  std::uint8_t op = 0;
  bool boolean = false;
  double number = 0;
  PsProcedure procedure;  // Procedure tokens (never null for them)
  std::string name;       // Operator tokens
};
inline constexpr std::uint8_t kUnknownOperator = 0xFF;

// One stack entry: a real, a bool or a procedure. Procedures are immutable, so copies share
// their token list.
struct PsValue {
  enum class Kind : std::uint8_t { Real, Bool, Procedure };
  Kind kind = Kind::Real;
  bool boolean = false;
  double real = 0;
  PsProcedure procedure;
};

// The tokens of a program text; none for an unbalanced or unclosed brace or braces nested
// deeper than kMaxPostScriptBraceDepth.
std::optional<std::vector<PsToken>> parse_postscript_program(std::string_view text);
// Runs the tokens on the stack at `level` under the shared step counter.
bool eval_postscript_function(const std::vector<PsToken>& tokens, std::vector<PsValue>& stack, std::uint64_t& steps,
                              int level);

// A tokenized program ready to run (what a type 4 record keeps): none when the bytes are
// not UTF-8 or do not tokenize.
struct PsProgram {
  std::vector<PsToken> tokens;
};
std::optional<PsProgram> compile_postscript_program(std::span<const std::uint8_t> bytes);
// The outputs of a compiled program on the inputs: the final stack bottom to top, or none
// when the run fails or leaves anything but finite reals.
std::optional<std::vector<double>> run_postscript_program(const PsProgram& program, std::span<const double> inputs);
// compile_postscript_program, then run_postscript_program.
std::optional<std::vector<double>> run_postscript_function(std::span<const std::uint8_t> bytes,
                                                           std::span<const double> inputs);

}  // namespace lq::pdf
