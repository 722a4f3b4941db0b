// Whole page files compared byte for byte with tests/golden/page_writer/<case>.expected.svg.
// LQ_UPDATE_GOLDEN=1 rewrites the files from the current writer; review them as a diff.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "../page_builders.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

using namespace testing_pages;

// Three parent_path steps go from the file to core, then cpp, then tests. The path comes from
// __FILE__, so if the compiler was given a relative path, the tests must run from a directory
// where it still resolves.
std::filesystem::path golden_dir() {
  // This file is tests/cpp/core/page_writer_golden_test.cpp.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "golden" / "page_writer";
}

// Puts characters that need escaping in each place where page text is written: title, description,
// embedded source and the warnings in the metadata.
Page frame_and_metadata() {
  Page page = new_page(7, "markdown", 612.5, 792);
  page.title = "Quarterly <report> & notes";
  page.description = "Markdown is rendered as inert text; links are not followed";
  page.embedded_source = "# Title\n\n\"quoted\"\tand 'single' <b>";
  // The control text is split after \x01 because the following "c" is a hex digit and would be
  // read as part of the escape. Its length of 12 is 7 + 1 + 4 bytes.
  page.warnings = {"image \"logo.png\" was not embedded\nsee notes", "raw HTML <script> & styles were dropped",
                   std::string("control\x01"
                               "char",
                               12),
                   "backslash \\ kept"};
  page.nodes.push_back(path("p1", "M10 10H100V50H10Z"));
  return page;
}

// Covers a three-level clip chain, a loop of two clips and a clip id that the page does not
// define.
Page clip_chains() {
  Page page = new_page(2, "pdf", 200, 100);
  ClipPath page_clip;
  page_clip.id = "pdf-clip-1";
  page_clip.d = "M0 0H200V100H0Z";
  ClipPath band;
  band.id = "pdf-clip-2";
  band.d = "M0 20H200V80H0Z";
  band.transform = {1, 0, 0, 1, 0, 2.5};
  band.fill_rule = "evenodd";
  band.parent_id = "pdf-clip-1";
  // Each extra outline carries its own transform and fill rule, separate from those of the clip
  // that holds it.
  band.additional_paths = {{"M10 10H20V20Z", {2, 0, 0, 2, 0, 0}, "evenodd"}, {"M30 30H40V40Z", kIdentity, "nonzero"}};
  ClipPath inner;
  inner.id = "pdf-clip-3";
  inner.d = "M50 25H150V75H50Z";
  inner.parent_id = "pdf-clip-2";
  ClipPath loop_a;
  loop_a.id = "loop-a";
  loop_a.d = "M0 0H1V1Z";
  loop_a.parent_id = "loop-b";
  // Copying loop_a and then swapping id and parent makes the two clips name each other, so
  // following parents alone would never end.
  ClipPath loop_b = loop_a;
  loop_b.id = "loop-b";
  loop_b.parent_id = "loop-a";
  page.clips = {page_clip, band, inner, loop_a, loop_b};

  PathNode deep = path("pdf-path-1", "M60 30H140V70H60Z");
  deep.clip_id = "pdf-clip-3";
  PathNode looped = path("pdf-path-2");
  looped.clip_id = "loop-a";
  PathNode missing = path("pdf-path-3");
  missing.clip_id = "not-on-page";
  TextNode label = text("pdf-text-1", {run("clipped")});
  label.clip_id = "pdf-clip-1";
  // The chain of "deep" runs from pdf-clip-3 through pdf-clip-2 to pdf-clip-1, and its group
  // already names pdf-clip-2. The expected file therefore pins how a child's chain is written
  // inside a parent whose chain overlaps it.
  GroupNode g = group("pdf-group-1", {deep, label});
  g.clip_id = "pdf-clip-2";
  page.nodes = {g, looped, missing};
  return page;
}

Page masks() {
  Page page = new_page(1, "pptx", 300, 200);
  Mask luminance_transfer;
  luminance_transfer.id = "soft-mask-1";
  luminance_transfer.transfer_values = {0, 0.25, 0.75, 1};
  PathNode ramp = path("mask-fill", "M0 0H300V200H0Z");
  ramp.fill = linear(0, 0, 300, 0);
  luminance_transfer.nodes.push_back(ramp);
  Mask alpha_transfer;
  alpha_transfer.id = "soft-mask-2";
  alpha_transfer.mask_type = "alpha";
  // -0.5 lies outside the range 0 to 1, and the nine-decimal value shows how table values are
  // rounded.
  alpha_transfer.transfer_values = {1, -0.5, 0.123456789};
  alpha_transfer.nodes.push_back(group("mask-group", {path("mask-shape")}));
  Mask plain;
  plain.id = "soft-mask-3";
  plain.nodes.push_back(path("plain-shape"));
  page.masks = {luminance_transfer, alpha_transfer, plain};

  PathNode masked = path("masked");
  masked.meta.mask_id = "soft-mask-1";
  PathNode blended = path("blended");
  blended.fill = radial();
  blended.meta.mask_id = "soft-mask-2";
  blended.meta.blend_mode = "multiply";
  blended.meta.isolation = true;
  GroupNode isolated = group("isolated", {path("inside")});
  // Isolation is paired with the blend mode "normal", so the file pins which of the two appears in
  // the wrapper's style.
  isolated.meta.isolation = true;
  isolated.meta.blend_mode = "normal";
  page.nodes = {masked, blended, isolated};
  return page;
}

Page gradients_and_patterns() {
  Page page = new_page(3, "drawio", 400, 300);
  Pattern hatch;
  hatch.id = "pattern-hatch";
  hatch.x = 1;
  hatch.y = 2;
  // A negative width and a zero height exercise the tile size rule: the width is written by its
  // magnitude, 8, and the zero height is raised to a tiny positive value that precision 5 rounds
  // back to 0.
  hatch.width = -8;
  hatch.height = 0;
  // A rotation by 45 degrees in the order a, b, c, d, e, f: cosine, sine, minus sine, cosine, and
  // no shift.
  hatch.transform = {0.7071067811865476, 0.7071067811865476, -0.7071067811865476, 0.7071067811865476, 0, 0};
  PathNode stripe = path("stripe", "M0 0H8V2H0Z");
  stripe.fill = linear(0, 0, 8, 0);
  stripe.stroke.paint = radial();
  stripe.stroke.width = 0.5;
  hatch.nodes.push_back(stripe);
  Pattern dots;
  dots.id = "pattern-dots";
  dots.width = 4;
  dots.height = 4;
  PathNode dot = path("dot", "M2 1A1 1 0 1 1 2 3A1 1 0 1 1 2 1Z");
  // A pattern tile painted with another pattern, so references between definitions are covered as
  // well as those from page nodes.
  dot.fill = PaintPatternRef{"pattern-hatch", 0.5};
  dots.nodes.push_back(dot);
  page.patterns = {hatch, dots};

  PathNode hatched = path("hatched", "M10 10H190V140H10Z");
  hatched.fill = PaintPatternRef{"pattern-hatch", 1.5};
  hatched.stroke.paint = linear(10, 10, 190, 140);
  hatched.stroke.width = 2;
  TextRun gradient_run = run("Gradient");
  gradient_run.fill = radial();
  gradient_run.font_size = 24;
  TextRun plain_run = run(" text");
  TextNode title = text("title", {gradient_run, plain_run}, 200, 40);
  title.anchor = TextAnchor::Middle;
  title.stroke.paint = linear(0, 0, 0, 40);
  title.stroke.width = 0.25;
  // A gradient with no stops, placed two groups deep so that the search for gradients has to
  // descend to find it.
  PaintLinearGradient stopless;
  stopless.x2 = 1;
  PathNode bare = path("bare");
  bare.fill = stopless;
  GroupNode nested = group("nested", {group("inner", {bare})});
  nested.opacity = 0.5;
  page.nodes = {hatched, title, nested};
  return page;
}

Page effect_filters() {
  Page page = new_page(1, "pptx", 612, 792);
  PathNode shadowed = path("shape-1");
  shadowed.meta.outer_shadow = OuterShadow{"#000000", 0.35, 4, 3, 45};
  PathNode glowing = path("shape-2");
  glowing.meta.glow = Glow{"#FFC000", 0.6, 6};
  PathNode both = path("shape-3");
  // Opacity 2, blur 1000 and distance -10 all lie outside the accepted ranges, as does the glow's
  // opacity of -1 on the next line, so the file records the clamped values.
  both.meta.outer_shadow = OuterShadow{"#202020", 2, 1000, -10, 180};
  both.meta.glow = Glow{"#00B0F0", -1, 2};
  PathNode again = path("shape-1");  // shares the first filter
  again.meta.outer_shadow = OuterShadow{"#FF0000", 1, 1, 1, 0};
  GroupNode parent = group("group-1", {glowing});
  // The shadow is on the group and the glow on its child, which gives nested elements that each
  // refer to a filter of their own.
  parent.meta.outer_shadow = OuterShadow{"#000000", 0.5, 2, 2, 270};
  ImageNode picture;
  picture.id = "picture-1";
  picture.href = "data:image/png;base64,iVBORw0KGgo=";
  picture.width = 100;
  picture.height = 50;
  picture.meta.outer_shadow = OuterShadow{"#000000", 0.5, 10, 5, 90};
  picture.meta.image_effects.emplace_back(std::in_place_type<EffectGrayscale>);
  page.nodes = {shadowed, parent, both, again, picture};
  return page;
}

Page image_effects() {
  Page page = new_page(1, "docx", 500, 400);
  // The pictures differ only in id and effects, so differences between their filters come from the
  // effects alone.
  auto picture = [](std::string id, std::vector<ImageEffect> effects) {
    ImageNode img;
    img.id = std::move(id);
    img.href = "data:image/jpeg;base64,/9j/4AAQ";
    img.x = 10;
    img.y = 10;
    img.width = 120;
    img.height = 80;
    img.meta.image_effects = std::move(effects);
    return img;
  };
  // "##D9E2F3" parses in spite of its doubled hash. "navy" and "#12345" do not parse as hex
  // colours, so that duotone falls back to black and white. The chain at the end feeds each effect
  // with the result of the one before it.
  page.nodes = {
      picture("img-gray", {EffectGrayscale{}}),
      picture("img-bright", {EffectLuminance{0.2, 0.5}}),
      picture("img-dark", {EffectLuminance{-0.3, -0.5}}),
      picture("img-clamped", {EffectLuminance{5, 1}}),
      picture("img-duotone", {EffectDuotone{"#1F3864", "##D9E2F3"}}),
      picture("img-duotone-fallback", {EffectDuotone{"navy", "#12345"}}),
      picture("img-recolor", {EffectColorChange{"#FFFFFF", "#00FF00", 0.123456789}}),
      picture("img-chain", {EffectGrayscale{}, EffectLuminance{0.1, 0.1}, EffectDuotone{"#000000", "#FF8000"},
                            EffectColorChange{"#000000", "rgb(1,2,3)", 2}}),
  };
  return page;
}

Page text_runs() {
  Page page = new_page(4, "docx", 595, 842);
  TextRun placed = run("Héllo");
  // Five offsets match the five characters of the text, although it takes six bytes in UTF-8, so
  // each glyph is placed on its own.
  placed.glyph_x_offsets = {0, 6.5, 13, 17.25, 21};
  placed.bold = true;
  TextRun mismatch = run("abc");
  // Two offsets for three characters do not match, so the text is written whole and the offsets
  // are ignored.
  mismatch.glyph_x_offsets = {0, 5};
  mismatch.italic = true;
  TextRun fitted = run("fitted & <escaped>");
  fitted.target_advance = 120.75;
  fitted.font_family = "'Noto Sans', \"Arial\", sans-serif";
  fitted.baseline_shift = -2.5;
  fitted.fill = PaintSolid{"rgb(10,20,30)", 0.333333};
  TextRun multi = run("line one\nline two\ttabbed");
  multi.fill = PaintNone{};
  TextNode body = text("docx-text-1", {placed, mismatch, fitted, multi}, 72, 100.125);
  body.anchor = TextAnchor::End;
  // The third entry shears the text: x moves by -0.2126 for each unit of y. As y grows downwards,
  // the tops of the letters lean to the right.
  body.transform = {1, 0, -0.2126, 1, 0, 0};
  body.opacity = 0.9;
  body.stroke.paint = PaintSolid{"#FF0000", 1};
  body.stroke.width = 0.75;
  body.stroke.line_cap = LineCap::Round;
  body.stroke.line_join = LineJoin::Round;
  body.stroke.miter_limit = 10;
  body.stroke.dash_array = {2, 1, 0.5};
  body.stroke.dash_offset = 1;
  body.meta.kind = "paragraph";
  body.meta.source_id = "w:p[3]";
  body.meta.semantic_role = "heading";
  body.meta.alt_text = "Hello\nworld \"quoted\"";
  TextRun nan_offsets = run("xy");
  // The count matches here, but one offset is not finite, and that is enough to discard the whole
  // list.
  nan_offsets.glyph_x_offsets = {1, std::numeric_limits<double>::quiet_NaN()};
  TextNode second = text("docx-text-2", {nan_offsets});
  page.nodes = {body, second};
  return page;
}

Page images_and_groups() {
  Page page = new_page(9, "kicad_pcb", 210, 297);
  ImageNode photo;
  photo.id = "img-1";
  // The ampersand and quotes have to be escaped for the href to stay a single attribute value.
  photo.href = "data:image/png;base64,AAAA&x=\"1\"";
  photo.x = -5;
  photo.y = 7.5;
  photo.width = 100.123456;
  photo.height = 50;
  // Flips the picture vertically: y becomes 297 - y, so its top edge at 7.5 lands at 289.5. The
  // opacity of 1.5 set next, like the layer's -1 further down, lies outside 0 to 1.
  photo.transform = {1, 0, 0, -1, 0, 297};
  photo.opacity = 1.5;
  photo.meta.image_rendering = "pixelated";
  photo.meta.alt_text = "board photo";
  PathNode track = path("pcb:track-1", "M0 0L100 100");
  track.fill = PaintNone{};
  track.stroke.paint = PaintSolid{"#C83434", 0.8};
  track.stroke.width = 0.25;
  track.meta.shape_rendering = "crispEdges";
  track.meta.kind = "track";
  track.meta.alpha_is_shape = true;
  GroupNode layer = group("layer-F.Cu", {track, group("empty", {})});
  layer.transform = {0.5, 0, 0, 0.5, 10, 20};
  layer.opacity = -1;
  layer.meta.semantic_role = "layer";
  page.nodes = {photo, layer};
  return page;
}

struct GoldenCase {
  // Serves both as the stem of the expected file and as the test name, so it must be unique and
  // hold only letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::function<Page()> build;
  std::uint64_t precision;
  bool include_metadata;
};

class PageWriterGolden : public ::testing::TestWithParam<GoldenCase> {};

// Builds the page, writes it at the case's precision, then either stores the result or compares it
// with the stored file. The page is built inside the test body, so a case that is filtered out
// does no work.
TEST_P(PageWriterGolden, MatchesExpectedFile) {
  const GoldenCase& c = GetParam();
  const Result<std::string> svg = page_svg_string(c.build(), c.precision, c.include_metadata);
  ASSERT_TRUE(svg.ok()) << svg.error().message;
  const std::filesystem::path file = golden_dir() / (std::string(c.name) + ".expected.svg");
  const char* update = std::getenv("LQ_UPDATE_GOLDEN");
  // Only the exact value "1" turns on rewriting; with any other value the files are compared as
  // usual.
  if (update != nullptr && std::string(update) == "1") {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // It does not create directories, so the golden directory must already exist. The skip that
    // follows keeps a rewriting run from being reported as a passed comparison.
    std::ofstream(file, std::ios::binary) << *svg;
    GTEST_SKIP() << "rewrote " << file;
  }
  // Binary mode, here and when writing, keeps line ends untouched on platforms that would
  // translate them; otherwise the comparison would not be byte for byte.
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing " << file << "; run with LQ_UPDATE_GOLDEN=1 to create it";
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(*svg, expected.str()) << "page file differs from " << file;
}

// The trailing lambda names each test after its case instead of its index, so one case can be
// selected by name. The last case runs at precision 2 to show coarser rounding of coordinates.
INSTANTIATE_TEST_SUITE_P(Pages, PageWriterGolden,
                         ::testing::Values(GoldenCase{"frame_metadata", frame_and_metadata, 5, true},
                                           GoldenCase{"clip_chains", clip_chains, 5, false},
                                           GoldenCase{"masks", masks, 5, false},
                                           GoldenCase{"gradients_patterns", gradients_and_patterns, 5, false},
                                           GoldenCase{"effect_filters", effect_filters, 5, false},
                                           GoldenCase{"image_effects", image_effects, 5, false},
                                           GoldenCase{"text_runs", text_runs, 5, false},
                                           GoldenCase{"images_groups_precision2", images_and_groups, 2, false}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lq
