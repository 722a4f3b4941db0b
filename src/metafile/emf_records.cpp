// The EMF record walker: checks the header, every record's size, the bitmaps that records
// carry and the EMF+ records inside comments, so that the converter library only ever sees
// a record chain whose every length and offset lies inside its data.
#include "metafile/metafile_internal.hpp"

namespace lq::metafile {

namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrComment = 70;
constexpr std::uint32_t kEmfSignature = 0x464D4520;       // " EMF"
constexpr std::uint32_t kEmfPlusIdentifier = 0x2B464D45;  // "EMF+"
constexpr std::uint64_t kMinHeaderBytes = 88;

// Where a bitmap-carrying record keeps its (offBmi, cbBmi, offBits, cbBits) quadruples.
std::vector<std::uint32_t> bitmap_fields(std::uint32_t type) {
  switch (type) {
    case 76:   // BITBLT
    case 77:   // STRETCHBLT
    case 114:  // ALPHABLEND
    case 116:  // TRANSPARENTBLT
      return {84};
    case 78:  // MASKBLT: source, then mask
      return {84, 112};
    case 79:  // PLGBLT: source, then mask
      return {96, 124};
    case 80:  // SETDIBITSTODEVICE
    case 81:  // STRETCHDIBITS
      return {48};
    case 93:  // CREATEMONOBRUSH
    case 94:  // CREATEDIBPATTERNBRUSHPT
      return {16};
    default: return {};
  }
}

// Checks the record's bitmaps; true when one of them is run-length encoded, a form the
// converter library refuses (failing the whole drawing), so the record is set aside.
Result<bool> check_record_bitmaps(std::span<const std::uint8_t> record, std::uint32_t type, std::uint64_t index) {
  bool run_length = false;
  for (const std::uint32_t at : bitmap_fields(type)) {
    if (record.size() < at + 16) return emf_error(index, "is too short for its bitmap");
    const std::uint32_t off_bmi = load_u32le(record, at), cb_bmi = load_u32le(record, at + 4);
    const std::uint32_t off_bits = load_u32le(record, at + 8), cb_bits = load_u32le(record, at + 12);
    if (cb_bmi == 0) continue;
    const auto header = bytes_at(record, off_bmi, cb_bmi);
    const auto bits = bytes_at(record, off_bits, cb_bits);
    if (!header || !bits) return emf_error(index, "places its bitmap outside the record");
    LQ_TRY(check_dib(*header, *bits, "EMF record " + std::to_string(index)));
    const std::uint32_t compression = load_u32le(*header, 0) >= 40 ? load_u32le(*header, 16) : 0;
    run_length = run_length || compression == 1 || compression == 2;
  }
  return run_length;
}

// Turns a record into a comment of the same size that no reader interprets.
void set_aside(std::vector<std::uint8_t>& data, std::size_t at) {
  const std::uint32_t size = load_u32le(data, at + 4);
  auto store = [&](std::size_t to, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[to + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  store(at, kEmrComment);
  store(at + 8, size - 12);
  if (size >= 16) store(at + 12, 0);
}

Status check_emf_plus(std::span<const std::uint8_t> record, std::uint64_t index, std::uint64_t& records,
                      const MetafileLimits& limits) {
  // EMR_COMMENT: type, size, DataSize, then DataSize bytes beginning with the identifier.
  if (record.size() < 16 || load_u32le(record, 12) != kEmfPlusIdentifier) return ok_status();
  const std::uint32_t data_size = load_u32le(record, 8);
  // The identifier is the first four bytes of the comment data.
  if (data_size < 4 || data_size > record.size() - 12) {
    return emf_error(index, "declares more comment data than it holds");
  }
  ByteCursor cursor(record.subspan(16, data_size - 4));
  while (cursor.remaining() > 0) {
    if (++records > limits.max_records) return records_error("EMF", limits.max_records);
    if (cursor.remaining() < 12) return emf_error(index, "ends inside an EMF+ record header");
    const auto start = cursor.position();
    cursor.skip(4);
    const std::uint32_t size = cursor.u32le();
    const std::uint32_t payload = cursor.u32le();
    if (size < 12 || size % 4 != 0 || size - 12 < payload || size > cursor.remaining() + 12) {
      return emf_error(index, "holds an EMF+ record whose size is out of range");
    }
    cursor.seek(start + size);
  }
  return ok_status();
}

// The texts of the header (description, pixel format) and of the text-output records lie
// inside their record.
Status check_header_texts(std::span<const std::uint8_t> header) {
  const std::uint64_t characters = load_u32le(header, 60), offset = load_u32le(header, 64);
  if (characters > 0 && !bytes_at(header, offset, characters * 2)) {
    return ConvertError::invalid("EMF header places its description outside the header");
  }
  if (header.size() >= 100) {
    const std::uint64_t size = load_u32le(header, 88), at = load_u32le(header, 92);
    if (size > 0 && !bytes_at(header, at, size)) {
      return ConvertError::invalid("EMF header places its pixel format outside the header");
    }
  }
  return ok_status();
}

Status check_text_output(std::span<const std::uint8_t> record, std::uint32_t type, std::uint64_t index) {
  if (type != 83 && type != 84) return ok_status();  // EXTTEXTOUTA, EXTTEXTOUTW
  if (record.size() < 76) return emf_error(index, "is too short for its text");
  const std::uint64_t count = load_u32le(record, 44), text_at = load_u32le(record, 48);
  const std::uint64_t spacing_at = load_u32le(record, 72);
  const std::uint64_t unit = type == 84 ? 2 : 1;
  if (count > 0 && !bytes_at(record, text_at, count * unit))
    return emf_error(index, "places its text outside the record");
  if (count > 0 && spacing_at != 0 && !bytes_at(record, spacing_at, count * 4)) {
    return emf_error(index, "places its character spacing outside the record");
  }
  return ok_status();
}

}  // namespace

ConvertError emf_error(std::uint64_t index, std::string_view what) {
  return ConvertError::invalid("EMF record " + std::to_string(index) + " " + std::string(what));
}

ConvertError records_error(std::string_view label, std::uint64_t max_records) {
  return ConvertError::limit(std::string(label) + " has more than " + std::to_string(max_records) + " records");
}

Result<std::vector<std::uint8_t>> walk_emf(std::span<const std::uint8_t> data, const MetafileLimits& limits) {
  if (data.size() < kMinHeaderBytes || load_u32le(data, 0) != kEmrHeader || load_u32le(data, 40) != kEmfSignature) {
    return ConvertError::invalid("EMF header is missing or damaged");
  }
  const std::uint32_t header_size = load_u32le(data, 4);
  if (header_size < kMinHeaderBytes || header_size > data.size() || header_size % 4 != 0) {
    return ConvertError::invalid("EMF header size is out of range");
  }
  LQ_TRY(check_header_texts(data.subspan(0, header_size)));
  std::uint64_t records = 0;
  std::vector<std::size_t> set_aside_at;
  ByteCursor cursor(data);
  for (std::uint64_t index = 1;; ++index) {
    if (++records > limits.max_records) return records_error("EMF", limits.max_records);
    if (cursor.remaining() < 8) return ConvertError::invalid("EMF data ends without its end-of-file record");
    const std::size_t start = cursor.position();
    const std::uint32_t type = cursor.u32le();
    const std::uint32_t size = cursor.u32le();
    if (size < 8 || size % 4 != 0 || size - 8 > cursor.remaining()) {
      return emf_error(index, "runs past the end of the data");
    }
    if (index > 1 && type == kEmrHeader) return emf_error(index, "repeats the header");
    const auto record = data.subspan(start, size);
    LQ_TRY(check_text_output(record, type, index));
    LQ_ASSIGN_OR_RETURN(const bool run_length, check_record_bitmaps(record, type, index));
    if (run_length) set_aside_at.push_back(start);
    if (type == kEmrComment) LQ_TRY(check_emf_plus(record, index, records, limits));
    cursor.seek(start + size);
    if (type == kEmrEof) {
      std::vector<std::uint8_t> copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cursor.position()));
      for (const std::size_t at : set_aside_at) set_aside(copy, at);
      return copy;
    }
  }
}

}  // namespace lq::metafile
