/*
 * Turns a PCD file into a drawn point cloud. The header is read line by line into a PcdHeader,
 * pcd_layout converts it to field offsets, and render_pcd_points checks sizes, finds coordinates
 * and colour and completes the layout. Only then are the point records decoded, written out as PLY
 * text and handed to render_point_cloud. The order matters: the same reader runs through header
 * and data, and the size limit has to hold before the decoders allocate anything. Recoverable
 * oddities are collected as warnings on the way; structural faults end the conversion.
 */
#include "point_clouds/pcd_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "point_clouds/point_cloud_finish.hpp"
#include "point_clouds/point_cloud_render.hpp"
#include "point_clouds/point_text_input.hpp"

namespace lq {

namespace {

// Bounds the header as a whole, comments and blank lines included; single lines are limited
// separately in read_pcd_line.
constexpr std::uint64_t kPcdHeaderLimit = 1048576;
// Applied to FIELDS, SIZE and COUNT. TYPE is bounded indirectly, since pcd_layout requires as many
// types as names.
constexpr std::size_t kPcdListLimit = 128;
constexpr std::size_t kPcdPlyLimit = 33554432;

// The optionals tell an absent entry from a given one, which serves both the duplicate checks and
// the missing-entry errors. `mode` has a default, but a header without DATA is refused, so the
// default is never used to decode.
struct PcdHeader {
  bool version_seen = false;
  std::optional<std::vector<std::string>> names;
  std::optional<std::vector<std::uint64_t>> sizes;
  std::optional<std::vector<std::string>> types;
  std::optional<std::vector<std::uint64_t>> counts;
  std::optional<std::uint64_t> width, height, points;
  bool viewpoint_identity = true;
  PcdDataMode mode = PcdDataMode::Ascii;
};

// Accepts decimal digits with an optional leading plus. The test before the multiplication refuses
// numbers beyond 64 bits instead of letting them wrap.
std::optional<std::uint64_t> pcd_u64(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::uint64_t>> parse_pcd_u64_list(const std::vector<std::string_view>& values,
                                                      std::string_view label) {
  if (values.empty() || values.size() > kPcdListLimit) {
    return ConvertError::invalid("invalid PCD " + std::string(label) + " list");
  }
  std::vector<std::uint64_t> out;
  for (std::string_view value : values) {
    const std::optional<std::uint64_t> v = pcd_u64(value);
    if (!v) return ConvertError::invalid("invalid PCD " + std::string(label) + " value '" + std::string(value) + "'");
    out.push_back(*v);
  }
  return out;
}

Result<std::uint64_t> parse_pcd_u64_value(const std::vector<std::string_view>& values, std::string_view label) {
  if (values.size() != 1) return ConvertError::invalid("invalid PCD " + std::string(label) + " value");
  const std::optional<std::uint64_t> v = pcd_u64(values[0]);
  if (!v) return ConvertError::invalid("invalid PCD " + std::string(label) + " value '" + std::string(values[0]) + "'");
  return *v;
}

ConvertError duplicate(std::string_view key) {
  return ConvertError::invalid("duplicate PCD " + std::string(key) + " header");
}

// The letter is matched in either case and combined with the byte size: "i" with 2 is I16 and "F"
// with 8 is F64. Floats of size 1 or 2 have no match, nor has any size other than 1, 2, 4 or 8.
std::optional<PcdScalarType> parse_pcd_scalar_type(std::string_view letter, std::uint64_t size) {
  if (letter.size() != 1) return std::nullopt;
  const char c = ascii_upper(letter[0]);
  static constexpr PcdScalarType kSigned[] = {PcdScalarType::I8, PcdScalarType::I16, PcdScalarType::I32,
                                              PcdScalarType::I64};
  static constexpr PcdScalarType kUnsigned[] = {PcdScalarType::U8, PcdScalarType::U16, PcdScalarType::U32,
                                                PcdScalarType::U64};
  const int slot = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : -1;
  if (slot < 0) return std::nullopt;
  if (c == 'I') return kSigned[slot];
  if (c == 'U') return kUnsigned[slot];
  if (c == 'F' && slot >= 2) return slot == 2 ? PcdScalarType::F32 : PcdScalarType::F64;
  return std::nullopt;
}

// The fields of a header whose DATA line has just been read.
Result<PcdPointLayout> pcd_layout(const PcdHeader& header) {
  // Absent FIELDS, SIZE or TYPE is an error, while an absent COUNT means one value per field. Only
  // field data and record totals are filled in here; the point count, sampling, coordinate
  // indices, colour and block offsets are left to render_pcd_points.
  if (!header.names) return ConvertError::invalid("PCD header is missing FIELDS");
  if (!header.sizes) return ConvertError::invalid("PCD header is missing SIZE");
  if (!header.types) return ConvertError::invalid("PCD header is missing TYPE");
  const std::size_t n = header.names->size();
  if (header.sizes->size() != n || header.types->size() != n) {
    return ConvertError::invalid("PCD FIELDS, SIZE, and TYPE entries must have equal lengths");
  }
  if (header.counts && header.counts->size() != n) {
    return ConvertError::invalid("PCD COUNT must contain one value per field");
  }
  PcdPointLayout layout;
  for (std::size_t i = 0; i < n; ++i) {
    PcdField field;
    field.name = (*header.names)[i];
    field.count = header.counts ? (*header.counts)[i] : 1;
    // Checked before the count enters the sums below. Together with sizes of at most 8 and the
    // running limit on scalars, it keeps the record step at or below 8 * 16384 = 131072 bytes.
    if (field.count == 0 || field.count > kPcdMaxCount) {
      return ConvertError::limit("PCD field '" + field.name + "' COUNT must be 1..=" + std::to_string(kPcdMaxCount));
    }
    const std::uint64_t size = (*header.sizes)[i];
    const std::optional<PcdScalarType> type = parse_pcd_scalar_type((*header.types)[i], size);
    if (!type) {
      return ConvertError::unsupported("unsupported PCD field '" + field.name + "' TYPE " + (*header.types)[i] +
                                       " SIZE " + std::to_string(size));
    }
    field.type = *type;
    // Both positions are taken before the totals advance, so they point at the field's first
    // value. For x, y, z and rgb as single F32 values the byte offsets are 0, 4, 8, 12, the scalar
    // indices 0 to 3, and the step ends at 16.
    field.byte_offset = layout.point_step;
    field.scalar_index = layout.scalars;
    layout.point_step += size * field.count;
    layout.scalars += field.count;
    if (layout.scalars > kPcdMaxCount) {
      return ConvertError::limit("PCD point contains more than " + std::to_string(kPcdMaxCount) + " scalar values");
    }
    layout.fields.push_back(std::move(field));
  }
  return layout;
}

// Handles one entry whose key is already in upper case. Entries may come in any order, because
// relations between them are checked only after DATA has ended the header.
Status pcd_header_line(std::string_view key, const std::vector<std::string_view>& values, PcdHeader& header,
                       Warnings& warnings, bool& done) {
  if (key == "VERSION") {
    if (header.version_seen || values.size() != 1) return ConvertError::invalid("invalid or duplicate PCD VERSION");
    // Versions are compared as text, so another spelling of the same number, such as "0.70", is
    // refused.
    static constexpr std::string_view kVersions[] = {".5", ".6", ".7", "0.5", "0.6", "0.7"};
    if (std::find(std::begin(kVersions), std::end(kVersions), values[0]) == std::end(kVersions)) {
      return ConvertError::unsupported("unsupported PCD version '" + std::string(values[0]) + "'");
    }
    header.version_seen = true;
  } else if (key == "FIELDS") {
    if (header.names || values.empty() || values.size() > kPcdListLimit) {
      return ConvertError::invalid("invalid or duplicate PCD FIELDS");
    }
    std::vector<std::string> names;
    for (std::string_view value : values) {
      for (const std::string& seen : names) {
        // Leaves the comparison loop at once for padding, which may therefore repeat. Other names
        // must differ even when case is ignored, because later lookups ignore case too: "x" and
        // "X" together would be ambiguous.
        if (is_pcd_padding(value)) break;
        if (equals_ascii_ci(seen, value)) return ConvertError::invalid("PCD field names must be unique");
      }
      names.emplace_back(value);
    }
    header.names = std::move(names);
  } else if (key == "SIZE" || key == "COUNT") {
    // The values are parsed before the duplicate check, so a malformed repeat is reported for its
    // bad value rather than as a duplicate.
    Result<std::vector<std::uint64_t>> list = parse_pcd_u64_list(values, key);
    if (!list) return std::move(list).error();
    std::optional<std::vector<std::uint64_t>>& slot = key == "SIZE" ? header.sizes : header.counts;
    if (slot) return duplicate(key);
    slot = std::move(*list);
  } else if (key == "TYPE") {
    Result<std::vector<std::string>> letters = collect_pcd_type_letters(values);
    if (!letters) return std::move(letters).error();
    if (header.types) return duplicate(key);
    header.types = std::move(*letters);
  } else if (key == "WIDTH" || key == "HEIGHT" || key == "POINTS") {
    Result<std::uint64_t> value = parse_pcd_u64_value(values, key);
    if (!value) return std::move(value).error();
    std::optional<std::uint64_t>& slot = key == "WIDTH"    ? header.width
                                         : key == "HEIGHT" ? header.height
                                                           : header.points;
    if (slot) return duplicate(key);
    slot = *value;
  } else if (key == "VIEWPOINT") {
    if (values.size() != 7) {
      return ConvertError::invalid("PCD VIEWPOINT must contain translation and quaternion values");
    }
    // Three translation values, then the quaternion with its scalar part first, so the 1 stands in
    // fourth place. A NaN compares unequal and counts as a pose that is not the identity; "-0"
    // equals 0 and does not matter.
    static constexpr double kIdentity[] = {0, 0, 0, 1, 0, 0, 0};
    bool identity = true;
    for (std::size_t k = 0; k < 7; ++k) {
      const std::optional<double> v = parse_pcd_float_text(values[k], false);
      if (!v) return ConvertError::invalid("invalid PCD VIEWPOINT value");
      identity = identity && *v == kIdentity[k];
    }
    header.viewpoint_identity = identity;
  } else if (key == "DATA") {
    if (values.size() != 1) return ConvertError::invalid("invalid PCD DATA mode");
    const std::string mode = ascii_lower(values[0]);
    if (mode == "ascii") {
      header.mode = PcdDataMode::Ascii;
    } else if (mode == "binary") {
      header.mode = PcdDataMode::Binary;
    } else if (mode == "binary_compressed") {
      header.mode = PcdDataMode::BinaryCompressed;
    } else {
      return ConvertError::unsupported("unsupported PCD DATA mode '" + mode + "'");
    }
    // Ends the header loop. The reader must not consume another line after this one, because the
    // point data starts right behind it.
    done = true;
  } else {
    // Unknown keys only warn, so a header with extra entries can still be drawn.
    warnings.push_back("unknown PCD header field '" + std::string(key) + "' was ignored");
  }
  return ok_status();
}

Result<PcdPointLayout> read_pcd_header(PointByteReader& reader, PcdHeader& header, Warnings& warnings) {
  std::string line;
  std::uint64_t total = 0;
  for (bool done = false; !done;) {
    Result<std::size_t> got = read_pcd_line(reader, line);
    if (!got) return std::move(got).error();
    if (*got == 0) return ConvertError::invalid("PCD header is missing DATA");
    // Added before blank and comment lines are skipped, so a header made only of those cannot run
    // on without limit.
    total += *got;
    if (total > kPcdHeaderLimit) {
      return ConvertError::limit("PCD header exceeds " + std::to_string(kPcdHeaderLimit) + " bytes");
    }
    if (std::optional<std::string> bad = utf8_error_text(line)) {
      return ConvertError::invalid("PCD header is not ASCII/UTF-8: " + *bad);
    }
    const std::string_view trimmed = trim_unicode_white_space(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    std::vector<std::string_view> values = split_number_list(trimmed);
    const std::string key = ascii_upper(values.front());
    values.erase(values.begin());
    if (Status handled = pcd_header_line(key, values, header, warnings, done); !handled) {
      return std::move(handled).error();
    }
  }
  return pcd_layout(header);
}

// Finds a field whose whole name is the given letter, in either case. `letter` must be passed in
// lower case, since only the field name is converted.
std::optional<std::size_t> pcd_letter_field(const std::vector<PcdField>& fields, char letter) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name.size() == 1 && ascii_lower(fields[i].name[0]) == letter) return i;
  }
  return std::nullopt;
}

// Matches what pcd_color_component can turn into 8 bits; a float channel, for instance, does not
// qualify.
bool is_rgb_channel_type(const PcdField& field) {
  return field.count == 1 && (field.type == PcdScalarType::U8 || field.type == PcdScalarType::U16);
}

Result<std::string> write_pcd_ply_text(const PcdPointSet& set, bool colored) {
  const ConvertError too_long =
      ConvertError::limit("PCD point preview intermediate exceeds " + std::to_string(kPcdPlyLimit) + " bytes");
  std::string text;
  // Only an estimate to avoid repeated growth, capped at the limit so that it never reserves more
  // than the text may use.
  text.reserve(std::min<std::size_t>(78 * set.positions.size() + 256, kPcdPlyLimit));
  text += point_ply_header(set.positions.size(), colored);
  if (text.size() > kPcdPlyLimit) return too_long;
  std::string line;
  for (std::size_t i = 0; i < set.positions.size(); ++i) {
    line.clear();
    const PcdPoint& p = set.positions[i];
    const PcdRgb& c = set.colors[i];
    const std::uint8_t rgb[3] = {c.r, c.g, c.b};
    // The colour pointer is null for points without one. Once a colour layout is found, the
    // decoders mark a colour on each point they keep, so the vertices agree with the `colored`
    // flag given to the header.
    append_precise_point_vertex(line, p.x, p.y, p.z, c.present ? rgb : nullptr);
    // Tested before appending, so the text itself never exceeds the limit.
    if (text.size() + line.size() > kPcdPlyLimit) return too_long;
    text += line;
  }
  return text;
}

}  // namespace

// Requires one character per value, so "F4" fails here. A single non-ASCII character passes, but
// it takes more than one byte and parse_pcd_scalar_type then refuses it as an unsupported type.
Result<std::vector<std::string>> collect_pcd_type_letters(const std::vector<std::string_view>& values) {
  std::vector<std::string> letters;
  for (std::string_view value : values) {
    if (value.empty()) return ConvertError::invalid("empty PCD TYPE value");
    const Utf8Step first = decode_utf8_at(value, 0);
    if (first.length != value.size()) {
      return ConvertError::invalid("invalid PCD TYPE value '" + std::string(value) + "'");
    }
    letters.emplace_back(value);
  }
  return letters;
}

// A packed rgb or rgba field wins over separate channels. Only the first field of either name is
// considered: if its type or count does not fit, the search stops and separate channels are tried
// instead.
PcdColorLayout detect_pcd_color_layout(const std::vector<PcdField>& fields) {
  PcdColorLayout layout;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!equals_ascii_ci(fields[i].name, "rgb") && !equals_ascii_ci(fields[i].name, "rgba")) continue;
    if (fields[i].count == 1 && (fields[i].type == PcdScalarType::F32 || fields[i].type == PcdScalarType::U32)) {
      layout.kind = PcdColorLayout::Kind::Packed;
      layout.packed = i;
      return layout;
    }
    break;
  }
  const auto first_named = [&](std::string_view long_name, std::string_view short_name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (equals_ascii_ci(fields[i].name, long_name) || equals_ascii_ci(fields[i].name, short_name)) return i;
    }
    return std::nullopt;
  };
  const std::optional<std::size_t> red = first_named("red", "r");
  const std::optional<std::size_t> green = first_named("green", "g");
  const std::optional<std::size_t> blue = first_named("blue", "b");
  // All three channels must exist and qualify; with red and green alone the cloud is drawn without
  // colour.
  if (red && green && blue && is_rgb_channel_type(fields[*red]) && is_rgb_channel_type(fields[*green]) &&
      is_rgb_channel_type(fields[*blue])) {
    layout.kind = PcdColorLayout::Kind::Separate;
    layout.red = *red, layout.green = *green, layout.blue = *blue;
  }
  return layout;
}

// Looks at names only. The caller compares it with the detected layout to tell a file without
// colour from one whose colour could not be used.
bool pcd_has_color_named_field(const std::vector<PcdField>& fields) {
  static constexpr std::string_view kNames[] = {"r", "g", "b", "red", "green", "blue", "rgb", "rgba"};
  for (const PcdField& field : fields) {
    for (std::string_view name : kNames) {
      if (equals_ascii_ci(field.name, name)) return true;
    }
  }
  return false;
}

// True when some field is neither a coordinate, padding nor part of the chosen colour. A colour
// field with an unusable layout counts as well, so such a file gets both warnings.
bool pcd_has_ignored_field(const PcdPointLayout& layout) {
  const PcdColorLayout& color = layout.color;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    if (i == layout.x || i == layout.y || i == layout.z || is_pcd_padding(layout.fields[i].name)) continue;
    if (color.kind == PcdColorLayout::Kind::Packed && i == color.packed) continue;
    if (color.kind == PcdColorLayout::Kind::Separate && (i == color.red || i == color.green || i == color.blue)) {
      continue;
    }
    return true;
  }
  return false;
}

ConvertResult render_pcd_points(InputFile file, PageSink& sink) {
  PointByteReader reader(file);
  return render_pcd_points(reader, sink);
}

// Works through an already opened reader, which must stand at the start of the header; the
// overload for an InputFile only creates that reader.
ConvertResult render_pcd_points(PointByteReader& reader, PageSink& sink) {
  PcdHeader header;
  Warnings warnings;
  Result<PcdPointLayout> parsed = read_pcd_header(reader, header, warnings);
  if (!parsed) return std::move(parsed).error();
  PcdPointLayout& layout = *parsed;
  if (!header.width) return ConvertError::invalid("PCD header is missing WIDTH");
  if (!header.height) return ConvertError::invalid("PCD header is missing HEIGHT");
  if (!header.points) return ConvertError::invalid("PCD header is missing POINTS");
  // Width and height can each fill 64 bits, so the product is formed in 128. In 64 bits, 2^32
  // times 2^32 would wrap to 0 and could match a false POINTS value.
  const unsigned __int128 grid = static_cast<unsigned __int128>(*header.width) * *header.height;
  if (grid != *header.points) return ConvertError::invalid("PCD WIDTH times HEIGHT must equal POINTS");
  if (*header.points == 0) return ConvertError::invalid("PCD file contains no points");
  layout.points = *header.points;
  // Organized frames (640 x 480 and the like) are ordinary: larger clouds are sampled evenly.
  layout.sample = std::min(layout.points, kPointPageLimit);
  if (!header.viewpoint_identity) {
    warnings.push_back("PCD VIEWPOINT pose metadata was ignored; stored point coordinates were rendered as-is");
  }
  const char letters[] = {'x', 'y', 'z'};
  // Runs parallel to `letters`, so one loop fills all three indices and a later one checks them.
  std::size_t* slots[] = {&layout.x, &layout.y, &layout.z};
  for (int k = 0; k < 3; ++k) {
    const std::optional<std::size_t> found = pcd_letter_field(layout.fields, letters[k]);
    if (!found) return ConvertError::invalid(std::string("PCD point cloud is missing '") + letters[k] + "' field");
    *slots[k] = *found;
  }
  layout.color = detect_pcd_color_layout(layout.fields);
  const bool color_named = pcd_has_color_named_field(layout.fields);
  for (std::size_t* slot : slots) {
    // The decoders read only the first value of a coordinate field, so a field with several values
    // is refused rather than cut short.
    if (layout.fields[*slot].count != 1) {
      return ConvertError::unsupported("PCD coordinate field '" + layout.fields[*slot].name + "' must have COUNT 1");
    }
  }
  // Limits points times record step, again in 128 bits. It also holds for ASCII files, where the
  // figure is the size the records would have in binary form.
  const unsigned __int128 data_size = static_cast<unsigned __int128>(layout.points) * layout.point_step;
  if (data_size > kPcdPointDataLimit) {
    // std::to_string takes no 128-bit value, so a size beyond 64 bits is described by that bound
    // instead.
    const std::string size = data_size > std::numeric_limits<std::uint64_t>::max()
                                 ? std::string("more than 18446744073709551615")
                                 : std::to_string(static_cast<std::uint64_t>(data_size));
    return ConvertError::limit("PCD point data requires " + size + " bytes; maximum is " +
                               std::to_string(kPcdPointDataLimit));
  }
  // Lays the fields out as consecutive blocks for the compressed mode. For 100 points with x, y, z
  // as F32 this gives 0, 400 and 800. It has to follow the limit check, which keeps these products
  // from overflowing.
  std::uint64_t block = 0;
  for (PcdField& field : layout.fields) {
    field.block_offset = block;
    block += layout.points * pcd_scalar_size(field.type) * field.count;
  }
  PcdPointSet set;
  // Starts small whatever the header claims; the vectors grow further only as records are actually
  // decoded.
  set.positions.reserve(std::min<std::uint64_t>(layout.sample, 16384));
  set.colors.reserve(std::min<std::uint64_t>(layout.sample, 16384));
  if (Status decoded = read_pcd_points(reader, layout, header.mode, set); !decoded) return std::move(decoded).error();
  // Decoding can succeed with nothing left to draw, when each sampled point was omitted.
  if (set.positions.empty()) return ConvertError::invalid("PCD contains no finite, in-range XYZ points");
  if (set.omitted > 0) {
    warnings.push_back(std::to_string(set.omitted) +
                       " PCD point(s) with non-finite or out-of-range coordinates were omitted");
  }
  if (layout.color.kind == PcdColorLayout::Kind::None && color_named) {
    warnings.push_back("PCD color fields have an unsupported layout and were ignored");
  }
  if (pcd_has_ignored_field(layout))
    warnings.push_back("PCD non-coordinate fields such as normals or intensity were ignored");
  // Zero padding passes without a warning. Once a nonzero byte is found, the number reported
  // covers all the trailing bytes, zeros included.
  if (set.trailing_nonzero) {
    warnings.push_back("PCD binary data is followed by " + std::to_string(set.trailing_bytes) +
                       " bytes after its declared points; they were ignored");
  }
  if (layout.sample < layout.points) {
    warnings.push_back("PCD point cloud was evenly sampled from " + std::to_string(layout.points) +
                       " source points to at most " + std::to_string(kPointPageLimit) + " preview points");
  }
  const bool colored = layout.color.kind != PcdColorLayout::Kind::None;
  Result<std::string> ply = write_pcd_ply_text(set, colored);
  if (!ply) return std::move(ply).error();
  // The count is saved first because the set is moved out and freed next, so points and PLY text
  // are not both held while drawing.
  const std::uint64_t kept = set.positions.size();
  { PcdPointSet dropped = std::move(set); }
  // Built after the last warning has been added, so the list it receives is complete.
  PointCloudFinisher finisher(sink, warnings, finish_pcd_page(kept));
  Result<Warnings> drawn = render_point_cloud(*ply, finisher);
  if (!drawn) return std::move(drawn).error();
  return warnings;
}

}  // namespace lq
