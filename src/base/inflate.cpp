/*
 * Decompresses DEFLATE data with zlib under a cap on the output, and sums bytes for callers that
 * check the Adler-32 trailer themselves. The inflate_bounded() overloads end in one template loop,
 * which pulls input pieces, adds at most kOutputChunk of room a step and lets an Inflater decode
 * into it. The Inflater keeps the zlib stream between steps, so input may be cut at any byte. Both
 * step calls go through run(), which turns zlib's return codes into InflateCode; the loop turns
 * those into an InflateStop.
 */
#include "inflate.hpp"

#include <zlib.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lq {

namespace {

// zlib counts in 32-bit units: input is fed and output taken in pieces of at most this.
constexpr std::size_t kMaxZlibPiece = std::size_t(1) << 30;
// Output grows by at most this much per step.
constexpr std::size_t kOutputChunk = std::size_t(1) << 16;

// zlib reads the wrapper from this number: negative means none, plain means a zlib header, 16 more
// means gzip. With MAX_WBITS at 15 the results are -15, 15 and 31.
int window_bits(InflateFormat format) {
  switch (format) {
    case InflateFormat::Raw: return -MAX_WBITS;
    case InflateFormat::Zlib: return MAX_WBITS;
    case InflateFormat::Gzip: return 16 + MAX_WBITS;
  }
  return MAX_WBITS;
}

}  // namespace

// Held by pointer so that the header needs no zlib.h. zlib's own state also points back to its
// z_stream, so the struct must stay at one address from inflateInit2 to inflateEnd.
struct Inflater::State {
  z_stream zs{};
};

Inflater::Inflater(InflateFormat format) : state_(std::make_unique<State>()) {
  // Remembered because inflateEnd is due only for a stream that was initialised.
  started_ = inflateInit2(&state_->zs, window_bits(format)) == Z_OK;
}

Inflater::~Inflater() {
  if (started_) inflateEnd(&state_->zs);
}

InflateStep Inflater::step(std::span<const std::uint8_t>& input, std::span<std::uint8_t> output) {
  return run(input, output, Z_NO_FLUSH);
}

InflateStep Inflater::step_to_end(std::span<const std::uint8_t>& input, std::span<std::uint8_t> output) {
  return run(input, output, Z_FINISH);
}

InflateStep Inflater::run(std::span<const std::uint8_t>& input, std::span<std::uint8_t> output, int flush) {
  if (!started_) return {0, InflateCode::BadData};
  z_stream& zs = state_->zs;
  // Larger spans are handled in part: of 3 GiB of input one call offers the first 1 GiB, and the
  // rest stays in `input` for the next call.
  const std::size_t in_piece = std::min(input.size(), kMaxZlibPiece);
  const std::size_t out_piece = std::min(output.size(), kMaxZlibPiece);
  // zlib only reads through next_in.
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(in_piece);
  zs.next_out = output.data();
  zs.avail_out = static_cast<uInt>(out_piece);
  const int rc = inflate(&zs, flush);
  input = input.subspan(in_piece - zs.avail_in);
  const InflateStep step{out_piece - zs.avail_out, InflateCode::Progress};
  // The caller's buffer may be gone before the next step, so no pointer to it stays behind.
  zs.next_in = nullptr;
  zs.avail_in = 0;
  switch (rc) {
    case Z_OK: return step;
    case Z_STREAM_END: return {step.produced, InflateCode::Ended};
    case Z_BUF_ERROR: return {step.produced, InflateCode::Stalled};
    case Z_MEM_ERROR: return {step.produced, InflateCode::OutOfMemory};
    default: return {step.produced, InflateCode::BadData};
  }
}

bool Inflater::restart() { return started_ && inflateReset(&state_->zs) == Z_OK; }

bool Inflater::leave_check_to_caller() { return started_ && inflateValidate(&state_->zs, 0) == Z_OK; }

std::uint32_t zlib_adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kBase = 65521;
  // The most bytes whose sums cannot pass 2^32 before they are reduced (zlib's NMAX).
  constexpr std::size_t kMaxRun = 5552;
  // The low half is the running sum of the bytes, the high half the sum of the values s1 takes
  // after each byte, both modulo kBase. From adler 1 the single byte 97 gives 98 in each half, so
  // 0x00620062.
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
#if defined(__SSE2__)
  // Blocks of 32 bytes: s1 gains their sum; s2 gains 32 times the s1 before each block and
  // the bytes weighted 32 down to 1.
  constexpr std::size_t kBlock = 32;
  const __m128i zero = _mm_setzero_si128();
  const __m128i w1 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i w2 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i w3 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i w4 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  const auto lanes = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  };
  while (left >= kBlock) {
    std::size_t blocks = std::min(left / kBlock, kMaxRun / kBlock);
    left -= blocks * kBlock;
    // The s1 held on entry counts once for each block, so it goes in as a product up front; the
    // loop then adds only what `sum` has gained.
    __m128i before = _mm_cvtsi32_si128(static_cast<int>(s1 * blocks));
    __m128i sum = zero;
    __m128i weighted = _mm_cvtsi32_si128(static_cast<int>(s2));
    do {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      // Must come before `sum` takes in this block: the block's own bytes are already covered by
      // the weights.
      before = _mm_add_epi32(before, sum);
      sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), w1));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(a, zero), w2));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), w3));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), w4));
      p += kBlock;
    } while (--blocks != 0);
    weighted = _mm_add_epi32(weighted, _mm_slli_epi32(before, 5));
    s1 = (s1 + lanes(sum)) % kBase;
    s2 = lanes(weighted) % kBase;
  }
#endif
  // Takes the fewer than 32 bytes that the blocks leave, or the whole input where SSE2 is not
  // available.
  while (left > 0) {
    const std::size_t run = std::min(left, kMaxRun);
    for (std::size_t i = 0; i < run; ++i) {
      s1 += p[i];
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
    p += run;
    left -= run;
  }
  return (s2 << 16) | s1;
}

std::string Inflater::message() const {
  return state_->zs.msg != nullptr ? std::string(state_->zs.msg) : std::string();
}

namespace {

// Grows the output geometrically, but never past the cap, and straight to the cap once the
// next step would pass half of it: the last copy is then of at most half the cap, so the peak
// memory of a stream that fills its cap (a bomb) is about the cap, not twice it. A cap beyond
// any real input (a caller asking for everything) only doubles.
template <typename Out>
void reserve_toward_cap(Out& out, std::size_t needed, std::uint64_t cap) {
  if (out.capacity() >= needed) return;
  std::size_t next = std::max(needed, out.capacity() * 2);
  constexpr std::uint64_t kLargestReservedCap = std::uint64_t{1} << 33;
  // With a cap of 1 MiB, a capacity of 256 KiB doubles to 512 KiB, which is not past half; the
  // next growth would pass it, so the whole cap is reserved.
  if (cap <= kLargestReservedCap && next > cap / 2) next = std::max(needed, static_cast<std::size_t>(cap));
  out.reserve(next);
}

// Bytes already in `out` are kept and count towards max_output. On every return `out` ends at the
// last decoded byte, so a failed decode still leaves what came before the failure.
template <typename Out>
InflateOutcome inflate_into(const InflateInput& input, const InflateOptions& options, Out& out) {
  Inflater inflater(options.format);
  if (!inflater.started()) return {InflateStop::CannotStart, false, {}};
  std::span<const std::uint8_t> pending;
  bool input_done = false;
  // Takes the next input piece once the last one is used up.
  auto refill = [&] {
    if (!pending.empty() || input_done) return true;
    if (!input(pending)) return false;
    if (pending.empty()) input_done = true;
    return true;
  };
  for (;;) {
    if (out.size() >= options.max_output) return {InflateStop::Full, true, {}};
    if (!refill()) return {InflateStop::InputFailed, false, {}};
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(options.max_output - out.size(), kOutputChunk));
    const std::size_t old = out.size();
    const std::size_t before = pending.size();
    reserve_toward_cap(out, old + want, options.max_output);
    // zlib writes straight into the container, so the room must exist as elements first; the
    // resize after the step cuts off what was not filled.
    out.resize(old + want);
    const InflateStep step =
        inflater.step(pending, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()) + old, want));
    out.resize(old + step.produced);
    const bool full = out.size() >= options.max_output;
    switch (step.code) {
      case InflateCode::Ended:
        if (full || options.members == InflateMembers::One) return {InflateStop::Ended, full, {}};
        // Whether another member follows shows only in the input that comes next.
        if (!refill()) return {InflateStop::InputFailed, false, {}};
        if (options.members == InflateMembers::First || pending.empty()) return {InflateStop::Ended, false, {}};
        // Pending bytes are taken as a new member, so anything else behind the last one comes out
        // as BadData in the next step.
        if (!inflater.restart()) return {InflateStop::BadData, false, inflater.message()};
        continue;
      case InflateCode::Progress:
        // A header uses input without giving output, so either one counts as progress. A step that
        // moved neither drops to the stall case; otherwise the loop could turn for ever.
        if (step.produced > 0 || pending.size() != before) {
          if (full) return {InflateStop::Full, true, {}};
          continue;
        }
        [[fallthrough]];
      case InflateCode::Stalled:
        if (pending.empty() && !input_done) continue;
        if (options.cut_short == InflateCutShort::Keep) return {InflateStop::Ended, full, {}};
        return {InflateStop::CutShort, full, {}};
      case InflateCode::BadData: return {InflateStop::BadData, full, inflater.message()};
      case InflateCode::OutOfMemory: return {InflateStop::OutOfMemory, full, inflater.message()};
    }
  }
}

// Acts as a source read in one piece: the first call hands over all of `data`, the next an empty
// span, which means the end. It holds only a view, so the bytes must outlive the decode.
InflateInput whole(std::span<const std::uint8_t> data) {
  return [data, given = false](std::span<const std::uint8_t>& piece) mutable {
    piece = given ? std::span<const std::uint8_t>() : data;
    given = true;
    return true;
  };
}

}  // namespace

InflateOutcome inflate_bounded(const InflateInput& input, const InflateOptions& options, std::string& out) {
  return inflate_into(input, options, out);
}
InflateOutcome inflate_bounded(const InflateInput& input, const InflateOptions& options,
                               std::vector<std::uint8_t>& out) {
  return inflate_into(input, options, out);
}
InflateOutcome inflate_bounded(std::span<const std::uint8_t> data, const InflateOptions& options, std::string& out) {
  return inflate_into(whole(data), options, out);
}
InflateOutcome inflate_bounded(std::span<const std::uint8_t> data, const InflateOptions& options,
                               std::vector<std::uint8_t>& out) {
  return inflate_into(whole(data), options, out);
}

std::string_view inflate_cannot_start_text() { return "inflateInit failed"; }

}  // namespace lq
