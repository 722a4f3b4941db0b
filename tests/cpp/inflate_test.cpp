/*
 * Checks bounded inflating, the step-wise decoder and the Adler-32 sum against zlib, which
 * compresses the test streams at run time. Most tests compress one long numbered text, then cap,
 * cut or split the stream and compare the output with the text or a prefix of it. The bounded call
 * takes a whole buffer or a callback that hands out pieces. The decoder object keeps its state
 * between calls and shortens the caller's input span as it reads, so the same span is passed again
 * until it is used up.
 */
#include "base/inflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace lq {
namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib selects the wrapper by the range of the window bits: negative for raw deflate, plain for
// zlib, 16 added for gzip. With MAX_WBITS at 15 that gives -15, 15 and 31.
int deflate_window_bits(InflateFormat format) {
  switch (format) {
    case InflateFormat::Raw:
      return -MAX_WBITS;
    case InflateFormat::Zlib:
      return MAX_WBITS;
    case InflateFormat::Gzip:
      return 16 + MAX_WBITS;
  }
  return MAX_WBITS;
}

Bytes compress_as(InflateFormat format, const std::string& text) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, deflate_window_bits(format), 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflate is called once with Z_FINISH, so the buffer has to hold the whole stream; with too
  // little room it would not return Z_STREAM_END.
  Bytes out(deflateBound(&zs, text.size()) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // Drops the unused tail, so that the last byte of the result is the last byte of the stream;
  // tests that append to it or halve it rely on this.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// 208890 bytes, several times the 32 KiB deflate window, so back-references have to work across
// window turns. The number on each line makes lost or repeated output show up in a comparison.
std::string sample_text() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

TEST(Inflate, EveryWrapperRoundTripsAndIgnoresWhatFollowsTheStream) {
  const std::string text = sample_text();
  for (const InflateFormat format : {InflateFormat::Raw, InflateFormat::Zlib, InflateFormat::Gzip}) {
    Bytes data = compress_as(format, text);
    data.push_back(0xFF);  // trailing junk after the end marker is not read
    std::string out;
    const InflateOutcome r = inflate_bounded(data, InflateOptions{.format = format, .max_output = kNoCap}, out);
    EXPECT_EQ(r.stop, InflateStop::Ended);
    EXPECT_FALSE(r.full);
    EXPECT_EQ(out, text);
  }
}

TEST(Inflate, OutputStopsAtTheCap) {
  const std::string text = sample_text();
  const Bytes data = compress_as(InflateFormat::Zlib, text);
  // `size` is the expected output length: the smaller of the cap and the text length.
  struct Case {
    std::uint64_t cap;
    bool full;
    std::size_t size;
  };
  // A stream that ends exactly at the cap may report its end too: `full` tells either way.
  for (const Case c : {Case{100, true, 100}, Case{text.size(), true, text.size()},
                       Case{text.size() + 1, false, text.size()}, Case{0, true, 0}}) {
    Bytes out;
    const InflateOutcome r =
        inflate_bounded(data, InflateOptions{.format = InflateFormat::Zlib, .max_output = c.cap}, out);
    // The stop code is checked only where it is settled. Caps 100 and 0 cut the text and must give
    // Full, and one byte of spare room must give Ended. With the cap equal to the text length
    // neither branch runs.
    if (c.size < text.size()) {
      EXPECT_EQ(r.stop, InflateStop::Full) << c.cap;
    }
    if (!c.full) {
      EXPECT_EQ(r.stop, InflateStop::Ended) << c.cap;
    }
    EXPECT_EQ(r.full, c.full) << c.cap;
    ASSERT_EQ(out.size(), c.size) << c.cap;
    EXPECT_EQ(std::string(out.begin(), out.end()), text.substr(0, c.size));
  }
}

TEST(Inflate, ACutShortStreamIsRefusedOrKeptAsAsked) {
  const std::string text = sample_text();
  Bytes data = compress_as(InflateFormat::Raw, text);
  // Half of the compressed bytes cannot contain the end of the stream, but they are enough to
  // decode some text.
  data.resize(data.size() / 2);
  std::string refused;
  const InflateOutcome r =
      inflate_bounded(data, InflateOptions{.format = InflateFormat::Raw, .max_output = kNoCap}, refused);
  EXPECT_EQ(r.stop, InflateStop::CutShort);
  std::string kept;
  const InflateOutcome k = inflate_bounded(
      data, InflateOptions{.format = InflateFormat::Raw, .max_output = kNoCap, .cut_short = InflateCutShort::Keep},
      kept);
  // With Keep the same cut input reports Ended, so the stop code no longer tells a caller that the
  // stream was incomplete.
  EXPECT_EQ(k.stop, InflateStop::Ended);
  EXPECT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), text.size());
  EXPECT_EQ(kept, text.substr(0, kept.size()));
}

TEST(Inflate, BadDataSaysWhy) {
  const Bytes data = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes out;
  const InflateOutcome r =
      inflate_bounded(data, InflateOptions{.format = InflateFormat::Zlib, .max_output = kNoCap}, out);
  EXPECT_EQ(r.stop, InflateStop::BadData);
  EXPECT_FALSE(r.message.empty());
  // A gzip stream is not a zlib one.
  const Bytes gzip = compress_as(InflateFormat::Gzip, "text");
  // The wrapper is not detected from the data: the format asked for has to match, even when the
  // stream itself is intact.
  EXPECT_EQ(inflate_bounded(gzip, InflateOptions{.format = InflateFormat::Zlib, .max_output = kNoCap}, out).stop,
            InflateStop::BadData);
}

TEST(Inflate, GzipMembersAndInputFedPieceByPiece) {
  Bytes data = compress_as(InflateFormat::Gzip, "first ");
  const Bytes second = compress_as(InflateFormat::Gzip, "second");
  data.insert(data.end(), second.begin(), second.end());
  struct Case {
    InflateMembers members;
    std::string text;
  };
  // One and First give the same text for this input; only All goes on into the second member.
  for (const Case& c : {Case{InflateMembers::One, "first "}, Case{InflateMembers::First, "first "},
                        Case{InflateMembers::All, "first second"}}) {
    std::size_t at = 0;
    // Once the data is used up, the callback still returns true but with an empty piece, which is
    // how it signals the end of input. Three bytes at a time also splits the 10-byte gzip header
    // over several calls.
    const InflateInput three_bytes_at_a_time = [&](std::span<const std::uint8_t>& piece) {
      piece = std::span<const std::uint8_t>(data).subspan(at, std::min<std::size_t>(3, data.size() - at));
      at += piece.size();
      return true;
    };
    std::string out;
    const InflateOutcome r = inflate_bounded(
        three_bytes_at_a_time, InflateOptions{.format = InflateFormat::Gzip, .max_output = kNoCap, .members = c.members},
        out);
    EXPECT_EQ(r.stop, InflateStop::Ended);
    EXPECT_EQ(out, c.text);
  }
}

TEST(Inflate, AnInputThatCannotBeReadStopsTheDecoder) {
  const Bytes data = compress_as(InflateFormat::Raw, sample_text());
  bool given = false;
  // Returning false means a read failure, unlike true with an empty piece. Ten bytes are far too
  // few for this stream, so the decoder has to ask a second time and meets the failure.
  const InflateInput fails_after_one_piece = [&](std::span<const std::uint8_t>& piece) {
    if (given) return false;
    piece = std::span<const std::uint8_t>(data).first(10);
    given = true;
    return true;
  };
  std::string out;
  EXPECT_EQ(inflate_bounded(fails_after_one_piece, InflateOptions{.format = InflateFormat::Raw, .max_output = kNoCap},
                            out)
                .stop,
            InflateStop::InputFailed);
}

TEST(Inflate, TheDecoderCanBeFedAcrossCalls) {
  const std::string text = sample_text();
  const Bytes data = compress_as(InflateFormat::Zlib, text);
  Inflater inflater(InflateFormat::Zlib);
  ASSERT_TRUE(inflater.started());
  std::string out;
  std::vector<std::uint8_t> chunk(1000);
  InflateCode last = InflateCode::Progress;
  // `at` moves on by 7 whatever the decoder consumed, so the inner loop must empty the piece
  // first, or bytes would be skipped.
  for (std::size_t at = 0; at < data.size() && last != InflateCode::Ended; at += 7) {
    std::span<const std::uint8_t> piece =
        std::span<const std::uint8_t>(data).subspan(at, std::min<std::size_t>(7, data.size() - at));
    do {
      const InflateStep step = inflater.step(piece, chunk);
      // Only the first `produced` bytes belong to this step; the rest of the chunk may be left
      // over from an earlier one.
      out.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(step.produced));
      last = step.code;
    } while (last == InflateCode::Progress && !piece.empty());
  }
  // Output still held by the decoder comes out without more input.
  std::span<const std::uint8_t> none;
  // Any code other than Progress ends the loop, so a decoder that stalls here fails the check
  // below instead of looping forever.
  while (last == InflateCode::Progress) {
    const InflateStep step = inflater.step(none, chunk);
    out.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(step.produced));
    last = step.code;
  }
  EXPECT_EQ(last, InflateCode::Ended);
  EXPECT_EQ(out, text);
}

// Steps given all the room at once: exact room ends the stream; too little room or input
// stalls, and the stream goes on from there; a restarted decoder reads the next stream.
TEST(Inflate, StepsToTheEndOfABlockOfKnownSize) {
  const std::string text = sample_text();
  const Bytes data = compress_as(InflateFormat::Zlib, text);
  Inflater inflater(InflateFormat::Zlib);
  ASSERT_TRUE(inflater.started());
  for (int round = 0; round < 2; ++round) {
    // The first round uses the fresh decoder; the second proves that a restart after a finished
    // stream is enough to decode again.
    ASSERT_TRUE(round == 0 || inflater.restart());
    std::vector<std::uint8_t> room(text.size(), 0);
    std::span<const std::uint8_t> input(data);
    const InflateStep step = inflater.step_to_end(input, room);
    EXPECT_EQ(step.code, InflateCode::Ended);
    EXPECT_EQ(step.produced, text.size());
    // The span holds exactly one stream, so an empty rest shows that the checksum trailer was
    // consumed as well as the compressed data.
    EXPECT_TRUE(input.empty());
    EXPECT_EQ(std::string(room.begin(), room.end()), text);
  }
  // Room for all but the last byte: stalled with the room full; one more byte ends it.
  ASSERT_TRUE(inflater.restart());
  std::vector<std::uint8_t> room(text.size(), 0);
  std::span<const std::uint8_t> input(data);
  InflateStep step = inflater.step_to_end(input, std::span<std::uint8_t>(room).first(text.size() - 1));
  EXPECT_EQ(step.code, InflateCode::Stalled);
  EXPECT_EQ(step.produced, text.size() - 1);
  // `input` still stands where the stalled call left it, and the last byte of `room` directly
  // follows the part already filled.
  step = inflater.step_to_end(input, std::span<std::uint8_t>(room).last(1));
  EXPECT_EQ(step.code, InflateCode::Ended);
  EXPECT_EQ(std::string(room.begin(), room.end()), text);
  // Input cut short: stalled with room to spare.
  ASSERT_TRUE(inflater.restart());
  std::span<const std::uint8_t> cut = std::span<const std::uint8_t>(data).first(data.size() / 2);
  // `room` still holds the full text from the previous case, so only `produced` tells how much
  // this call wrote.
  step = inflater.step_to_end(cut, room);
  EXPECT_EQ(step.code, InflateCode::Stalled);
  EXPECT_LT(step.produced, text.size());
  EXPECT_TRUE(cut.empty());
}

// The sum in vector steps against zlib's own, over lengths around the step and the run
// between reductions, from fresh and running sums, on bytes that push the sums hardest.
TEST(Inflate, Adler32EqualsZlibs) {
  std::mt19937 random(3);
  Bytes bytes(3 * 5552 + 100);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  Bytes high(bytes.size(), 0xff);
  for (const Bytes* data : {&bytes, &high}) {
    // The largest length, 16756, is the whole buffer (3 * 5552 + 100); a longer one needs a larger
    // buffer, since first(n) must stay within it.
    for (const std::size_t n : {0, 1, 15, 31, 32, 33, 63, 64, 1000, 5535, 5536, 5552, 5553, 11104, 11200, 16756}) {
      // 1 is the sum of no bytes. In 0xfff0fff0 both halves are 65520, the largest value below the
      // modulus 65521, which leaves the least headroom before overflow.
      for (const std::uint32_t start : {1u, 0xfff0fff0u, 0x12345678u % 65521u}) {
        const std::span<const std::uint8_t> part = std::span<const std::uint8_t>(*data).first(n);
        // For n = 0 the pointer is still non-null, which matters because zlib returns 1 for a null
        // buffer instead of the running sum.
        const auto theirs = static_cast<std::uint32_t>(adler32(start, part.data(), static_cast<uInt>(n)));
        EXPECT_EQ(zlib_adler32(start, part), theirs) << n << " from " << start;
      }
    }
  }
}

}  // namespace
}  // namespace lq
