// The state of one PDF content rendering: the graphics state that q saves and Q restores,
// the current path, the text state, the resource stack, the page being built and the
// per-page counters and budgets. One context per page (and one per nested content that
// draws into a record of its own); a context is used by one thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/conversion_budget.hpp"
#include "core/error.hpp"
#include "core/page.hpp"
#include "core/text_layer.hpp"
#include "fonts/glyph_path.hpp"
#include "pdf/objects/pdf_object.hpp"

namespace lq::pdf {

// a b c d e f: (x, y) -> (a·x + c·y + e, b·x + d·y + f). Products follow concat_matrix.
using Matrix = Transform;
inline constexpr Matrix kIdentityMatrix = {1, 0, 0, 1, 0, 0};

// Per-page limits of the interpreter.
inline constexpr int kMaxContentDepth = 32;                  // "PDF Form XObject recursion exceeds 32"
inline constexpr std::size_t kMaxSavedStates = 256;          // "PDF graphics-state stack exceeds 256"
inline constexpr std::uint64_t kContentNodeBudget = 200000;  // tested as count > 199999
inline constexpr std::uint64_t kAnnotationNodeBudget = 250000;
// Operations run on one page, nested content included. Forms and tiling cells that draw
// each other several times grow exponentially while emitting few nodes; this bounds the
// work of such a page. Message: "PDF page exceeds the limit of {n} content operations".
inline constexpr std::uint64_t kMaxPageOperations = 20000000;
// Form XObjects drawn on one page, nested ones included. A form that draws the next
// twice, thirty deep, asks for 2^30 forms whose every run costs far more than one
// operation (state saved, resources and fonts looked up): this ends such a page within a
// fraction of a second, long before the operation bound would. Message: "PDF page exceeds
// the limit of {n} Form XObject invocations".
inline constexpr std::uint64_t kMaxPageFormInvocations = 100000;
// Soft masks whose group selects a soft mask again, nested.
inline constexpr int kMaxSoftMaskDepth = 8;

// The output that text drawn as glyph outlines may take in one conversion, its pages
// together: every glyph drawn by reference counts kGlyphUseBytes (about what its use element
// takes), every outline its path data. The budget grows with the input, by
// kOutlineBytesPerInputByte for each of its bytes, from kMinOutlineBudget (one page's output
// budget): a few kilobytes of content that show the same glyphs millions of times on page
// after page cannot write gigabytes, while a long typeset document (some hundred bytes of
// outlines for each byte of its file) keeps every page. Past it the conversion ends with
// LimitExceeded "PDF text drawn as glyph outlines exceeds {n} bytes at page {p}".
inline constexpr std::uint64_t kMinOutlineBudget = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kOutlineBytesPerInputByte = 256;
inline constexpr std::uint64_t kGlyphUseBytes = 40;
ConvertError outline_budget_error(std::uint64_t budget, std::uint64_t page_number);  // glyph_table.cpp

inline constexpr const char* kContentBudgetWarning =
    "PDF page reached its bounded content-node budget; remaining content operators were omitted to reserve "
    "mesh-rendering capacity";

// One content operation: operator name bytes and operand objects in stream order. An
// inline image is the operation "BI" whose first operand is an image stream.
struct PdfOperation {
  std::string op;
  std::vector<PdfObject> operands;
};

// Clip box of a shading-pattern fill or stroke: bbox in pattern space (as written, not
// normalised) and the matrix from pattern space to the user space at colour selection.
struct PatternBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Matrix matrix = kIdentityMatrix;
};

struct PdfGraphicsState {
  std::optional<PatternBox> fill_pattern_box;
  std::optional<PatternBox> stroke_pattern_box;
  Paint fill_paint = PaintSolid{"#000000", 1};
  Paint stroke_paint = PaintSolid{"#000000", 1};
  PdfObject fill_color_space = PdfObject::name("DeviceGray");
  PdfObject stroke_color_space = PdfObject::name("DeviceGray");
  std::vector<double> dash_array;
  std::string blend_mode = "normal";
  std::optional<std::string> clip_id;
  std::optional<std::string> soft_mask_id;
  Matrix ctm = kIdentityMatrix;
  double line_width = 1;
  double miter_limit = 10;
  double dash_phase = 0;
  double fill_alpha = 1;
  double stroke_alpha = 1;
  bool alpha_is_shape = false;
  int line_cap = 0;   // 0 butt, 1 round, 2 square
  int line_join = 0;  // 0 miter, 1 round, 2 bevel
};

// The initial graphics state (identity CTM, black fills and strokes, DeviceGray).
PdfGraphicsState new_pdf_graphics_state();  // content_loop.cpp

struct PdfPoint {
  double x = 0, y = 0;
};

// The current path (not part of the graphics state): SVG path data in user space.
struct PdfPathBuilder {
  std::string data;
  bool has_data = false;
  bool has_current_point = false;
  PdfPoint current_point;
  bool has_subpath_start = false;
  PdfPoint subpath_start;
  bool single_rect = false;  // a `re` was the first thing appended to an empty path
  double rect_x = 0, rect_y = 0, rect_w = 0, rect_h = 0;
};

// One entry of the q/Q stack.
struct SavedGraphicsState {
  PdfGraphicsState gs;
  std::string font_name;
  double font_size = 12;
  double char_spacing = 0;
  double word_spacing = 0;
  double horizontal_scale = 1;
  double leading = 0;
  double text_rise = 0;
  std::int64_t text_render_mode = 0;
};

struct PendingTextClip {
  std::string d;
  Matrix matrix = kIdentityMatrix;
};

// The loaded record of one font resource (font_load.cpp fills it; text code reads it).
struct Type3Font {
  std::optional<PdfObject> resources;               // copy of the font's Resources dictionary
  std::map<std::uint8_t, PdfObject> char_procs;     // code -> copy of its glyph procedure stream
  Matrix font_matrix = {0.001, 0, 0, 0.001, 0, 0};  // FontMatrix when exactly six numbers
  // Thousandths of text space per glyph-space unit of width: FontMatrix a × 1000, taken at
  // the single precision PDF reals are read with (0.001 gives exactly 1).
  double width_scale = 1;
  std::uint64_t procedure_bytes = 0;  // encoded bytes of the glyph procedures held
};

struct PdfFont {
  // Family for SVG text: BaseFont without its subset tag, "," and "-" as spaces.
  std::string family = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
  // The CSS family list text is drawn in when no rule of pdf_font_family_list applies: the
  // display family of the PostScript name (subset tag and style words off), the standard
  // faces' metric twins and the generic family of its kind (from the descriptor's Serif
  // and FixedPitch flags, else the name). Empty without a BaseFont.
  std::string css_families;
  // Distinct byte lengths of the `to_unicode` keys, ascending (the order a string is split in).
  std::vector<std::uint8_t> codespace_lengths;
  std::map<std::uint8_t, std::string> glyph_names;  // code -> glyph name (Encoding, Differences)
  std::map<std::string, std::string> to_unicode;    // code bytes -> UTF-8 text
  // A simple font's `to_unicode` and widths by code, filled with them at load so that a
  // string is decoded and measured without a map lookup per code: each code's text (where
  // `code_mapped` says the map has one) and width. Empty for composite fonts, and the text
  // for a font without a map.
  std::vector<std::string> code_text;
  std::bitset<256> code_mapped;
  std::vector<double> code_widths;
  // Code (simple font) or CID (Type0) -> width; thousandths of text space except Type3.
  std::unordered_map<std::uint32_t, double> widths;
  double default_width = 500;                 // Type0: DW or 1000; simple: MissingWidth or 500
  std::shared_ptr<const Bytes> font_program;  // FontFile, FontFile2 or FontFile3, decoded
  std::shared_ptr<const Type3Font> type3;     // Type3 fonts with at least one glyph procedure
  std::optional<Bytes> cid_to_gid;            // decoded CIDToGIDMap stream of the descendant
  bool bold = false;
  bool italic = false;
  bool condensed = false;          // the name or the descriptor's FontStretch says a narrow cut
  bool custom_font = false;        // embeds a program and names no well-known family
  bool composite = false;          // Subtype Type0
  bool identity_encoding = false;  // Type0 with Encoding /Identity-H or /Identity-V
  // The Adobe collection (pdf_fonts/adobe_cid_unicode.hpp) of an Identity Type0 font without
  // a ToUnicode map whose descendant names one: its CIDs read through the collection's table.
  std::optional<std::uint8_t> adobe_collection;
  // Parsed program cache of the outline code: filled on first use, one parse per record.
  // Mutable: the outline code fills it through the const record the text code holds (a
  // record belongs to one document, which one thread draws with).
  mutable std::shared_ptr<void> program_cache;
  mutable bool program_parse_failed = false;
};

// Font resource name -> loaded font. Entries are shared: copying a table for a nested
// content copies pointers, never fonts.
using FontTable = std::map<std::string, std::shared_ptr<PdfFont>>;

// The glyphs a page draws by reference (GlyphRunNode): each distinct glyph of a font program
// is drawn once into the page's glyph outlines, and every string that shows it again adds a
// use of it. The programs named are kept alive for the page, so that a key is never taken
// by another program at the same address. Also tallies what the page's outlines take of the
// conversion's outline budget.
class PdfPageGlyphs {
 public:
  // What a glyph of a program is on the page so far: not met yet (nullopt), blank (it draws
  // nothing: holds nullopt) or the index of its outline.
  std::optional<std::optional<std::uint32_t>> find(const void* program, std::uint32_t glyph) const;
  // Records the glyph's outline `d` (drawn at its origin) as the page's next one, with id
  // "pdf-glyph-{page}-{n}"; an empty `d` records the glyph as blank. Gives its index.
  std::optional<std::uint32_t> add(const std::shared_ptr<void>& program, std::uint32_t glyph, std::string d,
                                   std::uint64_t page_number);
  // The outlines added since `mark` (outlines().size() at that time) are dropped again:
  // those of a string that could not be outlined after all.
  void drop_after(std::size_t mark);
  const std::vector<GlyphOutline>& outlines() const { return outlines_; }
  std::vector<GlyphOutline> take_outlines() { return std::move(outlines_); }
  // The heap the table holds (outlines and keys), for the page's model budget.
  std::uint64_t memory_bytes() const { return memory_bytes_; }

  // The conversion's outline budget and what this page has drawn of it (saturating).
  std::uint64_t budget = UINT64_MAX;
  std::uint64_t spent = 0;
  void spend(std::uint64_t bytes) { spent = bytes > UINT64_MAX - spent ? UINT64_MAX : spent + bytes; }

 private:
  struct Key {
    const void* program;
    std::uint32_t glyph;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return std::hash<const void*>()(key.program) ^ (std::hash<std::uint32_t>()(key.glyph) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<Key, std::optional<std::uint32_t>, KeyHash> index_;
  std::vector<Key> keys_;  // of outlines_, in order
  std::vector<GlyphOutline> outlines_;
  std::vector<std::shared_ptr<void>> programs_;
  std::unordered_set<const void*> program_set_;
  std::uint64_t memory_bytes_ = 0;
};

// What a page loads once and every content of the page (forms, patterns, appearances,
// soft masks, glyph procedures) reuses: fonts by the id of their dictionary, and any other
// resource a drawing part wants to keep (colour spaces, functions) under a key of its own.
struct PageResourceCache {
  std::unordered_map<PdfObjectId, std::shared_ptr<PdfFont>, PdfObjectIdHash> fonts;
  std::unordered_map<std::string, std::shared_ptr<void>> other;
  // The Resources chain of the page object (page_resource_chain), computed on first use.
  std::vector<PdfObject> page_resources;
  bool page_resources_ready = false;
  // Silhouette nodes copied into knockout-group masks on the page so far (form_xobject.cpp
  // bounds them: the copies grow with the square of a group's members).
  std::uint64_t knockout_shapes = 0;
  // Type3 glyph procedures running on the page, nested (type3_glyphs.cpp bounds them by
  // kMaxType3Depth; kept here because every nested context of the page shares this cache).
  int type3_depth = 0;
  // The glyphs the page draws by reference, moved into the page when it is done.
  PdfPageGlyphs glyphs;
  // What the page's outlined strings read as, placed beside their outlines when the page
  // is done (core/text_layer.hpp).
  TextLayer text_layer;
};

using ObjectIdSet = std::unordered_set<PdfObjectId, PdfObjectIdHash>;

// The page's patterns by id, for re-expressing pattern paints after cm (content
// operators). Kept in step lazily: patterns are only ever appended to a page, so entries
// from `indexed` on are added on the next use. Also totals the compensated variants made
// so far, which are bounded per page.
struct PagePatternIndex {
  std::size_t indexed = 0;
  std::unordered_map<std::string, std::size_t> positions;
  std::uint64_t variant_nodes = 0;
  std::uint64_t variants = 0;
};

// Where a string's outlines go in the em units of the run it joins (fonts/glyph_path.hpp).
using fonts::GlyphPlacement;

struct PdfRenderContext {
  // State.
  PdfGraphicsState gs = new_pdf_graphics_state();
  PdfPathBuilder path;
  std::vector<SavedGraphicsState> saved_states;
  std::optional<std::string> pending_clip_rule;  // "nonzero" or "evenodd"

  // Text state.
  std::string font_name;
  double font_size = 12;
  Matrix text_matrix = kIdentityMatrix;
  Matrix text_line_matrix = kIdentityMatrix;
  double char_spacing = 0;
  double word_spacing = 0;
  double leading = 0;
  double text_rise = 0;
  double horizontal_scale = 1;
  std::int64_t text_render_mode = 0;
  std::vector<PendingTextClip> pending_text_clips;
  // While strings join into one outline node: the text matrix, font size and rise where
  // the run began, and where the string being shown stands from there (em of the run's
  // size, after horizontal scaling), so that it is drawn in the run's coordinates.
  struct TextRunOrigin {
    Matrix text_matrix = kIdentityMatrix;
    double font_size = 12;
    double rise = 0;
    GlyphPlacement placement;
  };
  std::optional<TextRunOrigin> text_run_origin;
  double last_text_advance = 0;  // tx of the last advance past a string
  double last_text_trailing = 0;  // the character spacing in it after the string's last glyph
  // The run of strings being joined into one node (text_run_join.cpp): consecutive show
  // operators of one text object on one baseline. Valid while `active`; BT and ET end it.
  struct TextJoin {
    bool active = false;
    bool outline = false;
    const Page* page = nullptr;      // the page and id of the joined node, which must
    std::string node_id;             // still be that page's last node
    Matrix origin_matrix{};          // text matrix where the run starts
    Matrix origin_ctm{};             // CTM and page matrix it was drawn under
    Matrix origin_page_matrix{};
    std::string font_name;
    double font_size = 0, horizontal_scale = 1, rise = 0;
    double end_pen = 0;              // where its last string ended, from the origin
    double ink_end_pen = 0;          // the same without the character spacing after its last glyph
  };
  TextJoin text_join;

  // Marked content and compatibility.
  std::vector<bool> marked_content_stack;
  bool hidden = false;
  std::uint32_t compat_depth = 0;

  // Resources.
  std::vector<PdfObject> resource_stack;  // innermost last; empty for the page itself
  FontTable font_table;

  // Document and output.
  PdfDocument* document = nullptr;  // read only
  Page* page = nullptr;             // receives nodes, clips, masks, patterns, warnings
  PdfObjectId page_id;
  Matrix page_matrix = kIdentityMatrix;
  Matrix base_matrix = kIdentityMatrix;

  // Cycle and visibility sets.
  ObjectIdSet active_forms;
  ObjectIdSet active_patterns;
  std::shared_ptr<const ObjectIdSet> hidden_ocgs = std::make_shared<ObjectIdSet>();

  // Counters and budgets.
  std::uint64_t content_node_count = 0;
  std::uint64_t clip_count = 0;
  std::uint64_t mask_count = 0;
  std::shared_ptr<std::uint64_t> mesh_budget = std::make_shared<std::uint64_t>(0);
  // Operations run on the page so far, shared with every nested context of the page.
  std::shared_ptr<std::uint64_t> operation_count = std::make_shared<std::uint64_t>(0);
  // Form XObjects drawn on the page so far, shared likewise.
  std::shared_ptr<std::uint64_t> form_invocations = std::make_shared<std::uint64_t>(0);
  std::uint64_t content_limit = 0;
  int soft_mask_depth = 0;
  // The memory the page holds while it is built: the nodes, clips, masks and patterns drawn
  // so far, charged as they are made (shared with every nested context of the page).
  // Past kMaxPageModelBytes, together with the current path and the saved states, the page
  // ends with the content-node budget warning.
  std::shared_ptr<ConversionBudget> model_budget = std::make_shared<ConversionBudget>();
  // How much of `page` has been charged: its nodes, clips, masks and patterns so far.
  struct ModelMarks {
    std::size_t nodes = 0, clips = 0, masks = 0, patterns = 0;
  };
  ModelMarks model_marks;
  std::uint64_t saved_state_bytes =
      0;  // heap held by saved_states  // soft-mask groups being rendered around this context

  PagePatternIndex pattern_index;  // of `page`, see PagePatternIndex

  // Shared per-page caches (fonts and other resources loaded once per page).
  std::shared_ptr<PageResourceCache> resource_cache = std::make_shared<PageResourceCache>();

  // Options.
  bool outline_embedded_pdf_text = false;
};

}  // namespace lq::pdf
