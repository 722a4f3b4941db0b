// The content loop's limits (depth, node budget, operation budget), the q/Q stack, nested
// contexts and the resource lookup order.
#include <gtest/gtest.h>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

using pdf_test::build_pdf;
using pdf_test::bytes_of;

// ctx keeps raw pointers to doc and page of the same object, so a Loaded must stay where it was
// built; load() therefore makes it on the heap and hands out the pointer.
struct Loaded {
  std::unique_ptr<PdfDocument> doc;
  Page page = new_page(1, "pdf", 100, 100);
  PdfRenderContext ctx;
};

// The default page_id is object 3, generation 0, where the documents of these tests keep their
// page.
std::unique_ptr<Loaded> load(const std::string& pdf, PdfObjectId page_id = {3, 0}) {
  auto l = std::make_unique<Loaded>();
  auto doc = PdfDocument::load(std::make_shared<const Bytes>(bytes_of(pdf)), 1 << 20);
  EXPECT_TRUE(doc.ok());
  l->doc = std::move(*doc);
  l->ctx.document = l->doc.get();
  l->ctx.page = &l->page;
  l->ctx.page_id = page_id;
  return l;
}

// The operations carry no operands, which is enough for operators such as q and BX.
std::vector<PdfOperation> ops_of(const char* op, std::size_t n) {
  return std::vector<PdfOperation>(n, PdfOperation{op, {}});
}

TEST(PdfContentLoop, Depth32RunsAndDepth33Fails) {
  auto l = load(pdf_test::pages_pdf({""}));
  // The limit is inclusive: depth 32 still runs, 33 is an error rather than a warning.
  EXPECT_TRUE(interpret_nested_content(l->ctx, ops_of("q", 1), 32).ok());
  auto r = interpret_nested_content(l->ctx, ops_of("q", 1), 33);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "PDF Form XObject recursion exceeds 32");
  EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
}

TEST(PdfContentLoop, NodeBudgetStopsBeforeTheNextOperationAndWarnsOnce) {
  auto l = load(pdf_test::pages_pdf({""}));
  // The count already stands at the budget, so not even the first q may run. The second call shows
  // that the warning is not repeated, and that running out of nodes still returns ok.
  l->ctx.content_node_count = 200000;
  EXPECT_TRUE(interpret_nested_content(l->ctx, ops_of("q", 5), 0).ok());
  EXPECT_TRUE(interpret_nested_content(l->ctx, ops_of("q", 5), 0).ok());
  EXPECT_TRUE(l->ctx.saved_states.empty());
  EXPECT_EQ(l->page.warnings, (std::vector<std::string>{kContentBudgetWarning}));
  l->ctx.content_node_count = 199999;
  EXPECT_TRUE(interpret_nested_content(l->ctx, ops_of("q", 1), 0).ok());
  EXPECT_EQ(l->ctx.saved_states.size(), 1u);
}

TEST(PdfContentLoop, OperationBudgetIsSharedWithNestedContexts) {
  auto l = load(pdf_test::pages_pdf({""}));
  *l->ctx.operation_count = kMaxPageOperations - 3;
  Page scratch = new_page(1, "pdf-soft-mask", 10, 10);
  PdfRenderContext nested = make_nested_context(l->ctx, scratch);
  // Three operations are left and this call spends two of them, so the two that follow on the
  // outer context need one more than remains. With a count per context both calls would pass.
  EXPECT_TRUE(interpret_nested_content(nested, ops_of("BX", 2), 1).ok());
  auto r = interpret_nested_content(l->ctx, ops_of("BX", 2), 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(r.error().message, "PDF page exceeds the limit of 20000000 content operations");
}

TEST(PdfContentLoop, NestedContextsStartCleanAndHandCountersBack) {
  auto l = load(pdf_test::pages_pdf({""}));
  l->ctx.content_node_count = 7;
  l->ctx.clip_count = 3;
  l->ctx.mask_count = 2;
  l->ctx.compat_depth = 1;
  l->ctx.hidden = true;
  l->ctx.path.has_data = true;
  // Puts an entry on the outer stack, so that the check for an empty nested stack below proves
  // something.
  ASSERT_TRUE(save_graphics_state(l->ctx).ok());
  Page scratch = new_page(1, "pdf-soft-mask", 10, 10);
  PdfRenderContext nested = make_nested_context(l->ctx, scratch);
  EXPECT_EQ(nested.page, &scratch);
  EXPECT_FALSE(nested.hidden);
  EXPECT_FALSE(nested.path.has_data);
  EXPECT_TRUE(nested.saved_states.empty());
  // Unlike the hidden flag and the path, the compatibility depth carries over into the nested
  // context.
  EXPECT_EQ(nested.compat_depth, 1u);
  EXPECT_EQ(nested.mesh_budget, l->ctx.mesh_budget);
  EXPECT_EQ(nested.resource_cache, l->ctx.resource_cache);
  nested.content_node_count = 20;
  nested.clip_count = 9;
  nested.mask_count = 4;
  // The nested values replace the outer ones and are not added to them: 7 becomes 20, not 27.
  take_nested_counters(l->ctx, nested);
  EXPECT_EQ(l->ctx.content_node_count, 20u);
  EXPECT_EQ(l->ctx.clip_count, 9u);
  EXPECT_EQ(l->ctx.mask_count, 4u);
}

TEST(PdfContentLoop, SavedStateStackHolds256) {
  auto l = load(pdf_test::pages_pdf({""}));
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(save_graphics_state(l->ctx).ok());
  auto r = save_graphics_state(l->ctx);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "PDF graphics-state stack exceeds 256");
  // Both values change after the last successful save, so one restore must bring back 1 and 12.
  // The font size sits in the context outside gs, and has to be saved along with it.
  l->ctx.gs.line_width = 9;
  l->ctx.font_size = 30;
  restore_graphics_state(l->ctx);
  EXPECT_EQ(l->ctx.gs.line_width, 1);
  EXPECT_EQ(l->ctx.font_size, 12);
}

// 1 catalog, 2 pages node (Resources with /ColorSpace /A and /B), 3 page (Resources
// /ColorSpace /A), 4 the indirect colour space B, 5 content.
std::string resources_pdf() {
  // Object numbers follow the order of this list, so a body inserted in the middle would shift the
  // targets of the references. No object 99 exists, and 7 stands where a category dictionary
  // belongs.
  return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ColorSpace << /A /FromParent /B 4 0 R "
                    "/C 99 0 R >> >> >>",
                    "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /ColorSpace << /A /FromPage >> "
                    "/Pattern 7 >> >>",
                    "/Indirect", pdf_test::stream_object("")});
}

TEST(PdfResources, InnermostFirstThenPageThenAncestors) {
  auto l = load(resources_pdf());
  auto a = lookup_pdf_resource(l->ctx, "ColorSpace", "A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->object.as_name(), "FromPage");
  EXPECT_FALSE(a->id);
  // The page has a ColorSpace dictionary without B, and the search still goes on to the parent:
  // hiding works by single name, not by whole category. The id is that of the referenced object,
  // while a direct value such as A has none.
  auto b = lookup_pdf_resource(l->ctx, "ColorSpace", "B");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->object.as_name(), "Indirect");
  EXPECT_EQ(b->id, (PdfObjectId{4, 0}));
  EXPECT_FALSE(lookup_pdf_resource(l->ctx, "ColorSpace", "C"));  // broken reference
  EXPECT_FALSE(lookup_pdf_resource(l->ctx, "Pattern", "A"));     // category not a dictionary
  // A form's Resources hide the page's.
  auto ops = tokenize_content(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>("<< /ColorSpace << /A /FromForm >> >> x"), 38));
  ASSERT_TRUE(ops.ok());
  // The x at the end of the text acts as an operator, so the dictionary before it arrives as its
  // first operand.
  l->ctx.resource_stack.push_back((*ops)[0].operands[0]);
  EXPECT_EQ(lookup_pdf_resource(l->ctx, "ColorSpace", "A")->object.as_name(), "FromForm");
  // The form hides only the names it defines itself; B is still found two levels further out.
  EXPECT_EQ(lookup_pdf_resource(l->ctx, "ColorSpace", "B")->object.as_name(), "Indirect");
}

TEST(PdfResources, ParentChainIsCutAfter64Nodes) {
  // Page 3's Parent chain runs through 70 intermediate nodes; only the first 64 nodes
  // (the page and 63 ancestors) are visited.
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
  bodies.push_back("<< /Type /Page /Parent 4 0 R /Resources << /Font << >> >> >>");
  for (int i = 0; i < 70; ++i) {
    // Object 4 + i names object 5 + i as its parent, so the chain runs from 4 to 73 and ends at
    // 74, the empty dictionary added after the loop.
    int number = 4 + i;
    bodies.push_back("<< /Parent " + std::to_string(number + 1) + " 0 R /Resources << /N" + std::to_string(i) +
                     " 1 >> >>");
  }
  bodies.push_back("<< >>");
  auto l = load(build_pdf(bodies));
  EXPECT_EQ(page_resource_chain(*l->doc, PdfObjectId{3, 0}).size(), 64u);
}

// A failed parse is recorded as a test failure and gives an empty list, so the error result is
// never dereferenced.
std::vector<PdfOperation> content_ops(const std::string& text) {
  auto ops =
      tokenize_content(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(ops.ok());
  return ops.ok() ? std::move(*ops) : std::vector<PdfOperation>{};
}

// Callers end the text with a space, which keeps the last token of one copy apart from the first
// of the next.
std::string repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(PdfContentLoop, DrawnNodesAreChargedAndAFullPageEndsWithTheBudgetWarning) {
  auto l = load(pdf_test::pages_pdf({""}));
  const std::vector<PdfOperation> strokes = content_ops(repeated("0 0 m 10 10 l S ", 100));
  ASSERT_TRUE(interpret_nested_content(l->ctx, strokes, 0).ok());
  ASSERT_EQ(l->page.nodes.size(), 100u);
  // The cost of a node is measured from the first run instead of being fixed here, so the test
  // holds when the size of a node changes.
  const std::uint64_t per_node = l->ctx.model_budget->page_model_bytes / 100;
  EXPECT_GE(per_node, sizeof(Node));
  // A page a few nodes short of its bound draws those few and stops, warning once.
  l->ctx.model_budget->page_model_bytes = kMaxPageModelBytes - 5 * per_node;
  // Room for five more nodes puts the expected total at 105; the bounds below allow one either
  // way.
  ASSERT_TRUE(interpret_nested_content(l->ctx, strokes, 0).ok());
  EXPECT_GE(l->page.nodes.size(), 104u);
  EXPECT_LE(l->page.nodes.size(), 106u);
  EXPECT_EQ(l->page.warnings, (std::vector<std::string>{kContentBudgetWarning}));
  ASSERT_TRUE(interpret_nested_content(l->ctx, strokes, 0).ok());
  EXPECT_LE(l->page.nodes.size(), 106u);
  EXPECT_EQ(l->page.warnings.size(), 1u);
}

TEST(PdfContentLoop, TheCurrentPathAndNestedContextsCountAgainstThePage) {
  // A path that is never painted grows in the context alone; it counts all the same.
  auto l = load(pdf_test::pages_pdf({""}));
  l->ctx.model_budget->page_model_bytes = kMaxPageModelBytes - 4096;
  ASSERT_TRUE(interpret_nested_content(l->ctx, content_ops(repeated("0 0 m 1000 1000 l ", 2000)), 0).ok());
  // The source text is 36000 bytes long, far more than the 4096 left. The bound is on capacity,
  // with a factor of two for the way the buffer grows.
  EXPECT_LE(l->ctx.path.data.capacity(), 2 * 4096u);
  EXPECT_EQ(l->page.warnings, (std::vector<std::string>{kContentBudgetWarning}));
  // What a nested context draws into its own record is charged to the same page.
  auto m = load(pdf_test::pages_pdf({""}));
  Page scratch = new_page(1, "pdf-soft-mask", 10, 10);
  PdfRenderContext nested = make_nested_context(m->ctx, scratch);
  EXPECT_EQ(nested.model_budget, m->ctx.model_budget);
  ASSERT_TRUE(interpret_nested_content(nested, content_ops("0 0 m 10 10 l S"), 1).ok());
  // The charge is read through the outer context although only the nested one drew, into the
  // scratch page.
  EXPECT_GE(m->ctx.model_budget->page_model_bytes, sizeof(Node));
}

TEST(PdfContentLoop, SavedStatesCountWhileTheyAreHeld) {
  auto l = load(pdf_test::pages_pdf({""}));
  // A long blend mode makes each saved copy of the state cost at least 100000 bytes, so the three
  // saves below must count 300000 or more.
  l->ctx.gs.blend_mode = std::string(100000, 'x');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(save_graphics_state(l->ctx).ok());
  EXPECT_GE(l->ctx.saved_state_bytes, 300000u);
  for (int i = 0; i < 3; ++i) restore_graphics_state(l->ctx);
  EXPECT_EQ(l->ctx.saved_state_bytes, 0u);
  // Four saved states hold a little over 400000 bytes and still fit into 450000; the fifth passes
  // the bound, and the check before the sixth q stops the loop. Five of the ten are therefore
  // held.
  l->ctx.model_budget->page_model_bytes = kMaxPageModelBytes - 450000;
  ASSERT_TRUE(interpret_nested_content(l->ctx, ops_of("q", 10), 0).ok());
  EXPECT_EQ(l->ctx.saved_states.size(), 5u);
  EXPECT_EQ(l->page.warnings, (std::vector<std::string>{kContentBudgetWarning}));
}

TEST(PdfContentSyntaxBound, AListOfOperationsHoldsNoMoreThanItsLimit) {
  const std::string text = repeated("(a string of some length to hold) Tj ", 1000);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  OperationList small(20000);
  // The strings alone come to 31 characters times 1000, well over the 20000 allowed, so the list
  // fails partway through.
  auto r = tokenize_content(bytes, small.sink());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(r.error().message, "PDF content stream holds more than 20000 bytes of operations");
  OperationList enough(1 << 20);
  ASSERT_TRUE(tokenize_content(bytes, enough.sink()).ok());
  EXPECT_EQ(enough.take().size(), 1000u);
  // A sink may stop the reading: nothing after its "no" is read.
  int seen = 0;
  // The sink answers true twice and false on the third operation. Stopping this way is no error:
  // the result is ok and holds false, unlike the exceeded limit above.
  auto stopped = tokenize_content(bytes, [&](PdfOperation&&, std::uint64_t) -> Result<bool> { return ++seen < 3; });
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE(*stopped);
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace lq::pdf
