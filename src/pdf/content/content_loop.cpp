// The content loop shared by every content stream of a page, the resource lookup, the
// q/Q stack and the construction of nested contexts.
#include <string>

#include "core/page_memory.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {
// Runs content operations one at a time against a render context: each step checks the node and
// memory budgets, counts the operation, executes it and charges what it added to the page. Nested
// content goes through the same step with a context copied from its parent; the operation count
// and model budget are shared by pointer, while counters held by value must be handed back through
// take_nested_counters. Saving and restoring graphics states keeps saved_state_bytes current,
// which the memory check reads before the next operation.
constexpr int kMaxResourceChainNodes = 64;

// The heap one saved state holds (its record, dash array and texts).
std::uint64_t saved_state_heap(const SavedGraphicsState& saved) {
  const PdfGraphicsState& gs = saved.gs;
  std::uint64_t bytes = sizeof(SavedGraphicsState) + gs.dash_array.capacity() * sizeof(double) +
                        string_heap_bytes(gs.blend_mode) + string_heap_bytes(saved.font_name);
  if (gs.clip_id) bytes += string_heap_bytes(*gs.clip_id);
  if (gs.soft_mask_id) bytes += string_heap_bytes(*gs.soft_mask_id);
  return bytes;
}

// Charges what was added to the context's page since the last charge: new nodes (with
// everything they hold), clips, masks and patterns. Nodes gathered into a group were
// charged one by one when they were drawn; the list's shrinking is taken as it is.
void charge_page_growth(PdfRenderContext& ctx) {
  const Page& page = *ctx.page;
  PdfRenderContext::ModelMarks& marks = ctx.model_marks;
  std::uint64_t bytes = 0;
  // Gathering a group can leave the list shorter than its mark, so the mark drops first. With the
  // mark at 10 and 5 nodes left it becomes 5 and nothing is charged or refunded; a sixth node is
  // then charged alone.
  marks.nodes = std::min(marks.nodes, page.nodes.size());
  for (; marks.nodes < page.nodes.size(); ++marks.nodes) bytes += node_memory_bytes(page.nodes[marks.nodes]);
  marks.clips = std::min(marks.clips, page.clips.size());
  for (; marks.clips < page.clips.size(); ++marks.clips) bytes += clip_memory_bytes(page.clips[marks.clips]);
  marks.masks = std::min(marks.masks, page.masks.size());
  for (; marks.masks < page.masks.size(); ++marks.masks) bytes += mask_memory_bytes(page.masks[marks.masks]);
  marks.patterns = std::min(marks.patterns, page.patterns.size());
  for (; marks.patterns < page.patterns.size(); ++marks.patterns) {
    bytes += pattern_memory_bytes(page.patterns[marks.patterns]);
  }
  charge_page_model(*ctx.model_budget, bytes);
}

// The page's drawn model with the context's current path and saved states.
bool page_model_full(const PdfRenderContext& ctx) {
  const std::uint64_t held = ctx.model_budget->page_model_bytes;
  const std::uint64_t live = ctx.path.data.capacity() + ctx.saved_state_bytes;
  // The first test keeps the unsigned subtraction from wrapping. With a limit of 100 and 90 held,
  // 10 live bytes still pass and 11 do not.
  return held > kMaxPageModelBytes || live > kMaxPageModelBytes - held;
}

}  // namespace

PdfGraphicsState new_pdf_graphics_state() { return PdfGraphicsState{}; }

Status charge_pdf_operation(PdfRenderContext& ctx) {
  std::uint64_t& count = *ctx.operation_count;
  if (count >= kMaxPageOperations) {
    return ConvertError::limit("PDF page exceeds the limit of " + std::to_string(kMaxPageOperations) +
                               " content operations");
  }
  ++count;
  return ok_status();
}

void charge_pdf_page_model(PdfRenderContext& ctx, std::uint64_t bytes) { charge_page_model(*ctx.model_budget, bytes); }

Result<bool> run_content_operation(PdfRenderContext& ctx, const PdfOperation& operation, int depth) {
  // A spent budget gives a warning and false, not an error, so the caller can stop and keep what
  // was drawn.
  if (ctx.content_node_count > kContentNodeBudget - 1 || page_model_full(ctx)) {
    add_warning_str(*ctx.page, kContentBudgetWarning);
    return false;
  }
  LQ_TRY(charge_pdf_operation(ctx));
  LQ_TRY(interpret_pdf_content(ctx, operation, depth));
  charge_page_growth(ctx);
  return true;
}

// Repeats the checks of run_content_operation for operands already reduced to numbers. An operator
// that builds no path appends nothing here but still counts.
Result<bool> run_path_operation(PdfRenderContext& ctx, std::string_view op, std::span<const double> numbers) {
  if (ctx.content_node_count > kContentNodeBudget - 1 || page_model_full(ctx)) {
    add_warning_str(*ctx.page, kContentBudgetWarning);
    return false;
  }
  LQ_TRY(charge_pdf_operation(ctx));
  construct_pdf_path(ctx, op, numbers);
  charge_page_growth(ctx);
  return true;
}

Status interpret_nested_content(PdfRenderContext& ctx, const std::vector<PdfOperation>& operations, int depth) {
  if (depth > kMaxContentDepth) {
    return ConvertError::limit("PDF Form XObject recursion exceeds " + std::to_string(kMaxContentDepth));
  }
  for (const PdfOperation& operation : operations) {
    LQ_ASSIGN_OR_RETURN(bool more, run_content_operation(ctx, operation, depth));
    if (!more) return ok_status();
  }
  return ok_status();
}

std::vector<PdfObject> page_resource_chain(PdfDocument& document, PdfObjectId page_id) {
  std::vector<PdfObject> chain;
  PdfObject node = document.object(page_id);
  // The bound ends the walk when Parent references form a cycle. Dictionaries are collected
  // nearest first, so the page's own comes before inherited ones.
  for (int visited = 0; visited < kMaxResourceChainNodes; ++visited) {
    if (!node.has_dict()) break;
    PdfObject resources = node.get("Resources");
    if (resources.is_dict()) chain.push_back(resources);
    PdfObject parent = node.get("Parent");
    if (!parent.is_indirect()) break;
    node = parent;
  }
  return chain;
}

const std::vector<PdfObject>& context_page_resources(const PdfRenderContext& ctx) {
  PageResourceCache& cache = *ctx.resource_cache;
  if (!cache.page_resources_ready) {
    if (ctx.document != nullptr) cache.page_resources = page_resource_chain(*ctx.document, ctx.page_id);
    // Set even when the chain is empty, or later lookups would walk the page tree again.
    cache.page_resources_ready = true;
  }
  return cache.page_resources;
}

static std::optional<ResourceHit> lookup_in(const PdfObject& resources, std::string_view category,
                                            std::string_view name) {
  if (!resources.is_dict()) return std::nullopt;
  PdfObject entries = resources.get(category);
  if (!entries.is_dict()) return std::nullopt;
  PdfObject value = entries.get(name);
  if (value.is_null()) return std::nullopt;  // missing, or a reference that does not resolve
  ResourceHit hit{value, value.object_id()};
  return hit;
}

std::optional<ResourceHit> lookup_pdf_resource(const PdfRenderContext& ctx, std::string_view category,
                                               std::string_view name) {
  // The last pushed dictionary shadows earlier ones name by name: a font absent from it is still
  // found further out, even if it has fonts of its own.
  for (auto it = ctx.resource_stack.rbegin(); it != ctx.resource_stack.rend(); ++it) {
    if (auto hit = lookup_in(*it, category, name)) return hit;
  }
  for (const PdfObject& resources : context_page_resources(ctx)) {
    if (auto hit = lookup_in(resources, category, name)) return hit;
  }
  return std::nullopt;
}

Status save_graphics_state(PdfRenderContext& ctx) {
  if (ctx.saved_states.size() >= kMaxSavedStates) {
    return ConvertError::limit("PDF graphics-state stack exceeds " + std::to_string(kMaxSavedStates));
  }
  // The values are positional, so their order must match the fields of SavedGraphicsState. The
  // text matrices and the current path are not saved, so Q leaves them as they are.
  ctx.saved_states.push_back(SavedGraphicsState{ctx.gs, ctx.font_name, ctx.font_size, ctx.char_spacing,
                                                ctx.word_spacing, ctx.horizontal_scale, ctx.leading, ctx.text_rise,
                                                ctx.text_render_mode});
  // Measured on the stored copy, whose capacities can differ from those of ctx.gs, so that
  // restoring subtracts the same amount.
  ctx.saved_state_bytes += saved_state_heap(ctx.saved_states.back());
  return ok_status();
}

void restore_graphics_state(PdfRenderContext& ctx) {
  if (ctx.saved_states.empty()) {
    add_warning_str(*ctx.page, "PDF Q operator has no matching q");
    return;
  }
  SavedGraphicsState saved = std::move(ctx.saved_states.back());
  ctx.saved_states.pop_back();
  // Must come before the moves below, which can empty the dash array and texts being measured; the
  // minimum keeps the unsigned total from wrapping.
  ctx.saved_state_bytes -= std::min(ctx.saved_state_bytes, saved_state_heap(saved));
  ctx.gs = std::move(saved.gs);
  ctx.font_name = std::move(saved.font_name);
  ctx.font_size = saved.font_size;
  ctx.char_spacing = saved.char_spacing;
  ctx.word_spacing = saved.word_spacing;
  ctx.horizontal_scale = saved.horizontal_scale;
  ctx.leading = saved.leading;
  ctx.text_rise = saved.text_rise;
  ctx.text_render_mode = saved.text_render_mode;
}

// Fields not assigned here, among them the graphics state, resource stack and q stack, start at
// their defaults, so a stray Q in nested content cannot pop the parent's states.
PdfRenderContext make_nested_context(const PdfRenderContext& parent, Page& target) {
  PdfRenderContext nested;
  nested.document = parent.document;
  nested.page = &target;
  nested.page_id = parent.page_id;
  nested.page_matrix = parent.page_matrix;
  nested.content_limit = parent.content_limit;
  nested.outline_embedded_pdf_text = parent.outline_embedded_pdf_text;
  nested.mesh_budget = parent.mesh_budget;
  nested.operation_count = parent.operation_count;
  nested.form_invocations = parent.form_invocations;
  nested.resource_cache = parent.resource_cache;
  nested.font_table = parent.font_table;
  nested.active_forms = parent.active_forms;
  nested.active_patterns = parent.active_patterns;
  nested.hidden_ocgs = parent.hidden_ocgs;
  nested.content_node_count = parent.content_node_count;
  nested.clip_count = parent.clip_count;
  nested.mask_count = parent.mask_count;
  nested.compat_depth = parent.compat_depth;
  nested.soft_mask_depth = parent.soft_mask_depth;
  nested.model_budget = parent.model_budget;
  // Marks are positions in one page's lists and mean nothing for another page.
  if (&target == parent.page) nested.model_marks = parent.model_marks;
  return nested;
}

// Call it once the nested content has run. compat_depth is not taken back, so an unclosed BX ends
// with the nested content.
void take_nested_counters(PdfRenderContext& parent, const PdfRenderContext& nested) {
  parent.content_node_count = nested.content_node_count;
  parent.clip_count = nested.clip_count;
  parent.mask_count = nested.mask_count;
  // Without this, a parent mark at 200 on a page grown to 250 would charge those 50 nodes a second
  // time.
  if (nested.page == parent.page) parent.model_marks = nested.model_marks;
}

}  // namespace lq::pdf
