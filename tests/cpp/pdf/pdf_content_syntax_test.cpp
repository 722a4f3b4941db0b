// Content tokenizer, comment removal, keyword scans and inline-image recovery.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <string>
#include <vector>

#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// Checks, table by table, how PDF content bytes become operations and how inline images are cut
// out of them. Small builders turn text into spans, run the recovery on a throwaway page, and
// flatten operations and operands to strings the tables can compare. The tests go from the
// tokenizer through comment removal and keyword scans to whole image recoveries, then to the
// probes and the decoder that judge where image data end. Spans made here borrow the string's
// bytes, so the string has to live as long as the span is read. The last groups feed very large
// inputs to keep the search cost linear.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// 1 << 20 is 1048576 bytes, far above what the small cases decode, so the limit matters just in
// the tests that pass their own.
constexpr std::uint64_t kLimit = 1 << 20;

// Holds both outcomes of one recovery. On failure ops stays empty and error is set; warnings are
// filled either way.
struct Recovery {
  std::vector<PdfOperation> ops;
  std::vector<std::string> warnings;
  std::optional<ConvertError> error;
};

// The page exists to collect warnings, which the recovery reports there and not in its result.
// They are copied out before the result is examined, so a failed call still shows what it had
// warned about.
Recovery recover(const std::string& content, std::uint64_t limit = kLimit) {
  Page page = new_page(1, "pdf", 100, 100);
  auto r = recover_inline_images(span_of(content), limit, page);
  Recovery out;
  out.warnings = page.warnings;
  if (r.ok()) {
    // Moves the operations out of the result, which is not read again on this path.
    out.ops = std::move(*r);
  } else {
    out.error = r.error();
  }
  return out;
}

// Joins operator names with single spaces, so one string comparison checks number, order and
// spelling at once: q, BI and Q give "q BI Q".
std::string op_names(const std::vector<PdfOperation>& ops) {
  std::string s;
  for (const auto& op : ops) s += (s.empty() ? "" : " ") + op.op;
  return s;
}

// A compact text of one operand, for tables.
std::string show(const PdfObject& o) {
  switch (o.kind()) {
    case PdfKind::Null: return "null";
    case PdfKind::Bool: return *o.as_bool() ? "true" : "false";
    case PdfKind::Int: return "i" + std::to_string(*o.as_int());
    case PdfKind::Real: {
      // %g keeps six significant digits and drops trailing zeros, which sets the spelling in the
      // tables: 4. shows as r4, -0.0 as r-0 and twenty nines as r1e+20.
      char buf[64];
      std::snprintf(buf, sizeof buf, "r%g", *o.as_real());
      return buf;
    }
    case PdfKind::Name: return "/" + *o.as_name();
    case PdfKind::String: return "(" + *o.as_string() + ")";
    case PdfKind::Array: {
      std::string s = "[";
      // Nested arrays recurse, and the index test puts a space before every element but the first.
      for (std::size_t i = 0; i < o.size(); ++i) s += (i ? " " : "") + show(o.at(i));
      return s + "]";
    }
    case PdfKind::Dict: {
      std::string s = "<<";
      // A space follows every value, so a dictionary ends in " >>" when it has entries. The order
      // is that of keys(), not of the content: /MCID 3 /Lang (en) is expected as "/Lang (en) /MCID
      // i3 ".
      for (const auto& k : o.keys()) s += "/" + k + " " + show(o.get(k)) + " ";
      return s + ">>";
    }
    case PdfKind::Stream: return "stream";
  }
  return "?";
}

// Operands are parted by one space, but names are shown undecorated, so a name ending in a space
// gives two: /A#20 followed by 1 reads "/A  i1".
std::string operands_of(const PdfOperation& op) {
  std::string s;
  for (const auto& o : op.operands) s += (s.empty() ? "" : " ") + show(o);
  return s;
}

// Operator names cover the entire content, while operands are compared for the first operation
// alone; a case that is about operands has to put them there.
struct TokenCase {
  const char* name;
  std::string content;
  std::string expected_ops;       // operator names
  std::string expected_operands;  // operands of the first operation
};

TEST(PdfContentTokenizer, OperandsOfEveryKind) {
  // Some values worth tracing: in the literal string, \101 is octal for 65, "A", and \7 is byte 7.
  // The hex string ends on a single digit 7, read as 70, "p". /C#2 keeps its # because two hex
  // digits must follow one. An operator met inside an open array closes it, so "[1 2 re" hands re
  // the array [1 2]. The NUL case gives its length, 6, since the literal would otherwise stop at
  // the NUL.
  const std::vector<TokenCase> cases = {
      {"integers", "1 -2 +3 0 m", "m", "i1 i-2 i3 i0"},
      {"reals", "1.5 -.5 4. +.25 -0.0 w", "w", "r1.5 r-0.5 r4 r0.25 r-0"},
      {"lone sign and point read as zero", "- . + w", "w", "i0 i0 i0"},
      {"integer beyond 64 bits is a real", "99999999999999999999 w", "w", "r1e+20"},
      {"names with # escapes", "/A#20B /C#2 /#41 /D Do", "Do", "/A B /C#2 /A /D"},
      {"empty name", "/ x", "x", "/"},
      {"literal escapes", "(a\\nb\\(c\\)\\\\\\101\\7) Tj", "Tj", std::string("(a\nb(c)\\A\x07)")},
      {"nested parentheses", "(a(b)c) Tj", "Tj", "(a(b)c)"},
      {"line continuation and CR LF", "(a\\\nb\rc\r\nd) Tj", "Tj", "(ab\nc\nd)"},
      {"hex string with space and odd digit", "<48 65 6C6C6F7> Tj", "Tj", "(Hellop)"},
      {"arrays nested", "[1 [2 (x)] /N] TJ", "TJ", "[i1 [i2 (x)] /N]"},
      {"dictionary", "/P <</MCID 3 /Lang (en)>> BDC", "BDC", "/P <</Lang (en) /MCID i3 >>"},
      {"dictionary with a non-name key drops the pair", "<<1 2 /A 3>> x", "x", "<</A i3 >>"},
      {"booleans and null", "true false null x", "x", "true false null"},
      {"operator inside array closes it", "[1 2 re 3 f", "re f", "[i1 i2]"},
      {"stray closers are passed over", ") > ] } 5 w", "w", "i5"},
      {"operators glued to delimiters", "q/GS1 gs(a)Tj", "q gs Tj", ""},
      {"NUL is white space", std::string("1\0 2 m", 6), "m", "i1 i2"},
      {"unterminated string runs to the end", "(abc", "", ""},
      {"operands without an operator are dropped", "1 2 m 3 4", "m", "i1 i2"},
      {"repeated numbers and names", "1 1 1.5 1.5 /A /A /A#20 1 x", "x", "i1 i1 r1.5 r1.5 /A /A /A  i1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = tokenize_content(span_of(c.content));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(op_names(*r), c.expected_ops);
    // The unterminated string yields no operation at all, and front() on an empty vector is
    // undefined, hence the guard.
    if (!r->empty()) {
      EXPECT_EQ(operands_of(r->front()), c.expected_operands);
    }
  }
}

// With a path sink, m l c v y re whose operands are plain numbers reach it as values. Each
// value must be bit for bit what the operand object of the general form answers (signs of
// zero, 32-bit narrowing, long words), and every other operation must reach the general
// sink exactly as without a path sink.
TEST(PdfContentTokenizer, PathOperandsAsValuesMatchTheOperandObjects) {
  // Each group probes one edge: zeros with and without a sign, words too long for a quick parse,
  // numbers beyond 64 bits, too many operands, a name or array among them, and two numbers at the
  // end with no operator. The operand count need not fit the operator: l and m with three numbers
  // still go to the path sink, while seven numbers for c do not.
  const std::string content =
      "1 -2 m 0.1 0.2 l -0.0 -0 - . -. +.5 c 3. .75 -7 +8 re 1 2 3 4 5 6 7 c "
      "123456789012345.6 0.30000001 9.87654321 l .00000000000000000000001 99999999999999999999 l "
      "1.2345678901234567890 -100000000000000000 v 16777217 0.333333333333333 y "
      "1 /N m [1 2] 3 l 0.5 w 1 2 h 4 5 6 m 1 2 3 4 5 6 7 8 9 10 11 12 c 1 2";
  // The form without sinks is the reference that the two sinks are measured against.
  auto general = tokenize_content(span_of(content));
  ASSERT_TRUE(general.ok());

  // Both sinks append to one list, so the order in which operations arrive across the two is
  // checked as well as their contents.
  struct Seen {
    std::string op;
    std::vector<double> numbers;  // the values a path sink received
    bool as_values = false;
  };
  std::vector<Seen> seen;
  const OperationSink sink = [&](PdfOperation&& operation, std::uint64_t) -> Result<bool> {
    Seen s{operation.op, {}, false};
    // -12345 fills the place of an operand that is not a number. Entries from this sink are
    // compared by operator name alone, so the filler does not reach a value check.
    for (const PdfObject& o : operation.operands) s.numbers.push_back(o.as_number().value_or(-12345));
    seen.push_back(std::move(s));
    return true;
  };
  const PathOperationSink path_sink = [&](std::string_view op, std::span<const double> numbers) -> Result<bool> {
    // The numbers arrive as a view, so they are copied into the record before the callback
    // returns.
    seen.push_back({std::string(op), {numbers.begin(), numbers.end()}, true});
    return true;
  };
  ASSERT_TRUE(tokenize_content(span_of(content), sink, &path_sink).ok());

  // Equal lengths must hold before the loop indexes the reference list with positions of the
  // other.
  ASSERT_EQ(seen.size(), general->size());
  int values = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const PdfOperation& g = (*general)[i];
    EXPECT_EQ(seen[i].op, g.op);
    // Operations that came through the general sink have had their name compared by now; the bit
    // comparison is for the values of the path sink.
    if (!seen[i].as_values) continue;
    ++values;
    ASSERT_EQ(seen[i].numbers.size(), g.operands.size());
    for (std::size_t k = 0; k < g.operands.size(); ++k) {
      const double expected = *g.operands[k].as_number();
      // Compares bit patterns because == treats 0.0 and -0.0 as equal and would hide a lost sign.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(seen[i].numbers[k]), std::bit_cast<std::uint64_t>(expected))
          << seen[i].numbers[k] << " against " << expected;
    }
  }
  // m l c re, the long-word l and l, v, y, and the last m take values; `c` with seven
  // operands, the operations with a name or an array, w, h and the twelve-operand c do not.
  EXPECT_EQ(values, 9);
  // 0.5 w and 1 2 h have plain numeric operands too, so this shows that the choice of sink depends
  // on the operator and not just on the operands.
  for (const Seen& s : seen) {
    if (s.op == "w" || s.op == "h") {
      EXPECT_FALSE(s.as_values);
    }
  }
}

// Pins the bound from both sides: exactly kMaxContentOperandNesting open arrays are accepted,
// closed by the operator x, and a single further bracket turns the call into a Pdf error. The
// message spells the bound out as 256, so changing the constant means changing this text.
TEST(PdfContentTokenizer, NestingIsBounded) {
  std::string deep(kMaxContentOperandNesting, '[');
  auto fine = tokenize_content(span_of(deep + " x"));
  ASSERT_TRUE(fine.ok());
  auto r = tokenize_content(span_of(deep + "[ x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Pdf);
  EXPECT_EQ(r.error().message, "PDF content stream nests arrays and dictionaries deeper than 256");
}

TEST(PdfContentSyntax, CommentsNeverReachTheParser) {
  struct Case {
    const char* name;
    std::string content;
    std::string ops;
    std::string first_operands;
  };
  // A percent sign starts a comment outside strings only. In "(a\)%b)" the escaped parenthesis
  // does not end the string, so the percent is still text. In <41%42> it is dropped like other
  // non-digits, leaving 4142, "AB". After "<</A 1>>" no hex string is open, so "%c" is removed up
  // to the line feed and BDC survives.
  const std::vector<Case> cases = {
      {"comment to line end", "1 w % 2 w\n3 j", "w j", "i1"},
      {"comment after CR", "%x\r4 w", "w", "i4"},
      {"final comment without line end", "1 w %2 w 3 j", "w", "i1"},
      {"percent inside a literal string is kept", "(a%b) Tj", "Tj", "(a%b)"},
      {"percent after escaped paren stays in the string", "(a\\)%b) Tj", "Tj", "(a)%b)"},
      {"percent inside a hex string is kept", "<41%42> Tj", "Tj", "(AB)"},
      {"double angle is not a hex string", "<</A 1>>%c\nBDC", "BDC", "<</A i1 >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_content_segment(span_of(c.content));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(op_names(*r), c.ops);
    // Stops the case before front() is called on an empty list.
    ASSERT_FALSE(r->empty());
    EXPECT_EQ(operands_of(r->front()), c.first_operands);
  }
}

// A match needs a delimiter, white space or the edge of the data on both sides, and must lie
// outside strings and comments. Names get no such protection: in "/BI " the slash is a delimiter,
// so the keyword is found at 1.
TEST(PdfContentSyntax, KeywordScan) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::size_t> at;
  };
  // Offsets count bytes from the start of the content. In "(a(BI)b) BI" the nested string takes 0
  // to 7 and the space 8, so the keyword is at 9. In "(\) BI ) BI" the escaped parenthesis keeps
  // the string open up to offset 7, which again gives 9.
  const std::vector<Case> cases = {
      {"plain", "q BI", 2},
      {"at start", "BI /W 1", 0},
      {"inside literal string", "(BI) x", std::nullopt},
      {"inside nested string", "(a(BI)b) BI", 9},
      {"escaped paren keeps string open", "(\\) BI ) BI", 9},
      {"inside hex string", "<BI> x", std::nullopt},
      {"inside comment", "% BI\nx", std::nullopt},
      {"after comment line", "% x\rBI", 4},
      {"glued to a letter before", "xBI ", std::nullopt},
      {"glued to a letter after", "BIx ", std::nullopt},
      {"slash before is a delimiter", "/BI ", 1},
      {"after a dictionary", "<</A 1>>BI", 8},
      {"at end of data", "q BI", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_content_keyword(span_of(c.content), 0, "BI"), c.at);
  }
  // The end marker scan has no string or comment states.
  EXPECT_EQ(find_inline_image_end(span_of("(EI) EI"), 0), 1u);
  // In "xEI EI" the first pair is glued to x, so the scan goes on to offset 4. The next two checks
  // show that both edges of the data count as delimiters, whereas a letter after the pair does
  // not.
  EXPECT_EQ(find_inline_image_end(span_of("xEI EI"), 0), 4u);
  EXPECT_EQ(find_inline_image_end(span_of("EI"), 0), 0u);
  EXPECT_EQ(find_inline_image_end(span_of("EIx"), 0), std::nullopt);
}

// The entire token has to be a decimal integer with an optional sign; a point, an exponent, a
// leading space or a bare sign gives no value.
TEST(PdfContentSyntax, TokenIntegers) {
  struct Case {
    std::string token;
    std::optional<std::int64_t> value;
  };
  // The two 64-bit limits are not symmetric: 9223372036854775808 is refused as positive but
  // accepted behind a minus sign, so an implementation cannot read the magnitude as a signed
  // number and negate it afterwards.
  const std::vector<Case> cases = {
      {"8", 8},
      {"+8", 8},
      {"-8", -8},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"8.0", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1e3", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(parse_token_i64(c.token), c.value);
  }
}

// The image operand of a recovered "BI".
PdfObject image_of(const Recovery& r, std::size_t index = 0) {
  // Counts BI operations only, so index 1 is the second image whatever operators stand between
  // them.
  std::size_t seen = 0;
  for (const auto& op : r.ops) {
    if (op.op == "BI") {
      if (seen++ == index) return op.operands.at(0);
    }
  }
  // Fatal assertions need a function returning void. This one records the failure and returns
  // null, and the caller's own checks then run on that null object.
  ADD_FAILURE() << "no BI operation";
  return PdfObject::null();
}

// The bytes are compared as the image object holds them. An unreadable stream becomes "<error>",
// which no expected sample text equals.
std::string samples_of(const PdfObject& image) {
  auto raw = image.raw_bytes();
  return raw.ok() ? std::string(raw->begin(), raw->end()) : std::string("<error>");
}

// A 4 by 2 grey image of 8 bits needs 8 bytes. The marker at the data start would leave 0 bytes
// and the second one 2, so both are passed over; the third leaves "EI EI xy", exactly 8. The short
// keys come back written out in full.
TEST(PdfInlineImages, ExactLengthFindsDataContainingEI) {
  Recovery r = recover("q BI /W 4 /H 2 /BPC 8 /CS /G ID EI EI xy\nEI Q");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(op_names(r.ops), "q BI Q");
  PdfObject image = image_of(r);
  EXPECT_EQ(samples_of(image), "EI EI xy");
  EXPECT_EQ(image.get("Width").as_int(), 4);
  EXPECT_EQ(image.get("Height").as_int(), 2);
  EXPECT_EQ(image.get("BitsPerComponent").as_int(), 8);
  EXPECT_TRUE(image.get("ColorSpace").is_name("DeviceGray"));
  // Interpolate is present with the value false, whereas ImageMask is left out altogether when the
  // image is no mask.
  EXPECT_EQ(image.get("Interpolate").as_bool(), false);
  EXPECT_FALSE(image.has_key("ImageMask"));
  EXPECT_FALSE(image.has_key("Filter"));
}

TEST(PdfInlineImages, DataStartAfterId) {
  struct Case {
    const char* name;
    std::string after_id;
    std::string samples;
  };
  // At most one white-space byte, or one CR LF pair, belongs to the ID operator; what follows is
  // data. Each image needs 2 bytes, so with two spaces the second becomes the first sample. A
  // bracket right after ID is a delimiter and also the first data byte.
  const std::vector<Case> cases = {
      {"CR LF skipped", "\r\nab EI", "ab"},
      {"one space skipped", " ab EI", "ab"},
      {"one LF skipped", "\nab EI", "ab"},
      {"data directly after ID", "[b EI", "[b"},
      {"two spaces: second is data", "  a EI", " a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recovery r = recover("BI /W 2 /H 1 ID" + c.after_id);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(samples_of(image_of(r)), c.samples);
  }
}

// The hex digits decode to 4 bytes, just what a 2 by 2 grey image needs at the default 8 bits. The
// recovered object holds these decoded bytes and not the digits.
TEST(PdfInlineImages, AsciiHexUpToFirstDelimitedEI) {
  Recovery r = recover("BI /W 2 /H 2 /F /AHx ID 00FF00FF> EI 5 w");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(op_names(r.ops), "BI w");
  PdfObject image = image_of(r);
  // The explicit length 4 is needed because the first expected byte is NUL.
  EXPECT_EQ(samples_of(image), std::string("\x00\xFF\x00\xFF", 4));
  EXPECT_EQ(image.get("BitsPerComponent").as_int(), 8);
  EXPECT_TRUE(image.get("ColorSpace").is_name("DeviceGray"));
}

// Produces a zlib stream. compressBound gives the largest size the output can need, and compress2
// replaces size with the length really written, to which the buffer is then cut.
std::string deflate(const std::string& in, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size(), level);
  out.resize(size);
  return out;
}

TEST(PdfInlineImages, FlateDataHoldingADelimitedEI) {
  // Stored deflate blocks carry the samples verbatim, so " EI " inside the samples is a
  // false end: cut there, the data inflate to too few bytes and the next "EI" is tried.
  std::string pixels(48, 'p');
  // Four bytes replace four, so the samples stay at 48, which is 4 x 4 pixels of 3 colour bytes.
  pixels.replace(10, 4, " EI ");
  // Level 0 stores the bytes without compressing them. The assertion that follows guards this
  // premise: without a literal " EI " in the packed data the case would test nothing.
  const std::string packed = deflate(pixels, 0);
  ASSERT_NE(packed.find(" EI "), std::string::npos);
  Recovery r = recover("BI /W 4 /H 4 /CS /RGB /F /Fl ID " + packed + "\nEI Q");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(op_names(r.ops), "BI Q");
  PdfObject image = image_of(r);
  EXPECT_EQ(samples_of(image), pixels);
  EXPECT_TRUE(image.get("ColorSpace").is_name("DeviceRGB"));
}

// The same letter means different things by position: /I as a key is Interpolate, but as the value
// of /CS it is the indexed space. Unusable values fall back to grey and 8 bits, except that a bit
// depth of 0 becomes 1.
TEST(PdfInlineImages, ParametersFromTheDictionary) {
  struct Case {
    const char* name;
    std::string dict;
    std::string color_space;
    std::int64_t bpc;
    bool interpolate;
    bool mask;
  };
  // Each image has 4 x 1 samples of 8 bits or fewer; the data are "abcd".
  const std::vector<Case> cases = {
      {"DeviceRGB", "/W 1 /H 1 /CS /DeviceRGB /BPC 8", "DeviceRGB", 8, false, false},
      {"abbreviated CMYK", "/W 1 /H 1 /CS /CMYK", "DeviceCMYK", 8, false, false},
      {"indexed is grey", "/W 4 /H 1 /CS /I", "DeviceGray", 8, false, false},
      {"named resource is grey", "/W 4 /H 1 /CS /Cs1", "DeviceGray", 8, false, false},
      {"BPC 0 gives 1", "/W 4 /H 1 /BPC 0", "DeviceGray", 1, false, false},
      {"BPC 8.0 is not an integer", "/W 4 /H 1 /BPC 8.0", "DeviceGray", 8, false, false},
      {"interpolate and mask", "/W 4 /H 1 /I true /IM true", "DeviceGray", 8, true, true},
      {"booleans need exactly true", "/W 4 /H 1 /I True /IM 1", "DeviceGray", 8, false, false},
      {"full key names", "/Width 4 /Height 1 /ColorSpace /DeviceGray /Interpolate true", "DeviceGray", 8, true, false},
      {"key as last token is missing", "/W 4 /H 1 /CS", "DeviceGray", 8, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recovery r = recover("BI " + c.dict + " ID abcd EI");
    ASSERT_FALSE(r.error);
    PdfObject image = image_of(r);
    EXPECT_TRUE(image.get("ColorSpace").is_name(c.color_space));
    EXPECT_EQ(image.get("BitsPerComponent").as_int(), c.bpc);
    EXPECT_EQ(image.get("Interpolate").as_bool(), c.interpolate);
    // A key that is absent yields no boolean, so the default of false lets one column cover both a
    // missing and a false mask.
    EXPECT_EQ(image.get("ImageMask").as_bool().value_or(false), c.mask);
  }
}

// A failed image costs one warning and its own operation, not the stream. The warning quotes the
// first token of the filter value, which is why an array shows up as "[", and says "unfiltered"
// where there is no filter, as in the case without a width.
TEST(PdfInlineImages, UnrecoverableImagesWarnAndTheStreamGoesOn) {
  struct Case {
    const char* name;
    std::string content;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"DCT", "BI /W 2 /H 2 /F /DCT ID \xFF\xD8 EI junk EI 3 w", "PDF inline image filter /DCT could not be recovered"},
      {"no width", "BI /H 2 ID ab EI 3 w", "PDF inline image filter unfiltered could not be recovered"},
      {"filter array", "BI /W 1 /H 1 /F [/AHx] ID 00> EI 3 w", "PDF inline image filter [ could not be recovered"},
      {"too few flate bytes", "BI /W 9 /H 9 /F /Fl ID x EI 3 w", "PDF inline image filter /Fl could not be recovered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recovery r = recover(c.content);
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], c.warning);
    ASSERT_FALSE(r.ops.empty());
    EXPECT_EQ(r.ops.back().op, "w");  // the stream resumes after the first "EI"
    for (const auto& op : r.ops) EXPECT_NE(op.op, "BI");
  }
  // "junk" after the first EI of the DCT case is content again.
  Recovery dct = recover("BI /W 2 /H 2 /F /DCT ID \xFF\xD8 EI junk EI 3 w");
  // The second EI closes nothing any more and is read as an ordinary operator, and 3 goes to w.
  EXPECT_EQ(op_names(dct.ops), "junk EI w");
}

// Without ID or EI there is no place to resume from, so the call fails as InvalidInput. Even the q
// before the image is not delivered.
TEST(PdfInlineImages, MissingDelimitersFailTheCall) {
  Recovery no_id = recover("q BI /W 1 /H 1 Q");
  ASSERT_TRUE(no_id.error);
  EXPECT_EQ(no_id.error->kind, ErrorKind::InvalidInput);
  EXPECT_EQ(no_id.error->message, "PDF inline image has no ID delimiter");
  Recovery no_ei = recover("q BI /W 1 /H 1 ID a Q");
  ASSERT_TRUE(no_ei.error);
  EXPECT_EQ(no_ei.error->kind, ErrorKind::InvalidInput);
  EXPECT_EQ(no_ei.error->message, "PDF inline image has no EI delimiter");
}

// <4249> is hex for "BI", which shows that the scan works on the raw bytes and not on decoded
// strings. xBI and BIy remain ordinary operator names.
TEST(PdfInlineImages, BIInsideStringsOrGluedIsNotAnImage) {
  Recovery r = recover("(BI ID EI) Tj <4249> Tj % BI\nxBI BIy 1 w");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(op_names(r.ops), "Tj Tj xBI BIy w");
}

// The two images take different routes, one unfiltered and one whose digits 62 decode to "b".
// Samples prove that each image kept its own data, which operator names alone could not show.
TEST(PdfInlineImages, SeveralImagesInStreamOrder) {
  Recovery r = recover("1 w BI /W 1 /H 1 ID a EI 2 w BI /W 1 /H 1 /F /AHx ID 62> EI 3 w");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(op_names(r.ops), "w BI w BI w");
  EXPECT_EQ(samples_of(image_of(r, 0)), "a");
  EXPECT_EQ(samples_of(image_of(r, 1)), "b");
}

TEST(PdfInlineImages, TrimmedEndBeforeTheMarker) {
  struct Case {
    const char* name;
    std::string data_and_end;
    std::string samples;
  };
  // Unfiltered 1-bit images take the first candidate, so the data are what the trim leaves.
  const std::vector<Case> cases = {
      {"space trimmed", "ab EI", "ab"}, {"LF trimmed", "ab\nEI", "ab"},     {"CR LF trimmed", "ab\r\nEI", "ab"},
      {"TAB trimmed", "ab\tEI", "ab"},  {"delimiter kept", "ab)EI", "ab)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recovery r = recover("BI /W 99 /H 1 /BPC 1 ID " + c.data_and_end);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(samples_of(image_of(r)), c.samples);
  }
}

// The incremental probes answer what a decode of exactly the bytes fed would give.
TEST(PdfInlineImages, ProbesAgreeWithTheDecoderOnEveryPrefix) {
  const std::string flate = deflate("hello hello hello hello, inline image data");
  struct Case {
    const char* filter;
    const char* full;
    std::string data;
  };
  // Besides good data, the cases include bytes after the end mark, a bad digit, a broken deflate
  // block and a run that stops early: \x05 announces 6 literal bytes and 2 follow.
  const std::vector<Case> cases = {
      {"/Fl", "FlateDecode", flate},
      {"/Fl", "FlateDecode", flate + "trailing"},
      {"/Fl", "FlateDecode", std::string("\x78\x9c\xff\xff\xff", 5)},
      {"/AHx", "ASCIIHexDecode", "4 1 4>2 zz"},
      {"/AHx", "ASCIIHexDecode", "41 4G 42"},
      {"/A85", "ASCII85Decode", "<~87cURD]i,\"Ebo80~>"},
      {"/A85", "ASCII85Decode", "87cURz!!~>"},
      {"/A85", "ASCII85Decode", "<"},
      {"/A85", "ASCII85Decode", "s8W-\"s8W-!"},
      {"/RL", "RunLengthDecode",
       std::string("\x02"
                   "abc"
                   "\xFE"
                   "z"
                   "\x80"
                   "tail",
                   10)},
      {"/RL", "RunLengthDecode",
       std::string("\x05"
                   "ab",
                   3)},
      // LZW: codes 65 66 258 257 in 9 bits ("ABAB").
      {"/LZW", "LZWDecode", std::string("\x20\x90\xA0\x60\x10", 5)},
      {"/LZW", "LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.data);
    auto probe = InlineDataProbe::for_filter(std::string(c.filter), kLimit);
    ASSERT_TRUE(probe.has_value());
    // Starts at 0 so that the answer for no data is compared too. From then on one byte is fed per
    // round, which means the probe has seen exactly the first n bytes when it is asked.
    for (std::size_t n = 0; n <= c.data.size(); ++n) {
      if (n > 0) probe->feed(span_of(c.data).subspan(n - 1, 1));
      // Decodes the prefix from the beginning each time, giving an answer that owes nothing to
      // state carried over from earlier bytes.
      DecodeResult d = decode_with_filters(span_of(c.data).subspan(0, n), {c.full}, PdfObject::null(), kLimit);
      std::optional<std::uint64_t> expected;
      if (d.ok()) expected = d.bytes().size();
      EXPECT_EQ(probe->decoded_length(), expected) << "prefix " << n;
      // Permanent failure is a promise about longer input. It is tested again at every later
      // prefix, so one that decodes after the probe gave up makes the test fail.
      if (probe->failed_for_good()) {
        EXPECT_FALSE(expected.has_value()) << "prefix " << n;
      }
    }
  }
  // A filter with no probe is reported as an empty optional, not as a probe that fails.
  EXPECT_FALSE(InlineDataProbe::for_filter(std::string("/DCT"), kLimit).has_value());
}

// Two decoded bytes meet the limit of 2 exactly and are still reported; the third exceeds it, and
// no further input can undo that. Each feed gets a temporary string that is gone after the
// statement, so the probe cannot keep a view of it.
TEST(PdfInlineImages, ProbeRespectsTheLimit) {
  auto probe = InlineDataProbe::for_filter(std::string("/AHx"), 2);
  probe->feed(span_of("4142"));
  EXPECT_EQ(probe->decoded_length(), 2u);
  probe->feed(span_of("43"));
  EXPECT_EQ(probe->decoded_length(), std::nullopt);
  EXPECT_TRUE(probe->failed_for_good());
}

TEST(PdfInlineImages, ManyFalseEndMarkersStayLinear) {
  // 200000 delimited "EI" pairs inside Flate-looking data that never inflates: each
  // candidate is one more step of one decoder, not a decode from the data start.
  std::string data = "BI /W 8 /H 8 /F /Fl ID \x78\x9c";
  for (int i = 0; i < 200000; ++i) data += " EI ";
  data += "\nEI 1 w";
  // A limit of 1 << 30 keeps the output cap out of play, so the search alone decides the result.
  Recovery r = recover(data, 1u << 30);
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "PDF inline image filter /Fl could not be recovered");
  // An unfiltered 8-bit image whose data hold 100000 "EI" pairs before the real end.
  std::string body;
  // Each round adds 4 bytes, 400000 in all, and the x after them makes 400001, the declared width.
  // Every earlier marker therefore leaves too little data, and just the last is accepted.
  for (int i = 0; i < 100000; ++i) body += " EI ";
  const std::string plain = "BI /W 400001 /H 1 /BPC 8 ID " + body + "x\n EI 1 w";
  Recovery p = recover(plain, 1u << 30);
  ASSERT_FALSE(p.error);
  EXPECT_EQ(op_names(p.ops), "BI w");
}

TEST(PdfInlineImages, ManyUnrecoverableImagesStayLinear) {
  // Each image's search could run on through the data of every later image: an
  // unfiltered image that never reaches its size, and a stored Flate block that never
  // ends. The stream's search budget keeps the whole call linear; every image warns once
  // and the content between them still runs.
  struct Case {
    const char* name;
    std::string image;
    const char* warning;
  };
  // The Flate case passes its length, 42, because its data contain NUL bytes that would end the
  // literal. Its stored block declares 65535 bytes, so a search would run on into the images that
  // follow.
  const std::vector<Case> cases = {
      {"unfiltered", "BI /W 999999 /H 9 ID a EI 1 w ", "PDF inline image filter unfiltered could not be recovered"},
      {"stored Flate", std::string("BI /W 999 /H 999 /F /Fl ID \x78\x01\x00\xff\xff\x00\x00 EI 1 w ", 42),
       "PDF inline image filter /Fl could not be recovered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content;
    for (int i = 0; i < 20000; ++i) content += c.image;
    Recovery r = recover(content, 1u << 30);
    ASSERT_FALSE(r.error);
    // The page keeps equal warnings once, so 20000 failures with the same text leave a single
    // entry.
    EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning});
    // One w per image and nothing else: each failed image disappears, and the content behind it is
    // read.
    EXPECT_EQ(r.ops.size(), 20000u);
  }
}

// The same parameter object is altered from check to check, so the order of the statements
// matters; the bit depth returns to 8 before the filter cases.
TEST(PdfInlineImages, DecodeInlineImageRules) {
  InlineImageParams p;
  p.width = 2;
  p.height = 1;
  EXPECT_FALSE(decode_inline_image(InlineImageParams{}, span_of("ab"), kLimit).has_value());  // width 0
  EXPECT_TRUE(decode_inline_image(p, span_of("ab"), kLimit).has_value());
  EXPECT_FALSE(decode_inline_image(p, span_of("a"), kLimit).has_value());  // too short at 8 bits
  p.bits_per_component = 4;
  EXPECT_TRUE(decode_inline_image(p, span_of("a"), kLimit).has_value());  // no check below 8 bits
  p.bits_per_component = 8;
  p.filter = "/AHx";
  EXPECT_FALSE(decode_inline_image(p, span_of("414243"), 2).has_value());  // over the limit
  p.filter = "/JPX";
  // An image filter that is not decoded here gives no result, even though the 2 bytes would be
  // enough for the size.
  EXPECT_FALSE(decode_inline_image(p, span_of("ab"), kLimit).has_value());
}

}  // namespace
}  // namespace lq::pdf
