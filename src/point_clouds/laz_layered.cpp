/*
 * Decodes position and colour from layered LAZ chunks, one record per call, with a separate
 * decoder for each of the three layers it uses. start_chunk must run first for each chunk: it
 * reads the layer sizes, aims the decoders and seeds the context of the first record's scanner
 * channel. Each read then takes a change mask from the X/Y layer, switches context if the mask
 * says so, and updates that context's last point, which is both the prediction and the source of
 * the output. Contexts are kept per channel and seeded on first use from the channel being left.
 */
#include "point_clouds/laz_layered.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "point_clouds/laz_items.hpp"
#include "point_clouds/laz_reader.hpp"

namespace lq {

namespace {

// start_context copies this many bytes from its seed, so a seed must hold a whole core point item.
constexpr std::size_t kPoint14Size = 30;
// The layers of the core point, in stored order: returns and X/Y, Z, classes, flags,
// intensity, scan angle, user data, point source, GPS time.
constexpr std::uint16_t kPoint14Layers = 9;

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p.
std::uint32_t layer_get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
void layer_put32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The X/Y median context of a return, by number of returns n (row) and return number r
// (column), both 0..15: 0 a single return, 1 and 2 the first and last of two, 3 the first
// of more, 4 one between, 5 the last of more (combinations that cannot occur fall into one
// of these). The height context is how far the return lies from the last one, at most 7.
constexpr std::uint8_t kReturnMap6[16][16] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3}, {3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5}};

// Indexes the eight entries of last_z. The distance has no sign, so r may exceed n: n = 5, r = 2
// gives 3, while n = 1, r = 15 gives 14 and is capped to 7.
unsigned return_level(unsigned n, unsigned r) {
  const unsigned d = n > r ? n - r : r - n;
  return d < 7 ? d : 7;
}

}  // namespace

// The models of one scanner channel for the returns, X/Y and Z layers.
struct LazLayeredPoints::Context {
  // The second arguments are context counts and must cover what read passes: dx gets 0 or 1, dy at
  // most 20 + 1 = 21, dz at most 18 + 1 = 19.
  Context() : scanner_channel(3), return_number_gps_same(13), dx(32, 2), dy(32, 22), dz(32, 20) {
    for (int i = 0; i < 8; ++i) changed_values.emplace_back(128);
  }
  bool unused = true;
  std::uint8_t last[kPoint14Size] = {};
  bool last_gps_change = false;
  std::vector<LazSymbolModel> changed_values;
  LazSymbolModel scanner_channel, return_number_gps_same;
  // Indexed by the previous value of the field; a model is built only when that value first needs
  // one.
  std::array<std::optional<LazSymbolModel>, 16> number_of_returns, return_number;
  LazIntegerDecoder dx, dy, dz;
  // Two medians for each of the six return classes, without and with a change of GPS time.
  LazMedian5 median_x[12], median_y[12];
  std::int32_t last_z[8] = {};
};

struct LazLayeredPoints::ColorContext {
  bool unused = true;
  LazRgbModels models;
  std::uint16_t last[3] = {};
};

LazLayeredPoints::LazLayeredPoints(PointFileView& view, const std::vector<LazItem>& items)
    : xy_src_(view), z_src_(view), rgb_src_(view), xy_(xy_src_), z_(z_src_), rgb_(rgb_src_) {
  // Running record offset: a colour item straight after POINT14 gets color_at_ = 30. Each item
  // adds one entry to layer_counts_, which start_chunk relies on when it indexes that list by item
  // number.
  std::size_t at = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto type = static_cast<LazItemType>(items[k].type);
    if (type == LazItemType::Point14) layer_counts_.push_back(kPoint14Layers);
    if (type == LazItemType::Rgb14) layer_counts_.push_back(1);
    if (type == LazItemType::RgbNir14) layer_counts_.push_back(2);
    if (type == LazItemType::Byte14) layer_counts_.push_back(items[k].size);
    if ((type == LazItemType::Rgb14 || type == LazItemType::RgbNir14) && color_item_ < 0) {
      color_item_ = static_cast<int>(k);
      color_at_ = at;
    }
    at += items[k].size;
  }
}

// Defined here because destroying the unique_ptr members needs the complete context types.
LazLayeredPoints::~LazLayeredPoints() = default;

bool LazLayeredPoints::overrun() const {
  // A source whose layer is empty was not repositioned for this chunk, so its state may belong to
  // an earlier one and is ignored.
  return xy_src_.overrun() || (changed_z_ && z_src_.overrun()) || (changed_rgb_ && rgb_src_.overrun());
}

void LazLayeredPoints::start_context(int c, const std::uint8_t* seed) {
  if (!contexts_[c]) contexts_[c] = std::make_unique<Context>();
  Context& ctx = *contexts_[c];
  for (LazSymbolModel& m : ctx.changed_values) m.reset();
  ctx.scanner_channel.reset();
  ctx.return_number_gps_same.reset();
  for (int i = 0; i < 16; ++i) {
    if (ctx.number_of_returns[i]) ctx.number_of_returns[i]->reset();
    if (ctx.return_number[i]) ctx.return_number[i]->reset();
  }
  ctx.dx.reset();
  ctx.dy.reset();
  ctx.dz.reset();
  for (int i = 0; i < 12; ++i) {
    ctx.median_x[i].reset();
    ctx.median_y[i].reset();
  }
  std::memcpy(ctx.last, seed, kPoint14Size);
  const auto z = static_cast<std::int32_t>(layer_get32(seed + 8));
  // No return level has a height of its own yet, so all of them start from the seed's Z.
  for (std::int32_t& v : ctx.last_z) v = z;
  ctx.last_gps_change = false;
  ctx.unused = false;
}

void LazLayeredPoints::start_color_context(int c, const std::uint16_t* seed) {
  if (!colors_[c]) colors_[c] = std::make_unique<ColorContext>();
  ColorContext& ctx = *colors_[c];
  ctx.models.reset();
  std::memcpy(ctx.last, seed, sizeof ctx.last);
  ctx.unused = false;
}

Result<std::uint64_t> LazLayeredPoints::start_chunk(LazByteSource& head, std::uint64_t limit, const std::uint8_t* raw) {
  std::uint8_t word[4];
  head.bytes(word, 4);  // the chunk's record count; the chunk table or fixed size rules
  std::vector<std::uint32_t> sizes;
  for (std::uint16_t n : layer_counts_) {
    for (std::uint16_t k = 0; k < n; ++k) {
      head.bytes(word, 4);
      sizes.push_back(layer_get32(word));
    }
  }
  if (head.overrun()) return ConvertError::invalid("the layer sizes of a LAZ chunk lie outside the point data");
  std::uint64_t at = head.position();
  std::uint64_t total = 0;
  for (std::uint32_t s : sizes) total += s;
  // Testing at first keeps limit - at from wrapping.
  if (at > limit || total > limit - at) {
    return ConvertError::invalid("the layers of a LAZ chunk run past the end of the point data");
  }
  // Layer offsets in stored order: the core point's nine, then each further item's.
  const std::uint64_t xy_at = at, z_at = at + sizes[0];
  xy_src_.seek(xy_at, xy_at + sizes[0]);
  xy_.start();
  changed_z_ = sizes[1] != 0;
  if (changed_z_) {
    z_src_.seek(z_at, z_at + sizes[1]);
    z_.start();
  }
  // Must precede start_context, which clears the mark for the first channel; the others are
  // reseeded when read first switches to them.
  for (auto& c : contexts_) {
    if (c) c->unused = true;
  }
  current_ = (raw[15] >> 4) & 3;
  start_context(current_, raw);
  changed_rgb_ = false;
  if (color_item_ >= 0) {
    // Sums the layers of the items before the colour item. With only POINT14 in front, sizes 0 to
    // 8 are added and layer ends at 9.
    std::uint64_t rgb_at = at;
    std::size_t layer = 0;
    for (int item = 0; item < color_item_; ++item) {
      for (std::uint16_t k = 0; k < layer_counts_[item]; ++k) rgb_at += sizes[layer++];
    }
    changed_rgb_ = sizes[layer] != 0;
    if (changed_rgb_) {
      rgb_src_.seek(rgb_at, rgb_at + sizes[layer]);
      rgb_.start();
    }
    for (auto& c : colors_) {
      if (c) c->unused = true;
    }
    std::uint16_t seed[3];
    for (int c = 0; c < 3; ++c) {
      seed[c] = static_cast<std::uint16_t>(raw[color_at_ + 2 * c] | raw[color_at_ + 2 * c + 1] << 8);
    }
    color_current_ = current_;
    start_color_context(color_current_, seed);
  }
  return at + total;
}

void LazLayeredPoints::read(std::uint8_t* record) {
  Context* ctx = contexts_[current_].get();
  std::uint8_t* last = ctx->last;
  // The model is chosen from the context in force before any channel switch; last_n and last_r are
  // taken again after it. A single return gives 1 + 2 = 3, or 7 if this context's previous record
  // changed its GPS time.
  const unsigned last_r0 = last[14] & 15, last_n0 = last[14] >> 4;
  const unsigned lpr = (last_r0 == 1 ? 1 : 0) + (last_r0 >= last_n0 ? 2 : 0) + (ctx->last_gps_change ? 4 : 0);
  const std::uint32_t changed = xy_.decode_symbol(ctx->changed_values[lpr]);
  if (changed & 64) {
    const std::uint32_t step = xy_.decode_symbol(ctx->scanner_channel);
    // The step has three values, so the channel always changes: from channel 3, step 0 gives (3 +
    // 0 + 1) % 4 = 0.
    const int channel = static_cast<int>((static_cast<std::uint32_t>(current_) + step + 1) % 4);
    // A channel first met in this chunk inherits the last point of the channel being left; one
    // already in use carries on from its own.
    if (!contexts_[channel] || contexts_[channel]->unused) start_context(channel, last);
    current_ = channel;
    ctx = contexts_[current_].get();
    last = ctx->last;
    last[15] = static_cast<std::uint8_t>((last[15] & ~0x30) | channel << 4);
  }
  const bool gps_change = (changed & 16) != 0;
  const unsigned last_n = last[14] >> 4, last_r = last[14] & 15;
  unsigned n = last_n;
  if (changed & 4) {
    std::optional<LazSymbolModel>& m = ctx->number_of_returns[last_n];
    if (!m) m.emplace(16);
    n = xy_.decode_symbol(*m);
  }
  unsigned r = last_r;
  switch (changed & 3) {
    case 1: r = (last_r + 1) % 16; break;
    // Adding 15 modulo 16 steps back by one without going negative: 3 gives 2, and 0 gives 15.
    case 2: r = (last_r + 15) % 16; break;
    case 3:
      if (gps_change) {
        std::optional<LazSymbolModel>& m = ctx->return_number[last_r];
        if (!m) m.emplace(16);
        r = xy_.decode_symbol(*m);
      } else {
        // Symbols 0 to 12 give offsets 2 to 14, leaving out the offsets 0, +1 and -1 that the
        // other cases express.
        r = (last_r + xy_.decode_symbol(ctx->return_number_gps_same) + 2) % 16;
      }
      break;
    default: break;
  }
  last[14] = static_cast<std::uint8_t>(r | n << 4);
  const unsigned m = kReturnMap6[n][r], l = return_level(n, r);
  const unsigned median = m << 1 | (gps_change ? 1 : 0);
  const std::uint32_t single = n == 1 ? 1 : 0;

  std::int32_t diff = ctx->dx.decode(xy_, ctx->median_x[median].get(), single);
  // Added as unsigned, so a sum past the 32-bit range wraps instead of being signed overflow.
  layer_put32(last, layer_get32(last) + static_cast<std::uint32_t>(diff));
  ctx->median_x[median].add(diff);
  std::uint32_t k_bits = ctx->dx.k();
  // The bit width just used for X selects the context, so X must be decoded first. Clearing the
  // low bit makes room for the single-return flag: 7 bits give 6, or 7 for a single return.
  diff = ctx->dy.decode(xy_, ctx->median_y[median].get(), single + (k_bits < 20 ? k_bits & ~1U : 20));
  layer_put32(last + 4, layer_get32(last + 4) + static_cast<std::uint32_t>(diff));
  ctx->median_y[median].add(diff);
  if (changed_z_) {
    k_bits = (ctx->dx.k() + ctx->dy.k()) / 2;
    // Unlike dx and dy, this yields the height itself, predicted from the latest one at the same
    // return level.
    const std::int32_t z = ctx->dz.decode(z_, ctx->last_z[l], single + (k_bits < 18 ? k_bits & ~1U : 18));
    layer_put32(last + 8, static_cast<std::uint32_t>(z));
    ctx->last_z[l] = z;
  }
  ctx->last_gps_change = gps_change;
  std::memcpy(record, last, 12);

  if (color_item_ < 0) return;
  ColorContext* color = colors_[color_current_].get();
  if (color_current_ != current_) {
    // The new context starts from the colour of the channel used last, so color may be repointed
    // only after this call.
    if (!colors_[current_] || colors_[current_]->unused) start_color_context(current_, color->last);
    color_current_ = current_;
    color = colors_[color_current_].get();
  }
  // With an empty RGB layer the context's colour simply repeats.
  if (changed_rgb_) color->models.decode(rgb_, color->last);
  for (int c = 0; c < 3; ++c) {
    record[color_at_ + 2 * c] = static_cast<std::uint8_t>(color->last[c]);
    record[color_at_ + 2 * c + 1] = static_cast<std::uint8_t>(color->last[c] >> 8);
  }
}

}  // namespace lq
