// libtiff behind the TIFF converter's decoder boundary (see tiff_decoder.hpp). libtiff reads
// through the byte source's callbacks and reports through a per-handle error handler, whose
// last message of each operation becomes the fault's text. Before libtiff reads an image
// directory, the directory's entries are checked here against the tag-value limit, so that
// no tag of the image structure reaches an allocation above it; libtiff's single-allocation
// limit bounds what it allocates for compressed chunks.
#include "imaging/tiff_decoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include "base/byte_cursor.hpp"
#include "core/read_input.hpp"
#include "imaging/tiff_graded.hpp"

namespace lq::tiff {

// ---------------------------------------------------------------------------------------
// Byte sources

Result<std::unique_ptr<TiffFileSource>> TiffFileSource::open(const Path& path) {
  // The descriptor is owned by hand until the TiffFileSource below takes it over, so a failure in
  // between has to close it.
  LQ_ASSIGN_OR_RETURN(const int fd, open_input_fd(path));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return ConvertError::from_errno(err);
  }
  // A size of zero or less is stored as 0. The size serves seeks from the end and libtiff's size
  // callback; read does not consult it and finds the end of the file by a read of 0 bytes.
  const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return std::unique_ptr<TiffFileSource>(new TiffFileSource(fd, size));
}

TiffFileSource::~TiffFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

// One positioned read, which leaves the descriptor's own offset alone and may return fewer bytes
// than asked. An interrupted call is repeated, an offset beyond off_t counts as the end of the
// file, and another error leaves its text in failure_ and returns nothing.
std::optional<std::size_t> TiffFileSource::pread_some(std::span<std::uint8_t> buf, std::uint64_t at) {
  if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  for (;;) {
    const ssize_t got = ::pread(fd_, buf.data(), buf.size(), static_cast<off_t>(at));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    failure_ = os_error_text(errno);
    return std::nullopt;
  }
}

// Fills buf from the buffer, from direct reads, or from both in turn. A count below buf.size()
// therefore means the end of the file, while nullopt means an error, after which position_ may
// already have moved past the bytes copied so far.
std::optional<std::size_t> TiffFileSource::read(std::span<std::uint8_t> buf) {
  std::size_t done = 0;
  while (done < buf.size()) {
    const std::uint64_t at = position_;
    // The buffer holds the file bytes from buffer_start_ for buffer_fill_ bytes. With start 1000
    // and fill 500, a read of 300 at 1400 takes 100 here, moves to 1500 and gets the other 200 in
    // a later round. A fill of 0 matches no position.
    if (at >= buffer_start_ && at < buffer_start_ + buffer_fill_) {
      const std::size_t from = static_cast<std::size_t>(at - buffer_start_);
      const std::size_t n = std::min(buf.size() - done, buffer_fill_ - from);
      std::memcpy(buf.data() + done, buffer_ + from, n);
      done += n;
      position_ += n;
      continue;
    }
    const std::size_t want = buf.size() - done;
    if (want >= kBufferBytes) {
      // A large read (a strip or a tile) goes straight into the caller's memory.
      const auto got = pread_some(buf.subspan(done), at);
      if (!got) return std::nullopt;
      if (*got == 0) break;
      done += *got;
      position_ += *got;
      continue;
    }
    // Only the buffer changes here, not position_ or done; the next round of the loop finds the
    // position inside the buffer and copies from there.
    const auto got = pread_some(std::span<std::uint8_t>(buffer_, kBufferBytes), at);
    if (!got) return std::nullopt;
    buffer_start_ = at;
    buffer_fill_ = *got;
    if (*got == 0) break;
  }
  return done;
}

// Only notes the position. The buffer stays valid because it is matched by file offset, so a short
// jump back within it costs no system call.
bool TiffFileSource::seek(std::uint64_t position) {
  position_ = position;
  return true;
}

// The test against the end comes first because seek accepts any position, and the subtraction
// below would wrap for one past the end.
std::optional<std::size_t> TiffMemorySource::read(std::span<std::uint8_t> buf) {
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), bytes_.size() - position_));
  std::memcpy(buf.data(), bytes_.data() + position_, n);
  position_ += n;
  return n;
}

bool TiffMemorySource::seek(std::uint64_t position) {
  position_ = position;
  return true;
}

// ---------------------------------------------------------------------------------------
// libtiff callbacks and error capture

struct TiffDecoder::State {
  // Borrowed, not owned: the source must outlive the decoder, since libtiff's callbacks reach it
  // through this pointer, even while the handle is being closed.
  TiffByteSource* source = nullptr;
  TiffLimits limits;
  TIFF* tif = nullptr;
  // The last message libtiff reported since the last reset, and whether the source failed.
  std::string message;
  bool io_failed = false;
  // The byte order and form of the file, and the offset of the next directory, read here for
  // the tag-value check.
  bool big_endian = false;
  bool bigtiff = false;
  // 0 means that no offset is known, and next_directory then goes to libtiff without a check of
  // its own.
  std::uint64_t next_directory = 0;
  // Offsets of the directories read so far: a chain that comes back to one is a loop.
  std::set<std::uint64_t> visited;

  // The handle is closed while the other members still exist, which matters because its callbacks
  // use this State.
  ~State() {
    if (tif != nullptr) TIFFClose(tif);
  }
  // Called before an operation of libtiff whose outcome is reported, so that fault cannot pick up
  // a message left by an earlier one.
  void reset() {
    message.clear();
    io_failed = false;
  }
  TiffFault fault(std::string_view fallback) const;
};

namespace {

// Translates between the source and libtiff: a short count passes through as it is, and a failure
// becomes -1. The failure is also recorded in the State, because libtiff itself learns no more
// than that the read did not succeed.
tsize_t source_read(thandle_t h, tdata_t buf, tsize_t n) {
  auto* st = static_cast<TiffDecoder::State*>(static_cast<void*>(h));
  if (n <= 0) return 0;
  const auto got =
      st->source->read(std::span<std::uint8_t>(static_cast<std::uint8_t*>(buf), static_cast<std::size_t>(n)));
  if (!got) {
    st->io_failed = true;
    if (st->message.empty()) st->message = st->source->failure();
    return -1;
  }
  return static_cast<tsize_t>(*got);
}

tsize_t source_write(thandle_t, tdata_t, tsize_t) { return -1; }

// SEEK_SET keeps base at 0. A sum that overflows is reported as a failed seek and the source keeps
// its position.
toff_t source_seek(thandle_t h, toff_t off, int whence) {
  auto* st = static_cast<TiffDecoder::State*>(static_cast<void*>(h));
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = st->source->position();
  if (whence == SEEK_END) base = st->source->size();
  const auto target = checked_add(base, static_cast<std::uint64_t>(off));
  if (!target || !st->source->seek(*target)) return static_cast<toff_t>(-1);
  return *target;
}

int source_close(thandle_t) { return 0; }
toff_t source_size(thandle_t h) { return static_cast<TiffDecoder::State*>(static_cast<void*>(h))->source->size(); }
// Without a mapping, libtiff goes through source_read for its data.
int source_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void source_unmap(thandle_t, tdata_t, toff_t) {}

int keep_error(TIFF*, void* user, const char* /*module*/, const char* fmt, va_list ap) {
  auto* st = static_cast<TiffDecoder::State*>(user);
  // The last message of an operation is kept: libtiff reports what it passes over (tags it
  // cannot use) before the fault that ends the operation.
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  // Many messages start with the handle's name, which says nothing here.
  std::string_view view(text);
  // Seven characters, matching the name "input" that create passes to TIFFClientOpenExt; the two
  // have to change together.
  if (view.starts_with("input: ")) view.remove_prefix(7);
  // After a failed read the source's own text is already stored, and the general message libtiff
  // adds afterwards must not replace it.
  if (!st->io_failed) st->message = view;
  return 1;
}

int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// libtiff's messages sorted into the fault kinds.
TiffFaultKind classify(std::string_view message) {
  // The parts are matched as case-sensitive substrings, which is why "unsupported" is listed in
  // both spellings.
  static constexpr std::array<std::string_view, 6> kLimits = {
      "limit defined in open options", "Integer overflow", "Out of memory",
      "Failed to allocate memory",     "Cannot allocate",  "No space for"};
  static constexpr std::array<std::string_view, 6> kUnsupported = {"not configured", "not supported", "Sorry",
                                                                   "unsupported",    "Unsupported",   "can not handle"};
  // Limits are tried first, so a message that matches both lists counts as a limit. One that
  // matches neither is a format fault.
  for (std::string_view p : kLimits)
    if (contains(message, p)) return TiffFaultKind::Limits;
  for (std::string_view p : kUnsupported)
    if (contains(message, p)) return TiffFaultKind::Unsupported;
  return TiffFaultKind::Format;
}

TiffFault make_fault(TiffFaultKind kind, std::string message) { return TiffFault{kind, std::move(message)}; }

// Our own words for a libtiff message, whose text names the library's internals ("Cannot
// handle zero number of strips"); a message of no known meaning is told by its kind.
std::string tiff_words(std::string_view message, TiffFaultKind kind) {
  struct Meaning {
    std::string_view part;
    std::string_view words;
  };
  // Searched from the top, and the first match wins: a message with both "directory count" and
  // "Cannot read TIFF directory" gets the words about the entry count, so a narrower part has to
  // stand before a wider one.
  static constexpr Meaning kMeanings[] = {
      {"zero number of strips", "image has no strips"},
      {"zero strip size", "image strips have no size"},
      {"zero number of tiles", "image has no tiles"},
      {"Not a TIFF", "not a TIFF file"},
      {"Cannot read TIFF header", "the file header is cut short"},
      {"directory count", "the image directory's entry count is damaged"},
      {"Cannot read TIFF directory", "the image directory is cut short"},
      {"Read error", "image data is cut short"},
      {"Seek error", "image data is cut short"},
      {"Not enough data", "image data is cut short"},
      {"Corrupted", "compressed image data is damaged"},
      {"Decoding error", "compressed image data is damaged"},
      {"not configured", "its compression is not supported"},
      {"image width", "image width is out of range"},
      {"image length", "image height is out of range"},
  };
  for (const Meaning& m : kMeanings)
    if (contains(message, m.part)) return std::string(m.words);
  switch (kind) {
    case TiffFaultKind::Limits: return "decoder limits exceeded";
    case TiffFaultKind::Unsupported: return "a feature of the file is not supported";
    default: return "the file structure is damaged";
  }
}

// Bytes of one value of a directory entry; a rational is two 4-byte numbers. An unknown type gives
// 0, so check_directory finds no size to object to and leaves the entry to libtiff.
std::uint64_t tiff_type_size(std::uint16_t type) {
  switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
      return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
    case 16:  // LONG8
    case 17:  // SLONG8
    case 18:  // IFD8
      return 8;
    default: return 0;
  }
}

// Reads exactly buf.size() bytes at `at`; false on a short or failed read.
bool read_exact(TiffByteSource& source, std::uint64_t at, std::span<std::uint8_t> buf) {
  // Moves the source and does not restore its position; a caller that needs the old one has to
  // seek again.
  if (!source.seek(at)) return false;
  std::size_t done = 0;
  while (done < buf.size()) {
    // A source may return less than asked without having failed, so the loop goes on until the
    // span is full or a read brings nothing.
    const auto got = source.read(buf.subspan(done));
    if (!got || *got == 0) return false;
    done += *got;
  }
  return true;
}

// Assembles n bytes, at most 8, with the most significant first. The little-endian pair 2A 00 is
// taken from index 1 down to 0 and the big-endian pair 00 2A from 0 up to 1, and both give 42. The
// span must hold at least n bytes.
std::uint64_t load(std::span<const std::uint8_t> b, std::size_t n, bool big_endian) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = big_endian ? i : n - 1 - i;
    v = (v << 8) | b[k];
  }
  return v;
}

// Tags from 32768 on are private blobs (ICC profiles, Photoshop and GeoTIFF data) that the
// image is not decoded from; the tag-value limit applies to the others.
constexpr std::uint32_t kFirstPrivateTag = 32768;
// The no-data value of geographic rasters, as a decimal number in ASCII.
constexpr std::uint32_t kTagNoData = 42113;

}  // namespace

// A source failure comes first and keeps the system's own text. Silence from libtiff gives a
// format fault with the caller's fallback words. Otherwise the message chooses the kind, and
// tiff_words replaces its text.
TiffFault TiffDecoder::State::fault(std::string_view fallback) const {
  if (io_failed) return make_fault(TiffFaultKind::Io, message.empty() ? std::string(fallback) : message);
  if (message.empty()) return make_fault(TiffFaultKind::Format, std::string(fallback));
  const TiffFaultKind kind = classify(message);
  return make_fault(kind, tiff_words(message, kind));
}

namespace {

// Checks the entries of the directory at `offset` against the tag-value limit and returns
// the offset of the directory after it (0 for none). A directory that does not read here is
// left to libtiff, which reports it in its own words; only the limit is a fault of this step.
std::variant<std::uint64_t, TiffFault> check_directory(TiffDecoder::State& st, std::uint64_t offset) {
  // A classic directory is a 2-byte count, entries of 12 bytes and a 4-byte offset to the next
  // directory; BigTIFF uses 8, 20 and 8.
  const std::size_t count_bytes = st.bigtiff ? 8 : 2;
  const std::size_t entry_bytes = st.bigtiff ? 20 : 12;
  const std::size_t value_bytes = st.bigtiff ? 8 : 4;
  std::array<std::uint8_t, 8> head{};
  if (!read_exact(*st.source, offset, std::span<std::uint8_t>(head.data(), count_bytes))) return std::uint64_t{0};
  const std::uint64_t count = load(head, count_bytes, st.big_endian);
  // A classic count cannot exceed this, but a BigTIFF count has 64 bits. The bound keeps the
  // buffer below at no more than 65535 * 20 + 8 = 1310708 bytes.
  if (count > 65535) return std::uint64_t{0};
  const auto first = checked_add(offset, static_cast<std::uint64_t>(count_bytes));
  if (!first) return std::uint64_t{0};
  // The extra value_bytes make room for the next directory's offset, which follows the last entry
  // and is read in the same step.
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(count) * entry_bytes + value_bytes);
  if (!read_exact(*st.source, *first, entries)) return std::uint64_t{0};
  const std::span<const std::uint8_t> all(entries);
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto e = all.subspan(static_cast<std::size_t>(i) * entry_bytes, entry_bytes);
    const auto tag = static_cast<std::uint32_t>(load(e, 2, st.big_endian));
    const auto type = static_cast<std::uint16_t>(load(e.subspan(2), 2, st.big_endian));
    // The count starts at byte 4 of an entry, after tag and type, and is as wide as an offset: 4
    // bytes in classic files and 8 in BigTIFF.
    const std::uint64_t n = load(e.subspan(4), value_bytes, st.big_endian);
    if (tag >= kFirstPrivateTag) continue;
    // The size is the count times the size of one value, so 1000 DOUBLE values count as 8000
    // bytes. A product that overflows is treated as over the limit.
    const auto bytes = checked_mul(n, tiff_type_size(type));
    if (!bytes || *bytes > st.limits.tag_value) {
      return make_fault(TiffFaultKind::Limits, "tag " + std::to_string(tag) + " holds more than " +
                                                   std::to_string(st.limits.tag_value) + " bytes");
    }
  }
  return load(all.subspan(static_cast<std::size_t>(count) * entry_bytes), value_bytes, st.big_endian);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The decoder

std::size_t tiff_element_size(TiffElement element) {
  switch (element) {
    case TiffElement::U8:
    case TiffElement::I8: return 1;
    case TiffElement::U16:
    case TiffElement::I16:
    case TiffElement::F16: return 2;
    case TiffElement::U32:
    case TiffElement::I32:
    case TiffElement::F32: return 4;
    case TiffElement::U64:
    case TiffElement::I64:
    case TiffElement::F64: return 8;
  }
  return 1;
}

TiffDecoder::TiffDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
TiffDecoder::~TiffDecoder() = default;

std::variant<std::unique_ptr<TiffDecoder>, TiffFault> TiffDecoder::create(TiffByteSource& source,
                                                                          const TiffLimits& limits) {
  // Kept on the heap because libtiff is given its address as client handle and handler data.
  // Moving the unique_ptr into the decoder further down leaves that address unchanged.
  auto st = std::make_unique<State>();
  st->source = &source;
  st->limits = limits;

  // The header, read here for the directory check; libtiff reads and validates it again.
  std::array<std::uint8_t, 16> header{};
  // Eight bytes are a whole classic header; the sixteen of BigTIFF are read only once the version
  // asks for them, so a very short file is not refused here for lacking them.
  const bool header_read = read_exact(source, 0, std::span<std::uint8_t>(header.data(), 8));
  // Both bytes must agree: "II" is little-endian and "MM" big-endian. For anything else
  // next_directory stays 0 and the verdict is left to libtiff.
  if (header_read && (header[0] == 'M' || header[0] == 'I') && header[1] == header[0]) {
    st->big_endian = header[0] == 'M';
    const std::uint64_t version = load(std::span<const std::uint8_t>(header).subspan(2), 2, st->big_endian);
    // Version 42 is classic TIFF with a 4-byte directory offset at byte 4; version 43 is BigTIFF
    // with an 8-byte offset at byte 8.
    if (version == 42) {
      st->next_directory = load(std::span<const std::uint8_t>(header).subspan(4), 4, st->big_endian);
    } else if (version == 43 && read_exact(source, 0, header)) {
      st->bigtiff = true;
      st->next_directory = load(std::span<const std::uint8_t>(header).subspan(8), 8, st->big_endian);
    }
  }
  // The header reads above moved the source, so it is set back to the start before libtiff takes
  // over.
  source.seek(0);

  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) return make_fault(TiffFaultKind::Limits, "out of memory");
  // Makes libtiff refuse any single allocation above the intermediate buffer's limit, such as one
  // for a compressed chunk of absurd declared size.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits.intermediate_buffer));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, st.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), drop_warning, st.get());
  // "h": the header only; the first directory is read below, after its check.
  st->tif =
      TIFFClientOpenExt("input", "rhm", static_cast<thandle_t>(static_cast<void*>(st.get())), source_read, source_write,
                        source_seek, source_close, source_size, source_map, source_unmap, options.get());
  // The fault is built from the State's message before st goes out of scope.
  if (st->tif == nullptr) return st->fault("not a TIFF file");

  auto decoder = std::unique_ptr<TiffDecoder>(new TiffDecoder(std::move(st)));
  // Loads the first directory, so a decoder that create returns already stands on an image and
  // width, height and the other queries can be used at once.
  if (auto fault = decoder->next_directory()) return std::move(*fault);
  return decoder;
}

std::uint32_t TiffDecoder::width() const {
  // Stays 0 when the directory has no width, and convert_tiff_source refuses a zero side.
  std::uint32_t v = 0;
  TIFFGetField(state_->tif, TIFFTAG_IMAGEWIDTH, &v);
  return v;
}

std::uint32_t TiffDecoder::height() const {
  std::uint32_t v = 0;
  TIFFGetField(state_->tif, TIFFTAG_IMAGELENGTH, &v);
  return v;
}

std::variant<TiffColorModel, TiffFault> TiffDecoder::color_model() const {
  TIFF* tif = state_->tif;
  std::uint16_t photometric = 0, spp = 1, bps = 1;
  // This tag has no default to fall back on, unlike the two below, where an absent tag means one
  // sample of one bit.
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
    return make_fault(TiffFaultKind::Format, "the image directory has no photometric interpretation");
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  // Only the first extra sample is looked at. The array belongs to libtiff and is not freed here.
  const bool associated = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1 && extra_count > 0 &&
                          extra != nullptr && extra[0] == EXTRASAMPLE_ASSOCALPHA;
  TiffColorModel m;
  m.bit_depth = bps;
  m.samples = spp;
  m.photometric = photometric;
  // Chooses the kind by the samples per pixel, and a count that is not listed becomes Multiband:
  // RGB with 3 samples is RGB, with 4 it is RGBA, and with 5 it is Multiband. The fourth sample is
  // taken as alpha whatever its extra-sample type says.
  auto pick = [&](std::initializer_list<std::pair<std::uint16_t, TiffModelKind>> by_count) {
    m.kind = TiffModelKind::Multiband;
    for (const auto& [count, kind] : by_count)
      if (spp == count) m.kind = kind;
  };
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      pick({{1, TiffModelKind::Gray}, {2, TiffModelKind::GrayA}});
      m.white_is_zero = photometric == PHOTOMETRIC_MINISWHITE;
      break;
    case PHOTOMETRIC_RGB: pick({{3, TiffModelKind::RGB}, {4, TiffModelKind::RGBA}}); break;
    case PHOTOMETRIC_PALETTE: pick({{1, TiffModelKind::Palette}}); break;
    case PHOTOMETRIC_SEPARATED: pick({{4, TiffModelKind::CMYK}, {5, TiffModelKind::CMYKA}}); break;
    case PHOTOMETRIC_YCBCR: pick({{3, TiffModelKind::YCbCr}}); break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: m.kind = TiffModelKind::Lab; break;
    default:
      return make_fault(TiffFaultKind::Unsupported,
                        "photometric interpretation " + std::to_string(photometric) + " is not supported");
  }
  // The flag is dropped for kinds without an alpha channel, so an extra sample in a Multiband
  // image does not mark it as premultiplied.
  m.associated_alpha =
      associated && (m.kind == TiffModelKind::GrayA || m.kind == TiffModelKind::RGBA || m.kind == TiffModelKind::CMYKA);
  return m;
}

bool TiffDecoder::has_icc_profile() const {
  std::uint32_t count = 0;
  void* data = nullptr;
  return TIFFGetField(state_->tif, TIFFTAG_ICCPROFILE, &count, &data) == 1;
}

// Limited to two tags because TIFFGetField writes through an untyped argument list: a tag of
// another type would not fit the 16-bit variable. An absent tag returns nothing, so the caller
// chooses the default.
std::optional<std::uint64_t> TiffDecoder::tag_unsigned(std::uint32_t tag) const {
  // The two integer tags the converter asks for are single 16-bit values in libtiff.
  if (tag != TIFFTAG_ORIENTATION && tag != TIFFTAG_RESOLUTIONUNIT) return std::nullopt;
  std::uint16_t v = 0;
  if (TIFFGetField(state_->tif, tag, &v) != 1) return std::nullopt;
  return v;
}

// The same restriction as in tag_unsigned, here for the two resolutions, which libtiff hands out
// as float.
std::optional<double> TiffDecoder::tag_float(std::uint32_t tag) const {
  if (tag != TIFFTAG_XRESOLUTION && tag != TIFFTAG_YRESOLUTION) return std::nullopt;
  float v = 0;
  if (TIFFGetField(state_->tif, tag, &v) != 1) return std::nullopt;
  return static_cast<double>(v);
}

std::optional<double> TiffDecoder::no_data() const {
  // Unknown to libtiff, so read as its anonymous field: a count and the ASCII bytes.
  const TIFFField* field = TIFFFindField(state_->tif, kTagNoData, TIFF_ANY);
  // The arguments of TIFFGetField depend on how the field is registered. These tests confirm ASCII
  // text preceded by a 32-bit count (TIFF_VARIABLE2), which is what the call below passes
  // variables for.
  if (field == nullptr || TIFFFieldDataType(field) != TIFF_ASCII || TIFFFieldPassCount(field) == 0 ||
      TIFFFieldReadCount(field) != TIFF_VARIABLE2)
    return std::nullopt;
  std::uint32_t count = 0;
  const char* text = nullptr;
  if (TIFFGetField(state_->tif, kTagNoData, &count, &text) != 1 || text == nullptr) return std::nullopt;
  // The view lies over libtiff's memory and takes its length from the count, so the text needs no
  // terminator, but it has to be parsed before another directory is read.
  return parse_tiff_no_data(std::string_view(text, count));
}

std::optional<TiffPalette> TiffDecoder::palette() const {
  std::uint16_t bps = 1;
  TIFFGetFieldDefaulted(state_->tif, TIFFTAG_BITSPERSAMPLE, &bps);
  // Bounds the table size computed below: 16 bits already mean 65536 entries for each colour.
  if (bps > 16) return std::nullopt;
  std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (TIFFGetField(state_->tif, TIFFTAG_COLORMAP, &r, &g, &b) != 1 || r == nullptr || g == nullptr || b == nullptr)
    return std::nullopt;
  // A colour map has one entry for each possible sample value, so 4-bit samples have 16. The three
  // arrays are copied because libtiff owns them and replaces them with the next directory.
  const std::size_t n = std::size_t{1} << bps;
  TiffPalette p;
  p.red.assign(r, r + n);
  p.green.assign(g, g + n);
  p.blue.assign(b, b + n);
  return p;
}

namespace {

// A single sample stored "separately" has the same layout as contiguous storage, so it counts as
// not planar and needs no plane handling.
bool planar_storage(TIFF* tif) {
  std::uint16_t config = PLANARCONFIG_CONTIG, spp = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &config);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  return config == PLANARCONFIG_SEPARATE && spp > 1;
}

// The compressions the converter decodes: none, the CCITT fax codings, LZW, JPEG, Deflate
// (both codes) and PackBits.
bool compression_accepted(std::uint16_t c) {
  // A codec that libtiff offers beyond this list is still refused. The callers also ask
  // TIFFIsCODECConfigured, because a listed one may be absent from the library's build.
  switch (c) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_JPEG:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS: return true;
    default: return false;
  }
}

// Names the smallest element that holds a sample: 1-bit samples report U8 and 12-bit samples U16.
// The bytes themselves stay packed as stored, since layout counts bits. Floating-point depths must
// match exactly, and untyped (VOID) samples are taken as unsigned.
std::variant<TiffElement, TiffFault> element_of(TIFF* tif, std::uint16_t bits) {
  std::uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  const std::string depth = std::to_string(bits);
  if (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID || format == SAMPLEFORMAT_INT) {
    const bool sign = format == SAMPLEFORMAT_INT;
    if (bits <= 8) return sign ? TiffElement::I8 : TiffElement::U8;
    if (bits <= 16) return sign ? TiffElement::I16 : TiffElement::U16;
    if (bits <= 32) return sign ? TiffElement::I32 : TiffElement::U32;
    if (bits <= 64) return sign ? TiffElement::I64 : TiffElement::U64;
    return make_fault(TiffFaultKind::Unsupported, depth + "-bit integer samples are not supported");
  }
  if (format == SAMPLEFORMAT_IEEEFP) {
    if (bits == 16) return TiffElement::F16;
    if (bits == 32) return TiffElement::F32;
    if (bits == 64) return TiffElement::F64;
    return make_fault(TiffFaultKind::Unsupported, depth + "-bit floating-point samples are not supported");
  }
  return make_fault(TiffFaultKind::Unsupported, "sample format " + std::to_string(format) + " is not supported");
}

}  // namespace

// Sizes of the decoded image: a row rounded up to whole bytes, a plane of h rows, and all planes
// together. Each product is checked, because width, height and depth come from the file and the
// results size buffers.
std::variant<TiffSampleLayout, TiffFault> TiffDecoder::layout(const TiffColorModel& model) const {
  const std::uint64_t w = width(), h = height();
  TiffSampleLayout out;
  const TiffFault overflow = make_fault(TiffFaultKind::Limits, "the image size overflows");
  if (model.kind == TiffModelKind::YCbCr) {
    // Delivered converted, as 8-bit RGB.
    out.row_stride = w * 3;
  } else {
    const bool planar = planar_storage(state_->tif);
    out.planes = planar ? model.samples : 1;
    // A planar row holds one sample per pixel and a chunky row all of them. Ten pixels of 1-bit
    // gray take 10 bits, hence 2 bytes; 100 pixels of planar 16-bit RGB take 200 bytes in each of
    // 3 planes.
    const auto bits = checked_mul(w * model.bit_depth, planar ? 1u : model.samples);
    // Leaves room for the 7 added when rounding up to bytes, which could otherwise wrap to a tiny
    // stride.
    if (!bits || *bits > std::numeric_limits<std::uint64_t>::max() - 7) return overflow;
    out.row_stride = (*bits + 7) / 8;
  }
  const auto plane = checked_mul(out.row_stride, h);
  if (!plane) return overflow;
  out.plane_stride = *plane;
  const auto all = checked_mul(out.plane_stride, static_cast<std::uint64_t>(out.planes));
  if (!all) return overflow;
  out.bytes_needed = *all;
  return out;
}

namespace {

// The YCbCr image through libtiff's RGBA reader, which applies the subsampling, the reference
// levels and the coefficients (or lets the JPEG codec convert), in stored row order.
std::variant<TiffSampleBuffer, TiffFault> decode_ycbcr(TiffDecoder::State& st, std::uint32_t w, std::uint32_t h) {
  const std::uint64_t pixels = std::uint64_t{w} * h;
  // Measured by the 4-byte RGBA raster that libtiff fills, which is larger than the 3-byte samples
  // returned.
  if (pixels * 4 > st.limits.decoding_buffer)
    return make_fault(TiffFaultKind::Limits, "the converted image needs more than the decoding buffer");
  char emsg[1024] = {0};
  if (TIFFRGBAImageOK(st.tif, emsg) == 0) return make_fault(TiffFaultKind::Unsupported, emsg);
  TIFFRGBAImage img{};
  // The 1 makes the reader stop at the first strip or tile that fails, so a damaged image is
  // reported and not returned with gaps.
  if (TIFFRGBAImageBegin(&img, st.tif, 1, emsg) == 0) return make_fault(classify(emsg), emsg);
  // Stored order: the orientation is applied by the page, not here.
  img.orientation = ORIENTATION_TOPLEFT;
  // With the stored and the requested orientation set equal, libtiff has nothing to flip.
  img.req_orientation = ORIENTATION_TOPLEFT;
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(pixels));
  const int ok = TIFFRGBAImageGet(&img, raster.data(), w, h);
  // Releases the reader's tables before the result is tested, so the failure path does not leak
  // them.
  TIFFRGBAImageEnd(&img);
  if (ok == 0) return st.fault("the YCbCr image data does not decode");
  TiffSampleBuffer out;
  out.element = TiffElement::U8;
  // Three bytes per pixel, matching the row_stride that layout gives for YCbCr; the alpha byte of
  // the raster is dropped.
  out.bytes.resize(static_cast<std::size_t>(pixels) * 3);
  std::uint8_t* o = out.bytes.data();
  for (const std::uint32_t p : raster) {
    *o++ = static_cast<std::uint8_t>(TIFFGetR(p));
    *o++ = static_cast<std::uint8_t>(TIFFGetG(p));
    *o++ = static_cast<std::uint8_t>(TIFFGetB(p));
  }
  return out;
}

// The rows of a strip (the image height when the tag is absent, zero or larger).
std::uint32_t rows_per_strip(TIFF* tif) {
  std::uint32_t h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::uint32_t rps = h;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  // An absent tag gives libtiff's default, a huge number, and so becomes the image height. The
  // result is at least 1 because callers step by it and divide by it.
  return rps == 0 || rps > h ? std::max<std::uint32_t>(h, 1) : rps;
}

// The rows y0 to y1 of the image (y0 on a tile row) into `dst`, whose layout holds those rows.
std::optional<TiffFault> read_tiles(TiffDecoder::State& st, const TiffSampleLayout& layout, std::uint32_t planes,
                                    std::uint64_t pixel_bits, std::uint32_t w, std::uint32_t y0, std::uint32_t y1,
                                    std::vector<std::uint8_t>& dst) {
  TIFF* tif = st.tif;
  std::uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  if (tw == 0 || th == 0) return make_fault(TiffFaultKind::Format, "the tile size is zero");
  const std::uint64_t tile_row_bits = std::uint64_t{tw} * pixel_bits;
  // Tiles are joined by copying whole bytes, so the next tile has to begin on a byte: 16 pixels of
  // 1 bit fill 2 bytes, while 12 pixels would end inside one. A tile at least as wide as the image
  // has no neighbour and may end anywhere.
  if (tw < w && tile_row_bits % 8 != 0)
    return make_fault(TiffFaultKind::Unsupported, "tiles of " + std::to_string(tw) + " pixels do not end on a byte");
  const std::uint64_t tile_row_bytes = (tile_row_bits + 7) / 8;
  const auto tile_bytes = checked_mul(tile_row_bytes, std::uint64_t{th});
  if (!tile_bytes || *tile_bytes > st.limits.intermediate_buffer)
    return make_fault(TiffFaultKind::Limits, "a tile needs more than the intermediate buffer");
  // One buffer serves all tiles in turn. Tiles are decoded here first and then copied, because
  // edge tiles reach beyond the image.
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(*tile_bytes));
  for (std::uint32_t s = 0; s < planes; ++s) {
    for (std::uint32_t y = y0; y < y1; y += th) {
      for (std::uint32_t x = 0; x < w; x += tw) {
        st.reset();
        const std::uint32_t index = TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(s));
        if (TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
          return st.fault("a tile does not decode");
        const std::uint64_t x_byte = std::uint64_t{x} * pixel_bits / 8;
        // Cuts the right edge off. At 100 pixels of 8-bit RGB a row has 300 bytes and a 64-pixel
        // tile row 192; the second tile starts at byte 192 and only 108 of its bytes are copied.
        const std::uint64_t n = std::min(tile_row_bytes, layout.row_stride - x_byte);
        // The last tile row is padded below the image in the same way, so only the rows before y1
        // are copied.
        const std::uint32_t rows = std::min(th, y1 - y);
        for (std::uint32_t r = 0; r < rows; ++r) {
          // Rows count from y0, not from the top of the image, because dst holds only the
          // requested rows. For a whole image y0 is 0 and the two agree.
          const std::uint64_t at = s * layout.plane_stride + (std::uint64_t{y - y0} + r) * layout.row_stride + x_byte;
          std::memcpy(dst.data() + at, tile.data() + r * tile_row_bytes, static_cast<std::size_t>(n));
        }
      }
      // Leaves before y += th could pass the 32-bit range and wrap to a small row number.
      if (y1 - y <= th) break;
    }
  }
  return std::nullopt;
}

// The rows y0 to y1 of the image (y0 on a strip boundary) into `dst`, whose layout holds
// those rows.
std::optional<TiffFault> read_strips(TiffDecoder::State& st, const TiffSampleLayout& layout, std::uint32_t planes,
                                     std::uint32_t y0, std::uint32_t y1, std::vector<std::uint8_t>& dst) {
  TIFF* tif = st.tif;
  const std::uint32_t rps = rows_per_strip(tif);
  for (std::uint32_t s = 0; s < planes; ++s) {
    for (std::uint32_t y = y0; y < y1; y += rps) {
      st.reset();
      // The last strip may hold fewer rows than the others.
      const std::uint32_t rows = std::min(rps, y1 - y);
      // A strip spans the full width, so it decodes straight into its place in dst without the
      // intermediate copy that tiles need.
      const std::uint64_t at = s * layout.plane_stride + std::uint64_t{y - y0} * layout.row_stride;
      const std::uint32_t index = TIFFComputeStrip(tif, y, static_cast<std::uint16_t>(s));
      if (TIFFReadEncodedStrip(tif, index, dst.data() + at, static_cast<tmsize_t>(rows * layout.row_stride)) < 0)
        return st.fault("a strip does not decode");
      // As in read_tiles, stops before the addition could wrap.
      if (y1 - y <= rps) break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<TiffSampleBuffer, TiffFault> TiffDecoder::decode(const TiffColorModel& model, std::uint32_t planes) {
  // Reads the current directory's samples, limited to the first `planes` planes. Compression, size
  // and element type are all settled before the output is allocated, so a file that cannot be
  // decoded fails without a large allocation.
  State& st = *state_;
  TIFF* tif = st.tif;
  st.reset();
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!compression_accepted(compression) || TIFFIsCODECConfigured(compression) == 0) {
    // Gives the message the codec's name with its number when libtiff knows it, and the bare
    // number otherwise.
    const TIFFCodec* codec = TIFFFindCODEC(compression);
    const std::string name = codec != nullptr ? std::string(codec->name) + " (" + std::to_string(compression) + ")"
                                              : std::to_string(compression);
    return make_fault(TiffFaultKind::Unsupported, "compression " + name + " is not supported");
  }
  const std::uint32_t w = width(), h = height();
  // Leaves before the layout and element steps: libtiff converts this image whole and always
  // delivers 8-bit RGB, whatever planes were asked for.
  if (model.kind == TiffModelKind::YCbCr) return decode_ycbcr(st, w, h);

  auto shape = layout(model);
  if (auto* f = std::get_if<TiffFault>(&shape)) return std::move(*f);
  const TiffSampleLayout& lay = std::get<TiffSampleLayout>(shape);
  // A larger request is cut to the planes that exist, and the budget below counts only the planes
  // to be read. A caller that draws 3 of 8 bands pays for 3.
  planes = std::min(planes, lay.planes);
  const auto bytes = checked_mul(lay.plane_stride, std::uint64_t{planes});
  if (!bytes || *bytes > st.limits.decoding_buffer)
    return make_fault(TiffFaultKind::Limits, "the image needs more than the decoding buffer");
  auto element = element_of(tif, model.bit_depth);
  if (auto* f = std::get_if<TiffFault>(&element)) return std::move(*f);

  TiffSampleBuffer out;
  out.element = std::get<TiffElement>(element);
  out.bytes.resize(static_cast<std::size_t>(*bytes));
  // Bits from one pixel to the next within a plane: a single sample when planes are separate, all
  // samples when they are interleaved.
  const std::uint64_t pixel_bits = std::uint64_t{model.bit_depth} * (lay.planes > 1 ? 1u : model.samples);
  const auto fault = TIFFIsTiled(tif) != 0 ? read_tiles(st, lay, planes, pixel_bits, w, 0, h, out.bytes)
                                           : read_strips(st, lay, planes, 0, h, out.bytes);
  if (fault) return *fault;
  return out;
}

std::variant<TiffElement, TiffFault> TiffDecoder::element(const TiffColorModel& model) const {
  // Depends on the directory's tags alone, so the caller can decide about a reduced decode before
  // any samples are read.
  return element_of(state_->tif, model.bit_depth);
}

std::uint32_t TiffDecoder::band_rows() const {
  TIFF* tif = state_->tif;
  // The height of a strip or a tile is the smallest step at which decode_band can start. For tiles
  // a missing height becomes 1, so the modulo there never divides by zero.
  if (TIFFIsTiled(tif) == 0) return rows_per_strip(tif);
  std::uint32_t th = 0;
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  return std::max<std::uint32_t>(th, 1);
}

std::variant<TiffSampleBuffer, TiffFault> TiffDecoder::decode_band(const TiffColorModel& model, std::uint32_t first_row,
                                                                   std::uint32_t rows) {
  // Decodes a horizontal slice of the image, so that a large directory can be worked through with
  // one band in memory. YCbCr is not handled here; tiff.cpp keeps such images away through its
  // reducible check.
  State& st = *state_;
  TIFF* tif = st.tif;
  st.reset();
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!compression_accepted(compression) || TIFFIsCODECConfigured(compression) == 0)
    return make_fault(TiffFaultKind::Unsupported, "compression " + std::to_string(compression) + " is not supported");
  auto shape = layout(model);
  if (auto* f = std::get_if<TiffFault>(&shape)) return std::move(*f);
  TiffSampleLayout band = std::get<TiffSampleLayout>(shape);
  // The rows of a planar image's other planes lie in separate strips or tiles, which a single
  // slice of one plane does not reach.
  if (band.planes != 1) return make_fault(TiffFaultKind::Unsupported, "bands of planar images are not decoded");
  const std::uint32_t h = height();
  // Strips and tiles decode only from their first row. With 64 rows per band, row 64 is a valid
  // start and row 100 is refused.
  if (first_row >= h || rows == 0 || first_row % band_rows() != 0)
    return make_fault(TiffFaultKind::Format, "the band does not start on a strip or tile row");
  // Trims the last band: at height 150, a request for 64 rows from row 128 yields 22.
  rows = std::min(rows, h - first_row);
  const auto bytes = checked_mul(band.row_stride, std::uint64_t{rows});
  // A band is held to the intermediate buffer's limit, not to the decoding buffer's, which is for
  // whole images.
  if (!bytes || *bytes > st.limits.intermediate_buffer)
    return make_fault(TiffFaultKind::Limits, "a band of the image needs more than the intermediate buffer");
  // The layout now describes the band alone. The strip and tile readers place rows relative to
  // first_row and so stay inside the smaller output.
  band.plane_stride = *bytes;
  band.bytes_needed = *bytes;
  auto element = element_of(tif, model.bit_depth);
  if (auto* f = std::get_if<TiffFault>(&element)) return std::move(*f);
  TiffSampleBuffer out;
  out.element = std::get<TiffElement>(element);
  out.bytes.resize(static_cast<std::size_t>(*bytes));
  const std::uint64_t pixel_bits = std::uint64_t{model.bit_depth} * model.samples;
  const auto fault = TIFFIsTiled(tif) != 0
                         ? read_tiles(st, band, 1, pixel_bits, width(), first_row, first_row + rows, out.bytes)
                         : read_strips(st, band, 1, first_row, first_row + rows, out.bytes);
  if (fault) return *fault;
  return out;
}

// TIFFLastDirectory is nonzero when the current directory names no successor. Asking here first
// lets the caller tell a normal end from a failure of next_directory.
bool TiffDecoder::more_directories() const { return TIFFLastDirectory(state_->tif) == 0; }

// Moves on by one directory, in two walks that keep step: the offsets followed here for the loop
// and size checks, and libtiff's own position. Each call advances both once, so libtiff's
// directory must not be changed elsewhere.
std::optional<TiffFault> TiffDecoder::next_directory() {
  State& st = *state_;
  st.reset();
  if (st.next_directory != 0) {
    // insert reports false for an offset already in the set. The test comes before any reading, so
    // the directory just decoded stays current in libtiff when a loop is found.
    if (!st.visited.insert(st.next_directory).second) {
      return make_fault(TiffFaultKind::Loop, "the directory at offset " + std::to_string(st.next_directory) +
                                                 " was read before; the directories form a loop");
    }
    auto checked = check_directory(st, st.next_directory);
    // A limit fault returns before TIFFReadDirectory, so libtiff does not load the oversized tag
    // value.
    if (auto* f = std::get_if<TiffFault>(&checked)) return std::move(*f);
    // Becomes 0 after the last directory, and also when check_directory could not read this one.
    st.next_directory = std::get<std::uint64_t>(checked);
  }
  st.reset();
  // The handle was opened with the header only, so the first call loads the first directory and
  // later calls the ones after it.
  if (TIFFReadDirectory(st.tif) == 0) return st.fault("the image directory does not read");
  return std::nullopt;
}

ConvertError map_tiff_error(const TiffFault& fault, std::string_view label) {
  // Limit faults drop their own message for a fixed text, while the others append it to the label.
  // Format, source and loop faults all come out as invalid input; convert_tiff_source handles a
  // loop between pages itself and does not bring it here.
  switch (fault.kind) {
    case TiffFaultKind::Limits: return ConvertError::limit(std::string(label) + ": decoder limits exceeded");
    case TiffFaultKind::Unsupported: return ConvertError::unsupported(std::string(label) + ": " + fault.message);
    case TiffFaultKind::Format:
    case TiffFaultKind::Io:
    case TiffFaultKind::Loop: break;
  }
  return ConvertError::invalid(std::string(label) + ": " + fault.message);
}

}  // namespace lq::tiff
