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
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/coordinate_number.hpp"
#include "codec/ccitt/ccitt_decode.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "fonts/glyph_path.hpp"
#include "fonts/standard_fonts.hpp"
#include "pdf/objects/pdf_object.hpp"
#include "pdf/objects/text_string.hpp"
#include "pdf/objects/xref_rebuild.hpp"
#include "pdf/render_context.hpp"
#include "pdf/shadings/pdf_function.hpp"

namespace lq::fonts {
class FreeTypeFace;
}  // namespace lq::fonts

namespace lq::pdf {

// ---------------------------------------------------------------------------------------
// Document stage (document_render.cpp, xref_rebuild.cpp)

// xref_rebuild.cpp: contains_encrypt_name and rebuild_xref_table (pdf/objects/xref_rebuild.hpp).

// page_render.cpp: one page of a loaded document into one Page record. Its text drawn as
// glyph outlines may take `outline_budget` bytes of output (the page fails past it); what it
// took goes to `outline_bytes` when given.
Result<Page> render_pdf_page(PdfDocument& document, std::uint32_t page_number, PdfObjectId page_id,
                             std::uint64_t content_limit, bool outline_embedded_pdf_text, bool document_was_encrypted,
                             std::uint64_t outline_budget = UINT64_MAX, std::uint64_t* outline_bytes = nullptr);

// page_render.cpp: the page's content streams decoded and joined (one LF after each) under
// `content_limit`; LimitExceeded "PDF page content stream exceeds {content_limit} bytes".
// `cut_short` (when given) is set when a content stream's compressed data ends before its
// end of data.
Result<Bytes> gather_page_content(PdfDocument& document, PdfObjectId page_id, std::uint64_t content_limit,
                                  bool* cut_short = nullptr);

// ---------------------------------------------------------------------------------------
// Numbers, colours and matrices (pdf_values.cpp)

// Five decimals, then trailing zeros and a trailing point removed ("-0" keeps its sign): the
// coordinate text of base/coordinate_number.hpp, which glyph outlines share.
std::string format_pdf_number(double value);
void append_pdf_number(std::string& out, double value);
// The same text written at `out`, which has room for kPdfNumberCapacity bytes; returns the
// end. (The largest finite double has 309 integer digits; five decimals and a sign fit.)
inline constexpr std::size_t kPdfNumberCapacity = kCoordinateNumberCapacity;
inline char* write_pdf_number(char* out, double value) { return write_coordinate_number(out, value); }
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
// One operation of a content loop: false (with the page warning kContentBudgetWarning)
// when the page has reached its content-node budget or holds kMaxPageModelBytes;
// otherwise the operation is counted, run and what it drew is charged to the page.
Result<bool> run_content_operation(PdfRenderContext& ctx, const PdfOperation& operation, int depth);
// The same for a path construction operator (m l c v y re) whose operands were all plain
// numbers, handed over as their values: what run_content_operation does with it.
Result<bool> run_path_operation(PdfRenderContext& ctx, std::string_view op, std::span<const double> numbers);
// Charges memory a drawing part adds to a node already charged (a joined text run).
void charge_pdf_page_model(PdfRenderContext& ctx, std::uint64_t bytes);
// Copies content_node_count, clip_count and mask_count back after nested content ran.
void take_nested_counters(PdfRenderContext& parent, const PdfRenderContext& nested);

// ---------------------------------------------------------------------------------------
// Content operators (content_operators.cpp)

// Runs one operation against the context; `depth` is handed on to Do.
Status interpret_pdf_content(PdfRenderContext& ctx, const PdfOperation& operation, int depth);
// m, l, c, v, y and re: the operators whose plain-number operands the tokenizer can hand
// over as values (PathOperationSink), and what interpret_pdf_content does with them.
bool is_path_construction_operator(std::string_view op);
void construct_pdf_path(PdfRenderContext& ctx, std::string_view op, std::span<const double> numbers);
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
// decode_pdf_text_string: pdf/objects/text_string.hpp.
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
  std::vector<std::string> decode;  // the Decode array's number tokens, as written
  // An Indexed space written in the image's dictionary ([/I /RGB 255 <...>]): its base
  // device space (full name), highest index and lookup bytes; color_space is then "/I".
  std::string indexed_base;
  std::int64_t indexed_high = 0;
  std::string indexed_lookup;
};

// Receives the operations of a content stream one at a time, in order, with the memory the
// operation holds (its record, operand objects and their bytes); answers false to stop the
// reading, or an error, which ends it with that error.
using OperationSink = std::function<Result<bool>(PdfOperation&& operation, std::uint64_t held_bytes)>;
// Receives, in place of the OperationSink, the path construction operators (m l c v y re)
// whose operands are at most six plain numbers, as the operator and the numbers' values
// (those of PdfObject::as_number): paths of millions of segments make no operand objects.
using PathOperationSink = std::function<Result<bool>(std::string_view op, std::span<const double> numbers)>;

// content_tokenizer.cpp: content bytes (comments removed, no inline images) into
// operations handed to `sink`; false when the sink stopped. Arrays and dictionaries nested
// deeper than kMaxContentOperandNesting inside one operand: content_nesting_error.
inline constexpr std::size_t kMaxContentOperandNesting = 256;
Result<bool> tokenize_content(std::span<const std::uint8_t> bytes, const OperationSink& sink,
                              const PathOperationSink* path_sink = nullptr);
// The same into a list, under the bound of recover_inline_images.
Result<std::vector<PdfOperation>> tokenize_content(std::span<const std::uint8_t> bytes);
// Collects operations into a list while they hold at most `limit` bytes; past that:
// LimitExceeded "PDF content stream holds more than {limit} bytes of operations".
class OperationList {
 public:
  explicit OperationList(std::uint64_t limit = kMaxPageModelBytes) : limit_(limit) {}
  OperationSink sink();
  std::vector<PdfOperation> take() { return std::move(operations_); }

 private:
  std::vector<PdfOperation> operations_;
  std::uint64_t held_ = 0;
  std::uint64_t limit_;
};
// Pdf error "PDF content stream nests arrays and dictionaries deeper than 256": a fault of
// the page's content (or of a form it draws), which fails that page alone.
ConvertError content_nesting_error();
bool is_content_nesting_error(const ConvertError& error);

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
// The end-marker searches of one stream together examine at most this multiple of the
// stream's size (and at least kInlineSearchMinimumWork bytes); past that, an image whose
// end is not found yet is treated as not recoverable.
inline constexpr std::uint64_t kInlineSearchWorkFactor = 8;
inline constexpr std::uint64_t kInlineSearchMinimumWork = 1 << 20;

// Content bytes to operations: comments removed, inline images cut out and decoded, each
// operation handed to `sink` as it is read (the reading stops when the sink says so).
Status for_each_content_operation(std::span<const std::uint8_t> content, std::uint64_t content_limit, Page& page,
                                  const OperationSink& sink, const PathOperationSink* path_sink = nullptr);
// The same, all operations of the stream in a list. The list may hold kMaxPageModelBytes;
// a stream whose operations need more fails with LimitExceeded "PDF content stream holds
// more than 268435456 bytes of operations".
Result<std::vector<PdfOperation>> recover_inline_images(std::span<const std::uint8_t> content,
                                                        std::uint64_t content_limit, Page& page);
std::optional<std::size_t> find_content_keyword(std::span<const std::uint8_t> bytes, std::size_t start,
                                                std::string_view keyword);
std::optional<std::size_t> find_inline_image_end(std::span<const std::uint8_t> bytes, std::size_t start);
// One segment without inline images: comments removed, then tokenised into a list.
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
// The fax decoder itself: codec/ccitt/ccitt_decode.hpp.
using codec::CcittRun;
using codec::CcittSettings;
using codec::run_ccitt_decoder;
// The first width x height pixel bytes (0 black, 255 white; swapped with BlackIs1), or
// none when the data do not decode (after the damaged-row recovery) or when width x height
// is above `limit`.
std::optional<Bytes> decode_ccitt_fax(const InlineImageParams& params, std::span<const std::uint8_t> data,
                                      std::uint64_t limit);
// The decoder settings of a parameter record.
CcittSettings ccitt_settings(const InlineImageParams& params);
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

// text_show.cpp: Tj, ', ": shows one string with the current font. Fails only when a
// Type3 glyph spends the page's operation budget.
Status render_pdf_text(PdfRenderContext& ctx, std::string_view bytes);
// text_show.cpp: TJ: strings shown, numbers move the text matrix, anything else skipped.
Status show_pdf_text_array(PdfRenderContext& ctx, const PdfObject& array);
// One string of Tj, ' or ": render_pdf_text, joined to the run of strings before it on
// the same baseline (text_run_join.cpp).
Status show_pdf_string(PdfRenderContext& ctx, std::string_view bytes);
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
// Fonts (font_load.cpp; loaded once per page through the context's resource cache when one
// is given). load_pdf_font always returns a record: problems become page warnings.
std::shared_ptr<PdfFont> load_pdf_font(PdfDocument& document, std::string_view resource_name, const PdfObject& font,
                                       std::uint64_t content_limit, Page& page, PageResourceCache* cache = nullptr);
// Drops the font records the document keeps for later pages when they hold more than
// their bound now (their parsed programs grow as the pages outline text); called before
// each page.
void trim_document_font_cache(PdfDocument& document);
FontTable load_pdf_fonts(PdfDocument& document, const PdfObject* resources, std::uint64_t content_limit, Page& page,
                         PageResourceCache* cache = nullptr);
// Colour spaces: red, green, blue in 0..1, or none.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
std::optional<Rgb> parse_pdf_color_space(PdfDocument* document, const PdfObject* color_space,
                                         std::span<const double> components, int depth);
std::size_t pdf_color_space_components(PdfDocument* document, const PdfObject* color_space);
// parse_pdf_function and the function records: pdf_function.hpp.

// ---------------------------------------------------------------------------------------
// Colour spaces (color_space.cpp). parse_pdf_color_space, pdf_color_space_components and
// resolve_color_space_operand above live there too.

inline constexpr int kMaxColorSpaceDepth = 16;
// Indexed lookup streams decode under this bound (a palette needs at most 256 entries).
inline constexpr std::uint64_t kMaxPaletteStreamBytes = 1u << 20;
std::optional<Rgb> lab_to_rgb(const PdfObject* lab_dict, std::span<const double> components);
std::optional<Rgb> cal_rgb_to_rgb(const PdfObject* cal_rgb_dict, std::span<const double> components);
Rgb cmyk_to_rgb(std::span<const double> components);
// A String's bytes, or a stream decoded (its raw bytes when decoding fails or gives nothing).
std::optional<Bytes> indexed_lookup_bytes(const PdfObject& lookup, PdfDocument* document);
// The Integer N of an ICC stream's dictionary (values below 2 count as 1).
std::optional<std::size_t> icc_stream_component_count(const PdfObject& stream);
std::array<double, 4> default_lab_range();
// The Range of a [/Lab dict] array when it holds exactly four numbers, else the default.
std::array<double, 4> lab_range_of(const PdfObject& lab_space);

// ---------------------------------------------------------------------------------------
// Image samples (image_samples.cpp)

// One byte per component, Decode applied (palette indexes for Indexed, raw fraction x 255
// for Lab); none when the data is short, a size overflows or bits are not 1..16.
std::optional<Bytes> unpack_image_samples(const PdfObject& image_dict, std::span<const std::uint8_t> data,
                                          std::uint64_t width, std::uint64_t height, std::uint64_t bits,
                                          std::uint64_t components, const PdfObject* color_space);
// RGBA pixels of a stencil mask in the fill colour; none as above.
std::optional<Bytes> stencil_mask_to_rgba(const PdfObject& image_dict, std::span<const std::uint8_t> data,
                                          std::uint64_t width, std::uint64_t height, std::uint64_t bits,
                                          const Paint& fill);
Bytes cmyk_bytes_to_rgb(std::span<const std::uint8_t> cmyk);
std::array<std::uint8_t, 3> rgb_to_bytes(double r, double g, double b);
// Colour pixels and a mask resampled (nearest neighbour) to out_w x out_h, the mask byte
// appended to each pixel. Callers check the output size first.
Bytes merge_soft_mask(std::span<const std::uint8_t> color, std::uint64_t width, std::uint64_t height,
                      std::uint64_t channels, std::span<const std::uint8_t> mask, std::uint64_t mask_width,
                      std::uint64_t mask_height, std::uint64_t out_width, std::uint64_t out_height);
struct JpxMatteLayout {
  std::uint64_t stride = 0, width = 0, height = 0, components = 0, bits = 0;
};
Status unpremultiply_jpx_matte(Bytes& packed, const JpxMatteLayout& layout, std::span<const std::uint32_t> alpha,
                               std::uint32_t alpha_max, std::span<const double> matte);
struct JpxComponentInfo {
  std::uint64_t width = 0, height = 0;
  std::uint32_t precision = 0;
  bool is_signed = false;
  bool alpha = false;
};
bool jpx_components_differ(std::span<const JpxComponentInfo> components, std::optional<std::size_t> opacity_index,
                           std::uint32_t precision, std::uint64_t width, std::uint64_t height);
// The stream decoded through every filter but the last (the image codec's input).
Result<Bytes> decode_leading_filters(const PdfObject& stream, std::uint64_t limit);
bool has_ccitt_jbig2_or_jpx_filter(std::span<const std::string> filters);
ConvertError jpeg_decode_error(std::string_view error);
ConvertError jpeg_soft_mask_decode_error(std::string_view error);

// ---------------------------------------------------------------------------------------
// Image pixels, encoders and placement (image_convert.cpp, image_xobject.cpp, jpx_image.cpp)

// PNG colour types.
enum class PixelType : std::uint8_t { Gray = 0, Rgb = 2, GrayAlpha = 4, Rgba = 6 };
std::size_t pixel_channels(PixelType type);
struct ImagePixels {
  Bytes bytes;
  std::uint64_t width = 0, height = 0;
  PixelType type = PixelType::Gray;
};
struct EncodedImage {
  Bytes data;
  std::string media_type;
};
// image_convert.cpp: component bytes to grey or RGB pixels with the soft mask as alpha.
Result<ImagePixels> convert_pdf_image_pixels(PdfRenderContext& ctx, const PdfObject& image_dict, Bytes components,
                                             std::uint64_t width, std::uint64_t height, std::string_view name);
// image_convert.cpp: an image's soft mask (a stream) as a picture of its own, its samples
// the alpha of black pixels at the mask's own size (its Width and Height, else the
// image's); none, with a warning, when its samples do not fit.
Result<std::optional<ImagePixels>> pdf_soft_mask_alpha(PdfRenderContext& ctx, const PdfObject& image_dict,
                                                       std::uint64_t width, std::uint64_t height,
                                                       std::string_view name);
// image_xobject.cpp: the ColorSpace value, a Name through resolve_color_space_operand.
PdfObject resolve_image_color_space(PdfRenderContext& ctx, const PdfObject& value);
// image_convert.cpp: the JPEG decoder. One decoded frame in 8-bit grey, RGB or CMYK bytes
// (16-bit grey reduced to its high byte; CMYK as stored, not inverted).
struct JpegFrame {
  std::uint64_t width = 0, height = 0;
  std::size_t bytes_per_pixel = 0;  // 1, 2, 3 or 4 as the decoder reports the format
};
// header: errors are the decoder's text (callers word the message).
std::optional<std::string> read_jpeg_header(std::span<const std::uint8_t> data, JpegFrame& frame, bool& has_frame);
std::optional<std::string> decode_jpeg_pixels(std::span<const std::uint8_t> data, const JpegFrame& frame, Bytes& out);
// PNG (8-bit) and baseline JPEG encoders; the error is the encoder's text, header_failed
// tells a header failure from a pixel-data failure.
std::optional<std::string> encode_png(const ImagePixels& pixels, Bytes& out, bool& header_failed);
std::optional<std::string> encode_jpeg(const ImagePixels& pixels, int quality, Bytes& out);
std::string base64_encode(std::span<const std::uint8_t> bytes);
// jpx_image.cpp: the JPEG 2000 header of a raw codestream or a JP2 file (the codec's reader).
struct Jp2Header {
  std::uint64_t width = 0, height = 0;
  std::vector<JpxComponentInfo> components;
};
Result<Jp2Header> extract_jp2_codestream(std::span<const std::uint8_t> data);
// jpx_image.cpp: the JPXDecode route; the picture (PNG or the data embedded) or an error.
Result<EncodedImage> decode_jpx_image(PdfRenderContext& ctx, const PdfObject& image, std::string_view name,
                                      std::uint64_t width, std::uint64_t height,
                                      const std::optional<PdfObject>& color_space);

// ---------------------------------------------------------------------------------------
// Fonts: load_pdf_font(s) above live in font_load.cpp; the encodings with their
// Differences and the ToUnicode maps in font_encoding.cpp, over the standard font data of
// the font layer (fonts/standard_fonts.hpp: base encodings, glyph names to text, the
// standard 14 widths).

// Total entries one font's ToUnicode map and width table may take (each bfrange line or W
// range adds at most 65537); past it the rest are dropped with a page warning.
inline constexpr std::size_t kMaxFontMapEntries = 262144;

using fonts::BaseEncoding;
using fonts::GlyphNameMap;
using fonts::WidthMap;
using ToUnicodeMap = std::map<std::string, std::string>;
using fonts::base_encoding_by_name;
using fonts::base_encoding_glyph;
using fonts::glyph_name_to_unicode;
using fonts::standard_font_widths;

// Code -> glyph name from the resolved Encoding value (null: empty map).
GlyphNameMap build_glyph_names(const PdfObject& encoding);

// ToUnicode CMap reading (bfchar, bfrange with the array form).
struct CmapReadResult {
  ToUnicodeMap map;
  bool capped = false;  // more than `entry_cap` entries were asked for; the rest dropped
};
CmapReadResult parse_to_unicode_cmap(std::span<const std::uint8_t> bytes, std::size_t entry_cap = kMaxFontMapEntries);
// The PostScript tokens of a CMap, one after another (cmap_tokens.cpp): line ends and other
// white space only separate them, comments are skipped. A hex string's text is its digits
// without the white space it may hold; a name's, the name without its slash; a literal
// string's, its bytes unescaped; a word's (operators and numbers), the word.
struct CmapToken {
  enum class Kind { Hex, Name, String, Word, ArrayOpen, ArrayClose, Other };
  Kind kind = Kind::Other;
  std::string text;
};
class CmapTokenizer {
 public:
  explicit CmapTokenizer(std::string_view text) : text_(text) {}
  std::optional<CmapToken> next();

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};
// The characters between "<" and ">": bytes, or none when not an even count of hex digits.
std::optional<std::string> parse_cmap_hex(std::string_view text);
// Destination bytes: odd length UTF-8 (none when invalid), even length UTF-16BE.
std::optional<std::string> decode_cmap_destination(std::string_view bytes);
// The one-byte entries of a simple font's ToUnicode map: a one-byte source as it is, a
// longer one whose leading bytes are zero as its last byte (where no one-byte source gives
// that code), any other dropped (a simple font's codes are one byte).
ToUnicodeMap simple_font_text_map(ToUnicodeMap map);
// Our own text decoding of a simple font's one-byte codes (its Encoding, else the embedded
// program's own encoding when it has one, else the base font's built-in encoding), through
// the glyph list.
ToUnicodeMap fallback_simple_font_text(const PdfObject& font, const GlyphNameMap& program_encoding = {});

// program_encoding.cpp
// The code -> glyph name table an embedded program carries (a Type 1 Encoding array, a
// non-CID CFF encoding); empty when it uses StandardEncoding, is CID-keyed or does not parse.
// `program_key` is the descriptor key it came from ("FontFile", "FontFile2", "FontFile3").
GlyphNameMap embedded_program_encoding(const PdfFont& font, std::string_view program_key);

// ---------------------------------------------------------------------------------------
// Text showing (text_show.cpp) and Type3 glyph procedures (type3_glyphs.cpp)

inline constexpr const char* kDefaultPdfFontFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";

// Bytes per code: a composite font's first codespace length (2 without one, at least 1);
// 1 for every other font. A string's last code may be shorter.
std::size_t pdf_text_code_length(const PdfFont& font);
// Big-endian value of a code's bytes, saturating at 4294967295.
std::uint32_t pdf_code_value(std::string_view code);
// Width of one code in thousandths of text space (its `widths` entry, else default_width).
double pdf_code_width(const PdfFont& font, std::string_view code);

struct DecodedPdfText {
  std::string text;  // UTF-8
  bool replaced = false;
};
// Unicode text of a string or of one code: the ToUnicode map split by codespace lengths,
// else UTF-16BE for composite fonts, else Latin-1.
DecodedPdfText decode_pdf_text(const PdfFont& font, std::string_view bytes);
// A width entry (or a sum of them) in text space per unit font size: thousandths for most
// fonts; a Type3 font's widths are in glyph space, which its FontMatrix maps (only the
// horizontal scale moves the pen), through Type3Font::width_scale so that the usual
// FontMatrix 0.001 gives exactly w / 1000.
double pdf_width_in_text_space(const PdfFont& font, double width);
// Width of a string in text space per unit font size.
double pdf_text_width(const PdfFont& font, std::string_view bytes);
// Moves the text matrix past a string shown with the current font (`text` is its decoded
// text, whose U+0020 characters take the word spacing).
void advance_pdf_text(PdfRenderContext& ctx, std::string_view bytes, std::string_view text);

struct PdfFamilyList {
  std::string families;                    // CSS font-family text
  std::optional<std::string> symbol_text;  // shown in place of the decoded text
};
// `css_families` (the font's CSS list, see PdfFont) stands in for a family that no rule
// maps, so that every list ends in a generic family; empty leaves the family as it is.
PdfFamilyList pdf_font_family_list(std::string_view family, std::string_view decoded_text,
                                   std::string_view css_families = {});

// A character spacing of at least this share of the font size (twice a word space and
// more; letter-spaced headings stay far below it) sets letters apart as words of their own:
// the cells of a glyph chart. The text of such a string has a space between every two
// codes, and a string that follows one stands a word apart.
inline constexpr double kWideTrackingEm = 0.5;

// The x position of every character of a run, in the run's own space; empty when a code
// does not decode to exactly one character or the count differs from `run_text`.
std::vector<double> pdf_glyph_x_offsets(const PdfFont& font, std::string_view bytes, double tfs, double tc, double tw,
                                        double th, std::string_view run_text);
// The larger singular value of a 2x2 matrix (a b c d), at least 1e-12.
double pdf_text_stroke_scale(double a, double b, double c, double d);

// What the glyph-outline code made of a string: path data (possibly empty), or the reason
// it could not. `attempted` is false while no outline code is part of the build.
struct PdfTextOutline {
  bool attempted = false;
  std::string path_data;
  std::optional<std::string> failure;
  std::vector<GlyphUse> uses;  // the glyphs, when drawn by reference
};
// Emits non-empty outline path data of the current string: the pending text clip for modes
// 4 to 7, the path node (not for mode 7), then the advance.
void emit_pdf_text_outline(PdfRenderContext& ctx, const PdfFont& font, std::string path_data,
                           const std::optional<std::string>& clip_id, std::string_view bytes,
                           std::string_view decoded_text);
// The same for a string whose glyphs are uses of the page's glyph outlines (mode 0 only): a
// glyph run node of the attributes the path node would have, then the advance.
void emit_pdf_glyph_run(PdfRenderContext& ctx, const PdfFont& font, std::vector<GlyphUse> uses,
                        const std::optional<std::string>& clip_id, std::string_view bytes,
                        std::string_view decoded_text);

// type3_glyphs.cpp: Type3 glyph procedures that show Type3 text again nest at most this
// deep (each procedure restarts at content depth 1, so forms' depth does not bound them).
inline constexpr int kMaxType3Depth = 8;
// Runs the glyph procedure of every code in a nested context and emits one group of what
// they drew; always advances the text matrix. Fails only on the page's operation budget.
Status show_type3_text(PdfRenderContext& ctx, std::string_view bytes, const PdfFont& font, std::string_view text);

// Glyph outlines of embedded font programs: outline_pdf_text in glyph_outlines.cpp, over the
// font layer's path writers (fonts/glyph_path.hpp) and font program readers
// (fonts/glyph_program.hpp).

// What outlining a string gave: path data in em units of the font (possibly empty: a string
// of spaces), or the fixed reason it could not be outlined, in which case the string is
// shown as text instead.
// Drawn by reference, the glyphs are `uses` of the page's glyph outlines instead, and
// `path_data` stays empty.
struct PdfGlyphOutline {
  std::string path_data;
  std::optional<std::string> failure;
  std::vector<GlyphUse> uses;
};
// Where outline_pdf_text puts a string's glyphs: with a table, by reference to the page's
// outlines of the font program's glyphs (each drawn once into the table, its id naming
// `page_number`); without, into the path data.
struct GlyphReferences {
  PdfPageGlyphs* table = nullptr;
  std::uint64_t page_number = 0;
};
// The string's glyph outlines from the font's embedded program, each glyph at its pen
// position (em units, y up). Reads the font record only, except its parsed program cache,
// which it fills on first use (one parse per record).
// `placement` (fonts/glyph_path.hpp) puts a string joined to a run where it stands from the
// run's start. A string that fails adds no outline to the table.
PdfGlyphOutline outline_pdf_text(const PdfFont& font, std::string_view bytes, double tfs, double tc, double tw,
                                 const GlyphPlacement& placement = {}, const GlyphReferences& references = {});
// What the font record's parsed program cache holds so far, roughly (its recorded and
// decoded glyphs grow as strings are outlined): 0 before the first outline.
std::uint64_t parsed_program_bytes(const PdfFont& font);
// The face of the font record's program when it is a Type 1 program (parsed into the
// record's cache on first use, as outlining parses it); null otherwise.
const fonts::FreeTypeFace* parsed_type1_face(const PdfFont& font);
// The string's glyph outlines from the sans face built into the module, for a font whose
// own program is not at hand: each code's text picks the face's glyph by Unicode, placed at
// the code's pen position and narrowed or widened to the code's width (within half to twice
// the face's own), as outline_pdf_text places them. Fails when a visible character has no
// glyph in the face or the face cannot be opened.
PdfGlyphOutline outline_substitute_text(const PdfFont& font, std::string_view bytes, double tfs, double tc, double tw,
                                        const GlyphPlacement& placement = {});

}  // namespace lq::pdf
