// Private interface of the PDF family: every function one file of src/pdf calls in another.
// Each declaration names the file that holds it. Nothing here throws; errors are values.
//
// Conventions (see also render_context.hpp):
// - Element ids are "pdf-" role "-" page "-" counter, the counter taken after it was
//   increased (content_node_count for nodes, clip_count for clips, mask_count for masks).
// - Page warnings go through add_warning / add_warning_str, so equal texts appear once.
// - Operand problems never fail a page; only the limits and the drawing errors do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "pdf/pdf_object.hpp"
#include "pdf/render_context.hpp"

namespace lq::pdf {

// ---------------------------------------------------------------------------------------
// Document stage (document_render.cpp, xref_rebuild.cpp)

// xref_rebuild.cpp: whether the name Encrypt occurs as a "/" token of the raw bytes, with
// "#xx" escapes decoded (a bad escape makes the token no match).
bool contains_encrypt_name(std::span<const std::uint8_t> data);
// xref_rebuild.cpp: the input with a rebuilt cross-reference table and trailer appended,
// found by scanning for "N G obj" headers; none when the rebuild gives up.
std::optional<Bytes> rebuild_xref_table(std::span<const std::uint8_t> data);

// page_render.cpp: one page of a loaded document into one Page record.
Result<Page> render_pdf_page(PdfDocument& document, std::uint32_t page_number, PdfObjectId page_id,
                             std::uint64_t content_limit, bool outline_embedded_pdf_text,
                             bool document_was_encrypted);

// page_render.cpp: the page's content streams decoded and joined (one LF after each) under
// `content_limit`; LimitExceeded "PDF page content stream exceeds {content_limit} bytes".
Result<Bytes> gather_page_content(PdfDocument& document, PdfObjectId page_id, std::uint64_t content_limit);

// ---------------------------------------------------------------------------------------
// Numbers, colours and matrices (pdf_values.cpp)

// Five decimals, then trailing zeros and a trailing point removed ("-0" keeps its sign).
std::string format_pdf_number(double value);
void append_pdf_number(std::string& out, double value);
// "M x y H x+w V y+h H x Z".
std::string rect_path_data(double x, double y, double w, double h);
inline constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);
// Integers and reals among the first `limit` objects; other kinds use up their place.
std::vector<double> pdf_number_array(std::span<const PdfObject> objects, std::size_t limit = kUnlimited);
std::vector<double> pdf_number_array(const PdfObject& array, std::size_t limit = kUnlimited);
// Exactly six numbers among the first six objects.
std::optional<Matrix> read_pdf_matrix(std::span<const PdfObject> objects);
std::optional<Matrix> read_pdf_matrix(const PdfObject& array);
std::optional<std::string> pdf_name_bytes(const PdfObject* object);
std::optional<std::string> pdf_string_bytes(const PdfObject* object);
// B applied first, then A.
Matrix concat_matrix(const Matrix& a, const Matrix& b);
// "#RRGGBB" of one channel value (clamped to 0..1, ×255, halves away from zero).
std::uint8_t color_channel(double v);
std::string rgb_hex(std::uint8_t r, std::uint8_t g, std::uint8_t b);
Paint gray_paint(double gray, double opacity);
Paint rgb_paint(std::span<const double> numbers, double opacity);
Paint cmyk_paint(std::span<const double> numbers, double opacity);
std::string pdf_color_to_hex(PdfDocument* document, const PdfObject* color_space, std::span<const double> numbers);
// Rounds half away from zero into the 64-bit range (NaN gives 0).
std::int64_t round_to_i64(double v);

// ---------------------------------------------------------------------------------------
// Interpreter state and the content loop (content_loop.cpp)

// Runs operations in order at `depth` (> 32 fails), under the content-node budget and the
// page's operation budget. Errors end the loop and are returned unchanged.
Status interpret_nested_content(PdfRenderContext& ctx, const std::vector<PdfOperation>& operations, int depth);
// Counts one operation against the page's operation budget (every loop that runs
// operations calls it before each one); LimitExceeded when the budget is spent.
Status charge_pdf_operation(PdfRenderContext& ctx);

struct ResourceHit {
  PdfObject object;
  std::optional<PdfObjectId> id;  // when the entry was an indirect reference
};
// Looks `name` up in `category` ("ColorSpace", "Pattern", "Shading", "Properties",
// "ExtGState", "XObject", ...) of the resource stack (innermost first), then the page's
// Resources chain. Never fails.
std::optional<ResourceHit> lookup_pdf_resource(const PdfRenderContext& ctx, std::string_view category,
                                               std::string_view name);
// Resources dictionaries of the page object and its ancestors, nearest first (64 nodes).
std::vector<PdfObject> page_resource_chain(PdfDocument& document, PdfObjectId page_id);
// The Resources chain of the context's page, computed once per context and reused.
const std::vector<PdfObject>& context_page_resources(const PdfRenderContext& ctx);

// q and Q. save: LimitExceeded "PDF graphics-state stack exceeds 256" when full.
Status save_graphics_state(PdfRenderContext& ctx);
// Q with nothing saved: page warning "PDF Q operator has no matching q".
void restore_graphics_state(PdfRenderContext& ctx);

// A nested context drawing into `target` (a scratch page or the same page): shares the
// document, page id, content limit, options, budgets and caches; copies the font table and
// the cycle/visibility sets; starts with an empty path, no saved states, no marked
// content, `hidden` false, the initial graphics and text state (callers set ctm and
// base_matrix), and the current counters.
PdfRenderContext make_nested_context(const PdfRenderContext& parent, Page& target);
// Copies content_node_count, clip_count and mask_count back after nested content ran.
void take_nested_counters(PdfRenderContext& parent, const PdfRenderContext& nested);

// ---------------------------------------------------------------------------------------
// Content operators (content_operators.cpp)

// Runs one operation against the context; `depth` is handed on to Do.
Status interpret_pdf_content(PdfRenderContext& ctx, const PdfOperation& operation, int depth);
void move_text_line(PdfRenderContext& ctx, double tx, double ty);
// After cm: a pattern paint is re-pointed at a compensated copy of its pattern.
void reexpress_pattern_paint(PdfRenderContext& ctx, Paint& paint, const Matrix& old_ctm);

// ---------------------------------------------------------------------------------------
// Path painting and clipping (path_paint.cpp)

void append_path_segment(PdfPathBuilder& path, char letter, std::span<const double> numbers);
void append_path_rect(PdfPathBuilder& path, double x, double y, double w, double h);
void paint_pdf_path(PdfRenderContext& ctx, bool fill, bool stroke, bool close, std::string_view fill_rule);
void end_pdf_path(PdfRenderContext& ctx);
void apply_pending_clip(PdfRenderContext& ctx, const std::string& path_data);
std::optional<std::string> add_pattern_clip(PdfRenderContext& ctx, const std::optional<PatternBox>& box);
void end_pdf_text_object(PdfRenderContext& ctx);

// ---------------------------------------------------------------------------------------
// ExtGState and soft masks (ext_gstate.cpp)

Status set_ext_gstate(PdfRenderContext& ctx, std::string_view name);
// Sets the opacity of a paint: solid and pattern paints take it, gradients take it for
// every stop, none stays none.
void set_paint_opacity(Paint& paint, double opacity);
// None: the function cannot be used; empty: no TR, Default or Identity; else 33 samples.
std::optional<std::vector<double>> soft_mask_transfer_values(const PdfObject* tr, PdfDocument& document);
struct MaskBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
MaskBox mask_box_or_page(const std::optional<MaskBox>& bbox, double page_width, double page_height);

// ---------------------------------------------------------------------------------------
// Form XObjects and transparency groups (form_xobject.cpp)

Status draw_pdf_xobject(PdfRenderContext& ctx, std::string_view name, int depth);
// Like lookup_pdf_resource, but a candidate whose entry does not resolve to an object of
// `kind` is passed over and the search goes on (ExtGState needs a dictionary, XObject a
// stream).
std::optional<ResourceHit> lookup_pdf_resource_of_kind(const PdfRenderContext& ctx, std::string_view category,
                                                       std::string_view name, PdfKind kind);

// ---------------------------------------------------------------------------------------
// Optional content (optional_content.cpp)

ObjectIdSet resolve_hidden_ocgs(PdfDocument& document);
bool is_oc_visible(const PdfRenderContext& ctx, std::optional<PdfObjectId> id, const PdfObject& object);

// ---------------------------------------------------------------------------------------
// Annotations (annotations.cpp), widgets (widgets.cpp), FreeText (freetext.cpp)

Status render_page_annotations(PdfRenderContext& ctx);
// annotations.cpp: the matrix of a normal appearance: its Matrix `m`, then the transformed
// BBox scaled and moved onto the annotation's Rect (without a BBox: moved to Rect's first
// corner as written).
Matrix annotation_appearance_matrix(const std::optional<std::array<double, 4>>& bbox, const Matrix& m,
                                    const std::array<double, 4>& rect);
Status render_widget_annotation(PdfRenderContext& ctx, const PdfObject& annotation);
struct WidgetDa {
  std::string da;
  bool acroform_over_budget = false;
};
WidgetDa resolve_widget_da(const std::optional<std::string>& field_da, PdfDocument& document);
Status render_freetext_annotation(PdfRenderContext& ctx, const PdfObject& annotation);
void render_annotation_text_box(PdfRenderContext& ctx, const std::array<double, 4>& rect, const std::string& text,
                                std::string_view da, std::int64_t quadding, std::string_view prefix,
                                std::string_view completion_warning);
std::optional<std::array<double, 4>> read_annotation_rect(const PdfObject& annotation);
std::string decode_pdf_text_string(std::string_view bytes);
// freetext.cpp: the styling a text box takes from a default-appearance string (fill colour,
// font name and size, the font stack the name selects), for a box of `box_height`.
struct TextBoxStyle {
  std::string fill = "#000000";
  std::string font_name = "Helvetica";
  std::string font_family;
  double font_size = 0;  // final size, 4..72
};
TextBoxStyle read_text_box_style(std::string_view da, double box_height);

// ---------------------------------------------------------------------------------------
// Content syntax and inline images (content_syntax.cpp)

struct InlineImageParams {
  std::string color_space = "/G";
  std::optional<std::string> filter;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t bits_per_component = 8;
  std::int64_t k = 0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::uint64_t damaged_rows_before_error = 0;
  bool end_of_block = true;
  bool end_of_line = false;
  bool encoded_byte_align = false;
  bool black_is_1 = false;
  bool interpolate = false;
  bool image_mask = false;
};

// content_tokenizer.cpp: content bytes (comments removed, no inline images) into
// operations. Arrays and dictionaries nested deeper than kMaxContentOperandNesting inside
// one operand: Pdf error "PDF content stream nests arrays and dictionaries deeper than 256".
inline constexpr std::size_t kMaxContentOperandNesting = 256;
Result<std::vector<PdfOperation>> tokenize_content(std::span<const std::uint8_t> bytes);

// inline_image_probe.cpp: an incremental twin of the stream decoder of one inline-image
// filter ("/Fl", "/FlateDecode", "/LZW", "/A85", "/AHx", "/RL" and their full names, or
// no filter), for the end-marker search. After any sequence of feeds it answers what a
// decode of exactly the bytes fed so far would give: the decoded length, or none when that
// decode fails (data error or the limit). `failed_for_good` tells that no longer data can
// decode either. None from `for_filter` for every other filter.
class InlineDataProbe {
 public:
  struct Impl {
    virtual ~Impl() = default;
    virtual void feed(std::span<const std::uint8_t> bytes) = 0;
    virtual std::optional<std::uint64_t> decoded_length() const = 0;
    virtual bool failed_for_good() const = 0;
  };
  static std::optional<InlineDataProbe> for_filter(const std::optional<std::string>& filter, std::uint64_t limit);
  ~InlineDataProbe();
  InlineDataProbe(InlineDataProbe&&) noexcept;
  InlineDataProbe& operator=(InlineDataProbe&&) noexcept;
  void feed(std::span<const std::uint8_t> bytes);
  std::optional<std::uint64_t> decoded_length() const;
  bool failed_for_good() const;

 private:
  explicit InlineDataProbe(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// CCITT inline images have no incremental probe: each candidate end is decoded, and the
// search stops after this many candidates so that crafted data stay linear.
inline constexpr std::size_t kMaxCcittInlineCandidates = 64;

// Content bytes to operations: comments removed, inline images cut out and decoded.
Result<std::vector<PdfOperation>> recover_inline_images(std::span<const std::uint8_t> content,
                                                        std::uint64_t content_limit, Page& page);
std::optional<std::size_t> find_content_keyword(std::span<const std::uint8_t> bytes, std::size_t start,
                                                std::string_view keyword);
std::optional<std::size_t> find_inline_image_end(std::span<const std::uint8_t> bytes, std::size_t start);
Result<std::vector<PdfOperation>> parse_content_segment(std::span<const std::uint8_t> bytes);
std::optional<PdfObject> decode_inline_image(const InlineImageParams& params, std::span<const std::uint8_t> data,
                                             std::uint64_t content_limit);
std::optional<std::int64_t> parse_token_i64(std::string_view token);

// ---------------------------------------------------------------------------------------
// Stream filters (stream_filters.cpp)

struct BitWriter {
  Bytes bytes;
  std::uint64_t bit_count = 0;
};
struct CcittSettings {
  int coding = 0;  // -1 Group 4, 0 Group 3 one-dimensional, 1 Group 3 mixed
  std::int64_t k = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  bool end_of_block = true;
  bool end_of_line = false;
  bool encoded_byte_align = false;
  bool black_is_1 = false;
};
std::optional<Bytes> decode_ccitt_fax(const InlineImageParams& params, std::span<const std::uint8_t> data);
InlineImageParams read_ccitt_params(const PdfObject& image_stream, std::uint64_t width, std::uint64_t height);
Result<Bytes> decode_predicted_stream(PdfDocument& document, const PdfObject& image_stream,
                                      std::uint64_t content_limit);
void copy_bit_range(std::span<const std::uint8_t> bytes, std::uint64_t start_bit, std::uint64_t end_bit,
                    BitWriter& writer);
std::optional<Bytes> try_ccitt_decode(std::span<const std::uint8_t> bytes, const CcittSettings& settings,
                                      std::uint64_t expected_pixels);

// ---------------------------------------------------------------------------------------
// Hooks of the text, image, shading and colour code (text_image_hooks.cpp until those
// parts land; each keeps the signature below)

// Tj, ', ": shows one string with the current font.
Status render_pdf_text(PdfRenderContext& ctx, std::string_view bytes);
// TJ: the array operand.
Status show_pdf_text_array(PdfRenderContext& ctx, const PdfObject& array);
// sh.
Status render_pdf_shading(PdfRenderContext& ctx, std::string_view name);
// sc, scn, SC, SCN: colour selection (with patterns) for the fill or the stroke.
Status resolve_pdf_pattern(PdfRenderContext& ctx, bool stroke, std::span<const PdfObject> operands);
// cs, CS: the colour-space object the name selects.
PdfObject resolve_color_space_operand(PdfRenderContext& ctx, std::string_view name);
// BI: a copy of the inline image with abbreviated keys and values expanded.
PdfObject expand_inline_image_dict(const PdfObject& image);
// Image XObjects and inline images.
Status draw_pdf_image_or_warn(PdfRenderContext& ctx, const PdfObject& image, std::string_view name);
// Fonts (loaded once per page through the context's resource cache when one is given).
std::shared_ptr<PdfFont> load_pdf_font(PdfDocument& document, std::string_view resource_name, const PdfObject& font,
                                       std::uint64_t content_limit, Page& page, PageResourceCache* cache = nullptr);
FontTable load_pdf_fonts(PdfDocument& document, const PdfObject* resources, std::uint64_t content_limit, Page& page,
                         PageResourceCache* cache = nullptr);
// Colour spaces: red, green, blue in 0..1, or none.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
std::optional<Rgb> parse_pdf_color_space(PdfDocument* document, const PdfObject* color_space,
                                         std::span<const double> components, int depth);
std::size_t pdf_color_space_components(PdfDocument* document, const PdfObject* color_space);
std::optional<std::vector<double>> parse_pdf_function(PdfDocument& document, const PdfObject& function,
                                                      std::span<const double> inputs, int depth);

}  // namespace lq::pdf
