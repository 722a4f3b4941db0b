// Colour spaces: colour values in any PDF colour space to sRGB, and component counts.
// Nothing is parsed into records: the colour-space object is read on every call, nested
// spaces are followed at most kMaxColorSpaceDepth levels, and nothing here fails or warns.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Reads values by their number when the space gives no better rule. One value is grey, three or
// more use the first three, and two repeat the first as blue: (0.2, 0.7) becomes (0.2, 0.7, 0.2).
Rgb components_as_rgb(std::span<const double> c) {
  if (c.empty()) return Rgb{0, 0, 0};
  if (c.size() == 1) return Rgb{c[0], c[0], c[0]};
  if (c.size() == 2) return Rgb{c[0], c[1], c[0]};
  return Rgb{c[0], c[1], c[2]};
}

// Operands that are missing read as 0, so the conversions need no length checks of their own.
double component(std::span<const double> c, std::size_t i) { return i < c.size() ? c[i] : 0.0; }

// The sRGB transfer curve, from linear light to the encoded value: 0.5 becomes about 0.735.
// Negative input takes the straight segment and stays negative, and nothing is clamped at the top.
double srgb_encode(double v) {
  if (v <= 0.0031308) return 12.92 * v;
  return 1.055 * std::pow(std::max(v, 0.0), 1.0 / 2.4) - 0.055;
}

// Applies the usual D65 matrix from XYZ to linear sRGB and then encodes each channel. Colours
// outside the sRGB gamut give channels below 0 or above 1, which are passed on as they are.
std::optional<Rgb> xyz_to_srgb(double x, double y, double z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return std::nullopt;
  const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  const double b = 0.0557 * x - 0.2040 * y + 1.0570 * z;
  return Rgb{srgb_encode(r), srgb_encode(g), srgb_encode(b)};
}

bool is_known_family(std::string_view name) {
  return name == "Lab" || name == "CalRGB" || name == "CalGray" || name == "Pattern" || name == "Indexed" ||
         name == "ICCBased" || name == "Separation" || name == "DeviceN";
}

// Indexed hival: Integer clamped, Real rounded and clamped, anything else 255.
std::int64_t indexed_hival(const PdfObject& value) {
  std::int64_t v = 255;
  if (value.is_int()) {
    v = *value.as_int();
  } else if (value.is_real()) {
    v = round_to_i64(*value.as_real());
  }
  return std::clamp<std::int64_t>(v, 0, 255);
}

std::optional<std::string> first_name(const PdfObject& array) {
  if (!array.is_array() || array.size() == 0) return std::nullopt;
  return array.at(0).as_name();
}

// Declared ahead because convert and convert_array call each other. Each nested space adds 1 to
// depth, and that is what ends a space that refers to itself.
std::optional<Rgb> convert(PdfDocument* document, const PdfObject* space, std::span<const double> c, int depth);

// Handles spaces written as an array whose first entry names the family. An empty result means
// that no colour could be worked out; an array with an unrecognised family name still gives a
// colour from the plain components.
std::optional<Rgb> convert_array(PdfDocument* document, const PdfObject& cs, std::span<const double> c, int depth) {
  if (cs.size() == 0) return std::nullopt;
  auto family = cs.at(0).as_name();
  if (!family) return std::nullopt;
  const std::string& f = *family;
  // The length test is a cheap filter before the string comparisons: the shortest family name,
  // Lab, has 3 characters and the longest, Separation, has 10.
  if (f.size() < 3 || f.size() > 10 || !is_known_family(f)) return components_as_rgb(c);
  const std::size_t n = cs.size();
  if (f == "Lab") {
    if (n < 2) return lab_to_rgb(nullptr, c);
    const PdfObject dict = cs.at(1);
    return lab_to_rgb(&dict, c);
  }
  if (f == "CalRGB") {
    if (n < 2) return cal_rgb_to_rgb(nullptr, c);
    const PdfObject dict = cs.at(1);
    // An indirect dictionary here is not followed.
    if (dict.is_indirect()) return std::nullopt;
    return cal_rgb_to_rgb(&dict, c);
  }
  if (f == "CalGray") {
    // Gamma stays 1 when the dictionary is missing, indirect or has no numeric Gamma. The value is
    // narrowed to float precision before use. With gamma 2, an input of 0.5 becomes 0.25 in linear
    // light and about 0.537 after encoding.
    double gamma = 1.0;
    if (n >= 2) {
      const PdfObject dict = cs.at(1);
      if (!dict.is_indirect() && dict.is_dict()) {
        const PdfObject g = dict.get("Gamma");
        if (g.is_int() || g.is_real()) gamma = static_cast<double>(static_cast<float>(*g.as_number()));
      }
    }
    const double v = srgb_encode(std::pow(std::clamp(component(c, 0), 0.0, 1.0), gamma));
    return Rgb{v, v, v};
  }
  if (f == "Pattern") {
    // The components belong to the underlying space in the second entry. Without that entry there
    // is nothing to colour with.
    if (n < 2 || depth >= kMaxColorSpaceDepth) return std::nullopt;
    const PdfObject base = cs.at(1);
    return convert(document, &base, c, depth + 1);
  }
  if (f == "Indexed") {
    if (n < 4) return std::nullopt;
    const std::int64_t hival = indexed_hival(cs.at(2));
    auto table = indexed_lookup_bytes(cs.at(3), document);
    if (!table) return std::nullopt;
    const PdfObject base = cs.at(1);
    const std::size_t m = pdf_color_space_components(document, &base);
    // The operand is rounded and held within 0 to hival. With hival 3 and a base of three
    // components, an operand of 7 becomes index 3 and uses table bytes 9 to 11.
    const std::int64_t index = std::clamp<std::int64_t>(round_to_i64(component(c, 0)), 0, hival);
    const std::uint64_t start = static_cast<std::uint64_t>(index) * m;  // index <= 255: no overflow
    // Must come before the vector is created: it rejects a base without components and a table
    // that ends before the entry does, and so also bounds m by the size of the table.
    if (m == 0 || start + m > table->size()) return std::nullopt;
    std::vector<double> entry(m);
    const bool lab = first_name(base).value_or("") == "Lab";
    const std::array<double, 4> range = lab ? lab_range_of(base) : default_lab_range();
    for (std::size_t i = 0; i < m; ++i) {
      const double b = (*table)[start + i] / 255.0;
      // Table bytes cover the full range of each component. For a Lab base that is 0 to 100 for
      // the first and the Range pairs for the next two, so byte 128 over -100 to 100 gives about
      // 0.39. Other bases take byte / 255.
      if (lab && i == 0) {
        entry[i] = b * 100.0;
      } else if (lab && i <= 2) {
        const double lo = range[(i - 1) * 2], hi = range[(i - 1) * 2 + 1];
        entry[i] = lo + b * (hi - lo);
      } else {
        entry[i] = b;
      }
    }
    return convert(document, &base, entry, depth + 1);
  }
  if (f == "ICCBased") {
    if (n < 2) return std::nullopt;
    const PdfObject stream = cs.at(1);
    if (!stream.is_stream()) return std::nullopt;
    const PdfObject dict = stream.stream_dict();
    // The profile data is not used for the conversion. An Alternate entry takes precedence, and
    // otherwise N selects grey for 1, CMYK for 4 and the plain reading by number of values for the
    // rest.
    if (dict.has_key("Alternate")) {
      if (depth > kMaxColorSpaceDepth - 1) return std::nullopt;
      const PdfObject alternate = dict.get("Alternate");
      return convert(document, &alternate, c, depth + 1);
    }
    const PdfObject count = dict.get("N");
    if (count.is_int() && *count.as_int() == 1) return Rgb{component(c, 0), component(c, 0), component(c, 0)};
    if (count.is_int() && *count.as_int() == 4) return cmyk_to_rgb(c);
    return components_as_rgb(c);
  }
  // Separation and DeviceN: the tint transform, then the alternate space.
  if (n < 4 || document == nullptr) return std::nullopt;
  const PdfObject function = cs.at(3);
  std::span<const double> inputs = c;
  // Separation has a single tint, so surplus operands are cut off before the function sees them.
  // DeviceN passes all of its operands. The function's outputs are then components of the
  // alternate space.
  if (f == "Separation") inputs = c.subspan(0, std::min<std::size_t>(c.size(), 1));
  auto outputs = parse_pdf_function(*document, function, inputs, 0);
  if (!outputs) return std::nullopt;
  const PdfObject alternate = cs.at(2);
  return convert(document, &alternate, *outputs, depth + 1);
}

// Entry point of the recursion. A missing space, and any object that is neither a name nor an
// array, falls back to the plain reading of the components, while too much nesting gives no
// colour.
std::optional<Rgb> convert(PdfDocument* document, const PdfObject* space, std::span<const double> c, int depth) {
  if (depth > kMaxColorSpaceDepth) return std::nullopt;
  if (space == nullptr) return components_as_rgb(c);
  const PdfObject& cs = *space;
  if (cs.is_null()) return components_as_rgb(c);  // absent or a broken reference
  if (cs.is_name()) {
    if (cs.is_name("G") || cs.is_name("DeviceGray")) return Rgb{component(c, 0), component(c, 0), component(c, 0)};
    if (cs.is_name("CMYK") || cs.is_name("DeviceCMYK")) return cmyk_to_rgb(c);
    return components_as_rgb(c);
  }
  if (cs.is_array()) return convert_array(document, cs, c, depth);
  return components_as_rgb(c);
}

// Tells how many operands a colour in this space takes, with 3 as the answer for anything missing
// or unrecognised. The Indexed conversion uses it to find the width of a table entry.
std::size_t component_count(PdfDocument* document, const PdfObject* space, int depth) {
  if (space == nullptr || space->is_null()) return 3;
  const PdfObject& cs = *space;
  if (cs.is_name()) {
    if (cs.is_name("G") || cs.is_name("DeviceGray")) return 1;
    if (cs.is_name("CMYK") || cs.is_name("DeviceCMYK")) return 4;
    return 3;
  }
  auto family = first_name(cs);
  if (!family) return 3;
  const std::string& f = *family;
  if (f == "Pattern") {
    // A Pattern without an underlying space takes no colour operands. The 0 also makes an Indexed
    // space on such a base yield no colour.
    if (cs.size() < 2) return 0;
    if (depth >= kMaxColorSpaceDepth) return 3;
    const PdfObject base = cs.at(1);
    return component_count(document, &base, depth + 1);
  }
  if (f == "DeviceN") {
    if (cs.size() > 1) {
      const PdfObject names = cs.at(1);
      // One component for each colorant name. An indirect name array is not followed and counts as
      // 1.
      if (!names.is_indirect() && names.is_array()) return names.size();
    }
    return 1;
  }
  // Indexed takes one operand, the index, however many components its base has.
  if (f == "CalGray" || f == "Indexed" || f == "Separation") return 1;
  if (f == "ICCBased" && cs.size() > 1) {
    const PdfObject stream = cs.at(1);
    if (!stream.is_stream()) return 3;
    return icc_stream_component_count(stream).value_or(3);
  }
  return 3;
}

}  // namespace

std::optional<Rgb> parse_pdf_color_space(PdfDocument* document, const PdfObject* color_space,
                                         std::span<const double> components, int depth) {
  // The caller's depth is passed on, so a conversion started from inside another one can go on
  // counting towards the same limit.
  return convert(document, color_space, components, depth);
}

std::size_t pdf_color_space_components(PdfDocument* document, const PdfObject* color_space) {
  return component_count(document, color_space, 0);
}

std::optional<std::size_t> icc_stream_component_count(const PdfObject& stream) {
  const PdfObject count = stream.stream_dict().get("N");
  if (!count.is_int()) return std::nullopt;
  const std::int64_t n = *count.as_int();
  // Keeps the count between 1 and 65536 whatever the file claims: -5 and 0 give 1, 4 stays 4 and
  // 100000 gives 65536.
  return n < 2 ? std::size_t{1} : static_cast<std::size_t>(std::min<std::int64_t>(n, 1 << 16));
}

std::array<double, 4> default_lab_range() { return {-100, 100, -100, 100}; }

std::array<double, 4> lab_range_of(const PdfObject& lab_space) {
  if (!lab_space.is_array() || lab_space.size() < 2) return default_lab_range();
  const PdfObject dict = lab_space.at(1);
  if (!dict.is_dict()) return default_lab_range();
  const PdfObject range = dict.get("Range");
  if (!range.is_array() || range.size() != 4) return default_lab_range();
  std::vector<double> v = pdf_number_array(range);
  // Checked again after the conversion to numbers, since all four elements are read below.
  if (v.size() != 4) return default_lab_range();
  return {v[0], v[1], v[2], v[3]};
}

// Turns L*, a* and b* into XYZ relative to the white point and then into sRGB. With a white point
// array that does not yield three numbers, the D65 values remain. L is clamped to 0 to 100, a and
// b are not. For L = 100 and a = b = 0 all three factors are 1 and the result is the white point
// itself.
std::optional<Rgb> lab_to_rgb(const PdfObject* dict, std::span<const double> c) {
  if (dict == nullptr || !dict->is_dict()) return std::nullopt;
  double xw = 0.95047, yw = 1.0, zw = 1.08883;
  const PdfObject white = dict->get("WhitePoint");
  if (white.is_array()) {
    std::vector<double> w = pdf_number_array(white);
    if (w.size() == 3) xw = w[0], yw = w[1], zw = w[2];
  }
  const double l = std::clamp(component(c, 0), 0.0, 100.0);
  const double fy = (l + 16.0) / 116.0;
  const double fx = fy + component(c, 1) / 500.0;
  const double fz = fy - component(c, 2) / 200.0;
  // Inverse of the CIE lightness function: a cube above the threshold and a straight line near
  // black. L = 50 gives f = 66 / 116, about 0.569, and a relative luminance of about 0.184.
  auto inv = [](double f) {
    const double f3 = f * f * f;
    return f3 > 216.0 / 24389.0 ? f3 : (116.0 * f - 16.0) / 903.3;
  };
  return xyz_to_srgb(xw * inv(fx), yw * inv(fy), zw * inv(fz));
}

std::optional<Rgb> cal_rgb_to_rgb(const PdfObject* dict, std::span<const double> c) {
  if (dict == nullptr || !dict->is_dict()) return std::nullopt;
  // Gamma and Matrix start as identities and are replaced only by arrays with exactly 3 and 9
  // numbers, so a malformed entry acts like an absent one.
  std::array<double, 3> gamma{1, 1, 1};
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const PdfObject g = dict->get("Gamma");
  if (g.is_array()) {
    std::vector<double> v = pdf_number_array(g);
    if (v.size() == 3) std::copy(v.begin(), v.end(), gamma.begin());
  }
  const PdfObject mat = dict->get("Matrix");
  if (mat.is_array()) {
    std::vector<double> v = pdf_number_array(mat);
    if (v.size() == 9) std::copy(v.begin(), v.end(), m.begin());
  }
  const double a = std::pow(std::clamp(component(c, 0), 0.0, 1.0), gamma[0]);
  const double b = std::pow(std::clamp(component(c, 1), 0.0, 1.0), gamma[1]);
  const double cc = std::pow(std::clamp(component(c, 2), 0.0, 1.0), gamma[2]);
  // Matrix lists the X, Y and Z of the first component, then those of the second and third. X
  // therefore takes elements 0, 3 and 6, not the first three.
  return xyz_to_srgb(m[0] * a + m[3] * b + m[6] * cc, m[1] * a + m[4] * b + m[7] * cc, m[2] * a + m[5] * b + m[8] * cc);
}

Rgb cmyk_to_rgb(std::span<const double> c) {
  const double k = component(c, 3);
  return Rgb{1.0 - std::min(component(c, 0) + k, 1.0), 1.0 - std::min(component(c, 1) + k, 1.0),
             1.0 - std::min(component(c, 2) + k, 1.0)};
}

std::optional<Bytes> indexed_lookup_bytes(const PdfObject& lookup, PdfDocument* document) {
  if (lookup.is_string()) {
    std::string s = *lookup.as_string();
    return Bytes(s.begin(), s.end());
  }
  if (!lookup.is_stream()) return std::nullopt;
  // A palette holds at most 256 entries; its stream is decoded under the document's stream
  // limit like every other stream, never without a bound.
  const std::uint64_t limit = document != nullptr ? document->stream_limit() : kMaxPaletteStreamBytes;
  // The smaller of the two limits applies, and without a document the palette limit stands alone.
  DecodeResult decoded = decode_stream(lookup, std::min<std::uint64_t>(limit, kMaxPaletteStreamBytes));
  if (decoded.ok() && !decoded.bytes().empty()) return std::move(decoded.bytes());
  // When decoding fails or gives no bytes, the stream's raw bytes serve as the table. The Indexed
  // conversion checks the length before it reads an entry, so a table that is too short gives no
  // colour.
  auto raw = lookup.raw_bytes();
  if (!raw.ok()) return std::nullopt;
  return std::move(raw).value();
}

PdfObject resolve_color_space_operand(PdfRenderContext& ctx, std::string_view name) {
  // These names are answered before the resources are searched, so a resource entry with the same
  // name does not replace them.
  if (name == "G" || name == "RGB" || name == "CMYK" || name == "DeviceGray" || name == "DeviceRGB" ||
      name == "DeviceCMYK" || name == "Pattern") {
    return PdfObject::name(name);
  }
  if (auto hit = lookup_pdf_resource(ctx, "ColorSpace", name)) return hit->object;
  // A name without a resource is returned as a name object, which convert then reads by the number
  // of components.
  return PdfObject::name(name);
}

}  // namespace lq::pdf
