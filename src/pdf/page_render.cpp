// One PDF page into one Page record: geometry (box, rotation, user unit, page matrix), the
// page's content gathered and decoded under the byte limit, fonts, optional content, the
// content loop, annotations and the page-level warnings.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

constexpr int kMaxInheritanceLevels = 64;  // the page and 63 ancestors
constexpr double kMaxUserUnit = 75000;

struct Box {
  double x0 = 0, y0 = 0, x1 = 612, y1 = 792;
};

// The first level, from the page up its Parent references, at which `accept` takes the
// value of `key`.
template <class T, class Accept>
std::optional<T> inherited(const PdfObject& page, std::string_view key, Accept accept) {
  PdfObject node = page;
  for (int level = 0; level < kMaxInheritanceLevels; ++level) {
    if (!node.has_dict()) return std::nullopt;
    if (auto v = accept(node.get(key))) return v;
    PdfObject parent = node.get("Parent");
    if (!parent.is_indirect()) return std::nullopt;
    node = parent;
  }
  return std::nullopt;
}

std::optional<Box> read_box(const PdfObject& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<double> numbers = pdf_number_array(value);
  if (numbers.size() < 4) return std::nullopt;
  Box b{numbers[0], numbers[1], numbers[2], numbers[3]};
  if (b.x0 > b.x1) std::swap(b.x0, b.x1);
  if (b.y0 > b.y1) std::swap(b.y0, b.y1);
  return b;
}

int rotation_of(const PdfObject& page) {
  auto value = inherited<double>(page, "Rotate", [](const PdfObject& v) { return v.as_number(); });
  if (!value) return 0;
  double r = std::round(*value);
  if (std::isnan(r)) r = 0;
  r = std::clamp(r, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  int rotation = static_cast<int>(static_cast<std::int64_t>(r) % 360);
  if (rotation < 0) rotation += 360;
  return rotation;
}

// Plain decimal notation with the shortest digits that read back to the same number.
std::string plain_decimal(double value) { return format_shortest_decimal(value, NonFiniteText::kWords); }

Result<double> user_unit_of(PdfDocument& document, PdfObjectId page_id) {
  LQ_ASSIGN_OR_RETURN(PdfObject page, document.fetch(page_id));
  if (!page.has_key("UserUnit")) return 1.0;
  PdfObject value = page.get("UserUnit");
  if (value.is_indirect()) {
    if (auto id = value.object_id()) LQ_TRY(document.fetch(*id));
  }
  auto number = value.as_number();
  if (!number) return ConvertError::invalid("PDF page UserUnit is not numeric");
  if (!std::isfinite(*number) || !(*number > 0) || *number > kMaxUserUnit) {
    return ConvertError::invalid("PDF page UserUnit " + plain_decimal(*number) +
                                 " is outside the supported positive range");
  }
  return *number;
}

ConvertError content_limit_error(std::uint64_t content_limit) {
  return ConvertError::limit("PDF page content stream exceeds " + std::to_string(content_limit) + " bytes");
}

// ASCIIHex data read leniently: hexadecimal digits up to the first ">", all else ignored.
Bytes lenient_ascii_hex(std::span<const std::uint8_t> raw) {
  Bytes out;
  int high = -1;
  for (std::uint8_t c : raw) {
    if (c == '>') break;
    int v = ascii_hex_value(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<std::uint8_t>(high * 16));
  return out;
}

// One content stream's bytes under `budget`: decoded, or raw when a filter cannot be
// undone; over the budget is the page's limit error.
Result<Bytes> content_stream_bytes(const PdfObject& stream, std::uint64_t budget, std::uint64_t content_limit,
                                   bool& cut_short) {
  std::vector<std::string> filters = stream.filter_names();
  Bytes raw;
  std::vector<std::string> remaining = filters;
  if (!filters.empty() && (filters[0] == "ASCIIHexDecode" || filters[0] == "AHx")) {
    LQ_ASSIGN_OR_RETURN(Bytes encoded, stream.raw_bytes());
    raw = lenient_ascii_hex(encoded);
    remaining.erase(remaining.begin());
    if (remaining.empty()) {
      if (raw.size() > budget) return content_limit_error(content_limit);
      return raw;
    }
  } else {
    Result<Bytes> r = stream.raw_bytes();
    if (!r.ok()) {
      // Unreadable raw data counts as an undecodable stream of no bytes.
      return Bytes{};
    }
    raw = std::move(*r);
  }
  PdfObject parms = stream.get("DecodeParms");
  if (parms.is_null()) parms = stream.get("DP");
  DecodeResult decoded = decode_with_filters(raw, remaining, parms, budget);
  cut_short = cut_short || decoded.cut_short();
  if (decoded.ok()) return std::move(decoded.bytes());
  if (decoded.limit_hit()) return content_limit_error(content_limit);
  if (raw.size() > budget) return content_limit_error(content_limit);
  return raw;
}

bool has_visible_byte(std::span<const std::uint8_t> content) {
  for (std::uint8_t c : content) {
    if (c != 0 && c != 9 && c != 10 && c != 12 && c != 13 && c != 32) return true;
  }
  return false;
}

}  // namespace

Result<Bytes> gather_page_content(PdfDocument& document, PdfObjectId page_id, std::uint64_t content_limit,
                                  bool* cut_short) {
  Bytes content;
  bool cut = false;
  for (const PdfObject& stream : document.page_contents(page_id)) {
    std::uint64_t budget = content.size() >= content_limit ? 0 : content_limit - content.size();
    LQ_ASSIGN_OR_RETURN(Bytes bytes, content_stream_bytes(stream, budget, content_limit, cut));
    if (cut_short) *cut_short = *cut_short || cut;
    if (content.empty()) {
      content = std::move(bytes);  // the first (often the only) stream is not copied
    } else {
      content.insert(content.end(), bytes.begin(), bytes.end());
    }
    content.push_back('\n');
  }
  return content;
}

Result<Page> render_pdf_page(PdfDocument& document, std::uint32_t page_number, PdfObjectId page_id,
                             std::uint64_t content_limit, bool outline_embedded_pdf_text, bool document_was_encrypted,
                             std::uint64_t outline_budget, std::uint64_t* outline_bytes) {
  // Function records are kept for one page: its shadings and colour spaces share them.
  clear_pdf_function_cache(document);
  trim_document_font_cache(document);
  PdfObject page_dict = document.object(page_id);

  // Geometry.
  auto box_of = [](const PdfObject& v) { return read_box(v); };
  Box box = inherited<Box>(page_dict, "CropBox", box_of)
                .value_or(inherited<Box>(page_dict, "MediaBox", box_of).value_or(Box{}));
  int rotation = rotation_of(page_dict);
  LQ_ASSIGN_OR_RETURN(double unit, user_unit_of(document, page_id));
  double w0 = std::max(box.x1 - box.x0, 1.0);
  double h0 = std::max(box.y1 - box.y0, 1.0);
  double width = w0 * unit, height = h0 * unit;
  Matrix m;
  switch (rotation) {
    case 90:
      m = {0, 1, 1, 0, -box.y0, -box.x0};
      std::swap(width, height);
      break;
    case 180: m = {-1, 0, 0, 1, box.x1, -box.y0}; break;
    case 270:
      m = {0, -1, -1, 0, box.y1, box.x1};
      std::swap(width, height);
      break;
    default: m = {1, 0, 0, -1, -box.x0, box.y1};
  }
  for (double& v : m) v *= unit;

  Page page = new_page(page_number, "pdf", width, height);
  page.description = "PDF page " + std::to_string(page_number) + " converted from content operators";

  // Content, fonts, optional content.
  bool content_cut = false;
  LQ_ASSIGN_OR_RETURN(Bytes content, gather_page_content(document, page_id, content_limit, &content_cut));
  // A content stream whose compressed data breaks off is drawn as far as it was read.
  if (content_cut) {
    add_warning_str(page, "PDF page " + std::to_string(page_number) +
                              " content stream is damaged: its compressed data ends early, so only what was read is "
                              "drawn");
  }

  PdfRenderContext ctx;
  ctx.document = &document;
  ctx.page = &page;
  ctx.page_id = page_id;
  ctx.page_matrix = m;
  ctx.content_limit = content_limit;
  ctx.outline_embedded_pdf_text = outline_embedded_pdf_text;
  PdfPageGlyphs& glyphs = ctx.resource_cache->glyphs;
  glyphs.budget = outline_budget;

  // The operations are run as they are read: the page never holds all of them at once.
  Status drawn = [&]() -> Status {
    LQ_ASSIGN_OR_RETURN(auto fonts, document.page_fonts(page_id));
    for (auto& [name, font] : fonts) {
      ctx.font_table[name] = load_pdf_font(document, name, font, content_limit, page, ctx.resource_cache.get());
    }
    ctx.hidden_ocgs = std::make_shared<const ObjectIdSet>(resolve_hidden_ocgs(document));
    const PathOperationSink path_sink = [&](std::string_view op, std::span<const double> numbers) {
      return run_path_operation(ctx, op, numbers);
    };
    LQ_TRY(for_each_content_operation(
        content, content_limit, page,
        [&](PdfOperation&& operation, std::uint64_t) -> Result<bool> {
          return run_content_operation(ctx, operation, 0);
        },
        &path_sink));
    if (!ctx.saved_states.empty()) add_warning_str(page, "PDF graphics-state stack was not balanced at end of page");
    return render_page_annotations(ctx);
  }();
  if (!drawn.ok()) {
    if (!is_content_nesting_error(drawn.error())) return std::move(drawn).error();
    // A fault of the content's syntax fails this page alone: it is kept blank, with the
    // reason, and the document goes on.
    Page blank = new_page(page_number, "pdf", page.width, page.height);
    blank.description = std::move(page.description);
    add_warning(blank, "PDF page " + std::to_string(page_number) +
                           " could not be drawn and was left blank: " + drawn.error().message);
    return blank;
  }

  // The outlined strings' text, beside their outlines.
  ctx.resource_cache->text_layer.place(page.nodes);
  // The outlines the page's glyph runs draw by reference go with it.
  page.glyphs = glyphs.take_outlines();
  if (outline_bytes != nullptr) *outline_bytes = glyphs.spent;

  if (page.nodes.empty() && has_visible_byte(content)) {
    std::string warning = "PDF page " + std::to_string(page_number) + " drew nothing from " +
                          std::to_string(content.size()) + " byte(s) of content";
    if (document_was_encrypted) warning += "; the document was encrypted and this stream was probably not decrypted";
    add_warning(page, std::move(warning));
  }
  return page;
}

}  // namespace lq::pdf
