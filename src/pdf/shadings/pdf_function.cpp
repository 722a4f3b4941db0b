// PDF function records: reading a function object once into a record, the per-page cache of
// records, and evaluation of sampled, exponential, stitching, calculator and array
// functions.
//
// A record keeps what every evaluation would read again: the numbers of its keys, the
// decoded sample data, the tokenized program. Checks that depend on the number of inputs
// (Domain length, Size count) are made at evaluation, so a record answers exactly as a
// fresh read of the object would. Nesting depth is part of a record's identity: the same
// object reached at another depth is another record (one may be past the depth limit where
// the other is not), so the records of one object number at most kMaxFunctionDepth + 1.
#include "pdf/shadings/pdf_function.hpp"
#include "base/byte_cursor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "pdf/internal.hpp"

namespace lq::pdf {

// Loads function objects into immutable shared records and evaluates those records on lists of
// numbers. A Loader walks the object tree, taking records from the document's cache or building
// them, and gives a shared invalid record for what it cannot use. An Evaluator then walks the
// records: inputs are clamped to Domain, the kind's own rule runs, and outputs are clamped to
// Range. Loading is bounded by depth and node count, evaluation by a visit count, so
// self-referring or heavily shared functions still end.
struct PdfFunction {
  enum class Kind : std::uint8_t { Invalid, Array, Sampled, Exponential, Stitching, Calculator };
  Kind kind = Kind::Invalid;
  std::vector<double> domain;
  // Kept apart from the numbers because a Range array without numbers is still a Range.
  bool has_range = false;
  std::vector<double> range;
  std::vector<PdfFunctionPtr> children;  // array elements, stitching sub-functions
  // Exponential.
  std::vector<double> c0, c1;
  double exponent = 1;
  // Stitching.
  std::vector<double> bounds, encode;
  // Sampled.
  std::vector<std::uint64_t> sizes;
  std::uint32_t bits = 0;
  // Half the length of Range, as each output has one pair there.
  std::size_t outputs = 0;
  std::vector<double> sample_encode;  // as written (the default is filled in at evaluation)
  std::vector<double> sample_decode;  // as written, or a copy of Range
  std::uint64_t sample_bits = 0;      // S x n x BitsPerSample
  // A sampled record holds either these bytes or the stream below, depending on the cache's byte
  // budget when it was built.
  std::shared_ptr<const Bytes> samples;
  std::optional<PdfObject> sample_stream;  // decoded at each evaluation when not kept
  // Calculator.
  std::shared_ptr<const PsProgram> program;
};

namespace {

constexpr double kFlatInterval = 1e-15;  // a Domain or Bounds interval this short has no extent
// Also the length of the fixed arrays used in sampling; each input doubles the corners read, so 8
// inputs mean 256.
constexpr std::size_t kMaxSampledInputs = 8;
constexpr std::size_t kMaxCachedRecords = 65536;

// Failures share this one record, so loading returns a pointer that can be dereferenced without a
// null check.
const PdfFunctionPtr& invalid_function() {
  static const PdfFunctionPtr invalid = std::make_shared<const PdfFunction>();
  return invalid;
}

struct RecordKey {
  PdfObjectId id;
  int depth = 0;
  friend bool operator==(const RecordKey&, const RecordKey&) = default;
};
struct RecordKeyHash {
  std::size_t operator()(const RecordKey& k) const noexcept {
    return PdfObjectIdHash{}(k.id) * 31 + static_cast<std::size_t>(k.depth);
  }
};

struct FunctionCache {
  std::unordered_map<RecordKey, PdfFunctionPtr, RecordKeyHash> records;
  // Sample bytes charged to the budget so far; nothing is given back until the whole cache is
  // cleared.
  std::uint64_t sample_bytes = 0;
};

// The document's slot is untyped, so it must hold nothing but a FunctionCache: the cast below
// cannot check it. The cache is created at first use.
FunctionCache& cache_of(PdfDocument& document) {
  std::shared_ptr<void>& slot = document.function_cache();
  if (!slot) slot = std::make_shared<FunctionCache>();
  return *static_cast<FunctionCache*>(slot.get());
}

// One load: the records built so far (also those the page cache could not take), and the
// node budget.
struct Loader {
  PdfDocument& document;
  FunctionCache& cache;
  std::unordered_map<RecordKey, PdfFunctionPtr, RecordKeyHash> local;
  std::size_t nodes = 0;
  // Once set, each further load in this call gives the invalid record.
  bool exhausted = false;

  PdfFunctionPtr load(const PdfObject& object, int depth);
  PdfFunctionPtr build(const PdfObject& object, int depth);
  void build_sampled(PdfFunction& f, const PdfObject& stream);
  void build_calculator(PdfFunction& f, const PdfObject& stream);
};

// A number rounded half away from zero, for the integer keys that accept reals.
std::optional<std::int64_t> rounded_integer(const PdfObject& value) {
  if (value.is_int()) return *value.as_int();
  if (value.is_real()) return round_to_i64(*value.as_real());
  return std::nullopt;
}

// A record is stored only after it is built, so an object that contains itself is not found in the
// maps. Its recursion ends because each level adds one to the depth.
PdfFunctionPtr Loader::load(const PdfObject& object, int depth) {
  if (depth > kMaxFunctionDepth || exhausted) return invalid_function();
  const std::optional<PdfObjectId> id = object.object_id();
  if (id) {
    const RecordKey key{*id, depth};
    if (auto it = cache.records.find(key); it != cache.records.end()) return it->second;
    if (auto it = local.find(key); it != local.end()) return it->second;
  }
  PdfFunctionPtr record = build(object, depth);
  // This check must come before the caching. A parent whose children were cut off by the node
  // budget would otherwise stay in the page cache and be wrong for later loads, which start with a
  // fresh budget.
  if (exhausted) return invalid_function();
  if (id) {
    const RecordKey key{*id, depth};
    // The local map still prevents rebuilding within this load when the page cache is full.
    // Invalid records are stored as well, so a broken object is not read again at the same depth.
    local.emplace(key, record);
    if (cache.records.size() < kMaxCachedRecords) cache.records.emplace(key, record);
  }
  return record;
}

PdfFunctionPtr Loader::build(const PdfObject& object, int depth) {
  // Only builds are counted; a record found in either map costs nothing.
  if (++nodes > kMaxFunctionNodes) {
    exhausted = true;
    return invalid_function();
  }
  auto f = std::make_shared<PdfFunction>();
  if (object.is_array()) {
    if (object.size() > kMaxFunctionArrayLength) return invalid_function();
    f->kind = PdfFunction::Kind::Array;
    f->children.reserve(object.size());
    // An invalid element does not spoil the array here; the evaluation of the array fails when it
    // reaches that element.
    for (std::size_t i = 0; i < object.size(); ++i) f->children.push_back(load(object.at(i), depth + 1));
    return f;
  }
  if (!object.is_dict() && !object.is_stream()) return invalid_function();
  const PdfObject dict = object.is_stream() ? object.stream_dict() : object;
  const PdfObject domain = dict.get("Domain");
  // Domain is required for each kind except arrays, which returned above and leave the check to
  // their elements.
  if (!domain.is_array()) return invalid_function();
  f->domain = pdf_number_array(domain);
  const PdfObject range = dict.get("Range");
  if (range.is_array()) {
    f->has_range = true;
    f->range = pdf_number_array(range);
  }
  const PdfObject type = dict.get("FunctionType");
  if (!type.is_int()) return invalid_function();
  switch (*type.as_int()) {
    case 0:
      if (!object.is_stream()) return invalid_function();
      build_sampled(*f, object);
      break;
    case 2: {
      f->kind = PdfFunction::Kind::Exponential;
      const PdfObject c0 = dict.get("C0");
      const PdfObject c1 = dict.get("C1");
      // With all three keys absent the defaults 0, 1 and N = 1 give the identity function.
      f->c0 = c0.is_array() ? pdf_number_array(c0) : std::vector<double>{0.0};
      f->c1 = c1.is_array() ? pdf_number_array(c1) : std::vector<double>{1.0};
      f->exponent = dict.get("N").as_number().value_or(1.0);
      break;
    }
    case 3: {
      const PdfObject functions = dict.get("Functions");
      if (!functions.is_array() || functions.size() == 0 || functions.size() > kMaxFunctionArrayLength) {
        return invalid_function();
      }
      f->kind = PdfFunction::Kind::Stitching;
      const PdfObject bounds = dict.get("Bounds");
      const PdfObject encode = dict.get("Encode");
      if (bounds.is_array()) f->bounds = pdf_number_array(bounds);
      f->encode = encode.is_array() ? pdf_number_array(encode) : default_stitching_encode();
      f->children.reserve(functions.size());
      for (std::size_t i = 0; i < functions.size(); ++i) f->children.push_back(load(functions.at(i), depth + 1));
      break;
    }
    case 4:
      if (!object.is_stream()) return invalid_function();
      build_calculator(*f, object);
      break;
    default: return invalid_function();
  }
  // The two stream builders report refusal by leaving the kind Invalid; the partly filled record
  // is then dropped for the shared one.
  if (f->kind == PdfFunction::Kind::Invalid) return invalid_function();
  return f;
}

// Sets the kind only after all checks have passed, so each early return means refusal.
void Loader::build_sampled(PdfFunction& f, const PdfObject& stream) {
  const PdfObject dict = stream.stream_dict();
  const PdfObject order = dict.get("Order");
  // A missing or non-numeric Order is accepted; a numeric one must round to 1, as interpolation
  // here is linear.
  if ((order.is_int() || order.is_real()) && rounded_integer(order) != 1) return;
  const PdfObject size = dict.get("Size");
  if (!size.is_array()) return;
  for (const PdfObject& item : size.items()) {
    if (!item.is_int() && !item.is_real()) continue;
    const std::int64_t s = *rounded_integer(item);
    // Sizes of at least 1 keep size − 1 from wrapping around during evaluation.
    if (s <= 0) return;
    f.sizes.push_back(static_cast<std::uint64_t>(s));
  }
  if (f.sizes.empty() || f.sizes.size() > kMaxSampledInputs) return;
  const std::optional<std::int64_t> bits = rounded_integer(dict.get("BitsPerSample"));
  if (!bits) return;
  switch (*bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32: f.bits = static_cast<std::uint32_t>(*bits); break;
    default: return;
  }
  if (!f.has_range || f.range.empty() || f.range.size() % 2 != 0) return;
  f.outputs = f.range.size() / 2;
  const PdfObject encode = dict.get("Encode");
  if (encode.is_array()) f.sample_encode = pdf_number_array(encode);
  const PdfObject decode = dict.get("Decode");
  if (decode.is_array()) f.sample_decode = pdf_number_array(decode);
  // A Decode with too few numbers is replaced as a whole, not padded, so every output has its pair
  // when samples are mapped.
  if (f.sample_decode.size() < f.range.size()) f.sample_decode = f.range;

  std::uint64_t points = 1;
  for (std::uint64_t s : f.sizes) {
    // Each product is checked because the sizes come from the file and a wrapped total could look
    // small enough to accept.
    const auto next = checked_mul(points, s);
    if (!next) return;
    points = *next;
  }
  const auto values = checked_mul(points, static_cast<std::uint64_t>(f.outputs));
  // Size [16 16] with three outputs of 8 bits gives 256 points, 768 values and 6144 bits, which is
  // 768 bytes.
  const auto sample_bits = values ? checked_mul(*values, static_cast<std::uint64_t>(f.bits)) : std::nullopt;
  if (!sample_bits) return;
  f.sample_bits = *sample_bits;
  // The data must hold every sample; a stream that cannot is no function, whatever it decodes to.
  if (f.sample_bits / 8 > kMaxSampledFunctionBytes) return;

  DecodeResult decoded = decode_stream(stream, kMaxSampledFunctionBytes);
  if (!decoded.ok() || decoded.bytes().empty()) return;
  Bytes& data = decoded.bytes();
  // Rounded up to whole bytes: 13 bits need two.
  if (data.size() < (f.sample_bits + 7) / 8) return;
  f.kind = PdfFunction::Kind::Sampled;
  if (cache.sample_bytes + data.size() <= kMaxCachedFunctionBytes) {
    // The size is added before the move below empties the buffer.
    cache.sample_bytes += data.size();
    f.samples = std::make_shared<const Bytes>(std::move(data));
  } else {
    // Over the budget the function still works, at the price of decoding the stream for each
    // evaluation.
    f.sample_stream = stream;
  }
}

void Loader::build_calculator(PdfFunction& f, const PdfObject& stream) {
  DecodeResult decoded = decode_stream(stream, kMaxCalculatorProgramBytes);
  if (!decoded.ok() || decoded.bytes().empty()) return;
  auto program = compile_postscript_program(decoded.bytes());
  // A program that does not tokenize fails at every evaluation: an invalid record.
  if (!program) return;
  f.kind = PdfFunction::Kind::Calculator;
  f.program = std::make_shared<const PsProgram>(std::move(*program));
}

// The bounds may come in either order, which std::clamp would not allow. A NaN fails both
// comparisons and is returned unchanged.
double clamp_between(double x, double a, double b) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// One evaluator serves one top-level call, with nested functions sharing its visit count.
class Evaluator {
 public:
  std::optional<std::vector<double>> evaluate(const PdfFunction& f, std::span<const double> inputs) {
    // The node limit of loading does not cover this: a record used many times is built once but
    // visited at each use, and nesting multiplies the visits.
    if (++visits_ > kMaxFunctionVisits) return std::nullopt;
    switch (f.kind) {
      case PdfFunction::Kind::Invalid: return std::nullopt;
      case PdfFunction::Kind::Array: {
        std::vector<double> out;
        out.reserve(f.children.size());
        for (const PdfFunctionPtr& child : f.children) {
          auto values = evaluate(*child, inputs);
          // An element contributes its first output only, so three one-output functions give the
          // three components of an RGB colour. One element without a value fails the whole array.
          if (!values || values->empty()) return std::nullopt;
          out.push_back(values->front());
        }
        return out;
      }
      default: break;
    }
    const std::size_t m = inputs.size();
    // Extra Domain pairs are ignored, but each input needs one. This also guarantees the first
    // pair that stitching falls back on.
    if (f.domain.size() < 2 * m) return std::nullopt;
    std::vector<double> x(inputs.begin(), inputs.end());
    for (std::size_t i = 0; i < m; ++i) x[i] = clamp_between(x[i], f.domain[2 * i], f.domain[2 * i + 1]);
    std::optional<std::vector<double>> out;
    switch (f.kind) {
      case PdfFunction::Kind::Sampled: out = sampled(f, x); break;
      case PdfFunction::Kind::Exponential:
        if (m == 0) return std::nullopt;
        out = exponential(f, x[0]);
        break;
      case PdfFunction::Kind::Stitching:
        if (m == 0) return std::nullopt;
        out = stitching(f, x[0]);
        break;
      case PdfFunction::Kind::Calculator: out = run_postscript_program(*f.program, x); break;
      default: return std::nullopt;
    }
    if (out && f.has_range) {
      // Outputs beyond the pairs in Range are left unclamped.
      for (std::size_t j = 0; j < out->size() && 2 * j + 1 < f.range.size(); ++j) {
        (*out)[j] = clamp_between((*out)[j], f.range[2 * j], f.range[2 * j + 1]);
      }
    }
    return out;
  }

 private:
  // The factor is the clamped input itself raised to N: the Domain only clamps it. (Taking
  // the input as a fraction of the Domain instead turns the common stitched shadings whose
  // pieces keep the outer Domain, as TikZ writes them, into flat bands.)
  std::vector<double> exponential(const PdfFunction& f, double x) {
    // With the defaults for C0 and C1 and N = 2, input 0.5 gives 0.25.
    return interpolate_exponential_outputs(f.c0, f.c1, std::pow(x, f.exponent));
  }

  std::optional<std::vector<double>> stitching(const PdfFunction& f, double x) {
    const std::size_t count = f.children.size();
    // The last piece is the default, for an x not below any bound. With Domain [0 1] and Bounds
    // [0.5], x = 0.5 therefore belongs to piece 1 and x = 0.25 to piece 0.
    std::size_t k = count - 1;
    for (std::size_t i = 0; i < f.bounds.size(); ++i) {
      if (x < f.bounds[i]) {
        // Bounds may list more entries than there are pieces, so the index is capped.
        k = std::min(i, count - 1);
        break;
      }
    }
    const double lo = (k >= 1 && k - 1 < f.bounds.size()) ? f.bounds[k - 1] : f.domain[0];
    const double hi = k < f.bounds.size() ? f.bounds[k] : f.domain[1];
    // A pair missing from Encode counts as 0 to 1, so the one-pair default serves any number of
    // pieces.
    const double e0 = 2 * k < f.encode.size() ? f.encode[2 * k] : 0.0;
    const double e1 = 2 * k + 1 < f.encode.size() ? f.encode[2 * k + 1] : 1.0;
    double t = e0;
    // In piece 0 of that example, with Encode 0 to 1, x = 0.25 becomes t = 0.5. A piece without
    // extent keeps e0, which avoids dividing by zero.
    if (std::fabs(hi - lo) > kFlatInterval) t = e0 + (e1 - e0) * (x - lo) / (hi - lo);
    const double input[1] = {t};
    return evaluate(*f.children[k], input);
  }

  std::optional<std::vector<double>> sampled(const PdfFunction& f, std::span<const double> x) {
    const std::size_t m = x.size();
    // This must precede the fixed arrays below: sizes has at most kMaxSampledInputs entries, so m
    // fits them.
    if (f.sizes.size() != m) return std::nullopt;
    std::shared_ptr<const Bytes> data = f.samples;
    if (!data) {
      DecodeResult decoded = decode_stream(*f.sample_stream, kMaxSampledFunctionBytes);
      if (!decoded.ok() || decoded.bytes().size() < (f.sample_bits + 7) / 8) return std::nullopt;
      data = std::make_shared<const Bytes>(std::move(decoded.bytes()));
    }
    std::vector<double> encode = f.sample_encode;
    if (encode.size() < 2 * m) encode = default_sample_encode(f.sizes);
    double e[kMaxSampledInputs];
    std::uint64_t base[kMaxSampledInputs], upper[kMaxSampledInputs], stride[kMaxSampledInputs];
    double frac[kMaxSampledInputs];
    std::uint64_t step = 1;
    for (std::size_t i = 0; i < m; ++i) {
      const double d0 = f.domain[2 * i], d1 = f.domain[2 * i + 1];
      // With Domain 0 to 1, size 5 and default Encode, x = 0.3 gives v = 1.2: base 1, upper 2 and
      // fraction 0.2.
      double v = encode[2 * i];
      if (std::fabs(d1 - d0) > kFlatInterval)
        v = encode[2 * i] + (x[i] - d0) * (encode[2 * i + 1] - encode[2 * i]) / (d1 - d0);
      const double top = static_cast<double>(f.sizes[i] - 1);
      if (v < 0) v = 0;
      if (v > top) v = top;
      e[i] = v;
      base[i] = v > 0 ? static_cast<std::uint64_t>(std::floor(v)) : 0;  // NaN gives 0
      // At the last sample both neighbours are the same one, so nothing past the table is read.
      upper[i] = std::min(f.sizes[i] - 1, base[i] + 1);
      frac[i] = e[i] - static_cast<double>(base[i]);
      // The first input varies fastest: sizes 4 and 3 give strides 1 and 4, so point (2, 1) is at
      // offset 6.
      stride[i] = step;
      step *= f.sizes[i];  // the product of all sizes was checked when the record was built
    }
    // The shift is done in 64 bits because bits may be 32. For 8 bits the scale is 255.
    const double scale = static_cast<double>((std::uint64_t{1} << f.bits) - 1);
    std::vector<double> out(f.outputs, 0.0);
    const std::uint64_t corners = std::uint64_t{1} << m;
    // Each corner of the cell around the point is one value of c, whose bit i chooses the upper or
    // lower neighbour of input i. For fractions 0.25 and 0.5, corner 0 weighs 0.75 · 0.5 = 0.375,
    // and the weights of all corners add up to 1.
    for (std::uint64_t c = 0; c < corners; ++c) {
      double weight = 1;
      std::uint64_t offset = 0;
      for (std::size_t i = 0; i < m; ++i) {
        const bool up = (c >> i) & 1;
        weight *= up ? frac[i] : 1 - frac[i];
        offset += (up ? upper[i] : base[i]) * stride[i];
      }
      if (weight <= 0) continue;  // a NaN weight counts as positive
      for (std::size_t j = 0; j < f.outputs; ++j) {
        // The outputs of a point lie side by side: offset 6 with three outputs puts output 2 at
        // sample 20.
        auto s = read_sample_bits(*data, offset * f.outputs + j, f.bits);
        if (!s) return std::nullopt;
        const double d0 = f.sample_decode[2 * j], d1 = f.sample_decode[2 * j + 1];
        out[j] += (d0 + static_cast<double>(*s) / scale * (d1 - d0)) * weight;
      }
    }
    return out;
  }

  std::uint64_t visits_ = 0;
};

}  // namespace

PdfFunctionPtr load_pdf_function(PdfDocument& document, const PdfObject& function) {
  // Each call starts with a new node budget but shares the document's cache.
  Loader loader{document, cache_of(document), {}, 0, false};
  return loader.load(function, 0);
}

std::optional<std::vector<double>> evaluate_pdf_function(const PdfFunction& function, std::span<const double> inputs) {
  Evaluator evaluator;
  return evaluator.evaluate(function, inputs);
}

std::optional<std::vector<double>> parse_pdf_function(PdfDocument& document, const PdfObject& function,
                                                      std::span<const double> inputs, int depth) {
  // A negative depth is refused here because the loader tests only the upper limit.
  if (depth < 0 || depth > kMaxFunctionDepth) return std::nullopt;
  Loader loader{document, cache_of(document), {}, 0, false};
  PdfFunctionPtr record = loader.load(function, depth);
  return evaluate_pdf_function(*record, inputs);
}

// Records still held through a PdfFunctionPtr stay valid. The byte count goes with the cache, so
// the next load has the full budget.
void clear_pdf_function_cache(PdfDocument& document) { document.function_cache().reset(); }

std::optional<std::uint32_t> read_sample_bits(std::span<const std::uint8_t> data, std::uint64_t index,
                                              std::uint32_t bits) {
  // More than 32 bits would not fit the result.
  if (bits == 0 || bits > 32) return std::nullopt;
  const auto first_bit = checked_mul(index, static_cast<std::uint64_t>(bits));
  const auto end_bit = first_bit ? checked_add(*first_bit, static_cast<std::uint64_t>(bits)) : std::nullopt;
  if (!end_bit || *end_bit > static_cast<std::uint64_t>(data.size()) * 8) return std::nullopt;
  const std::uint64_t start = *first_bit, end = *end_bit;
  std::uint64_t value = 0;
  std::uint64_t bit = start;
  // Whole bytes when aligned, single bits otherwise.
  while (bit < end) {
    const std::uint8_t byte = data[static_cast<std::size_t>(bit / 8)];
    const unsigned offset = static_cast<unsigned>(bit % 8);
    // A 12-bit sample at index 1 covers bits 12 to 23: four single bits bring the position to a
    // byte boundary, then one whole byte follows. Bytes AB CD EF give DEF.
    if (offset == 0 && end - bit >= 8) {
      value = (value << 8) | byte;
      bit += 8;
    } else {
      value = (value << 1) | ((byte >> (7 - offset)) & 1u);
      ++bit;
    }
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<double> interpolate_exponential_outputs(std::span<const double> c0, std::span<const double> c1, double f) {
  const std::size_t n = std::max(c0.size(), c1.size());
  std::vector<double> out(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double a = j < c0.size() ? c0[j] : 0.0;
    // A component missing from C1 stays constant at its C0 value, while one missing from C0 starts
    // at 0. The factor is not limited to 0 to 1 here.
    const double b = j < c1.size() ? c1[j] : a;
    out[j] = a + f * (b - a);
  }
  return out;
}

std::vector<double> default_sample_encode(std::span<const std::uint64_t> sizes) {
  std::vector<double> out;
  out.reserve(sizes.size() * 2);
  for (std::uint64_t s : sizes) {
    out.push_back(0);
    // Size 5 gives the pair 0 and 4, the first and last sample index; the test for 0 prevents the
    // unsigned subtraction from wrapping.
    out.push_back(s == 0 ? 0.0 : static_cast<double>(s - 1));
  }
  return out;
}

std::vector<double> default_stitching_encode() { return {0.0, 1.0}; }

std::vector<double> default_unit_domain() { return {0.0, 1.0}; }

}  // namespace lq::pdf
