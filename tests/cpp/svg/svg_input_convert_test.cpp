/*
 * Exercises SVG conversion end to end and its page-building and gzip steps alone. The fixture
 * writes bytes to a temporary file, converts that file and inspects the pages caught by a sink
 * which every test object owns and each conversion empties first. From there the tests check the
 * drawn nodes, the refusals with their error kinds and messages, and the byte limits on both plain
 * and compressed input. The last two tests skip files and build a page straight from hand-made
 * geometry, so that they can use doubles at the very edge of a range.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "core/page_sink.hpp"
#include "svg/svg_entries.hpp"
#include "svg/svg_input_page.hpp"
#include "svg/svgz.hpp"

namespace lq {
namespace {


// Each test gets its own directory. Files must be listed in files_ to be deleted at the end,
// because rmdir removes only an empty directory.
class SvgInputConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a string literal pointer: mkdtemp replaces the X characters in place,
    // and dir_ then copies the resulting name.
    char pattern[] = "/tmp/lq-svg-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller converts it. Writing a name again truncates the old content; the path
    // is then listed twice, and the second remove at teardown fails without effect.
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }

  ConvertResult convert(const std::string& path, std::uint64_t max_input_bytes = 536870912) {
    ConvertOptions options;
    options.max_input_bytes = max_input_bytes;
    // Without this, pages from an earlier call in the same test would remain, and the checks for
    // exactly one page or for none after a refusal would be wrong.
    sink_.pages.clear();
    return convert_svg(path, options, sink_);
  }

  std::string dir_;
  std::vector<std::string> files_;
  testing::CapturingSink sink_;
};

std::string gzip(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own zlib wrapper.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // The buffer is sized for the worst case, so a single deflate call with Z_FINISH can complete
  // the stream; it is cut to total_out afterwards.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Throws if the index is out of range or the node is not a path, which fails the test. The
// reference points into the page, so the page must outlive it.
const PathNode& path_at(const Page& page, std::size_t i) { return std::get<PathNode>(page.nodes.at(i).v); }

TEST_F(SvgInputConvert, NodesFromGeometry) {
  const std::string svg =
      "<svg width='200' height='100'><rect x='1' y='2' width='3' height='4' fill='#FF0000'/>"
      "<line x1='0' y1='0' x2='10' y2='10' stroke-width='0.05'/><text x='5' y='6'>Hi</text>"
      "<circle cx='1.5' cy='2' r='0.1' stroke='blue'/><polygon points='0,0 1,0 1,1'/>"
      "<line x2='0.30000000000000004' stroke='#FF0000' stroke-width='3'/></svg>";
  auto result = convert(write("a.svg", svg));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_TRUE(result->empty());
  ASSERT_EQ(sink_.pages.size(), 1u);
  const Page& page = sink_.pages[0];
  EXPECT_EQ(page.number, 1u);
  EXPECT_EQ(page.source_format, "SVG");
  EXPECT_EQ(page.width, 200);
  EXPECT_EQ(page.height, 100);
  EXPECT_EQ(page.embedded_source, svg);
  EXPECT_TRUE(page.title.empty() && page.description.empty() && page.warnings.empty());
  ASSERT_EQ(page.nodes.size(), 6u);

  const PathNode& rect = path_at(page, 0);
  EXPECT_EQ(rect.id, "svg-rect-1");
  EXPECT_EQ(rect.d, "M 1 2 h 3 v 4 h -3 Z");
  EXPECT_EQ(std::get<PaintSolid>(rect.fill).color, "#ff0000");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(rect.stroke.paint));

  const PathNode& line = path_at(page, 1);
  // The number counts shapes of all kinds together, so the first line in the document is 2 because
  // a rectangle precedes it.
  EXPECT_EQ(line.id, "svg-line-2");
  EXPECT_EQ(line.d, "M 0 0 L 10 10");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(line.fill));
  EXPECT_EQ(std::get<PaintSolid>(line.stroke.paint).color, "#000000");
  // The document asks for 0.05, which is raised to the minimum drawn width.
  EXPECT_EQ(line.stroke.width, 0.1);
  EXPECT_EQ(line.stroke.miter_limit, 0);
  EXPECT_EQ(line.stroke.line_cap, LineCap::Butt);

  const TextNode& text = std::get<TextNode>(page.nodes[2].v);
  EXPECT_EQ(text.id, "svg-text-3");
  EXPECT_EQ(text.x, 5);
  ASSERT_EQ(text.runs.size(), 1u);
  EXPECT_EQ(text.runs[0].text, "Hi");
  EXPECT_EQ(text.runs[0].font_family, "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif");
  EXPECT_EQ(text.runs[0].font_size, 12);
  EXPECT_EQ(std::get<PaintSolid>(text.runs[0].fill).color, "#000000");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(text.stroke.paint));

  const PathNode& circle = path_at(page, 3);
  EXPECT_EQ(circle.id, "svg-circle-4");
  // The circle is two half arcs: from the centre the pen moves left by the radius 0.1, then arcs
  // 0.2 to the right and 0.2 back.
  EXPECT_EQ(circle.d, "M 1.5 2 m -0.1, 0 a 0.1,0.1 0 1,0 0.2,0 a 0.1,0.1 0 1,0 -0.2,0");
  EXPECT_EQ(std::get<PaintSolid>(circle.stroke.paint).color, "#0000ff");
  EXPECT_EQ(circle.stroke.width, 1);

  EXPECT_EQ(path_at(page, 4).id, "svg-poly-5");
  EXPECT_EQ(path_at(page, 4).d, "M 0 0 L 1 0 L 1 1 Z");
  // The coordinate keeps all its digits, so the text reads back as the same double; rounding to
  // 0.3 would alter it.
  EXPECT_EQ(path_at(page, 5).d, "M 0 0 L 0.30000000000000004 0");
  EXPECT_EQ(std::get<PaintSolid>(path_at(page, 5).stroke.paint).color, "#ff0000");
  EXPECT_EQ(path_at(page, 5).stroke.width, 3);
}

TEST_F(SvgInputConvert, EmptyDocumentStillGivesAPage) {
  ASSERT_TRUE(convert(write("e.svg", "<svg/>")).ok());
  ASSERT_EQ(sink_.pages.size(), 1u);
  EXPECT_EQ(sink_.pages[0].width, 800);
  EXPECT_EQ(sink_.pages[0].height, 600);
  EXPECT_TRUE(sink_.pages[0].nodes.empty());
}

TEST_F(SvgInputConvert, Refusals) {
  struct Case {
    std::string bytes;
    std::uint64_t max;
    ErrorKind kind;
    std::string message;
  };
  const std::string doc = "<svg><rect width='1' height='1'/></svg>";
  // The first case is one byte over its limit. The second is a small file that expands to 39 + 500
  // = 539 bytes against a limit of 500. The lone 0x1f is only half of the gzip signature, so it is
  // read as text. In the last case 0xff follows ten bytes, hence offset 10.
  const std::vector<Case> cases = {
      {doc + " ", doc.size(), ErrorKind::LimitExceeded,
       "SVG input exceeds maximum bytes (" + std::to_string(doc.size()) + ")"},
      {gzip(doc + std::string(500, ' ')), 500, ErrorKind::LimitExceeded,
       "decompressed SVGZ input exceeds maximum bytes (500)"},
      {"\x1f", 100, ErrorKind::InvalidInput, "input contains text outside the SVG root"},
      {"<svg><script/></svg>", 100, ErrorKind::InvalidInput, "active SVG element <script> is not allowed"},
      {"<svg><!-- \xff --></svg>", 100, ErrorKind::InvalidInput,
       "SVG is not valid UTF-8: 1 byte at offset 10 forms no character"},
  };
  for (const Case& c : cases) {
    auto result = convert(write("r.svg", c.bytes), c.max);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().kind, c.kind) << c.message;
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_TRUE(sink_.pages.empty());
  }
  EXPECT_EQ(convert(dir_ + "/missing.svg").error().kind, ErrorKind::Io);
  // The explicit length of 7 keeps the NUL inside the string; without it the name would end after
  // "a".
  EXPECT_EQ(convert(std::string("a\0b.svg", 7)).error().message, "file name contained an unexpected NUL byte");
}

TEST_F(SvgInputConvert, ByteBoundsAtTheirEdge) {
  const std::string doc = "<svg><rect width='1' height='1'/></svg>";
  EXPECT_TRUE(convert(write("edge.svg", doc), doc.size()).ok());
  // The limit is inclusive: a document of exactly that size passes, and a limit one byte smaller
  // refuses it.
  EXPECT_FALSE(convert(write("edge.svg", doc), doc.size() - 1).ok());

  // The compressed file is far below the bound; the decompressed size decides.
  const std::string big = "<svg>" + std::string(100000, ' ') + "</svg>";
  const std::string svgz = gzip(big);
  ASSERT_LT(svgz.size(), 1000u);
  ASSERT_TRUE(convert(write("edge.svgz", svgz), big.size()).ok());
  EXPECT_EQ(sink_.pages[0].embedded_source, big);
  EXPECT_EQ(convert(write("edge.svgz", svgz), big.size() - 1).error().message,
            "decompressed SVGZ input exceeds maximum bytes (" + std::to_string(big.size() - 1) + ")");
}

TEST_F(SvgInputConvert, DamagedGzip) {
  const std::string svgz = gzip("<svg/>");
  std::string bad_trailer = svgz;
  // A gzip stream ends with four CRC bytes and four length bytes, so the sixth byte from the end
  // lies within the CRC.
  bad_trailer[bad_trailer.size() - 6] ^= 0x55;  // the CRC
  std::string bad_header = svgz;
  bad_header[2] = 7;  // not DEFLATE
  // Removes just the length field; the compressed data and the CRC stay whole.
  const std::string cut = svgz.substr(0, svgz.size() - 4);
  // The last input is the bare two-byte signature: enough to be taken as gzip, so it fails as Io
  // and not as InvalidInput like the single byte in Refusals.
  for (const std::string& bytes : {bad_trailer, bad_header, cut, std::string("\x1f\x8b")}) {
    auto result = convert(write("bad.svgz", bytes));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::Io) << result.error().message;
  }
  EXPECT_EQ(inflate_svgz(std::vector<std::uint8_t>(bad_trailer.begin(), bad_trailer.end()), 100).error().message,
            "invalid gzip data: incorrect data check");
  EXPECT_EQ(inflate_svgz(std::vector<std::uint8_t>(cut.begin(), cut.end()), 100).error().message,
            "invalid gzip data: stream ends before its end marker");
}

// The bounds at their exact edges: a coordinate of 1e12 and a page side of 1000000 points are
// kept, the next doubles beyond are not.
TEST(SvgInputPage, RangeBoundsAtTheirEdge) {
  const double edge = kMaxSvgCoordinate;
  const double beyond = std::nextafter(edge, std::numeric_limits<double>::infinity());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SvgGeometry geometry;
  geometry.width = kMaxSvgPageDimension;
  geometry.height = 10;
  geometry.entities = {
      SvgLine{{}, -edge, 0, edge, 1, std::nullopt, edge},
      SvgLine{{}, 0, 0, 1, beyond, std::nullopt, 1},
      SvgLine{{}, 0, 0, 1, 1, std::nullopt, beyond},
      SvgLine{{}, 0, 0, 1, 1, std::nullopt, nan},  // a width that is not a number is drawn 0.1 wide
      SvgRect{{}, 0, 0, edge, beyond, std::nullopt, std::nullopt},
      SvgCircle{{}, 0, 0, edge, std::nullopt, std::nullopt},
      SvgCircle{{}, 0, nan, 1, std::nullopt, std::nullopt},
      SvgPolyline{{}, {{0, 0}, {1, -beyond}}, false, std::nullopt, std::nullopt},
      SvgText{{}, "t", 0, 0, beyond, std::nullopt},
      SvgText{{}, "u", -edge, 1e-300, 12, std::nullopt},
  };
  const Page page = build_svg_input_page(geometry, "");
  EXPECT_EQ(page.width, kMaxSvgPageDimension);
  // Six of the ten shapes are dropped, yet the notice appears once.
  EXPECT_EQ(page.warnings, std::vector<std::string>{std::string(kSvgShapeRangeNotice)});
  std::vector<std::string> ids;
  for (const Node& node : page.nodes) ids.push_back(std::visit([](const auto& n) { return n.id; }, node.v));
  // Dropped shapes still use up their number, so the ids keep the position in the input: 1, 4, 6
  // and 10.
  EXPECT_EQ(ids, (std::vector<std::string>{"svg-line-1", "svg-line-4", "svg-circle-6", "svg-text-10"}));
  EXPECT_EQ(path_at(page, 0).d, "M -1000000000000 0 L 1000000000000 1");
  EXPECT_EQ(path_at(page, 0).stroke.width, edge);
  EXPECT_EQ(path_at(page, 1).stroke.width, kMinSvgLineWidth);

  // With no shapes left, the only notice that can appear is the one about the page size.
  geometry.entities.clear();
  geometry.width = 5;
  geometry.height = std::nextafter(kMaxSvgPageDimension, std::numeric_limits<double>::infinity());
  const Page reduced = build_svg_input_page(geometry, "");
  EXPECT_EQ(reduced.width, 5);
  // Only the side that is too long is cut to the maximum; the width of 5 is not scaled with it.
  EXPECT_EQ(reduced.height, kMaxSvgPageDimension);
  EXPECT_EQ(reduced.warnings, std::vector<std::string>{std::string(kSvgPageSizeNotice)});
}

// Coordinates too small for any page precision are written as 0, not as hundreds of digits.
TEST(SvgInputPage, VanishingCoordinatesAreZero) {
  SvgGeometry geometry;
  geometry.entities = {
      SvgPolyline{{}, {{1e-300, -4e-320}, {5e-13, -0.0}, {4.9e-13, 0.25}}, true, std::nullopt, std::nullopt}};
  const Page page = build_svg_input_page(geometry, "");
  ASSERT_EQ(page.nodes.size(), 1u);
  // The cut lies between 4.9e-13, written as 0, and 5e-13, which is kept. The tiny negative value
  // loses its sign, whereas a true negative zero is written as -0.
  EXPECT_EQ(path_at(page, 0).d, "M 0 0 L 0.0000000000005 -0 L 0 0.25 Z");
  EXPECT_TRUE(page.warnings.empty());
}

}  // namespace
}  // namespace lq
