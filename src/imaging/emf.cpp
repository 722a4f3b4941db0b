// The "emf" format (EMF, EMF+ and WMF metafiles): the metafile converter writes the drawing
// as SVG, which is embedded as a base64 data URI in one image node covering the page.
#include "imaging/emf.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "imaging/imaging.hpp"
#include "metafile/metafile_svg.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// The fallback page size in points, 8.5 x 11 inches at 72 points each.
constexpr double kDefaultWidth = 612;
constexpr double kDefaultHeight = 792;

// A decimal number: optional sign, digits with an optional point, optional exponent; the
// whole text must be the number (no "inf", "nan" or hexadecimal forms).
std::optional<double> parse_decimal(std::string_view text) {
  // The text is checked by hand before from_chars sees it, since from_chars alone would also take
  // "inf" and "nan". An empty text must leave here, because text[0] is read next.
  if (text.empty()) return std::nullopt;
  std::size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
  bool digits = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, digits = true;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, digits = true;
  }
  // One digit on either side of the point is enough, so "5." and ".5" pass while "." and "-" do
  // not.
  if (!digits) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool exponent_digits = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, exponent_digits = true;
    if (!exponent_digits) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // from_chars accepts a leading minus but no plus, so the plus is dropped.
  std::string_view body = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const std::from_chars_result done = std::from_chars(body.data(), body.data() + body.size(), value);
  // A well-formed number can still fail here: "1e999" is out of range for a double and gives
  // nothing, not infinity.
  if (done.ec != std::errc() || done.ptr != body.data() + body.size()) return std::nullopt;
  return value;
}

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::optional<std::pair<double, double>> view_box_size(std::string_view value) {
  std::vector<double> numbers;
  std::size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && is_separator(value[at])) ++at;
    const std::size_t start = at;
    while (at < value.size() && !is_separator(value[at])) ++at;
    if (at == start) continue;
    // A piece that is not a number is skipped and does not count towards the four, so "0 0 x 100
    // 50" still gives 100 x 50.
    if (std::optional<double> n = parse_decimal(value.substr(start, at - start))) {
      if (numbers.size() == 4) return std::nullopt;  // a fifth number: not exactly four
      numbers.push_back(*n);
    }
  }
  // The first two numbers, the origin, may have any value. The last two are the size and must be
  // above zero.
  if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
  return std::pair<double, double>(numbers[2], numbers[3]);
}

}  // namespace

std::optional<double> parse_css_length(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  // The lower-case copy serves just to match the unit. It has the same length as trimmed, so the
  // suffix can be cut from the original text.
  std::string lower(trimmed);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Unit {
    std::string_view suffix;
    double multiply;
    double divide;
  };
  static constexpr std::array<Unit, 6> kUnits = {
      Unit{"pt", 1, 1},     Unit{"px", 0.75, 1},  Unit{"in", 72, 1},
      Unit{"cm", 72, 2.54}, Unit{"mm", 72, 25.4}, Unit{"pc", 12, 1},
  };
  std::string_view number = trimmed;
  const Unit* unit = nullptr;
  if (lower.size() >= 2) {
    for (const Unit& candidate : kUnits) {
      if (std::string_view(lower).ends_with(candidate.suffix)) {
        unit = &candidate;
        // Every unit in the table is two characters long, which the fixed 2 depends on. A unit of
        // another length would need the suffix's own size here.
        number = trim_unicode_white_space(trimmed.substr(0, trimmed.size() - 2));
        break;
      }
    }
  }
  std::optional<double> value = parse_decimal(number);
  if (!value) return std::nullopt;
  // Text with an unlisted unit also arrives without one, but "50%" or "2em" has already failed as
  // a number, so just plain numbers such as "12" are taken as points.
  if (unit == nullptr) return value;
  // "100px" gives 100 x 0.75 = 75 points, and "25.4mm" gives 25.4 x 72 / 25.4 = 72.
  return *value * unit->multiply / unit->divide;
}

std::pair<double, double> metafile_page_size(std::string_view svg) {
  const std::pair<double, double> fallback(kDefaultWidth, kDefaultHeight);
  // Text that is not UTF-8 is not given to the XML reader; the default size is used, so sizing
  // never fails the conversion.
  if (!is_valid_utf8(svg)) return fallback;
  xml::XmlReader reader(svg);
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return fallback;
    if (!event->is_tag()) continue;
    std::string_view name = event->tag.name;
    const std::size_t colon = name.rfind(':');
    // Drops a namespace prefix, so "svg:svg" is recognised as well as "svg".
    if (colon != std::string_view::npos) name = name.substr(colon + 1);
    if (name != "svg") continue;
    const std::optional<std::string> width = xml::attr_local(*event, "width");
    const std::optional<std::string> height = xml::attr_local(*event, "height");
    // Both sides must be usable. A width without a height, or one in percent, leads to the viewBox
    // instead of a mix of the two sources.
    if (width && height) {
      const std::optional<double> w = parse_css_length(*width);
      const std::optional<double> h = parse_css_length(*height);
      // The finite check matters although the number itself parsed: "1e308in" overflows to
      // infinity when multiplied by 72.
      if (w && h && *w > 0 && *h > 0 && std::isfinite(*w) && std::isfinite(*h)) return {*w, *h};
    }
    if (const std::optional<std::string> box = xml::attr_local(*event, "viewBox")) {
      if (std::optional<std::pair<double, double>> size = view_box_size(*box)) return *size;
    }
    // The first svg tag decides. Without a usable size there, later nested ones are not consulted.
    return fallback;
  }
}

ConvertResult convert_metafile_bytes(std::span<const std::uint8_t> bytes, bool wmf_name, PageSink& sink) {
  // An EMF file begins with its header record, type 1; WMF data (placeable or not) never
  // does. Compressed data is told apart by the file's name.
  const bool emf = bytes.size() >= 4 ? load_u32le(bytes, 0) == 1 || (!wmf_name && bytes[0] == 0x1F) : !wmf_name;
  Result<std::string> svg = metafile_to_svg(bytes, emf ? MetafileKind::Emf : MetafileKind::Wmf);
  if (!svg.ok()) {
    ConvertError error = std::move(svg).error();
    error.message = "failed to convert metafile to SVG: " + error.message;
    // A limit error keeps its kind so that callers can tell it apart; any other failure is
    // reported as invalid input with the converter's message kept behind the prefix.
    if (error.kind != ErrorKind::LimitExceeded) error.kind = ErrorKind::InvalidInput;
    return error;
  }
  // Page and image get the same size, so the drawing fills the page.
  const auto [width, height] = metafile_page_size(*svg);
  Page page = new_page(1, "metafile", width, height);
  ImageNode image;
  image.id = "metafile-0";
  image.href = "data:image/svg+xml;base64," + base64_encode_text(*svg);
  image.width = width;
  image.height = height;
  image.meta.kind = "converted-metafile";
  page.nodes.emplace_back(std::move(image));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

ConvertResult convert_emf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "metafile"));
  std::string lower = input_path;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The name matters just when the bytes do not settle the kind, as with compressed data or input
  // under 4 bytes. It is compared in lower case so that ".WMF" counts too.
  const bool wmf_name = lower.ends_with(".wmf") || lower.ends_with(".wmz");
  return convert_metafile_bytes(bytes, wmf_name, sink);
}

}  // namespace lq
