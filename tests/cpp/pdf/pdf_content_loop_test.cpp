// The content loop's limits (depth, node budget, operation budget), the q/Q stack, nested
// contexts and the resource lookup order.
#include <gtest/gtest.h>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

using pdf_test::build_pdf;
using pdf_test::bytes_of;

struct Loaded {
  std::unique_ptr<PdfDocument> doc;
  Page page = new_page(1, "pdf", 100, 100);
  PdfRenderContext ctx;
};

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

std::vector<PdfOperation> ops_of(const char* op, std::size_t n) {
  return std::vector<PdfOperation>(n, PdfOperation{op, {}});
}

TEST(PdfContentLoop, Depth32RunsAndDepth33Fails) {
  auto l = load(pdf_test::pages_pdf({""}));
  EXPECT_TRUE(interpret_nested_content(l->ctx, ops_of("q", 1), 32).ok());
  auto r = interpret_nested_content(l->ctx, ops_of("q", 1), 33);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "PDF Form XObject recursion exceeds 32");
  EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
}

TEST(PdfContentLoop, NodeBudgetStopsBeforeTheNextOperationAndWarnsOnce) {
  auto l = load(pdf_test::pages_pdf({""}));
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
  ASSERT_TRUE(save_graphics_state(l->ctx).ok());
  Page scratch = new_page(1, "pdf-soft-mask", 10, 10);
  PdfRenderContext nested = make_nested_context(l->ctx, scratch);
  EXPECT_EQ(nested.page, &scratch);
  EXPECT_FALSE(nested.hidden);
  EXPECT_FALSE(nested.path.has_data);
  EXPECT_TRUE(nested.saved_states.empty());
  EXPECT_EQ(nested.compat_depth, 1u);
  EXPECT_EQ(nested.mesh_budget, l->ctx.mesh_budget);
  EXPECT_EQ(nested.resource_cache, l->ctx.resource_cache);
  nested.content_node_count = 20;
  nested.clip_count = 9;
  nested.mask_count = 4;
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
  l->ctx.gs.line_width = 9;
  l->ctx.font_size = 30;
  restore_graphics_state(l->ctx);
  EXPECT_EQ(l->ctx.gs.line_width, 1);
  EXPECT_EQ(l->ctx.font_size, 12);
}

// 1 catalog, 2 pages node (Resources with /ColorSpace /A and /B), 3 page (Resources
// /ColorSpace /A), 4 the indirect colour space B, 5 content.
std::string resources_pdf() {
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
  l->ctx.resource_stack.push_back((*ops)[0].operands[0]);
  EXPECT_EQ(lookup_pdf_resource(l->ctx, "ColorSpace", "A")->object.as_name(), "FromForm");
  EXPECT_EQ(lookup_pdf_resource(l->ctx, "ColorSpace", "B")->object.as_name(), "Indirect");
}

TEST(PdfResources, ParentChainIsCutAfter64Nodes) {
  // Page 3's Parent chain runs through 70 intermediate nodes; only the first 64 nodes
  // (the page and 63 ancestors) are visited.
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
  bodies.push_back("<< /Type /Page /Parent 4 0 R /Resources << /Font << >> >> >>");
  for (int i = 0; i < 70; ++i) {
    int number = 4 + i;
    bodies.push_back("<< /Parent " + std::to_string(number + 1) + " 0 R /Resources << /N" + std::to_string(i) +
                     " 1 >> >>");
  }
  bodies.push_back("<< >>");
  auto l = load(build_pdf(bodies));
  EXPECT_EQ(page_resource_chain(*l->doc, PdfObjectId{3, 0}).size(), 64u);
}

}  // namespace
}  // namespace lq::pdf
