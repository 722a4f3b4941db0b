// The byte caps of the line-by-line fabrication readers, which the convert driver's own
// input cap hides from end-to-end tests: the cap counts line feeds, and the last byte
// within the cap still converts.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "cad/excellon/excellon_reader.hpp"
#include "cad/gcode/gcode_reader.hpp"
#include "cad/gerber/gerber_reader.hpp"

namespace lq {
namespace {

// Runs the G-code and Excellon converters on small in-memory programs under lowered byte caps, and
// calls the Excellon and Gerber coordinate decoders directly. The cap tests wrap a string in an
// anonymous file, pass it to a converter with a counting sink, then compare the error text and the
// number of pages. The sink keeps its count between conversions, so a second run adds to the
// first.
class CountingSink final : public PageSink {
 public:
  std::size_t pages = 0;
  Status emit_page(Page) override {
    ++pages;
    return {};
  }
};

// The rewind matters because write leaves the offset at the end, where a sequential read would
// find no bytes. The checks are EXPECT since gtest's ASSERT macros need a function returning void.
InputFile memory_file(std::string_view bytes) {
  const int fd = memfd_create("test-input", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  return InputFile(fd, "test-input");
}

TEST(FabricationLimits, GcodeByteCap) {
  const std::string program = "G1 X1 Y1\nG1 X2 Y2\n";
  ConvertOptions options;
  options.max_input_bytes = program.size();
  CountingSink sink;
  EXPECT_TRUE(convert_gcode(memory_file(program), options, sink).ok());
  // The program is 18 bytes, two lines of 9, so a cap of 18 converts and 17 fails inside the
  // second line. The page count staying at 1 shows that the failed run emitted nothing.
  options.max_input_bytes = program.size() - 1;
  ConvertResult over = convert_gcode(memory_file(program), options, sink);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "G-code input exceeds maximum bytes limit of " + std::to_string(program.size() - 1));
  EXPECT_EQ(sink.pages, 1u);
}

TEST(FabricationLimits, ExcellonByteCap) {
  const std::string drill = "T1C1\nT1\nX1.0Y1.0\n";
  ConvertOptions options;
  // The first line is exactly 5 bytes with its line feed, so the cap is crossed by the line after
  // it.
  options.max_input_bytes = 5;
  CountingSink sink;
  ConvertResult over = convert_excellon(memory_file(drill), options, sink);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "Excellon drill input exceeds maximum bytes limit of 5");
  EXPECT_EQ(sink.pages, 0u);
}

TEST(FabricationLimits, ExcellonCoordinates) {
  // The first flag picks millimetres over inches: 12500 is 12.5 mm, or 1.25 in and so 31.75 mm.
  // The second flag pads on the right: with 3 and 3 digits, 12 becomes 120.000. Without it digits
  // align right, so +5 is 0.005. A written decimal point overrides both digit rules.
  const struct {
    const char* text;
    ExcellonNumberForm form;
    double mm;
  } cases[] = {
      {"12500", {true, false, {}, {}}, 12.5}, {"12500", {false, false, {}, {}}, 31.75},
      {"-500", {true, false, {}, {}}, -0.5},  {"1.25", {false, false, {}, {}}, 31.75},
      {"0125", {false, true, 2, 4}, 31.75},   {"+5", {true, false, 3, 3}, 0.005},
      {"12", {true, true, 3, 3}, 120},
  };
  for (const auto& c : cases) {
    const std::optional<double> v = decode_excellon_coordinate(c.text, c.form);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_NEAR(*v, c.mm, 1e-9) << c.text;
  }
  EXPECT_FALSE(decode_excellon_coordinate("abc", {}).has_value());
}

TEST(FabricationLimits, GerberCoordinates) {
  GerberFormat leading;  // 2.4, leading zeros omitted
  GerberFormat trailing;
  // With 2.4 digits, 15 is now filled on the right to 150000 and reads as 15.0, whereas the
  // leading form counts four decimals from the right, making 15000 into 1.5.
  trailing.leading_zeros_omitted = false;
  EXPECT_DOUBLE_EQ(decode_gerber_coordinate(leading, "15000", GerberAxis::X), 1.5);
  EXPECT_DOUBLE_EQ(decode_gerber_coordinate(leading, "-25", GerberAxis::Y), -0.0025);
  EXPECT_DOUBLE_EQ(decode_gerber_coordinate(trailing, "15", GerberAxis::X), 15.0);
  EXPECT_DOUBLE_EQ(decode_gerber_coordinate(trailing, "12.5", GerberAxis::X), 12.5);
  EXPECT_DOUBLE_EQ(decode_gerber_coordinate(leading, "", GerberAxis::X), 0);
}

}  // namespace
}  // namespace lq
