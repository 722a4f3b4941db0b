/*
 * Reads the size, component and precision fields of a JPEG 2000 image and checks them without
 * decoding a sample. extract_jp2_codestream sends a raw codestream straight to
 * read_jpeg2000_main_header; for a JP2 file it first walks the top-level boxes, takes the ihdr
 * fields through read_jp2h, and then requires the codestream's header to agree with them.
 * jp2_file_codestream makes the same walk but stops at the first codestream box and checks nothing
 * inside it. Both walks rely on read_jp2_box_header returning an end past the box's start and
 * within its container. Offsets are 64-bit, and bounds are checked before bytes are loaded.
 */
#include "codec/jpeg2000/jpeg2000_header.hpp"

#include <cstring>
#include <optional>

#include "base/byte_cursor.hpp"

namespace lq::codec {

namespace {

// The whole first box, its length field (12) included, so the box walks start at offset 12.
constexpr std::uint8_t kJp2SignatureBox[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// The array reference accepts only four-character literals; the terminator is left out of the
// comparison because box types have none.
bool box_is(const Jp2BoxHeader& box, const char (&type)[5]) { return std::memcmp(box.type, type, 4) == 0; }

// Adding the remainder test instead of b - 1 cannot overflow. b must not be zero; 5 over 2 gives
// 3.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

ConvertError no_siz() { return ConvertError::invalid("JPEG 2000 frame has no SIZ image and component header"); }

// The SIZ segment whose length field starts at `s`.
Result<Jpeg2000Header> read_siz(std::span<const std::uint8_t> d, std::uint64_t s) {
  const std::uint64_t n = d.size();
  if (s + 2 > n) return ConvertError::invalid("truncated JPEG 2000 SIZ segment length");
  // The length counts its own two bytes but not the marker, so the segment ends at s + lsiz.
  const std::uint16_t lsiz = load_u16be(d, s);
  // The fixed fields end with the component count at s + 36 and s + 37. This check and the next
  // make every fixed offset below readable.
  if (lsiz < 38) return ConvertError::invalid("JPEG 2000 SIZ segment is shorter than its fixed fields");
  if (s + lsiz > n) return ConvertError::invalid("truncated JPEG 2000 SIZ segment");
  const std::uint64_t xsiz = load_u32be(d, s + 4), ysiz = load_u32be(d, s + 8);
  const std::uint64_t xo = load_u32be(d, s + 12), yo = load_u32be(d, s + 16);
  const std::uint64_t xt = load_u32be(d, s + 20), yt = load_u32be(d, s + 24);
  const std::uint64_t xto = load_u32be(d, s + 28), yto = load_u32be(d, s + 32);
  const std::uint16_t csiz = load_u16be(d, s + 36);
  // Each component takes three bytes, so three components need exactly 38 + 9 = 47. Equality also
  // keeps the table reads below inside the segment.
  if (csiz == 0 || lsiz != 38 + 3 * std::uint64_t{csiz})
    return ConvertError::invalid("JPEG 2000 SIZ component table has an invalid length");
  // The strict comparisons make the width and height at least 1 and keep the subtractions from
  // wrapping.
  if (!(xsiz > xo && ysiz > yo && xt != 0 && yt != 0 && xto <= xo && yto <= yo))
    return ConvertError::invalid("JPEG 2000 SIZ image or tile dimensions are invalid");
  Jpeg2000Header header;
  header.components.reserve(csiz);
  for (std::uint64_t i = 0; i < csiz; ++i) {
    const std::uint8_t ssiz = d[s + 38 + 3 * i];
    const std::uint8_t xr = d[s + 39 + 3 * i];
    const std::uint8_t yr = d[s + 40 + 3 * i];
    // The factors are divisors in ceil_div below.
    if (xr == 0 || yr == 0) return ConvertError::invalid("JPEG 2000 component has a zero subsampling factor");
    Jpeg2000Component c;
    // Counts the multiples of xr from xo up to, but not including, xsiz: for 1 to 101 with a
    // factor of 2 that is 51 - 1 = 50. The result can be 0 even though the image is not empty, as
    // with 3 to 4 and a factor of 5.
    c.width = static_cast<std::uint32_t>(ceil_div(xsiz, xr) - ceil_div(xo, xr));
    c.height = static_cast<std::uint32_t>(ceil_div(ysiz, yr) - ceil_div(yo, yr));
    // The low seven bits hold the precision less one and the top bit the sign: 0x87 is 8 bits,
    // signed. The range is 1 to 128.
    c.precision = static_cast<std::uint16_t>((ssiz & 0x7F) + 1);
    c.is_signed = (ssiz & 0x80) != 0;
    header.components.push_back(c);
  }
  header.width = static_cast<std::uint32_t>(xsiz - xo);
  header.height = static_cast<std::uint32_t>(ysiz - yo);
  return header;
}

struct ImageHeaderBox {
  std::uint32_t height = 0, width = 0;
  std::uint16_t components = 0;
};

// The ihdr child of one jp2h box.
Result<ImageHeaderBox> read_jp2h(std::span<const std::uint8_t> data, const Jp2BoxHeader& jp2h) {
  if (jp2h.end <= jp2h.content_start) return ConvertError::invalid("JP2 jp2h box contains no ihdr box");
  std::optional<ImageHeaderBox> ihdr;
  // Runs to the end of jp2h even after ihdr is found, so a malformed later child or a second ihdr
  // fails the box.
  for (std::uint64_t at = jp2h.content_start; at < jp2h.end;) {
    LQ_ASSIGN_OR_RETURN(Jp2BoxHeader child, read_jp2_box_header(data, at, jp2h.end));
    at = child.end;
    if (!box_is(child, "ihdr")) continue;
    // Of the 14 bytes required, only the first 10 are used: height, then width, then the component
    // count.
    if (child.end - child.content_start < 14) return ConvertError::invalid("truncated JP2 ihdr box");
    ImageHeaderBox box;
    box.height = load_u32be(data, child.content_start);
    box.width = load_u32be(data, child.content_start + 4);
    box.components = load_u16be(data, child.content_start + 8);
    if (box.height == 0 || box.width == 0 || box.components == 0)
      return ConvertError::invalid("invalid JP2 ihdr dimensions/components");
    if (ihdr) return ConvertError::invalid("JP2 jp2h box has duplicate ihdr boxes");
    ihdr = box;
  }
  if (!ihdr) return ConvertError::invalid("JP2 jp2h box contains no ihdr box");
  return *ihdr;
}

}  // namespace

// On success the box's end is at least 8 past its start and no later than container_end, so a
// caller that continues from there always advances and stops.
Result<Jp2BoxHeader> read_jp2_box_header(std::span<const std::uint8_t> data, std::uint64_t o,
                                         std::uint64_t container_end) {
  const std::optional<std::uint64_t> header_end = checked_add(o, 8);
  if (!header_end || *header_end > container_end) return ConvertError::invalid("truncated JP2 box header");
  Jp2BoxHeader box;
  const std::uint32_t lbox = load_u32be(data, o);
  std::memcpy(box.type, data.data() + o + 4, 4);
  std::uint64_t length = lbox;
  std::uint64_t header = 8;
  // A length of 0 means the box runs to the end of its container; 1 means the real length is the
  // 64-bit number after the type, which makes the header 16 bytes.
  if (lbox == 0) {
    length = container_end - o;
  } else if (lbox == 1) {
    // This guards the load alone. That the longer header also fits the container follows from the
    // two checks on length and end below.
    if (o + 16 > data.size()) return ConvertError::invalid("truncated extended JP2 box length");
    length = load_u64be(data, o + 8);
    header = 16;
  }
  // Refuses lengths 2 to 7, and extended ones under 16, which would put the end of the box before
  // its content.
  if (length < header) return ConvertError::invalid("JP2 box length is smaller than its header");
  const std::optional<std::uint64_t> end = checked_add(o, length);
  if (!end) return ConvertError::limit("JP2 box end offset overflowed");
  if (*end > container_end) return ConvertError::invalid("JP2 box extends past its container");
  box.content_start = o + header;
  box.end = *end;
  return box;
}

Result<Jpeg2000Header> read_jpeg2000_main_header(std::span<const std::uint8_t> d) {
  const std::uint64_t n = d.size();
  if (n < 2 || d[0] != 0xFF || d[1] != 0x4F)
    return ConvertError::invalid("JPEG 2000 frame does not begin with a raw codestream SOC marker");
  // With the check at the bottom of the loop, this keeps at below n whenever the loop starts, so
  // d[at] can be read.
  if (n == 2) return no_siz();
  std::uint64_t at = 2;
  for (;;) {
    if (d[at] != 0xFF) return ConvertError::invalid("malformed JPEG 2000 main-header marker sequence");
    while (at < n && d[at] == 0xFF) ++at;
    // Repeated FF bytes before a marker code are skipped as fill; a stream that ends among them
    // has no code to read.
    if (at >= n) return ConvertError::invalid("truncated JPEG 2000 marker");
    const std::uint8_t code = d[at];
    std::uint64_t next = 0;
    if (code == 0x51) return read_siz(d, at + 1);
    // These markers start tile data or end the codestream, so the main header is over and no SIZ
    // came.
    if (code == 0x90 || code == 0x93 || code == 0xD9) return no_siz();
    // This marker has no length field, so only its code byte is stepped over.
    if (code == 0x01) {
      next = at + 1;
    } else {
      if (at + 3 > n) return ConvertError::invalid("truncated JPEG 2000 marker segment length");
      const std::uint16_t lseg = load_u16be(d, at + 1);
      if (lseg < 2) return ConvertError::invalid("invalid JPEG 2000 marker segment length");
      // The length counts itself but not the marker: with the code at offset 3 and a length of 4,
      // the next marker is at 8.
      const std::optional<std::uint64_t> end = checked_add(at + 1, lseg);
      if (!end) return ConvertError::invalid("JPEG 2000 marker offset overflowed");
      if (*end > n) return ConvertError::invalid("truncated JPEG 2000 marker segment");
      next = *end;
    }
    if (next >= n) return no_siz();
    at = next;
  }
}

// Any failure gives nullopt rather than an error. The span returned borrows the caller's bytes and
// is not checked to hold a codestream.
std::optional<std::span<const std::uint8_t>> jp2_file_codestream(std::span<const std::uint8_t> data) {
  if (data.size() < 12 || std::memcmp(data.data(), kJp2SignatureBox, 12) != 0) return std::nullopt;
  for (std::uint64_t at = 12; at < data.size();) {
    Result<Jp2BoxHeader> box = read_jp2_box_header(data, at, data.size());
    // A damaged box ahead of the codestream hides it, while damage after it is never seen.
    if (!box.ok()) return std::nullopt;
    if (box_is(*box, "jp2c"))
      return data.subspan(static_cast<std::size_t>(box->content_start),
                          static_cast<std::size_t>(box->end - box->content_start));
    at = box->end;
  }
  return std::nullopt;
}

Result<Jpeg2000Header> extract_jp2_codestream(std::span<const std::uint8_t> data) {
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F) return read_jpeg2000_main_header(data);
  if (data.size() < 12 || std::memcmp(data.data(), kJp2SignatureBox, 12) != 0)
    return ConvertError::invalid("JPXDecode data is neither a raw JPEG 2000 codestream nor a JP2 file");
  std::optional<ImageHeaderBox> ihdr;
  std::optional<std::span<const std::uint8_t>> codestream;
  for (std::uint64_t at = 12; at < data.size();) {
    LQ_ASSIGN_OR_RETURN(Jp2BoxHeader box, read_jp2_box_header(data, at, data.size()));
    at = box.end;
    if (box_is(box, "jp2c")) {
      // A second codestream is refused rather than ignored, which is why the walk goes on after
      // the first.
      if (codestream) return ConvertError::unsupported("multi-codestream JP2 images are not supported");
      codestream = data.subspan(static_cast<std::size_t>(box.content_start),
                                static_cast<std::size_t>(box.end - box.content_start));
    } else if (box_is(box, "jp2h")) {
      LQ_ASSIGN_OR_RETURN(ImageHeaderBox found, read_jp2h(data, box));
      ihdr = found;
    }
  }
  // Checked after the whole walk, so jp2h and jp2c may come in either order.
  if (!ihdr) return ConvertError::invalid("JP2 file has no jp2h/ihdr image header");
  if (!codestream) return ConvertError::invalid("JP2 file has no jp2c codestream");
  LQ_ASSIGN_OR_RETURN(Jpeg2000Header header, read_jpeg2000_main_header(*codestream));
  // The two headers must agree, since callers get only the codestream's values: an ihdr of 640 x
  // 480 with 3 components fails against a codestream with 4.
  if (ihdr->width != header.width || ihdr->height != header.height || ihdr->components != header.components.size())
    return ConvertError::invalid("JP2 ihdr dimensions/components do not match its JPEG 2000 codestream");
  return header;
}

}  // namespace lq::codec
