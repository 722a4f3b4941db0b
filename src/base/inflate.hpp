// The one DEFLATE decoder of the code base. Every reader of compressed data (ZIP entries,
// gzip files, compressed SVG, draw.io diagrams, PDF streams) inflates through it, so that
// no decode anywhere runs without an output cap and every stream is fed to zlib in pieces
// its 32-bit counts can hold.
//
// Inflater is one decoding state that a caller feeds piece by piece; inflate_bounded() is
// the whole bounded loop over an input that hands out its bytes piece by piece, and reports
// why it stopped: the caller turns that into its own error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// The wrapper around the DEFLATE data.
enum class InflateFormat {
  Raw,   // bare DEFLATE, as in ZIP entries and draw.io diagrams
  Zlib,  // the two-byte header and Adler-32 trailer, as in PDF streams
  Gzip,  // a gzip member header and CRC-32 trailer
};

// What one decoding step ended with.
enum class InflateCode {
  Progress,     // went on; more input or output room may give more
  Ended,        // the stream's end marker was read
  Stalled,      // nothing could be done: the input is used up before the stream ends
  BadData,      // the data is not valid for the format (message() may say why)
  OutOfMemory,  // the decoder could not get its working memory
};

struct InflateStep {
  std::size_t produced = 0;  // bytes written to the output
  InflateCode code = InflateCode::Progress;
};

// One decoding state, ended on every way out.
class Inflater {
 public:
  explicit Inflater(InflateFormat format);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // False when the decoder could not start; every step then fails.
  bool started() const { return started_; }
  // Decodes from `input` into `output`; `input` moves past the bytes read.
  InflateStep step(std::span<const std::uint8_t>& input, std::span<std::uint8_t> output);
  // The same for a caller that gives all the room the rest of the stream may use at once (a
  // block of known size): the decoder then keeps no copy of the output for later steps, and
  // a step that cannot finish reports Stalled, whether the input or the room ran out. Calls
  // of either kind may follow one that did not finish.
  InflateStep step_to_end(std::span<const std::uint8_t>& input, std::span<std::uint8_t> output);
  // Starts over for the next member of a multi-member gzip file.
  bool restart();
  // For zlib streams: from now on the Adler-32 trailer is read but not compared, here and
  // after restart(); the caller compares it (the four bytes before the end of the input
  // read, once a step has Ended) with zlib_adler32() of the bytes decoded.
  bool leave_check_to_caller();
  // zlib's description of the last bad data, or empty when it gave none.
  std::string message() const;

 private:
  struct State;
  InflateStep run(std::span<const std::uint8_t>& input, std::span<std::uint8_t> output, int flush);
  std::unique_ptr<State> state_;
  bool started_ = false;
};

// What follows the end of the first stream.
enum class InflateMembers {
  One,    // nothing is read past the end of the stream
  First,  // gzip: the input is read on to its next byte, but only the first member is decoded
  All,    // gzip: the next member is decoded after each one ends, as gzip readers do
};

// A stream whose input ends before its end marker.
enum class InflateCutShort {
  Fail,  // is reported as InflateStop::CutShort
  Keep,  // keeps what it decoded and is reported as InflateStop::Ended
};

struct InflateOptions {
  InflateFormat format = InflateFormat::Raw;
  // Output stops growing at this many bytes; a caller that must tell "exactly the limit"
  // from "more" asks for one byte past its limit.
  std::uint64_t max_output = 0;
  InflateMembers members = InflateMembers::One;
  InflateCutShort cut_short = InflateCutShort::Fail;
};

// The Adler-32 sum of `bytes` continued from `adler` (1 for the sum of nothing), the value
// zlib's adler32() gives, computed several bytes a step.
std::uint32_t zlib_adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes);

// The library's own words for a decoder that could not start, for the messages that name them.
std::string_view inflate_cannot_start_text();

// Why inflate_bounded() stopped.
enum class InflateStop {
  Ended,        // the stream ended
  Full,         // the output reached max_output
  CutShort,     // the input ended before the stream did
  BadData,      // the data is invalid (message says why when zlib does)
  OutOfMemory,  // the decoder ran out of memory
  InputFailed,  // the input could not be read
  CannotStart,  // the decoder could not start
};

struct InflateOutcome {
  InflateStop stop = InflateStop::Ended;
  // The output reached max_output, whatever else stopped the decoder in the same step; a
  // caller for which the cap comes first tests this before `stop`.
  bool full = false;
  std::string message;  // zlib's text for bad data; empty when it gave none
};

// Sets its argument to the next input bytes (empty at the end of the input); false when the
// input cannot be read.
using InflateInput = std::function<bool(std::span<const std::uint8_t>&)>;

// Inflates `input`, appending at most max_output - out.size() bytes to `out`.
InflateOutcome inflate_bounded(const InflateInput& input, const InflateOptions& options, std::string& out);
InflateOutcome inflate_bounded(const InflateInput& input, const InflateOptions& options,
                               std::vector<std::uint8_t>& out);
// The same over bytes held in memory.
InflateOutcome inflate_bounded(std::span<const std::uint8_t> data, const InflateOptions& options, std::string& out);
InflateOutcome inflate_bounded(std::span<const std::uint8_t> data, const InflateOptions& options,
                               std::vector<std::uint8_t>& out);

}  // namespace lq
