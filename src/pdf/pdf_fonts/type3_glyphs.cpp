// Type3 text: every code's glyph procedure runs through the operator table in a nested
// context of its own (content depth 1, the glyph matrix as its page matrix), and what the
// glyphs of one string draw is gathered into one group node. Glyph failures are page
// warnings; the text matrix always moves past the whole string.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

constexpr double kTiny = 1e-12;

double code_width(const PdfFont& font, std::uint8_t code) {
  if (auto it = font.widths.find(code); it != font.widths.end()) return it->second;
  return font.default_width;
}

// Keeps the page's Type3 nesting count in step with the glyph procedures running.
class Type3DepthGuard {
 public:
  explicit Type3DepthGuard(PageResourceCache& cache) : cache_(cache) { ++cache_.type3_depth; }
  ~Type3DepthGuard() { --cache_.type3_depth; }
  Type3DepthGuard(const Type3DepthGuard&) = delete;
  Type3DepthGuard& operator=(const Type3DepthGuard&) = delete;

 private:
  PageResourceCache& cache_;
};

// What every glyph of one string starts from: the outer graphics state with its own
// coordinate system, clip, blend mode and soft mask taken away, and the font table with
// the Type3 font's own fonts merged over it.
struct GlyphSetup {
  PdfGraphicsState gs;
  FontTable fonts;
  std::vector<PdfObject> resources;
  std::vector<std::string> font_warnings;
};

GlyphSetup glyph_setup(const PdfRenderContext& ctx, const Type3Font& type3) {
  GlyphSetup setup;
  setup.gs = ctx.gs;
  setup.gs.ctm = kIdentityMatrix;
  setup.gs.clip_id.reset();
  setup.gs.blend_mode = "normal";
  setup.gs.soft_mask_id.reset();
  setup.fonts = ctx.font_table;
  if (type3.resources && type3.resources->is_dict()) {
    setup.resources.push_back(*type3.resources);
    if (ctx.document != nullptr) {
      // Loaded once per string (the records themselves once per page through the cache);
      // the loader's warnings belong to the glyphs' own pages.
      Page scratch = new_page(ctx.page->number, "pdf-type3-glyph", ctx.page->width, ctx.page->height);
      FontTable own =
          load_pdf_fonts(*ctx.document, &*type3.resources, ctx.content_limit, scratch, ctx.resource_cache.get());
      for (auto& [name, font] : own) setup.fonts[name] = std::move(font);
      setup.font_warnings = std::move(scratch.warnings);
    }
  }
  return setup;
}

bool operation_budget_spent(const PdfRenderContext& ctx) { return *ctx.operation_count >= kMaxPageOperations; }

using Operations = std::vector<PdfOperation>;

// A glyph procedure decoded and parsed: its operations, or the warning that replaces them,
// and what parsing said on the way (inline-image warnings).
struct GlyphProgram {
  std::shared_ptr<const Operations> operations;
  std::string failure;
  std::vector<std::string> warnings;
};

// The procedures of one string, decoded and parsed once each however often their code
// occurs (a long string of one code must not decode its procedure at every byte). Kept
// while their operations stay under a count; larger ones are parsed at each use.
constexpr std::size_t kMaxKeptGlyphOperations = 1000000;

struct GlyphPrograms {
  std::map<std::uint8_t, std::shared_ptr<const GlyphProgram>> by_code;
  std::size_t operations = 0;
};

std::shared_ptr<const GlyphProgram> glyph_program(const PdfRenderContext& ctx, GlyphPrograms& kept, std::uint8_t code,
                                                  const PdfObject& char_proc) {
  if (auto it = kept.by_code.find(code); it != kept.by_code.end()) return it->second;
  auto program = std::make_shared<GlyphProgram>();
  DecodeResult decoded = decode_stream(char_proc, ctx.content_limit);
  if (!decoded.ok()) {
    program->failure = "PDF Type3 glyph stream could not be decoded: " + decoded.error().message;
  } else {
    Page scratch = new_page(ctx.page->number, "pdf-type3-glyph", ctx.page->width, ctx.page->height);
    Result<Operations> operations = recover_inline_images(decoded.bytes(), ctx.content_limit, scratch);
    if (!operations.ok()) {
      program->failure = "PDF Type3 glyph content is invalid: " + operations.error().message;
    } else {
      program->operations = std::make_shared<const Operations>(std::move(operations.value()));
    }
    program->warnings = std::move(scratch.warnings);
  }
  const std::size_t size = program->operations ? program->operations->size() : 0;
  if (size <= kMaxKeptGlyphOperations - kept.operations) {
    kept.operations += size;
    kept.by_code.emplace(code, program);
  }
  return program;
}

// Runs one glyph procedure into `nested`. Only the page's operation budget ends the page;
// every other failure is a warning on the outer page.
Status run_glyph(PdfRenderContext& ctx, PdfRenderContext& nested, const GlyphProgram& program) {
  for (const std::string& warning : program.warnings) add_warning_str(*nested.page, warning);
  if (!program.operations) {
    add_warning(*ctx.page, program.failure);
    return ok_status();
  }
  for (const PdfOperation& operation : *program.operations) {
    if (nested.content_node_count >= kContentNodeBudget) {
      add_warning_str(*nested.page, kContentBudgetWarning);
      break;
    }
    LQ_TRY(charge_pdf_operation(nested));
    Status status = interpret_pdf_content(nested, operation, 1);
    if (!status.ok()) {
      if (operation_budget_spent(nested)) return status;
      add_warning(*ctx.page, "PDF Type3 glyph could not be interpreted: " + status.error().message);
      break;
    }
  }
  return ok_status();
}

}  // namespace

Status show_type3_text(PdfRenderContext& ctx, std::string_view bytes, const PdfFont& font, std::string_view text) {
  const std::int64_t mode = ctx.text_render_mode;
  if (mode == 3) {
    advance_pdf_text(ctx, bytes, text);
    return ok_status();
  }
  if (mode != 0) {
    add_warning(*ctx.page, "PDF Type3 text rendering mode " + std::to_string(mode) +
                               " is approximated by its CharProc paint operators");
  }
  PageResourceCache& cache = *ctx.resource_cache;
  if (cache.type3_depth >= kMaxType3Depth) {
    // A glyph that shows Type3 text (possibly its own font) starts a fresh nested content
    // each time; past the bound the inner string draws nothing but still advances.
    add_warning(*ctx.page, "PDF Type3 glyph procedures nest deeper than " + std::to_string(kMaxType3Depth) +
                               "; the inner Type3 text is not drawn");
    advance_pdf_text(ctx, bytes, text);
    return ok_status();
  }
  Type3DepthGuard guard(cache);

  const Type3Font& type3 = *font.type3;
  const GlyphSetup setup = glyph_setup(ctx, type3);
  const double tfs = ctx.font_size;
  const double th = ctx.horizontal_scale;
  const double tfs_safe = std::max(tfs, kTiny);
  const Matrix outer = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, ctx.text_matrix));

  std::vector<Node> glyph_nodes;
  GlyphPrograms programs;
  double pen = 0;
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    // Widths are in glyph space: the FontMatrix takes them to text space.
    const double width = pdf_width_in_text_space(font, code_width(font, code));
    auto proc = type3.char_procs.find(code);
    if (proc == type3.char_procs.end()) {
      // Latin-1 white space: codes without a glyph procedure that are expected to have none.
      if (!is_unicode_white_space(code)) {
        add_warning(*ctx.page, "PDF Type3 font " + utf8_lossy(ctx.font_name) + " has no CharProc for code " +
                                   std::to_string(code));
      }
      pen += width;
      continue;
    }

    // Every glyph that runs counts against the page's operation budget, so that strings of
    // glyphs whose procedures hold no operations are bounded too.
    LQ_TRY(charge_pdf_operation(ctx));
    std::shared_ptr<const GlyphProgram> program = glyph_program(ctx, programs, code, proc->second);

    const Matrix placement = {tfs * th, 0, 0, tfs, pen * tfs * th, ctx.text_rise};
    const Matrix glyph_matrix = concat_matrix(outer, concat_matrix(placement, type3.font_matrix));

    Page scratch = new_page(ctx.page->number, "pdf-type3-glyph", ctx.page->width, ctx.page->height);
    for (const std::string& warning : setup.font_warnings) add_warning_str(scratch, warning);
    PdfRenderContext nested = make_nested_context(ctx, scratch);
    nested.gs = setup.gs;
    nested.page_matrix = glyph_matrix;
    nested.base_matrix = kIdentityMatrix;
    nested.resource_stack = setup.resources;
    nested.font_table = setup.fonts;

    Status status = run_glyph(ctx, nested, *program);
    take_nested_counters(ctx, nested);
    for (Node& node : scratch.nodes) glyph_nodes.push_back(std::move(node));
    for (ClipPath& clip : scratch.clips) ctx.page->clips.push_back(std::move(clip));
    for (auto& mask : scratch.masks) ctx.page->masks.push_back(std::move(mask));
    for (auto& pattern : scratch.patterns) ctx.page->patterns.push_back(std::move(pattern));
    for (const std::string& warning : scratch.warnings) add_warning(*ctx.page, "Type3 glyph: " + warning);
    if (!status.ok()) return status;

    pen += width + ctx.char_spacing / tfs_safe + (code == 32 ? ctx.word_spacing / tfs_safe : 0);
  }

  if (!glyph_nodes.empty()) {
    ++ctx.content_node_count;
    GroupNode group;
    group.id = "pdf-type3-text-" + std::to_string(ctx.page->number) + "-" + std::to_string(ctx.content_node_count);
    group.nodes = std::move(glyph_nodes);
    group.transform = kIdentityMatrix;
    group.opacity = 1;
    group.clip_id = ctx.gs.clip_id;
    group.meta.kind = "type3-text";
    group.meta.source_id = "page:" + std::to_string(ctx.page->number) + ":font:" + utf8_lossy(ctx.font_name);
    group.meta.semantic_role = "text";
    group.meta.alt_text = std::string(text);
    group.meta.blend_mode = ctx.gs.blend_mode;
    group.meta.mask_id = ctx.gs.soft_mask_id.value_or(std::string());
    group.meta.alpha_is_shape = ctx.gs.alpha_is_shape;
    // What the string reads as, over what its procedures drew (the outermost Type3 string
    // only: text a glyph procedure shows is part of that glyph's picture).
    if (cache.type3_depth == 1) {
      TextLayerRun run;
      run.text = std::string(text);
      run.advance = pen * tfs;
      run.font_size = tfs;
      run.transform = concat_matrix(outer, Matrix{th, 0, 0, -1, 0, ctx.text_rise});
      charge_pdf_page_model(ctx, run.text.size() + group.id.size() + 64);
      cache.text_layer.add(group.id, std::move(run));
    }
    ctx.page->nodes.push_back(Node(std::move(group)));
  }
  advance_pdf_text(ctx, bytes, text);
  return ok_status();
}

}  // namespace lq::pdf
