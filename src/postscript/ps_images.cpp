// Sampled images: the operands of image, imagemask and colorimage (the operand forms and the
// image dictionary), and the samples, once read, drawn as an embedded PNG picture placed by
// the image matrix and the transformation current when the image began. Samples of 1, 2, 4,
// 8, 12 or 16 bits in gray, RGB, CMYK, indexed and separation spaces, through the Decode
// array; a mask paints the fill colour where its samples say.
#include <algorithm>
#include <cmath>

#include "base/base64.hpp"
#include "codec/png/png_encode.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// The longest data URI an image may take on a page.
constexpr std::uint64_t kMaxImageUri = 134217728;
// The longest attribute SVG readers built on libxml2 take.
constexpr std::uint64_t kViewerUriLimit = 10000000;

// The operand must be an array of exactly six numbers; anything else is the operator's type error,
// so callers get either a complete matrix or none.
Result<Matrix> matrix_of(const Object& o, std::string_view op) {
  const auto* a = std::get_if<ArrayObj>(&o.v);
  if (!a || a->items->size() != 6) return type_error(op);
  Matrix m{};
  for (std::size_t i = 0; i < 6; ++i) {
    if (!(*a->items)[i].is_number()) return type_error(op);
    m[i] = std::get<double>((*a->items)[i].v);
  }
  return m;
}

// Turns a width or height into a pixel count. A fraction is cut off, so 10.7 gives 10.
Result<std::uint32_t> dimension(double v, std::string_view op) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. The
  // upper bound keeps the cast below within 32 bits.
  if (!(v >= 1 && v <= 1e9)) {
    return ConvertError::invalid("PostScript " + std::string(op) + " has an image size out of range");
  }
  return static_cast<std::uint32_t>(v);
}

// Returns a pointer into the dictionary's own entry, or null when the key is missing. The pointer
// is good only while that entry stays in place.
const Object* entry(const DictRef& dict, const char* key) {
  const auto found = dict->entries.find(key);
  return found == dict->entries.end() ? nullptr : &found->second;
}

// An entry of the wrong type counts as missing and yields the fallback, not an error.
double number_entry(const DictRef& dict, const char* key, double fallback) {
  const Object* o = entry(dict, key);
  return o && o->is_number() ? std::get<double>(o->v) : fallback;
}

// Fills one low/high pair per component, replacing any earlier pairs. It reads the space, bits,
// component count and mask flag, so those must be settled before the call.
void default_decode(ImageJob& job) {
  job.decode.clear();
  // Samples of an indexed space decode to themselves, as they are table indices: with 4 bits the
  // pair is 0 and 15, so sample 7 stays 7. Other spaces decode to the range 0 to 1.
  const double top = job.space.family == SpaceFamily::Indexed && !job.mask ? std::ldexp(1.0, job.bits) - 1 : 1;
  for (int c = 0; c < job.components; ++c) {
    job.decode.push_back(0);
    job.decode.push_back(top);
  }
}

// The later steps rely on this check: sample_at unpacks just these depths, and decode_tables
// allocates 2^bits entries per component, at most 65536.
Status check_bits(const ImageJob& job, std::string_view op) {
  const int b = job.bits;
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 12 && b != 16) {
    return ConvertError::invalid("PostScript " + std::string(op) + " has " + std::to_string(b) +
                                 " bits per sample, not 1, 2, 4, 8, 12 or 16");
  }
  return ok_status();
}

// The image dictionary (ImageType 1; of types 3 and 4, the image without its mask).
Status read_image_dict(Interpreter& in, ImageJob& job, DictRef dict, std::string_view op) {
  const double type = number_entry(dict, "ImageType", 1);
  // For type 3 the nested DataDict takes the place of the outer dictionary, so every entry read
  // below, the data source included, comes from it.
  if (type == 3) {
    const Object* data = entry(dict, "DataDict");
    const auto* d = data ? std::get_if<DictObj>(&data->v) : nullptr;
    if (!d) return type_error(op);
    dict = d->dict;
  } else if (type != 1 && type != 4) {
    return ConvertError::invalid("PostScript " + std::string(op) + " image type " +
                                 std::to_string(static_cast<long long>(type)) + " is not supported");
  }
  // A missing Width or Height falls back to 0, which dimension refuses.
  LQ_ASSIGN_OR_RETURN(job.width, dimension(number_entry(dict, "Width", 0), op));
  LQ_ASSIGN_OR_RETURN(job.height, dimension(number_entry(dict, "Height", 0), op));
  // A mask has one bit per sample whatever its dictionary says; for other images a missing entry
  // means 8.
  job.bits = job.mask ? 1 : static_cast<int>(number_entry(dict, "BitsPerComponent", 8));
  LQ_TRY(check_bits(job, op));
  const Object* matrix = entry(dict, "ImageMatrix");
  if (!matrix) return type_error(op);
  LQ_ASSIGN_OR_RETURN(job.image_matrix, matrix_of(*matrix, op));
  const Object* interpolate = entry(dict, "Interpolate");
  job.interpolate = interpolate && std::holds_alternative<bool>(interpolate->v) && std::get<bool>(interpolate->v);
  // The dictionary form takes its colours from the space current in the graphics state, unlike the
  // operand forms, which use device spaces.
  job.space = job.mask ? ColorSpace{} : in.gs.space;
  job.components = job.mask ? 1 : job.space.components;
  if (job.space.family == SpaceFamily::Pattern) job.components = 1;
  // The defaults go in first, so a Decode element that is not a number leaves the default in its
  // position.
  default_decode(job);
  if (const Object* decode = entry(dict, "Decode")) {
    const auto* a = std::get_if<ArrayObj>(&decode->v);
    // An array too short for the component count is ignored as a whole; elements beyond the needed
    // pairs are not read.
    if (a && a->items->size() >= std::size_t(2 * job.components)) {
      for (std::size_t i = 0; i < job.decode.size(); ++i) {
        if ((*a->items)[i].is_number()) job.decode[i] = std::get<double>((*a->items)[i].v);
      }
    }
  }
  // The sample value that paints is the one that decodes to the lower end: Decode [0 1] paints the
  // 0 samples, [1 0] the 1 samples.
  if (job.mask) job.paint_value = job.decode[0] > job.decode[1] ? 1 : 0;
  const Object* source = entry(dict, "DataSource");
  if (!source) return type_error(op);
  const Object* multi = entry(dict, "MultipleDataSources");
  if (multi && std::holds_alternative<bool>(multi->v) && std::get<bool>(multi->v)) {
    const auto* a = std::get_if<ArrayObj>(&source->v);
    // With separate sources there must be one for each component; extra ones are dropped.
    if (!a || a->items->size() < std::size_t(job.components)) return type_error(op);
    job.sources.assign(a->items->begin(), a->items->begin() + job.components);
  } else {
    job.sources = {*source};
  }
  return ok_status();
}

// Any count other than 3 or 4 gives a gray space of one component.
ColorSpace device_space(int components) {
  ColorSpace space;
  space.family = components == 4 ? SpaceFamily::Cmyk : components == 3 ? SpaceFamily::Rgb : SpaceFamily::Gray;
  space.components = components == 4 ? 4 : components == 3 ? 3 : 1;
  return space;
}

// The operand forms: width height bits matrix source image; width height polarity matrix
// source imagemask; width height bits matrix sources… multi ncomp colorimage.
Status read_image_operands(Interpreter& in, ImageJob& job, Op op, std::string_view name) {
  std::size_t count = 1;
  if (op == Op::Colorimage) {
    // Operands come off the stack in reverse of the order they were written, so colorimage's
    // component count and its flag for separate sources go first.
    LQ_ASSIGN_OR_RETURN(const double ncomp, pop_number(in, name));
    if (ncomp != 1 && ncomp != 3 && ncomp != 4) return type_error(name);
    LQ_ASSIGN_OR_RETURN(Object multi, pop_any(in, name));
    if (!std::holds_alternative<bool>(multi.v)) return type_error(name);
    job.space = device_space(int(ncomp));
    job.components = job.space.components;
    if (std::get<bool>(multi.v)) count = std::size_t(job.components);
  } else if (op == Op::Image) {
    job.space = device_space(1);
  }
  // Besides the sources, four operands must remain: width, height, bits or polarity, and matrix.
  // An RGB colorimage with separate sources needs 3 + 4 = 7 here.
  if (in.operands.size() < count + 4) return type_error(name);
  // The sources are copied as a block, since popping them one at a time would reverse the order of
  // the components.
  job.sources.assign(in.operands.end() - std::ptrdiff_t(count), in.operands.end());
  in.operands.resize(in.operands.size() - count);
  LQ_ASSIGN_OR_RETURN(Object matrix, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(job.image_matrix, matrix_of(matrix, name));
  // This operand is the polarity of a mask or the bit depth of any other image, so its type is
  // checked further down, where the two cases part.
  LQ_ASSIGN_OR_RETURN(Object third, pop_any(in, name));
  LQ_ASSIGN_OR_RETURN(const double height, pop_number(in, name));
  LQ_ASSIGN_OR_RETURN(const double width, pop_number(in, name));
  LQ_ASSIGN_OR_RETURN(job.width, dimension(width, name));
  LQ_ASSIGN_OR_RETURN(job.height, dimension(height, name));
  if (job.mask) {
    if (!std::holds_alternative<bool>(third.v)) return type_error(name);
    job.bits = 1;
    // Polarity true paints the 1 samples, which matches Decode [1 0] in the dictionary form.
    job.paint_value = std::get<bool>(third.v) ? 1 : 0;
  } else {
    if (!third.is_number()) return type_error(name);
    job.bits = static_cast<int>(std::get<double>(third.v));
    LQ_TRY(check_bits(job, name));
  }
  default_decode(job);
  return ok_status();
}

// The bytes one source supplies for a row, padded to a whole byte. Ten RGB pixels of 1 bit take 30
// bits, so 4 bytes from a single source; from three separate sources each row is 10 bits, so 2
// bytes apiece.
std::uint64_t row_bytes(const ImageJob& job, std::size_t sources) {
  const std::uint64_t samples = std::uint64_t(job.width) * std::uint64_t(sources == 1 ? job.components : 1);
  return (samples * std::uint64_t(job.bits) + 7) / 8;
}

// Sample `index` of a row of samples of `bits` each.
std::uint32_t sample_at(const unsigned char* row, std::uint64_t index, int bits) {
  switch (bits) {
    case 8: return row[index];
    // Samples of 16 bits have their high byte first.
    case 16: return std::uint32_t(row[2 * index]) << 8 | row[2 * index + 1];
    // Two 12-bit samples share three bytes. Sample 0 is the upper 12 bits of bytes 0 and 1; sample
    // 1 starts at bit 12, halfway through byte 1, and is the lower 12 bits of bytes 1 and 2.
    case 12: {
      const std::uint64_t bit = index * 12;
      const std::uint32_t two = std::uint32_t(row[bit / 8]) << 8 | row[bit / 8 + 1];
      return bit % 8 == 0 ? two >> 4 : two & 0xFFF;
    }
    default: {
      // Depths of 1, 2 and 4 divide a byte evenly, so a sample never crosses into the next one.
      // The first sample is in the high bits: at 2 bits, sample 5 starts at bit 10, that is byte 1
      // shifted right by 4.
      const std::uint64_t bit = index * std::uint64_t(bits);
      const int shift = 8 - bits - int(bit % 8);
      return (std::uint32_t(row[bit / 8]) >> shift) & ((1u << bits) - 1);
    }
  }
}

}  // namespace

// Converts one decoded colour to RGB. The caller's array must hold as many values as the space's
// family reads.
std::array<double, 3> space_rgb(const ColorSpace& space, const double* c) {
  switch (space.family) {
    case SpaceFamily::Indexed: {
      double base[4] = {0, 0, 0, 0};
      // The index is rounded and then held within 0 to hival, so a Decode array that leads outside
      // the table picks its nearest end.
      const int index = std::clamp(static_cast<int>(std::lround(c[0])), 0, space.hival);
      const std::string& table = space.lookup ? *space.lookup : std::string();
      for (int k = 0; k < space.base_components; ++k) {
        // The table holds the base components of each entry side by side: in an RGB base, index 2
        // reads bytes 6, 7 and 8. Bytes past the end of a short table count as 0.
        const std::size_t at = std::size_t(index) * std::size_t(space.base_components) + std::size_t(k);
        base[k] = at < table.size() ? static_cast<unsigned char>(table[at]) / 255.0 : 0;
      }
      return device_rgb(space.base, base);
    }
    case SpaceFamily::Separation: {
      // A tint is shown as gray whatever the colorant: tint 0 is white, 1 is black and 0.25 gives
      // 0.75.
      const double gray = 1 - c[0];
      return {gray, gray, gray};
    }
    default: return device_rgb(space.family, c);
  }
}

namespace {

// Clamping comes before scaling, so values outside 0 to 1 take the nearest end of the byte range;
// 0.5 rounds to 128.
unsigned char to_byte(double v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// The decoded value of every possible sample of each component.
std::vector<std::vector<double>> decode_tables(const ImageJob& job) {
  const std::uint32_t levels = 1u << job.bits;
  // Dividing by the highest sample, not by the number of levels, makes that sample land on the
  // upper Decode value. With 4 bits and Decode [1 0], sample 5 gives 1 - 5/15, about 0.667.
  const double top = double(levels - 1);
  std::vector<std::vector<double>> tables(std::size_t(job.components));
  for (int c = 0; c < job.components; ++c) {
    const double low = job.decode[std::size_t(2 * c)], high = job.decode[std::size_t(2 * c + 1)];
    tables[std::size_t(c)].resize(levels);
    for (std::uint32_t v = 0; v < levels; ++v) tables[std::size_t(c)][v] = low + v * (high - low) / top;
  }
  return tables;
}

// The pixels of a gray or RGB image, whose components are its channels: each sample's byte
// is looked up once for all pixels (a page-sized scan holds tens of millions of samples).
void direct_pixels(const ImageJob& job, std::uint32_t rows, PngPixels& out) {
  const auto tables = decode_tables(job);
  std::vector<std::vector<unsigned char>> bytes(std::size_t(job.components));
  for (int k = 0; k < job.components; ++k) {
    // A Decode array may hold values that give NaN or infinity. They become 0 here, because
    // clamping lets NaN through and rounding it has no defined result.
    for (const double v : tables[std::size_t(k)]) bytes[std::size_t(k)].push_back(to_byte(std::isfinite(v) ? v : 0.0));
  }
  const std::size_t sources = job.sources.size();
  const std::uint64_t stride = row_bytes(job, sources);
  const std::size_t channels = std::size_t(job.components);
  if (job.bits == 8 && sources == 1) {
    // Bytes in the order of the pixels' channels: one pass over each row, the tables held
    // in locals (the byte stores could otherwise change them, as far as the compiler knows).
    const unsigned char* tables[3] = {bytes[0].data(), bytes[channels > 1 ? 1 : 0].data(),
                                      bytes[channels > 2 ? 2 : 0].data()};
    // At 8 bits from one source a row has as many bytes as samples, so this count serves both as
    // the input row's length and the output's.
    const std::size_t n = std::size_t(job.width) * channels;
    for (std::uint32_t y = 0; y < rows; ++y) {
      const auto* row = reinterpret_cast<const unsigned char*>(job.data[0].data() + y * stride);
      unsigned char* px = out.samples.data() + std::size_t(y) * n;
      if (channels == 1) {
        for (std::size_t i = 0; i < n; ++i) px[i] = tables[0][row[i]];
      } else {
        // Steps of three are right because image_pixels sends only one-component gray and
        // three-component RGB images here.
        for (std::size_t i = 0; i < n; i += 3) {
          px[i] = tables[0][row[i]];
          px[i + 1] = tables[1][row[i + 1]];
          px[i + 2] = tables[2][row[i + 2]];
        }
      }
    }
    return;
  }
  for (std::uint32_t y = 0; y < rows; ++y) {
    unsigned char* px = out.samples.data() + std::size_t(y) * job.width * channels;
    for (std::size_t k = 0; k < channels; ++k) {
      const auto* row = reinterpret_cast<const unsigned char*>(job.data[sources == 1 ? 0 : k].data() + y * stride);
      const std::vector<unsigned char>& to = bytes[k];
      for (std::uint32_t x = 0; x < job.width; ++x) {
        // In a single source the components of a pixel lie together, so the green sample of pixel
        // 2 in RGB is number 7; a separate source holds one sample per pixel.
        const std::uint64_t index = sources == 1 ? std::uint64_t(x) * channels + k : x;
        px[std::size_t(x) * channels + k] = to[sample_at(row, index, job.bits)];
      }
    }
  }
}

// The rows that arrived as PNG pixels: RGBA for a mask, gray for a gray image, else RGB.
PngPixels image_pixels(const ImageJob& job, std::uint32_t rows) {
  // Each data string must hold at least `rows` full rows, as nothing below checks its length;
  // finish_image works out `rows` to satisfy this.
  PngPixels out;
  out.width = job.width;
  out.height = rows;
  const bool gray = !job.mask && job.space.family == SpaceFamily::Gray;
  const int channels = job.mask ? 4 : gray ? 1 : 3;
  out.color_type = job.mask ? 6 : gray ? 0 : 2;
  // Starting from zeros makes every pixel of a mask fully transparent, so the mask loop writes
  // only the pixels that paint.
  out.samples.assign(std::size_t(job.width) * rows * std::size_t(channels), 0);
  const std::size_t sources = job.sources.size();
  const std::uint64_t stride = row_bytes(job, sources);
  if (job.mask) {
    // The fill colour begin_image captured, not the one current when the samples are complete.
    const auto& rgb = job.rgb;
    for (std::uint32_t y = 0; y < rows; ++y) {
      const auto* row = reinterpret_cast<const unsigned char*>(job.data[0].data() + y * stride);
      unsigned char* px = out.samples.data() + std::size_t(y) * job.width * 4;
      for (std::uint32_t x = 0; x < job.width; ++x, px += 4) {
        if (int(sample_at(row, x, 1)) != job.paint_value) continue;
        px[0] = to_byte(rgb[0]);
        px[1] = to_byte(rgb[1]);
        px[2] = to_byte(rgb[2]);
        px[3] = 255;
      }
    }
    return out;
  }
  // The component count is tested along with the family, because direct_pixels uses it as the
  // number of output channels.
  if ((job.space.family == SpaceFamily::Gray && job.components == 1) ||
      (job.space.family == SpaceFamily::Rgb && job.components == 3)) {
    direct_pixels(job, rows, out);
    return out;
  }
  // The remaining spaces mix their components or look them up in a table, so each pixel is decoded
  // as a whole and converted by space_rgb.
  const auto tables = decode_tables(job);
  double c[32] = {};  // a DeviceN space has at most 32 components
  for (std::uint32_t y = 0; y < rows; ++y) {
    unsigned char* px = out.samples.data() + std::size_t(y) * job.width * std::size_t(channels);
    for (std::uint32_t x = 0; x < job.width; ++x, px += channels) {
      for (int k = 0; k < job.components; ++k) {
        const std::size_t source = sources == 1 ? 0 : std::size_t(k);
        const std::uint64_t index =
            sources == 1 ? std::uint64_t(x) * std::uint64_t(job.components) + std::uint64_t(k) : x;
        const auto* row = reinterpret_cast<const unsigned char*>(job.data[source].data() + y * stride);
        c[k] = tables[std::size_t(k)][sample_at(row, index, job.bits)];
      }
      const auto rgb = space_rgb(job.space, c);
      if (gray) {
        px[0] = to_byte(rgb[0]);
      } else {
        px[0] = to_byte(rgb[0]);
        px[1] = to_byte(rgb[1]);
        px[2] = to_byte(rgb[2]);
      }
    }
  }
  return out;
}

// The pixels reduced by a whole factor on each side, each the average of its block.
PngPixels reduced(const PngPixels& in, std::uint32_t factor) {
  const std::size_t channels = in.color_type == 6 ? 4 : in.color_type == 0 ? 1 : 3;
  PngPixels out;
  out.color_type = in.color_type;
  // Rounded up so that the last partial block is kept: a width of 5 with factor 2 gives 3 columns,
  // the last averaging a single column of pixels.
  out.width = (in.width + factor - 1) / factor;
  out.height = (in.height + factor - 1) / factor;
  out.samples.assign(std::size_t(out.width) * out.height * channels, 0);
  std::vector<std::uint32_t> sums(std::size_t(out.width) * channels), counts(out.width);
  for (std::uint32_t oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    for (std::uint32_t y = oy * factor; y < std::min(in.height, (oy + 1) * factor); ++y) {
      const std::uint8_t* row = in.samples.data() + std::size_t(y) * in.width * channels;
      for (std::uint32_t x = 0; x < in.width; ++x) {
        const std::size_t ox = x / factor;
        // Pixels are counted per block because those at the right and bottom edges may hold fewer
        // than factor × factor.
        counts[ox] += 1;
        for (std::size_t c = 0; c < channels; ++c) sums[ox * channels + c] += row[std::size_t(x) * channels + c];
      }
    }
    std::uint8_t* dst = out.samples.data() + std::size_t(oy) * out.width * channels;
    for (std::size_t i = 0; i < sums.size(); ++i)
      dst[i] = static_cast<std::uint8_t>(sums[i] / std::max(1u, counts[i / channels]));
  }
  return out;
}

}  // namespace

std::array<double, 3> device_rgb(SpaceFamily family, const double* c) {
  // Values that are not finite become 0, so the formulas below work on numbers from 0 to 1.
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  switch (family) {
    case SpaceFamily::Rgb: return {unit(c[0]), unit(c[1]), unit(c[2])};
    case SpaceFamily::Cmyk: {
      const double k = unit(c[3]);
      // Black is added to each ink and the sum capped at 1, which keeps the result from going
      // negative: cyan 0.2 with black 0.3 gives red 0.5, and cyan 0.8 with the same black gives 0.
      return {1 - std::min(1.0, unit(c[0]) + k), 1 - std::min(1.0, unit(c[1]) + k), 1 - std::min(1.0, unit(c[2]) + k)};
    }
    // Any other family reads its first component as a gray level.
    default: return {unit(c[0]), unit(c[0]), unit(c[0])};
  }
}

// Takes the operands and prepares the job; no samples are read yet. The caller feeds bytes through
// image_take until image_complete answers true, then calls finish_image.
Result<ImageJob> begin_image(Interpreter& in, Op op) {
  const std::string_view name = operator_name(op);
  ImageJob job;
  // Set before either reader runs, since both choose bits, decoding and paint value by it.
  job.mask = op == Op::Imagemask;
  // A dictionary on top of the stack selects the dictionary form. Colorimage has no such form and
  // always reads separate operands.
  if (op != Op::Colorimage && !in.operands.empty() && std::holds_alternative<DictObj>(in.operands.back().v)) {
    LQ_ASSIGN_OR_RETURN(Object dict, pop_any(in, name));
    LQ_TRY(read_image_dict(in, job, std::get<DictObj>(dict.v).dict, name));
  } else {
    LQ_TRY(read_image_operands(in, job, op, name));
  }
  // For an image that is kept, this is the number of bytes due from each source, not from all of
  // them together.
  job.want = row_bytes(job, job.sources.size()) * job.height;
  // The product is taken in 64 bits, as two sides of up to 1e9 would overflow 32.
  job.keep = std::uint64_t(job.width) * job.height <= kMaxImagePixels;
  if (!job.keep) {
    // An image too large to draw still has its samples consumed, so that those lying in the
    // program text are not run as program. Its `want` becomes the total over all sources, and
    // image_take counts it down.
    job.want *= job.sources.size();
    warn(in, "PostScript images larger than " + std::to_string(kMaxImagePixels) + " pixels are left out");
  }
  job.data.resize(job.sources.size());
  // The state is copied now because procedures that supply samples run before the picture is drawn
  // and may change the transformation, colour or clip.
  job.ctm = in.gs.ctm;
  job.rgb = in.gs.rgb;
  job.clip = in.gs.clip;
  return job;
}

void image_take(ImageJob& job, std::size_t k, std::string_view bytes) {
  if (k >= job.data.size()) return;
  std::string& data = job.data[k];
  const std::uint64_t have = job.keep ? data.size() : 0;
  if (!job.keep) {
    // Only the count matters for an image that is not drawn: keep the bytes' number.
    job.want = job.want > bytes.size() ? job.want - bytes.size() : 0;
    return;
  }
  // Bytes beyond what the source still owes are dropped: with 100 wanted and 90 held, a string of
  // 25 adds 10.
  const std::uint64_t room = job.want > have ? job.want - have : 0;
  data.append(bytes.substr(0, std::size_t(std::min<std::uint64_t>(room, bytes.size()))));
}

bool image_complete(const ImageJob& job) {
  // A source that ran dry ends the image early; finish_image then draws the rows that arrived.
  if (job.ended) return true;
  // `want` counts down to zero for an image that is not kept, while for a kept one it stays fixed
  // and each source's data grows to meet it.
  if (!job.keep) return job.want == 0;
  return std::all_of(job.data.begin(), job.data.end(), [&](const std::string& d) { return d.size() >= job.want; });
}

Status finish_image(Interpreter& in, ImageJob& job) {
  // Nothing is drawn for an oversized image; begin_image has already given the warning.
  if (!job.keep) return ok_status();
  const std::uint64_t stride = row_bytes(job, job.sources.size());
  std::uint64_t rows = job.height;
  // Only rows complete in every source count: at 10 bytes a row, sources holding 57 and 43 bytes
  // give 4 rows.
  for (const std::string& d : job.data) rows = std::min<std::uint64_t>(rows, stride == 0 ? 0 : d.size() / stride);
  if (rows == 0) return ok_status();
  // The image matrix leads from user space to the samples, while placing the picture needs the
  // opposite direction.
  const auto inverse = matrix_invert(job.image_matrix);
  if (!inverse) {
    warn(in, "PostScript images whose matrix cannot be inverted are left out");
    return ok_status();
  }
  // The limit applies when this image would be the first thing on a page past the last one
  // allowed; a page already begun may take more.
  if (in.current_page.nodes.empty() && in.pages_finished >= in.max_pages) {
    return ConvertError::limit("PostScript exceeded max_pages");
  }
  // The count runs through the whole document, which keeps the node ids distinct, while the limit
  // is tested against the images since the page's first.
  in.image_count += 1;
  if (in.image_count - in.page_first_image > kMaxImages) {
    return ConvertError::limit("PostScript exceeds " + std::to_string(kMaxImages) + " images");
  }
  PngPixels pixels = image_pixels(job, static_cast<std::uint32_t>(rows));
  // The raw samples are released before encoding, so they and the PNG are not held in memory
  // together.
  for (std::string& d : job.data) std::string().swap(d);
  constexpr std::string_view kHead = "data:image/png;base64,";
  PngOutcome png = encode_png_fast(pixels);
  // SVG readers refuse attributes longer than this; a larger picture is reduced until it
  // fits, and drawn at the same size.
  for (std::uint32_t factor = 2; png.error.empty() && kHead.size() + (png.png.size() + 2) / 3 * 4 > kViewerUriLimit &&
                                 factor <= std::max(pixels.width, pixels.height);
       factor *= 2) {
    warn(in, "PostScript images too large for SVG viewers are drawn at a reduced resolution");
    // Each attempt reduces the full-size pixels by 2, 4, 8 and so on, so averages are not taken of
    // averages.
    png = encode_png_fast(reduced(pixels, factor));
  }
  if (!png.error.empty()) return ConvertError::invalid("PostScript image could not be encoded: " + png.error);
  // Base64 turns every started group of 3 bytes into 4 characters: 10 bytes become 16.
  const std::uint64_t uri = kHead.size() + (png.png.size() + 2) / 3 * 4;
  if (uri > kMaxImageUri) return ConvertError::limit("PostScript image data URI would exceed 134217728 bytes");
  // The memory is charged before the string is reserved, so a picture over the budget fails
  // without the allocation.
  LQ_TRY(charge_memory(in, uri));
  ImageNode node;
  node.id = "eps-image-" + std::to_string(in.image_count);
  node.href.reserve(std::size_t(uri));
  node.href = kHead;
  append_base64(node.href,
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.png.data()), png.png.size()));
  node.x = 0;
  node.y = 0;
  node.width = 1;
  node.height = 1;
  // The unit square to the image's samples (only the rows that arrived), through the
  // inverse of the image matrix to user space, then the transformation to the page.
  const Matrix unit = {double(job.width), 0, 0, double(rows), 0, 0};
  const Matrix t = matrix_multiply(matrix_multiply(unit, *inverse), job.ctm);
  for (double v : t) {
    // The matrix can overflow or grow huge even from finite operands, so every entry is checked
    // before it reaches the page.
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate * 100) {
      return ConvertError::invalid("PostScript coordinate/value is out of range");
    }
  }
  node.transform = {t[0], t[1], t[2], t[3], t[4], t[5]};
  node.meta.kind = "eps:image";
  // The two lengths are the picture's sides after the transformation. Ten samples drawn across 200
  // units are magnified, so they keep hard edges unless the image asked for interpolation.
  const bool magnified = std::hypot(t[0], t[1]) > double(job.width) || std::hypot(t[2], t[3]) > double(rows);
  node.meta.image_rendering = !job.interpolate && magnified ? "pixelated" : "auto";
  // Uses the clip saved when the image began, in step with the saved transformation and colour.
  LQ_ASSIGN_OR_RETURN(node.clip_id, page_clip_id(in, job.clip));
  in.current_page.nodes.emplace_back(std::move(node));
  return ok_status();
}

}  // namespace lq::postscript
