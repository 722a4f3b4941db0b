// The operator table and path painting against a context: text state and positioning,
// marked content and hidden painting, pattern and text clips, inline images, pattern
// paints re-expressed after cm, and the content-node budget met by painting.
#include <gtest/gtest.h>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// ctx points at the page beside it, so a Fixture must stay where it was built: a copy's ctx would
// still paint into the first one's page. The page number 1 is the first number in the ids that the
// tests expect, such as pdf-path-1-1.
struct Fixture {
  Page page = new_page(1, "pdf", 200, 100);
  PdfRenderContext ctx;
  Fixture() {
    ctx.page = &page;
    // Flips y for a page 100 high: a PDF point (x, y) lands at (x, 100 - y).
    ctx.page_matrix = {1, 0, 0, -1, 0, 100};
  }
};

PdfObject num(double v) { return PdfObject::real(v); }
PdfObject name(std::string_view n) { return PdfObject::name(n); }

// Runs one operator against ctx. State stays in ctx between calls, so a series of calls acts like
// one content stream.
Status run(PdfRenderContext& ctx, std::string op, std::vector<PdfObject> operands = {}) {
  return interpret_pdf_content(ctx, PdfOperation{std::move(op), std::move(operands)}, 0);
}

// ASSERT_TRUE returns from this helper only. After a failed operator the test records the failure
// and goes on with its next line.
void run_ok(PdfRenderContext& ctx, std::string op, std::vector<PdfObject> operands = {}) {
  ASSERT_TRUE(run(ctx, std::move(op), std::move(operands)).ok());
}

void rect(PdfRenderContext& ctx, double x, double y, double w, double h) {
  run_ok(ctx, "re", {num(x), num(y), num(w), num(h)});
}

// A missing index or a node of another type throws, which fails the test at once. The reference
// points into page.nodes, so fetch it again after painting more.
const PathNode& path_node(const Page& page, std::size_t i) { return std::get<PathNode>(page.nodes.at(i).v); }

// --- text state -------------------------------------------------------------------------

TEST(PdfOperators, FontSelectionTakesTheSizeMagnitudeAndDefaultsTo12) {
  Fixture f;
  run_ok(f.ctx, "Tf", {name("F1"), PdfObject::integer(-9)});
  EXPECT_EQ(f.ctx.font_name, "F1");
  EXPECT_EQ(f.ctx.font_size, 9);
  // The missing size gives 12 and not the 9 set before, so each Tf sets both values anew.
  run_ok(f.ctx, "Tf", {name("F2")});
  EXPECT_EQ(f.ctx.font_name, "F2");
  EXPECT_EQ(f.ctx.font_size, 12);
  // A string isn't accepted as a font name, so the name is cleared instead of keeping F2. The name
  // given as the size counts as no number and gives 12.
  run_ok(f.ctx, "Tf", {PdfObject::string("F3"), name("x")});
  EXPECT_EQ(f.ctx.font_name, "");
  EXPECT_EQ(f.ctx.font_size, 12);
}

TEST(PdfOperators, TextStateOperatorsAndTheirDefaults) {
  Fixture f;
  run_ok(f.ctx, "Tc", {num(1.5)});
  run_ok(f.ctx, "Tw", {num(2)});
  // Tz takes a percentage and the context stores a factor, so 50 becomes 0.5.
  run_ok(f.ctx, "Tz", {num(50)});
  run_ok(f.ctx, "TL", {num(14)});
  run_ok(f.ctx, "Ts", {num(-3)});
  run_ok(f.ctx, "Tr", {num(2.5)});
  EXPECT_EQ(f.ctx.char_spacing, 1.5);
  EXPECT_EQ(f.ctx.word_spacing, 2);
  EXPECT_EQ(f.ctx.horizontal_scale, 0.5);
  EXPECT_EQ(f.ctx.leading, 14);
  EXPECT_EQ(f.ctx.text_rise, -3);
  EXPECT_EQ(f.ctx.text_render_mode, 3);  // halves away from zero
  run_ok(f.ctx, "Tr", {PdfObject::integer(9)});
  EXPECT_EQ(f.ctx.text_render_mode, 9);  // every value is stored
  // A missing or non-numeric operand resets the value to its default; it doesn't keep the one set
  // above. For Tz the default is 100 percent, stored as 1.
  run_ok(f.ctx, "Tc");
  run_ok(f.ctx, "Tw", {name("x")});
  run_ok(f.ctx, "Tz");
  run_ok(f.ctx, "TL");
  run_ok(f.ctx, "Ts");
  run_ok(f.ctx, "Tr", {PdfObject::string("7")});
  EXPECT_EQ(f.ctx.char_spacing, 0);
  EXPECT_EQ(f.ctx.word_spacing, 0);
  EXPECT_EQ(f.ctx.horizontal_scale, 1);
  EXPECT_EQ(f.ctx.leading, 0);
  EXPECT_EQ(f.ctx.text_rise, 0);
  EXPECT_EQ(f.ctx.text_render_mode, 0);
}

TEST(PdfOperators, TextPositioningMovesTheLineMatrix) {
  Fixture f;
  run_ok(f.ctx, "BT");
  // TD stores the negated ty as the leading, so -14 gives 14. T* then moves down by that leading,
  // from -14 to -28.
  run_ok(f.ctx, "TD", {num(5), num(-14)});
  EXPECT_EQ(f.ctx.leading, 14);
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{1, 0, 0, 1, 5, -14}));
  run_ok(f.ctx, "T*");
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{1, 0, 0, 1, 5, -28}));
  EXPECT_EQ(f.ctx.text_matrix, f.ctx.text_line_matrix);

  // A scaled line matrix scales the move: e and f grow by tx·a + ty·c and tx·b + ty·d.
  run_ok(f.ctx, "Tm", {num(2), num(0), num(1), num(3), num(10), num(20)});
  // With the matrix set above, e = 10 + 1·2 + 2·1 = 14 and f = 20 + 1·0 + 2·3 = 26.
  run_ok(f.ctx, "Td", {num(1), num(2)});
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{2, 0, 1, 3, 14, 26}));
  run_ok(f.ctx, "Td", {num(1)});  // ty defaults to 0
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{2, 0, 1, 3, 16, 26}));

  // Tm needs six numbers; BT resets both matrices, ET does not.
  run_ok(f.ctx, "Tm", {num(1), num(2), num(3)});
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{2, 0, 1, 3, 16, 26}));
  run_ok(f.ctx, "ET");
  EXPECT_EQ(f.ctx.text_matrix, (Matrix{2, 0, 1, 3, 16, 26}));
  run_ok(f.ctx, "BT");
  EXPECT_EQ(f.ctx.text_matrix, kIdentityMatrix);
  EXPECT_EQ(f.ctx.text_line_matrix, kIdentityMatrix);

  // TD with one operand sets the leading to 0.
  run_ok(f.ctx, "TD", {num(3)});
  EXPECT_EQ(f.ctx.leading, 0);
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{1, 0, 0, 1, 3, 0}));
}

TEST(PdfOperators, QuoteOperatorsSetSpacingAndMoveWithoutAStringShowNothing) {
  Fixture f;
  run_ok(f.ctx, "TL", {num(10)});
  // The first operand is the word spacing and the second the character spacing. Both are applied,
  // and the line moves down by the leading of 10, though the string that should come third is
  // absent.
  run_ok(f.ctx, "\"", {num(4), num(1)});
  EXPECT_EQ(f.ctx.word_spacing, 4);
  EXPECT_EQ(f.ctx.char_spacing, 1);
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{1, 0, 0, 1, 0, -10}));
  run_ok(f.ctx, "'");
  EXPECT_EQ(f.ctx.text_line_matrix, (Matrix{1, 0, 0, 1, 0, -20}));
  run_ok(f.ctx, "Tj", {num(1)});
  EXPECT_TRUE(f.page.warnings.empty());  // no string reached the text code
}

TEST(PdfOperators, TextMatricesAndPendingTextClipsAreNotSavedByQ) {
  Fixture f;
  run_ok(f.ctx, "q");
  // The move comes after q, so a Q that restored the text matrices would bring back the identity.
  run_ok(f.ctx, "Td", {num(3), num(4)});
  f.ctx.pending_text_clips.push_back({"M 0 0 L 1 1 Z", kIdentityMatrix});
  run_ok(f.ctx, "Q");
  EXPECT_EQ(f.ctx.text_matrix, (Matrix{1, 0, 0, 1, 3, 4}));
  EXPECT_EQ(f.ctx.pending_text_clips.size(), 1u);
  // BT discards clips that no ET has collected, so clips from one text object can't leak into the
  // next.
  run_ok(f.ctx, "BT");
  EXPECT_TRUE(f.ctx.pending_text_clips.empty());
}

// --- marked content and hidden painting -------------------------------------------------

TEST(PdfOperators, MarkedContentStackKeepsHiddenSectionsHidden) {
  Fixture f;
  run_ok(f.ctx, "EMC");  // nothing open: stays visible
  EXPECT_FALSE(f.ctx.hidden);
  // A hidden section as optional content leaves it (the stack and the flag together).
  f.ctx.marked_content_stack.push_back(true);
  f.ctx.hidden = true;
  PdfObject visible_group = PdfObject::dictionary();
  visible_group.set("Type", name("OCG"));
  run_ok(f.ctx, "BDC", {name("OC"), visible_group});
  EXPECT_TRUE(f.ctx.hidden);
  run_ok(f.ctx, "BMC", {name("Span")});
  EXPECT_TRUE(f.ctx.hidden);
  // Each entry holds the effective state, not the section's own: the visible group and the plain
  // BMC both record true because they sit inside a hidden section. That lets EMC restore the flag
  // from the new top alone.
  EXPECT_EQ(f.ctx.marked_content_stack, (std::vector<bool>{true, true, true}));
  run_ok(f.ctx, "EMC");
  run_ok(f.ctx, "EMC");
  run_ok(f.ctx, "EMC");
  EXPECT_FALSE(f.ctx.hidden);
  EXPECT_TRUE(f.ctx.marked_content_stack.empty());
  // The same group opened at top level is visible, so the hiding above came only from the
  // enclosing section.
  run_ok(f.ctx, "BDC", {name("OC"), visible_group});
  EXPECT_FALSE(f.ctx.hidden);
}

TEST(PdfOperators, HiddenPaintingAddsItsClipButNoNode) {
  Fixture f;
  f.ctx.marked_content_stack.push_back(true);
  f.ctx.hidden = true;
  // W only marks the path as a clip; the clip is made by the painting operator that follows. That
  // has to happen in hidden content too, because the clip also limits what is painted later.
  rect(f.ctx, 0, 0, 5, 5);
  run_ok(f.ctx, "W");
  run_ok(f.ctx, "f");
  // This path has no W, so it adds no clip and the count below stays at one.
  rect(f.ctx, 0, 0, 1, 1);
  run_ok(f.ctx, "B");
  EXPECT_TRUE(f.page.nodes.empty());
  EXPECT_EQ(f.ctx.content_node_count, 0u);
  ASSERT_EQ(f.page.clips.size(), 1u);
  EXPECT_EQ(f.page.clips[0].id, "pdf-clip-1-1");
  // Hidden painting still consumes the path. Otherwise the next visible paint would include its
  // segments.
  EXPECT_FALSE(f.ctx.path.has_data);
  run_ok(f.ctx, "EMC");
  rect(f.ctx, 0, 0, 1, 1);
  run_ok(f.ctx, "f");
  ASSERT_EQ(f.page.nodes.size(), 1u);
  // Hidden paints used up no number, so the first visible node is number 1. It carries the clip
  // that was made while hidden.
  EXPECT_EQ(path_node(f.page, 0).id, "pdf-path-1-1");
  EXPECT_EQ(path_node(f.page, 0).clip_id, std::optional<std::string>("pdf-clip-1-1"));
}

// --- node fields ------------------------------------------------------------------------

TEST(PdfOperators, PathNodeCarriesTheGraphicsStateMeta) {
  Fixture f;
  // The state is set directly, so the test depends only on how painting copies it into the node
  // and not on the operators that normally set it.
  f.ctx.gs.blend_mode = "multiply";
  f.ctx.gs.soft_mask_id = "pdf-mask-1-1";
  f.ctx.gs.alpha_is_shape = true;
  f.ctx.gs.clip_id = "outer";
  rect(f.ctx, 0, 0, 1, 1);
  run_ok(f.ctx, "f");
  const PathNode& n = path_node(f.page, 0);
  EXPECT_EQ(n.meta.kind, "vector");
  EXPECT_EQ(n.meta.source_id, "page:1:operator-path");
  EXPECT_EQ(n.meta.blend_mode, "multiply");
  EXPECT_EQ(n.meta.mask_id, "pdf-mask-1-1");
  EXPECT_TRUE(n.meta.alpha_is_shape);
  EXPECT_EQ(n.clip_id, std::optional<std::string>("outer"));
  // With an identity CTM the node's transform is just the page matrix.
  EXPECT_EQ(n.transform, (Matrix{1, 0, 0, -1, 0, 100}));
}

// --- pattern and text clips ---------------------------------------------------------------

TEST(PdfOperators, ShadingPatternBoxClipsOneNodeOnly) {
  Fixture f;
  f.ctx.gs.clip_id = "outer";
  f.ctx.gs.ctm = {2, 0, 0, 2, 0, 0};
  // The first four numbers are two opposite corners, not an origin and a size. The matrix shifts
  // the box by (3, 4).
  f.ctx.gs.fill_pattern_box = PatternBox{0, 0, 10, 5, {1, 0, 0, 1, 3, 4}};
  rect(f.ctx, 0, 0, 1, 1);
  run_ok(f.ctx, "f");
  ASSERT_EQ(f.page.clips.size(), 1u);
  const ClipPath& clip = f.page.clips[0];
  EXPECT_EQ(clip.id, "pdf-pattern-clip-1-1");
  EXPECT_EQ(clip.d, "M 0 0 H 10 V 5 H 0 Z");
  // The shift (3, 4) doubled by the CTM is (6, 8), and the page flip turns y into 100 - 8 = 92.
  EXPECT_EQ(clip.transform, (Matrix{2, 0, 0, -2, 6, 92}));  // box matrix, then ctm, then page
  EXPECT_EQ(clip.parent_id, std::optional<std::string>("outer"));
  EXPECT_EQ(path_node(f.page, 0).clip_id, std::optional<std::string>("pdf-pattern-clip-1-1"));
  // The box's clip goes to the node alone. The graphics state keeps its own clip, so the next
  // paint starts from "outer" again.
  EXPECT_EQ(f.ctx.gs.clip_id, std::optional<std::string>("outer"));

  // A stroke ignores the fill's box; a fill-only paint ignores the stroke's.
  rect(f.ctx, 0, 0, 1, 1);
  run_ok(f.ctx, "S");
  EXPECT_EQ(path_node(f.page, 1).clip_id, std::optional<std::string>("outer"));
  f.ctx.gs.fill_pattern_box.reset();
  f.ctx.gs.stroke_pattern_box = PatternBox{1, 1, 2, 2, kIdentityMatrix};
  rect(f.ctx, 0, 0, 1, 1);
  run_ok(f.ctx, "f");
  EXPECT_EQ(path_node(f.page, 2).clip_id, std::optional<std::string>("outer"));
  rect(f.ctx, 0, 0, 1, 1);
  run_ok(f.ctx, "B");
  // When only the stroke has a box, a paint that fills and strokes uses it for the whole node. The
  // last number in the id counts the pattern clips made on this page, and this is the second.
  EXPECT_EQ(path_node(f.page, 3).clip_id, std::optional<std::string>("pdf-pattern-clip-1-2"));
  // From corners (1, 1) and (2, 2) the path runs to x = 2 and y = 2. Read as a width and height,
  // they would have given 3.
  EXPECT_EQ(f.page.clips[1].d, "M 1 1 H 2 V 2 H 1 Z");
  EXPECT_TRUE(f.page.warnings.empty());
}

TEST(PdfOperators, FillAndStrokeWithDifferentPatternBoxesShareTheFillsBoxAndWarnOnce) {
  Fixture f;
  f.ctx.gs.fill_pattern_box = PatternBox{0, 0, 10, 10, kIdentityMatrix};
  // The box has the same corners as the fill's and differs only in its matrix, which is enough to
  // count as a different box.
  f.ctx.gs.stroke_pattern_box = PatternBox{0, 0, 10, 10, {1, 0, 0, 1, 0, 1}};
  for (int i = 0; i < 2; ++i) {
    rect(f.ctx, 0, 0, 1, 1);
    run_ok(f.ctx, "b");
  }
  EXPECT_EQ(
      f.page.warnings,
      (std::vector<std::string>{"PDF fill and stroke use different shading-pattern BBoxes; one shared clip is used"}));
  // The warning is given once per page, but each of the two paints makes its own clip.
  ASSERT_EQ(f.page.clips.size(), 2u);
  // This is the fill's matrix after the page flip. The stroke's shift by 1 would have given 99 in
  // the last place.
  EXPECT_EQ(f.page.clips[0].transform, (Matrix{1, 0, 0, -1, 0, 100}));
  // Equal boxes give no warning.
  Fixture g;
  g.ctx.gs.fill_pattern_box = PatternBox{0, 0, 10, 10, kIdentityMatrix};
  g.ctx.gs.stroke_pattern_box = g.ctx.gs.fill_pattern_box;
  rect(g.ctx, 0, 0, 1, 1);
  run_ok(g.ctx, "B");
  EXPECT_TRUE(g.page.warnings.empty());
  // A colour operator drops the box.
  run_ok(g.ctx, "rg", {num(1), num(0), num(0)});
  EXPECT_FALSE(g.ctx.gs.fill_pattern_box.has_value());
  EXPECT_TRUE(g.ctx.gs.stroke_pattern_box.has_value());
}

TEST(PdfOperators, EndOfTextObjectTurnsPendingTextClipsIntoOneClip) {
  Fixture f;
  // With nothing pending, ET adds no clip and leaves the current one in force. An empty clip would
  // hide everything after it.
  run_ok(f.ctx, "ET");
  EXPECT_TRUE(f.page.clips.empty());
  f.ctx.gs.clip_id = "outer";
  // BT has to come before the pushes, because it empties the pending list.
  run_ok(f.ctx, "BT");
  f.ctx.pending_text_clips.push_back({"M 0 0 L 1 0 Z", {1, 0, 0, 1, 5, 5}});
  f.ctx.pending_text_clips.push_back({"M 2 2 L 3 2 Z", {2, 0, 0, 2, 0, 0}});
  f.ctx.pending_text_clips.push_back({"M 4 4 L 5 4 Z", kIdentityMatrix});
  run_ok(f.ctx, "ET");
  ASSERT_EQ(f.page.clips.size(), 1u);
  const ClipPath& clip = f.page.clips[0];
  // The first pending path supplies the clip's own path and transform, and the others follow in
  // order as additional paths. Keeping them in one clip shows their union; separate nested clips
  // would show only where all of them overlap.
  EXPECT_EQ(clip.id, "pdf-text-clip-1-1");
  EXPECT_EQ(clip.d, "M 0 0 L 1 0 Z");
  // The transforms pass through unchanged: ET doesn't apply the page matrix to them.
  EXPECT_EQ(clip.transform, (Matrix{1, 0, 0, 1, 5, 5}));
  EXPECT_EQ(clip.parent_id, std::optional<std::string>("outer"));
  ASSERT_EQ(clip.additional_paths.size(), 2u);
  EXPECT_EQ(clip.additional_paths[0].d, "M 2 2 L 3 2 Z");
  EXPECT_EQ(clip.additional_paths[0].transform, (Matrix{2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(clip.additional_paths[1].fill_rule, "nonzero");
  EXPECT_EQ(f.ctx.gs.clip_id, std::optional<std::string>("pdf-text-clip-1-1"));
  EXPECT_TRUE(f.ctx.pending_text_clips.empty());
  // The first ET emptied the list, so a second one makes no further clip.
  run_ok(f.ctx, "ET");
  EXPECT_EQ(f.page.clips.size(), 1u);
}

// --- path builder -------------------------------------------------------------------------

TEST(PdfOperators, PathBuilderPointsAndTheSingleRectangleRecord) {
  PdfPathBuilder p;
  // The corners are (1, 2), (1+3, 2), (1+3, 2+4) and (1, 2+4). After the close the current point
  // is back at the start, (1, 2).
  append_path_rect(p, 1, 2, 3, 4);
  EXPECT_TRUE(p.single_rect);
  EXPECT_EQ(p.data, "M 1 2 L 4 2 L 4 6 L 1 6 Z");
  EXPECT_TRUE(p.has_current_point);
  EXPECT_EQ(p.current_point.x, 1);
  EXPECT_EQ(p.current_point.y, 2);
  const double l[2] = {9, 9};
  // Any further segment means the path is no longer just a rectangle, so the record is cleared,
  // and a later rectangle can't bring it back.
  append_path_segment(p, 'L', l);
  EXPECT_FALSE(p.single_rect);
  append_path_rect(p, 0, 0, 1, 1);
  EXPECT_FALSE(p.single_rect);  // not the first thing in the path

  PdfPathBuilder q;
  // The close is still written to the path data even though there is nothing to close.
  append_path_segment(q, 'Z', {});  // no subpath start: no current point either
  EXPECT_FALSE(q.has_current_point);
  EXPECT_EQ(q.data, "Z");
}

// --- inline images ------------------------------------------------------------------------

TEST(PdfOperators, InlineImageWithoutAStreamWarnsOnce) {
  Fixture f;
  // Neither call passes a stream: the first has no operand, the second a name. Both are skipped
  // with success, and the repeated warning is stored once.
  run_ok(f.ctx, "BI");
  run_ok(f.ctx, "BI", {name("W")});
  EXPECT_EQ(f.page.warnings, (std::vector<std::string>{
                                 "PDF filtered inline image was skipped by the syntax decoder and needs native filter "
                                 "recovery"}));
}

// --- pattern paints after cm ----------------------------------------------------------------

Pattern pattern(std::string id, Matrix transform, std::size_t node_count = 2) {
  // The four box values differ from each other, so a copy that swaps two fields would be noticed.
  Pattern p;
  p.id = std::move(id);
  p.x = 1;
  p.y = 2;
  p.width = 3;
  p.height = 4;
  p.transform = transform;
  // The nodes are left empty because the tests look only at how many are copied.
  p.nodes.resize(node_count);
  return p;
}

// Gives the six numbers in the order in which cm reads them, a to f.
std::vector<PdfObject> matrix_operands(const Matrix& m) {
  std::vector<PdfObject> out;
  for (double v : m) out.push_back(num(v));
  return out;
}

TEST(PdfOperators, CmReexpressesPatternPaintsAsCompensatedCopies) {
  Fixture f;
  f.page.patterns.push_back(pattern("p1", {1, 0, 0, 1, 5, 5}));
  f.ctx.gs.ctm = {1, 0, 0, 1, 10, 0};
  f.ctx.gs.fill_paint = PaintPatternRef{"p1", 0.5};
  f.ctx.gs.stroke_paint = PaintPatternRef{"p1", 1};
  // Saves the CTM and both paints, so that after Q the second cm starts from exactly the same
  // state as the first.
  run_ok(f.ctx, "q");
  run_ok(f.ctx, "cm", matrix_operands({2, 0, 0, 2, 0, 0}));
  ASSERT_EQ(f.page.patterns.size(), 2u);  // the stroke finds the fill's copy
  // This reference is used again after the later cm. That holds only because reusing the copy adds
  // nothing to page.patterns, which could move its elements.
  const Pattern& copy = f.page.patterns[1];
  // The id is compared as literal text, so changing anything it is derived from shows up here.
  EXPECT_EQ(copy.id, "pdf-pattern-variant-efd071695f27e9da");
  // The new CTM is {2, 0, 0, 2, 10, 0}. The pattern's shift (5, 5) under the old CTM is (15, 5),
  // and the inverse of the new one gives ((15 - 10) / 2, 5 / 2) = (2.5, 2.5) with scale 0.5. So
  // the pattern stays where it was on the page while the CTM changes.
  EXPECT_EQ(copy.transform, (Matrix{0.5, 0, 0, 0.5, 2.5, 2.5}));  // pattern, old ctm, inverse new ctm
  EXPECT_EQ(copy.nodes.size(), 2u);
  EXPECT_EQ((std::array<double, 4>{copy.x, copy.y, copy.width, copy.height}), (std::array<double, 4>{1, 2, 3, 4}));
  const auto& fill = std::get<PaintPatternRef>(f.ctx.gs.fill_paint);
  EXPECT_EQ(fill.id, copy.id);
  // Opacity belongs to the reference and not to the pattern, so fill and stroke can share one copy
  // and keep their own values.
  EXPECT_EQ(fill.opacity, 0.5);
  EXPECT_EQ(std::get<PaintPatternRef>(f.ctx.gs.stroke_paint).id, copy.id);

  // The same change again reuses the copy.
  run_ok(f.ctx, "Q");
  run_ok(f.ctx, "cm", matrix_operands({2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(f.page.patterns.size(), 2u);
  EXPECT_EQ(std::get<PaintPatternRef>(f.ctx.gs.fill_paint).id, copy.id);
}

TEST(PdfOperators, CmLeavesOtherPaintsUnknownPatternsAndSingularMatricesAlone) {
  Fixture f;
  f.page.patterns.push_back(pattern("p1", kIdentityMatrix));
  // No pattern of this id is on the page, so there is nothing to copy and the reference stays as
  // it is.
  f.ctx.gs.fill_paint = PaintPatternRef{"missing", 1};
  run_ok(f.ctx, "cm", matrix_operands({2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(std::get<PaintPatternRef>(f.ctx.gs.fill_paint).id, "missing");
  EXPECT_TRUE(std::holds_alternative<PaintSolid>(f.ctx.gs.stroke_paint));
  f.ctx.gs.fill_paint = PaintPatternRef{"p1", 1};
  // The resulting CTM has no inverse, so no compensating transform exists and the paint keeps its
  // pattern.
  run_ok(f.ctx, "cm", matrix_operands({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::get<PaintPatternRef>(f.ctx.gs.fill_paint).id, "p1");
  EXPECT_EQ(f.page.patterns.size(), 1u);
  // A cm without six numbers changes nothing, so no copy either.
  run_ok(f.ctx, "q");
  // The zero matrix would make each later product singular too, so the CTM is reset by hand before
  // going on.
  f.ctx.gs.ctm = kIdentityMatrix;
  run_ok(f.ctx, "cm", {num(2), num(0), num(0), num(2), num(0)});
  EXPECT_EQ(f.page.patterns.size(), 1u);
  // A copy's id is the identity of the re-expression: a pattern of an identity transform
  // under a doubled CTM.
  run_ok(f.ctx, "cm", matrix_operands({2, 0, 0, 2, 0, 0}));
  ASSERT_EQ(f.page.patterns.size(), 2u);
  EXPECT_EQ(f.page.patterns[1].id, "pdf-pattern-variant-e052a03c57cb27da");
}

TEST(PdfOperators, PatternCopiesAreBoundedPerPage) {
  Fixture f;
  // A pattern without nodes keeps the node bound out of play, so this part meets only the bound on
  // the number of copies.
  f.page.patterns.push_back(pattern("p1", kIdentityMatrix, 0));
  f.ctx.gs.fill_paint = PaintPatternRef{"p1", 1};
  // Each step moves the CTM by one more unit, so no earlier copy fits and each cm asks for a new
  // one. The first 4096 are made, and the last is refused with a warning.
  for (int i = 0; i < 4097; ++i) run_ok(f.ctx, "cm", matrix_operands({1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(f.page.patterns.size(), 1u + 4096u);
  EXPECT_EQ(f.page.warnings.size(), 1u);
  EXPECT_NE(f.page.warnings[0].find("bounded re-expression budget"), std::string::npos);
  // The last cm kept the paint of the previous copy.
  EXPECT_EQ(std::get<PaintPatternRef>(f.ctx.gs.fill_paint).id, f.page.patterns.back().id);

  // Copied nodes count too: a pattern of 100001 nodes is copied once, not twice.
  Fixture g;
  // The first copy brings the copied nodes to 100001 and is allowed. A second would make 200002,
  // so it's refused although only one copy exists.
  g.page.patterns.push_back(pattern("big", kIdentityMatrix, 100001));
  g.ctx.gs.fill_paint = PaintPatternRef{"big", 1};
  run_ok(g.ctx, "cm", matrix_operands({2, 0, 0, 2, 0, 0}));
  run_ok(g.ctx, "cm", matrix_operands({2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(g.page.patterns.size(), 2u);
  EXPECT_EQ(g.page.warnings.size(), 1u);
}

// --- the content-node budget ---------------------------------------------------------------

TEST(PdfOperators, PaintingStopsAtTheContentNodeBudget) {
  Fixture f;
  // Leaves room for exactly one more node, so the first of the three fills below fits and the
  // second meets the budget.
  f.ctx.content_node_count = kContentNodeBudget - 1;
  std::vector<PdfOperation> ops;
  for (int i = 0; i < 3; ++i) {
    ops.push_back({"re", {num(0), num(0), num(1), num(1)}});
    ops.push_back({"f", {}});
  }
  // Meeting the budget isn't an error: the run ends with success, and only the warning tells that
  // content was left out.
  ASSERT_TRUE(interpret_nested_content(f.ctx, ops, 0).ok());
  ASSERT_EQ(f.page.nodes.size(), 1u);
  // The number in the id is the content-node count after this node was added, so here it equals
  // the budget.
  EXPECT_EQ(path_node(f.page, 0).id, "pdf-path-1-200000");
  EXPECT_EQ(f.page.warnings, (std::vector<std::string>{kContentBudgetWarning}));
}

}  // namespace
}  // namespace lq::pdf
