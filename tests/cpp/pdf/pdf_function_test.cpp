// PDF function records (sampled, exponential, stitching, arrays) and the PostScript
// calculator: outputs, clamping, the depth and breadth budgets, and the calculator's
// operators, limits and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"
#include "pdf/shadings/pdf_function.hpp"

namespace lq::pdf {
namespace {

using Values = std::vector<double>;

// A document whose objects 2.. are the given bodies (object 1 is the catalog).
struct FunctionDoc {
  // The bodies are taken by value so that the catalog can be put in front. Body i of the list
  // therefore becomes object i + 2, and the references written inside the bodies must follow that
  // numbering.
  explicit FunctionDoc(std::vector<std::string> bodies) {
    bodies.insert(bodies.begin(), "<< /Type /Catalog >>");
    auto loaded =
        PdfDocument::load(std::make_shared<const Bytes>(pdf_test::bytes_of(pdf_test::build_pdf(bodies))), 1 << 26);
    EXPECT_TRUE(loaded.ok());
    doc = std::move(*loaded);
  }
  // Object n (2 is the first body) evaluated at the inputs.
  std::optional<Values> eval(std::uint32_t n, Values inputs) {
    // The object is looked up again by number on each call, with generation 0 to match references
    // such as "3 0 R" in the bodies.
    return parse_pdf_function(*doc, doc->object({n, 0}), inputs, 0);
  }
  std::unique_ptr<PdfDocument> doc;
};

// Length is taken from the string's size, so binary data with zero bytes is counted in full as
// long as the caller built the string with an explicit length. The newline before endstream is not
// part of that count.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The ASSERT lines guard the dereference and the indexing below. They leave only this helper, so
// the calling test goes on with its next check after a failure.
void expect_values(const std::optional<Values>& got, const Values& want) {
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR((*got)[i], want[i], 1e-6) << i;  // reals are read as 32-bit floats
}

TEST(PdfFunction, Exponential) {
  // These bodies are objects 2 to 8 in order. Object 4 has three numbers in C0 but two in C1: the
  // number of outputs follows C0, and its third output stays 0.
  FunctionDoc d({"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>",
                 "<< /FunctionType 2 /Domain [0 2] /C0 [0] /C1 [1] /N 2 >>",
                 "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1] /N 1 >>",
                 "<< /FunctionType 2 /Domain [1 1] /C0 [0.2] /C1 [0.8] /N 1 >>",
                 "<< /FunctionType 2 /Domain [1 1] /C0 [0.2] /C1 [0.8] /N 0 >>", "<< /FunctionType 2 /Domain [0 1] >>",
                 "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C0 [0 0] /C1 [3 3] >>"});
  expect_values(d.eval(2, {0.5}), {0.25});
  // The Domain clamps the input but does not rescale it: x^N at x = 1.5 within [0 2].
  expect_values(d.eval(3, {1.5}), {2.25});
  // 5 is clamped to 2, the end of the Domain, and 2^2 = 4.
  expect_values(d.eval(3, {5}), {4});
  expect_values(d.eval(2, {-3}), {0});
  expect_values(d.eval(4, {0.5}), {0.5, 0.5, 0});
  expect_values(d.eval(5, {7}), {0.8});      // x = 1: C1
  expect_values(d.eval(6, {7}), {0.8});      // 1^0
  expect_values(d.eval(7, {0.25}), {0.25});  // C0 [0], C1 [1], N 1 by default
  expect_values(d.eval(8, {1}), {1, 1});     // Range clamps each output with both bounds
  EXPECT_FALSE(d.eval(2, {}).has_value());   // one input at least
}

TEST(PdfFunction, MalformedGivesNone) {
  // Object 3 differs from the valid object 7 only in writing its type as the real 2.0, so the type
  // has to be an integer. Object 4 fails because it has no Domain.
  FunctionDoc d({"<< /FunctionType 1 /Domain [0 1] >>", "<< /FunctionType 2.0 /Domain [0 1] >>",
                 "<< /FunctionType 2 /C0 [0] >>", "<< /FunctionType 5 /Domain [0 1] >>", "/NotAFunction",
                 "<< /FunctionType 2 /Domain [0 1] >>"});
  for (std::uint32_t n = 2; n <= 6; ++n) EXPECT_FALSE(d.eval(n, {0.5}).has_value()) << n;
  EXPECT_FALSE(d.eval(7, {0.5, 0.5}).has_value());  // Domain shorter than 2m numbers
}

TEST(PdfFunction, Stitching) {
  // f(x) = x, g(x) = 10 + x, stitched at 0.5.
  FunctionDoc d({"<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R 4 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
                 "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>",
                 "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [11] >>",
                 "<< /FunctionType 3 /Domain [0 1] /Functions [] >>",
                 "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R 4 0 R] >>",
                 "<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R] >>",
                 // Pieces that keep the outer Domain [0 100] while Encode maps into [0 1].
                 "<< /FunctionType 3 /Domain [0 100] /Bounds [50] /Encode [0 1 0 1] /Functions [<< /FunctionType 2 "
                 "/Domain [0 100] /C0 [0] /C1 [0.5] >> << /FunctionType 2 /Domain [0 100] /C0 [0.5] /C1 [1] >>] >>"});
  // 0.25 lies halfway through the first piece, [0 0.5]. Encode turns that into 0.5, and f(0.5) =
  // 0.5.
  expect_values(d.eval(2, {0.25}), {0.5});
  // A bound belongs to the piece on its right: 0.5 is encoded as 0 for g, which gives 10, where f
  // would have given 1.
  expect_values(d.eval(2, {0.5}), {10});
  expect_values(d.eval(2, {1}), {11});
  EXPECT_FALSE(d.eval(5, {0.5}).has_value());
  expect_values(d.eval(6, {0.2}), {10.2});     // without Bounds everything goes to the last
  EXPECT_FALSE(d.eval(7, {0.5}).has_value());  // refers to itself: past the depth limit
  // 25 is halfway through [0 50] and is encoded as 0.5. The piece's own Domain only clamps, so the
  // result is 0 + 0.5 * 0.5 = 0.25. Scaling by [0 100] once more would give a far smaller number.
  expect_values(d.eval(8, {25}), {0.25});
  expect_values(d.eval(8, {75}), {0.75});
}

TEST(PdfFunction, Sampled) {
  // The length is passed explicitly because the first byte is zero and would otherwise end the
  // literal.
  const std::string two = std::string("\x00\xFF", 2);
  // Objects 2 to 10. Object 3 has one byte where two samples are needed, and objects 4 to 6 each
  // spoil one entry of the valid object 2: Order 3, Size 0 and 3 bits per sample.
  FunctionDoc d({stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1]", two),
                 stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1]", "\x01"),
                 stream("/FunctionType 0 /Domain [0 1] /Order 3 /Size [2] /BitsPerSample 8 /Range [0 1]", two),
                 stream("/FunctionType 0 /Domain [0 1] /Size [0] /BitsPerSample 8 /Range [0 1]", two),
                 stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 3 /Range [0 1]", two),
                 // 2 x 2 grid, 4 bits per sample: 0 F / F 0, decoded into [0 30].
                 stream("/FunctionType 0 /Domain [0 1 0 1] /Size [2 2] /BitsPerSample 4 /Range [0 30]", "\x0F\xF0"),
                 "<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1] >>",
                 stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1] /Decode [1 0]", two),
                 stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1] /Order 1.2", two)});
  // The samples 0 and 255 decode to the ends of the Range, 0 and 1, and the input falls a quarter
  // of the way between them.
  expect_values(d.eval(2, {0.25}), {0.25});
  expect_values(d.eval(2, {1}), {1});
  EXPECT_FALSE(d.eval(3, {0.25}).has_value());
  for (std::uint32_t n = 4; n <= 6; ++n) EXPECT_FALSE(d.eval(n, {0.25}).has_value()) << n;
  expect_values(d.eval(7, {0, 0}), {0});
  expect_values(d.eval(7, {1, 0}), {30});
  // At the centre all four samples weigh the same: (0 + 15 + 15 + 0) / 4 = 7.5, half of the 4-bit
  // maximum 15, which decodes to 15 in [0 30].
  expect_values(d.eval(7, {0.5, 0.5}), {15});
  EXPECT_FALSE(d.eval(7, {0.5}).has_value());  // Size count must equal the inputs
  EXPECT_FALSE(d.eval(8, {0.5}).has_value());  // a dictionary has no samples
  // Decode [1 0] reverses the output: sample 0 becomes 1 and sample 255 becomes 0, so a quarter of
  // the way along gives 0.75.
  expect_values(d.eval(9, {0.25}), {0.75});
  expect_values(d.eval(10, {0.25}), {0.25});  // an Order that rounds to 1
  EXPECT_FALSE(d.eval(2, {0, 0, 0, 0, 0, 0, 0, 0, 0}).has_value());
}

TEST(PdfFunction, ReadSampleBits) {
  // The second argument is a sample index, not a bit offset, and bits are taken from the top of
  // each byte. Index 1 at 4 bits is the low half of 0xA5, which is 5. Index 1 at 12 bits covers
  // bits 12 to 23, which is 0xFFF.
  const std::uint8_t data[] = {0xA5, 0x0F, 0xFF, 0x01};
  EXPECT_EQ(read_sample_bits(data, 0, 1), 1u);
  EXPECT_EQ(read_sample_bits(data, 1, 1), 0u);
  EXPECT_EQ(read_sample_bits(data, 1, 4), 5u);
  EXPECT_EQ(read_sample_bits(data, 1, 12), 0xFFFu);
  EXPECT_EQ(read_sample_bits(data, 0, 32), 0xA50FFF01u);
  EXPECT_EQ(read_sample_bits(data, 1, 24), std::nullopt);
  // In 64 bits this index times 8 wraps to 2^64 - 8, and adding the 8 bits of the sample wraps to
  // 0. An end check done on wrapped numbers would accept it, so the overflow has to be caught.
  EXPECT_EQ(read_sample_bits(data, UINT64_MAX / 2, 8), std::nullopt);
}

TEST(PdfFunction, ArraysAndRange) {
  FunctionDoc d({"[3 0 R 4 0 R 5 0 R]", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>",
                 "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] >>",
                 "<< /FunctionType 2 /Domain [0 1] /C0 [5 6] /C1 [5 6] >>", "[]",
                 "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [3 3] /Range [0 1] >>", "[3 0 R 9 0 R]",
                 "<< /FunctionType 1 >>"});
  // An array gives one output per element, the first of each: object 5 yields 5 and 6, and the 6
  // is dropped.
  expect_values(d.eval(2, {0.25}), {0.25, 0.75, 5});
  // An empty array is a success with no outputs, not a failure.
  expect_values(d.eval(6, {0.25}), {});
  expect_values(d.eval(7, {0.5}), {1, 1.5});  // a Range of two numbers clamps one output
  // One bad element, object 9, fails the whole array even though object 3 is valid.
  EXPECT_FALSE(d.eval(8, {0.5}).has_value());
}

TEST(PdfFunction, BreadthIsBounded) {
  // Every level is an array of two references to the next: 2^16 leaves if evaluated as a
  // tree. The records are shared, and the evaluation budget stops the walk.
  std::vector<std::string> bodies;
  for (int level = 0; level < 16; ++level) {
    // Level 0 is object 2, so the next level is object level + 3. The last level, 15, points to
    // object 18, the leaf added after the loop.
    const int next = level + 3;
    bodies.push_back("[" + std::to_string(next) + " 0 R " + std::to_string(next) + " 0 R]");
  }
  bodies.push_back("<< /FunctionType 2 /Domain [0 1] >>");
  FunctionDoc d(bodies);
  EXPECT_FALSE(d.eval(2, {0.5}).has_value());
  // Object 16 holds object 17 twice, and that holds the leaf twice. Only two values come out
  // because each inner array contributes just its first output.
  expect_values(d.eval(16, {0.5}), {0.5, 0.5});  // three levels from the leaf: eight visits
  // Breadth is limited without nesting too: 300 references to one valid leaf in a flat array give
  // no result.
  std::string long_array = "[";
  for (int i = 0; i < 300; ++i) long_array += "3 0 R ";
  FunctionDoc wide({long_array + "]", "<< /FunctionType 2 /Domain [0 1] >>"});
  EXPECT_FALSE(wide.eval(2, {0.5}).has_value());
}

TEST(PdfFunction, CalculatorStream) {
  FunctionDoc d({stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 10]", "{ add dup 2 mul }"),
                 stream("/FunctionType 4 /Domain [0 1]", "{ 1 true eq }"), stream("/FunctionType 4 /Domain [0 1]", ""),
                 "<< /FunctionType 4 /Domain [0 1] >>"});
  expect_values(d.eval(2, {0.25, 0.5}), {0.75, 1.5});
  // The Range is applied to the final stack, not during the run: the sum 1.5 is clamped to 1,
  // while its double is computed from 1.5 and stays 3.
  expect_values(d.eval(2, {0.75, 0.75}), {1, 3});
  EXPECT_FALSE(d.eval(3, {0.5}).has_value());
  EXPECT_FALSE(d.eval(4, {0.5}).has_value());
  EXPECT_FALSE(d.eval(5, {0.5}).has_value());
}

TEST(PdfFunction, RecordsAreCachedAndCleared) {
  FunctionDoc d(
      {stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1]", std::string("\x00\xFF", 2))});
  const PdfObject object = d.doc->object({2, 0});
  PdfFunctionPtr a = load_pdf_function(*d.doc, object);
  PdfFunctionPtr b = load_pdf_function(*d.doc, object);
  EXPECT_EQ(a.get(), b.get());
  clear_pdf_function_cache(*d.doc);
  PdfFunctionPtr c = load_pdf_function(*d.doc, object);
  // The old record is still held by a and b after the clear, so the new one cannot land at the
  // same address and the comparison is reliable.
  EXPECT_NE(a.get(), c.get());
  expect_values(evaluate_pdf_function(*c, Values{0.5}), {0.5});
}

TEST(PdfFunction, Defaults) {
  const std::uint64_t sizes[] = {2, 3, 0};
  // Each size n gives the pair 0 and n - 1. A size of 0 gives 0 0 instead of wrapping around as an
  // unsigned subtraction would.
  EXPECT_EQ(default_sample_encode(sizes), (Values{0, 1, 0, 2, 0, 0}));
  EXPECT_EQ(interpolate_exponential_outputs(Values{0, 0, 0}, Values{1}, 0.5), (Values{0.5, 0, 0}));
  EXPECT_TRUE(interpolate_exponential_outputs({}, {}, 0.5).empty());
  EXPECT_EQ(default_stitching_encode(), (Values{0, 1}));
  EXPECT_EQ(default_unit_domain(), (Values{0, 1}));
}

// ---------------------------------------------------------------------------------------
// The calculator.

std::optional<Values> ps(const std::string& program, Values inputs = {}) {
  // This runs the calculator alone, with no Domain or Range, so the tests below see the stack
  // exactly as the program leaves it.
  return run_postscript_function(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(program.data()), program.size()), inputs);
}

TEST(PostScriptCalculator, Results) {
  struct Case {
    const char* program;
    Values inputs;
    Values outputs;
  };
  // Inputs and outputs are listed from the bottom of the stack to the top. Division truncates
  // toward zero (-7 = -3 * 2 - 1), halves round away from zero, and bit operators truncate reals
  // first: 1.9 and 2.9 become 1 and 2, whose "and" is 0. Shifts work on signed 64-bit integers, so
  // 1 shifted by 63 is the most negative one. Angles are in degrees, with atan giving 270 instead
  // of -90. Comparing a number with a boolean is false, not an error.
  const Case cases[] = {
      {"{ }", {1, 2}, {1, 2}},
      {"", {1, 2}, {1, 2}},
      {"{ 2 1 roll }", {1, 2}, {2, 1}},
      {"{ 3 1 roll }", {1, 2, 3}, {3, 1, 2}},
      {"{ 3 -1 roll }", {1, 2, 3}, {2, 3, 1}},
      {"{ 0 copy }", {1}, {1}},
      {"{ 2 copy }", {1, 2}, {1, 2, 1, 2}},
      {"{ 1 index }", {1, 2}, {1, 2, 1}},
      {"{ -7 2 mod }", {}, {-1}},
      {"{ -7 2 idiv }", {}, {-3}},
      {"{ 2.5 round -2.5 round }", {}, {3, -3}},
      {"{ 1 63 bitshift }", {}, {-9223372036854775808.0}},
      {"{ -8 -1 bitshift }", {}, {-4}},
      {"{ 1.9 2.9 and }", {}, {0}},
      {"{ 5 not }", {}, {-6}},
      {"{ 1 true eq { 7 } { 8 } ifelse }", {}, {8}},
      {"{ 0 0 atan }", {}, {0}},
      {"{ 0 -1 atan }", {}, {180}},
      {"{ -1 0 atan }", {}, {270}},
      {"{ 1 % comment } add\n 2 }", {}, {1, 2}},
      {"{ 1e2 }", {}, {100}},
      {"{ 90 sin 0 cos 100 log 4 sqrt 2 10 exp }", {}, {1, 1, 2, 2, 1024}},
      {"{ 3 2 gt 2 3 gt xor { 1 } if }", {}, {1}},
      {"{ 1.5 floor 1.5 ceiling -1.5 truncate -1.5 cvi 3 cvr -4 abs 4 neg }", {}, {1, 2, -1, -1, 3, 4, -4}},
      {"{ 1 2 ne 1 1 eq and { 5 } if }", {}, {5}},
      {"{ 1 2 exch pop }", {}, {2}},
      {"{ 6 3 xor 6 3 or }", {}, {5, 7}},
      {"{ 2 3 le { 1 } { 0 } ifelse 3 3 lt { 1 } { 0 } ifelse }", {}, {1, 0}},
  };
  for (const Case& c : cases) {
    auto got = ps(c.program, c.inputs);
    ASSERT_TRUE(got.has_value()) << c.program;
    EXPECT_EQ(*got, c.outputs) << c.program;
  }
}

TEST(PostScriptCalculator, Failures) {
  // "1 true eq" runs but leaves a boolean, and only numbers may remain at the end. "inf" and "nan"
  // are unknown words, although Infinity and NaN are read as numbers. Text after the closing brace
  // fails as well.
  const char* programs[] = {"{ 0 1 roll }",  "{ 5 0 idiv }",   "{ 1 0 div }",    "{ 1 64 bitshift }", "{ true 1 and }",
                            "{ 1 true eq }", "{ 1 { 2 } if }", "1 2 } add",      "{ 1 2 add",         "{ 16#FF }",
                            "{ /x }",        "{ inf }",        "{ -1 sqrt }",    "{ 0 ln }",          "{ pop }",
                            "{ 1 -1 copy }", "{ 1 1 index }",  "{ 1 2 3 roll }", "{ { } }",           "{ 1 0 mod }",
                            "{ inf floor }", "{ nan abs }",    "{ 1 2 }x"};
  for (const char* p : programs) EXPECT_FALSE(ps(p).has_value()) << p;
  // Invalid UTF-8.
  EXPECT_FALSE(ps(std::string("{ 1 \xFF }")).has_value());
}

TEST(PostScriptCalculator, Limits) {
  // 100000 executed tokens pass, one more fails, also spread over procedures.
  std::string program = "{";
  // Each round adds two tokens, a push and a pop, which makes 100000 while the stack never holds
  // more than one value.
  for (int i = 0; i < 50000; ++i) program += " 1 pop";
  EXPECT_TRUE(ps(program + " }").has_value());
  EXPECT_FALSE(ps(program + " 1 }").has_value());
  std::string nested = "{";
  for (int i = 0; i < 49998; ++i) nested += " 1 pop";
  EXPECT_TRUE(ps(nested + " true { } if }").has_value());         // 99996 + 3 + 0 tokens
  // The tokens of a procedure count toward the same total as its caller's when it runs: 99999 plus
  // the push and the pop is 100001.
  EXPECT_FALSE(ps(nested + " true { 1 pop } if }").has_value());  // 99999 + 2
  // 64 levels of procedures run; 65 fail.
  auto levels = [](int n) {
    // For n = 2 this builds "{ true { true { 7 } if } if }". The outermost braces are not counted
    // in n.
    std::string p = "{ ";
    for (int i = 0; i < n; ++i) p += "true { ";
    p += "7 ";
    for (int i = 0; i < n; ++i) p += "} if ";
    return p + "}";
  };
  EXPECT_EQ(ps(levels(64)), (Values{7}));
  EXPECT_FALSE(ps(levels(65)).has_value());
  // Deep braces fail as text, without deep recursion.
  EXPECT_FALSE(ps(std::string(100000, '{') + std::string(100000, '}')).has_value());
  // The stack limit applies before each token: 4097 values can be left at the end.
  std::string stack = "{";
  // Before the 4097th push the stack holds 4096 values, which is still accepted. One more token
  // would start with 4097 and fail, as the check with an extra 1 shows.
  for (int i = 0; i < 4097; ++i) stack += " 1";
  auto values = ps(stack + " }");
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->size(), 4097u);
  EXPECT_FALSE(ps(stack + " 1 }").has_value());
  EXPECT_FALSE(ps("{ 1 4096 copy }").has_value());
}

TEST(PostScriptCalculator, NumbersAndWords) {
  EXPECT_EQ(ps("{ +.5 5. -0.25e1 1E-2 }"), (Values{0.5, 5, -2.5, 0.01}));
  auto big = ps("{ 1e400 }");
  EXPECT_FALSE(big.has_value());  // an infinity left on the stack
  EXPECT_EQ(ps("{ 1e-400 }"), (Values{0}));
  // An infinity may be used during the run as long as none is left at the end. NaN does not equal
  // itself, so the 2 is never pushed.
  EXPECT_EQ(ps("{ Infinity 0 gt { 1 } if NaN NaN eq { 2 } if }"), (Values{1}));
  EXPECT_FALSE(ps("{ 1e }").has_value());
  EXPECT_FALSE(ps("{ . }").has_value());
  // Words are case-sensitive: only the lower-case "true" is known.
  EXPECT_FALSE(ps("{ True }").has_value());
  // Vertical tab is no white space: "1\v2" is one unknown word.
  EXPECT_FALSE(ps("{ 1\v2 }").has_value());
}

}  // namespace
}  // namespace lq::pdf
